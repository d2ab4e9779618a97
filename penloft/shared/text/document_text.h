// DocumentText: what the document view lays out, paints and searches in place of the document
// tree: the plain text under a choice of takes, cut into blocks, with the stretches that lie in
// choice points, the marked stretches and the offset tables of its characters. Offsets are
// UTF-8 bytes on character boundaries unless a name says otherwise. Immutable once published:
// holders share it through std::shared_ptr<const DocumentText> from any one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "penloft/core/model/marks.h"
#include "penloft/core/model/ulid.h"
#include "penloft/shared/text/offset_table.h"

namespace penloft::shared {

// The marks of a document by text node, in characters of each node's own text.
using NodeMarks = core::MarksMap;

// A stretch of text inside one choice point; one choice point may have several.
struct AlternativeRegion {
    core::Ulid alt;
    uint64_t start = 0;
    uint64_t end = 0;
    // Among `takes`, the one in use.
    uint64_t active = 0;
    // The choice point's name, else the label of the take in use.
    std::optional<std::string> label;
    // In the choice point's order; empty when it could not be found.
    std::vector<core::Ulid> takes;
    bool operator==(const AlternativeRegion&) const = default;
};

enum class ListKind : uint8_t { Bulleted = 0, Numbered = 1, None = 2 };

struct ListLabel {
    uint32_t number = 0;
    // 1-based for list items.
    uint8_t depth = 0;
    ListKind kind = ListKind::None;
    bool operator==(const ListLabel&) const = default;
};

struct TextBlock {
    // The first marker after the block's text; zero for the last block.
    core::Ulid id;
    // The block's own text; the separator before the next block lies outside every block.
    uint64_t start = 0;
    uint64_t end = 0;
    ListLabel label;
    // The label of the list item this block continues after a line break, else kind None.
    ListLabel carried;
    // Layout units: 0, 6, 16 or 40.
    float space_above = 0;
    bool section_start = false;
    // Meaningful with section_start.
    uint8_t section_level = 0;
    bool operator==(const TextBlock&) const = default;
};

struct MarkSpan {
    uint64_t start = 0;
    uint64_t end = 0;
    core::Mark mark = core::Mark::Emphasis;
    bool operator==(const MarkSpan&) const = default;
};

struct DocumentText;

// Which blocks an edit changed, against the text it was made from: the others hold the same
// bytes, marks, takes and block fields at offsets moved by the edit, and the count of blocks is
// the same. The earlier text is known by identity only, never read, so a holder of it can tell
// its own from another. Not part of a text's value: a copy, which may be changed afterwards, is
// another text and carries none.
class EditedFrom {
public:
    EditedFrom() = default;
    EditedFrom(const DocumentText* from, size_t first, size_t end)
        : from_(from), first_(first), end_(end) {}
    EditedFrom(const EditedFrom&) noexcept {}
    EditedFrom& operator=(const EditedFrom&) noexcept {
        from_ = nullptr;
        return *this;
    }
    EditedFrom(EditedFrom&&) noexcept = default;
    EditedFrom& operator=(EditedFrom&&) noexcept = default;

    // [first, end) of the blocks changed since `earlier`; none unless made from `earlier`.
    std::optional<std::pair<size_t, size_t>> changed_since(const DocumentText& earlier) const {
        if (from_ != &earlier) return std::nullopt;
        return std::pair{first_, end_};
    }
    bool operator==(const EditedFrom&) const { return true; }

private:
    const DocumentText* from_ = nullptr;
    size_t first_ = 0;
    size_t end_ = 0;
};

struct DocumentText {
    std::string text;
    // In text order.
    std::vector<AlternativeRegion> regions;
    // In text order.
    std::vector<TextBlock> blocks;
    // Sorted by (start, end, mark); spans of one mark neither overlap nor touch.
    std::vector<MarkSpan> spans;
    OffsetTable utf8;
    OffsetTable utf16{{}, 0, true};
    EditedFrom edited;

    // The byte offset of a character index, clamped to the text.
    uint64_t byte_of_char(uint64_t index) const;
    // The character that holds byte `offset`, or the character count at or past the end.
    uint64_t char_of_byte(uint64_t offset) const;

    bool operator==(const DocumentText&) const = default;
};

// Spans in normal form: empty ones dropped, overlapping or touching spans of one mark merged,
// sorted by (start, end, mark).
std::vector<MarkSpan> normalize_spans(std::vector<MarkSpan> spans);

}  // namespace penloft::shared
