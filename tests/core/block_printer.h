// Blocks printed readably in test failures.
#pragma once

#include <ostream>

#include "penloft/core/import/block.h"

namespace penloft::core::import {

// GoogleTest finds this by argument-dependent lookup, so it must stay in Block's namespace. An
// ordered item of depth 1 and number 4 with the line abc prints as {"abc" ol1#4 }. The int casts
// make small types print as numbers.
inline void PrintTo(const Block& block, std::ostream* os) {
    *os << "{";
    for (const std::string& line : block.lines)
        *os << '"' << line << "\" ";
    for (const BlockMark& m : block.marks)
        *os << "mark" << int(m.mark) << "@" << m.line << ":" << m.start << "-" << m.end << " ";
    if (block.list)
        *os << (block.list->ordered ? "ol" : "ul") << int(block.list->depth) << "#"
            << block.list->number << " ";
    if (block.heading) *os << "h" << int(*block.heading);
    *os << "}";
}

}  // namespace penloft::core::import
