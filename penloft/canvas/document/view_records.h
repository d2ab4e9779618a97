// The records a document view keeps beside its session: the second (compare) column, the take
// stack and its panels, the alternatives popup's preview, the find state, the node flash, the
// word being typed, and the three kinds of notification the view emits. Plain values owned by
// the view; main thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "penloft/canvas/document/element/frame_geometry.h"
#include "penloft/core/model/document.h"
#include "penloft/core/model/projection.h"
#include "penloft/core/session/session.h"
#include "penloft/shared/text/document_text.h"
#include "ui/core/entity.h"
#include "ui/core/geometry.h"
#include "ui/core/subscription.h"
#include "ui/core/task.h"

namespace penloft::canvas::alternatives {
class AlternativesPopup;
}

namespace penloft::canvas::document {

using ShownText = shared::DocumentText;
using SharedShown = std::shared_ptr<const ShownText>;

// [start, end) in characters of a column's shown text.
struct CharRange {
    uint64_t start = 0;
    uint64_t end = 0;
    bool operator==(const CharRange&) const = default;
};

// The compare column: the document with another take in use at one choice point.
struct SecondColumn {
    // The session's configuration with `alt` set to `take`.
    core::AltConfiguration configuration;
    core::Ulid alt;
    core::Ulid take;
    SharedShown shown;
    std::shared_ptr<const core::Projection> projection;
};

struct StackPanel {
    // The session's configuration with the stack's choice point set to `take`.
    core::AltConfiguration configuration;
    core::Ulid take;
    // The choice point's range in `text`, in characters; the caret is kept inside it.
    // Invariant: start <= end.
    uint64_t start = 0;
    uint64_t end = 0;
    std::optional<std::string> label;
    // Its blocks cut down to the choice point's range.
    SharedShown text;
    std::shared_ptr<const core::Projection> projection;
    bool in_use = false;
};

// Every take of one choice point side by side, one panel per take in the choice point's order.
struct TakeStack {
    core::Ulid alternative;
    std::vector<StackPanel> panels;

    // None when `alternative` is no choice point of the session's document.
    static std::optional<TakeStack> build(const core::Session& session,
                                          const core::Ulid& alternative);
    const StackPanel* panel_of(const core::Ulid& take) const;
};

// The alternatives popup while it is open: its entity, the view's subscription to its list,
// and the take previewed in the main column.
struct PopupState {
    std::optional<ui::Entity<alternatives::AlternativesPopup>> popup;
    ui::Subscription list_events;
    core::Ulid alternative;
    // Window coordinates the popup is placed against.
    ui::Bounds anchor;
    // One take per row, in the list's order.
    std::vector<core::Ulid> entries;
    // The row of the take in use.
    size_t current = 0;
    size_t previewed = 0;
    // While present, the main column shows it in place of the view's text.
    SharedShown preview;
};

struct FindQuery {
    std::string needle;
    bool match_case = false;
    bool whole_word = false;
    bool operator==(const FindQuery&) const = default;
};

enum class FindStatus : uint8_t { Closed, NoMatch, Current };

struct FindState {
    FindStatus status = FindStatus::Closed;
    // Into `matches`; the largest value while there is none.
    uint64_t current = std::numeric_limits<uint64_t>::max();
    // Present unless closed.
    std::optional<FindQuery> query;
    // Character ranges of the main column's own text (never a preview), ascending, apart.
    std::vector<CharRange> matches;
};

struct NodeFlash {
    core::Ulid node;
    // Wakes the view when the fade ends, where frames are not animated.
    std::optional<ui::Task<void>> task;
    std::chrono::steady_clock::time_point started;
};

// The word the caret is typing, left unmarked by the spelling waves while the caret stays in it.
struct WordBeingTyped {
    Column column;
    // Bytes of that column's shown text.
    uint64_t start = 0;
    uint64_t end = 0;
    bool operator==(const WordBeingTyped&) const = default;
};

// What the writer did, emitted after the operation; the numbers are fixed.
enum class ViewEvent : uint8_t {
    Edited = 0,
    Forked = 1,
    TakeCycled = 2,
    TakeSelected = 3,
    AlternativeDeleted = 4,
    Collapsed = 5,
    PopupOpened = 6,
    StackOpened = 7,
    CompareOpened = 8,
    HeadingChanged = 9,
    MarkToggled = 10,
    ListChanged = 11,
    WordLearned = 12,
    WordIgnored = 13,
    WordReplaced = 14,
    CommentReached = 15,
    Replaced = 16,
};

// The session's edit records a refresh consumed.
struct EditBatch {
    std::shared_ptr<const std::vector<core::EditRecord>> edits;
    uint64_t count = 0;
    uint64_t from_revision = 0;
    uint64_t to_revision = 0;
};

// Emitted by every refresh; no batch when the main text was rebuilt because the session no
// longer held the records since the view's revision.
struct DocumentChanged {
    std::optional<EditBatch> batch;
};

struct CaretMoved {
    bool operator==(const CaretMoved&) const = default;
};

using ViewChange = std::variant<DocumentChanged, CaretMoved>;

struct CommentAtCaretChanged {
    std::optional<core::Ulid> comment;
};

}  // namespace penloft::canvas::document
