// The text handler: plain and styled text of a rich-text container. Same threading as every
// handler (handler_core.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "vorn/common/cursor.h"
#include "vorn/common/debug.h"
#include "vorn/handler/handler_core.h"
#include "vorn/handler/text_delta.h"
#include "vorn/state/richtext/pos_unit.h"
#include "vorn/state/richtext/richtext_state.h"

namespace vorn {

// A style an insert with exact attributes leaves to be set over the inserted text; a null
// value removes the key there.
struct StyleOverride {
    InternalString key;
    VornValue value;
    bool operator==(const StyleOverride&) const = default;
};

// Positions and lengths are in a caller-chosen unit; Event counts like Unicode.
class TextHandler {
public:
    using PosUnit = richtext::PosUnit;

    explicit TextHandler(AttachedHandler attached);
    static TextHandler new_detached();

    bool is_attached() const { return std::holds_alternative<AttachedHandler>(inner_); }
    ContainerID id() const;
    [[nodiscard]] Result<const AttachedHandler*, VornError> inner_state() const;

    // In Unicode scalar values.
    uint64_t len() const;
    uint64_t len_in_unit(PosUnit unit) const;
    uint64_t len_utf8() const { return len_in_unit(PosUnit::Bytes); }
    uint64_t len_utf16() const { return len_in_unit(PosUnit::Utf16); }
    // None past the text in `from`, or when exactly one side is Entity; a Bytes or Utf16 index
    // inside a character names the boundary before it.
    std::optional<uint64_t> convert_pos(uint64_t index, PosUnit from, PosUnit to) const;
    // A Bytes or Utf16 position inside a character fails; positions past the end pass, the
    // callers check bounds themselves.
    [[nodiscard]] Result<void, VornError> check_char_boundary(uint64_t pos, PosUnit unit) const;

    // --- Inserting and deleting ---

    // Position len appends. An attached empty insert checks the position and records nothing.
    [[nodiscard]] Result<void, VornError> insert(uint64_t pos, std::string_view text,
                                                 PosUnit unit) const;
    [[nodiscard]] Result<void, VornError> insert_with_txn(Transaction& txn, uint64_t pos,
                                                          std::string_view text,
                                                          PosUnit unit) const;
    // With attributes, the text is to carry exactly those styles: the answer lists what must be
    // set over it besides the styles it took from its place (null for each style to drop).
    // Without, the answer is empty.
    [[nodiscard]] Result<std::vector<StyleOverride>, VornError> insert_with_txn_and_attr(
        Transaction& txn, uint64_t pos, std::string_view text, const StyleMap* attributes,
        PosUnit unit) const;
    // Removes [pos, pos + len); len 0 succeeds at any position. Attached, one op per run of
    // text between style anchors, the last run first; the anchors stay.
    [[nodiscard]] Result<void, VornError> delete_(uint64_t pos, uint64_t len, PosUnit unit) const;
    [[nodiscard]] Result<void, VornError> delete_with_txn(Transaction& txn, uint64_t pos,
                                                          uint64_t len, PosUnit unit) const;

    // --- Styles ---

    // Sets `key` to `value` over [start, end); a null value removes it. Records nothing when
    // the range already holds the value everywhere (or, for null, never held the key). The
    // document's style configuration decides how the style grows at its edges; a detached
    // text always grows after its end.
    [[nodiscard]] Result<void, VornError> mark(uint64_t start, uint64_t end, std::string_view key,
                                               VornValue value, PosUnit unit) const;
    [[nodiscard]] Result<void, VornError> unmark(uint64_t start, uint64_t end, std::string_view key,
                                                 PosUnit unit) const;
    [[nodiscard]] Result<void, VornError> mark_with_txn(Transaction& txn, uint64_t start,
                                                        uint64_t end, std::string_view key,
                                                        VornValue value, PosUnit unit) const;

    // --- Reading ---

    // The plain text as a string value.
    VornValue get_value() const;
    // Styled runs of [start, end): inserts whose attributes leave out null values and are
    // absent when nothing remains.
    [[nodiscard]] Result<std::vector<TextDelta>, VornError> slice(uint64_t start, uint64_t end,
                                                                  PosUnit unit) const;
    // The whole text as styled runs, neighbours of equal attributes joined. A text still as
    // decoded from a snapshot stays so.
    std::vector<TextDelta> to_delta() const;
    // The same as a list of maps {"insert": text, "attributes": map when styled}.
    VornValue get_delta() const;

    // --- Deltas ---

    // Applies retains, inserts and deletes in event positions, then sets each item's
    // attributes over its range; inserted text ends up with exactly the styles it names.
    // NotImplemented on a detached text.
    [[nodiscard]] Result<void, VornError> apply_delta(std::span<const TextDelta> delta) const;
    [[nodiscard]] Result<void, VornError> apply_delta_with_txn(
        Transaction& txn, std::span<const TextDelta> delta) const;

    // A stable cursor at `pos` (Unicode scalar values; Event counts alike, so the flag changes
    // nothing); none on a detached text.
    std::optional<Cursor> get_cursor(uint64_t pos, Side side, bool event_unit) const;
    // The ids of the characters in [pos, pos + count) (Unicode scalar values, clamped), in one
    // walk of the text; none on a detached text.
    std::vector<ID> ids_in(uint64_t pos, uint64_t count) const;

    // Copies this text, styles included, into the new, empty container `target` of the
    // transaction's document; the attached handler of the copy comes back.
    [[nodiscard]] Result<TextHandler, VornError> attach(Transaction& txn,
                                                        const AttachedHandler& target) const;

    friend void debug_fmt(DebugOut& out, const TextHandler& handler);

private:
    // Its style ops carry no ids; `styles_marked` numbers them so that a later one wins.
    struct DetachedText {
        richtext::RichtextState text;
        Lamport styles_marked = 0;
    };
    using State = DetachedState<DetachedText>;
    explicit TextHandler(std::shared_ptr<State> state);
    [[nodiscard]] Result<void, VornError> check_delete(uint64_t pos, uint64_t len,
                                                       PosUnit unit) const;
    [[nodiscard]] Result<void, VornError> mark_detached(State& state, uint64_t start, uint64_t end,
                                                        std::string_view key, VornValue value,
                                                        PosUnit unit) const;
    std::variant<AttachedHandler, std::shared_ptr<State>> inner_;
};

}  // namespace vorn
