/*
 * Answers a text's offset questions from its UTF-8 table and brings mark spans to normal form
 * through the model's own merge.
 */
#include "penloft/shared/text/document_text.h"

#include <algorithm>

namespace penloft::shared {

// Without the clamp an index past the end would yield an offset beyond the text; with 5
// characters, index 9 gives the byte length.
uint64_t DocumentText::byte_of_char(uint64_t index) const {
    return utf8.units_of(std::min(index, utf8.chars));
}

uint64_t DocumentText::char_of_byte(uint64_t offset) const {
    return utf8.char_of_units(offset);
}

std::vector<MarkSpan> normalize_spans(std::vector<MarkSpan> spans) {
    // The model's own normal form, over bytes instead of characters.
    std::vector<core::MarkRange> ranges;
    ranges.reserve(spans.size());
    for (const MarkSpan& span : spans)
        ranges.push_back({span.start, span.end, span.mark});
    spans.clear();
    for (const core::MarkRange& range : core::merge_mark_ranges(std::move(ranges)))
        spans.push_back({range.start, range.end, range.mark});
    return spans;
}

}  // namespace penloft::shared
