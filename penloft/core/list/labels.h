// A document as writers see it: its projected text cut into paragraphs at the markers, each
// paragraph a heading, a list item with its number, or plain text. Pure function; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "penloft/core/import/block.h"
#include "penloft/core/model/projection.h"
#include "penloft/core/model/ulid.h"

namespace penloft::core::list {

struct Paragraph {
    // The first marker after the paragraph; zero for the last one.
    Ulid marker;
    // Chars of the projected text, [start, end).
    uint64_t start = 0;
    uint64_t end = 0;
    std::optional<import::ListItem> list;
    // Of the markers before it: 2 a marker, 1 a line break; 1 alone means a lone line break.
    uint64_t weight = 0;
    bool heading = false;
    // The smallest section level before it; meaningful with `heading`.
    uint8_t level = 0;
    bool operator==(const Paragraph&) const = default;
};

// Markers that touch form one group before a paragraph, unless an empty text lies between
// them. Items are numbered per depth: a heading or a plain paragraph ends every list, a lone
// line break none; a deeper item leaves the shallower counts, and a change between bulleted
// and numbered starts a count again. Depths outside 1 to 9 count as the nearest of them.
std::vector<Paragraph> labels(const Projection& projection);

}  // namespace penloft::core::list
