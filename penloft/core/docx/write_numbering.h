// Which numbering instance each list item of a DOCX export uses, and the numbering part that
// defines them: bullets share one instance; numbered items keep their level's instance while
// their numbers follow on, and otherwise start a new one at their own number. Pure functions;
// any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "penloft/core/import/block.h"

namespace penloft::core::docx {

struct NumberingRestart {
    uint8_t ilvl = 0;
    uint32_t start = 0;
    bool operator==(const NumberingRestart&) const = default;
};

struct ParagraphNumbering {
    uint32_t num_id = 0;
    uint8_t ilvl = 0;
    bool operator==(const ParagraphNumbering&) const = default;
};

struct ListNumbering {
    // One per block, none for a block that is no list item.
    std::vector<std::optional<ParagraphNumbering>> paragraphs;
    // The restart at position k is numbering instance k + 2; instance 1 is the bullets'.
    std::vector<NumberingRestart> restarts;
    bool has_lists = false;
};

// Item depths outside 1..9 are held to the nearest of them.
ListNumbering number_lists(const std::vector<import::Block>& blocks);

// The text of "word/numbering.xml".
std::string numbering_part(const std::vector<NumberingRestart>& restarts);

}  // namespace penloft::core::docx
