// One line of text with its marks as inline Markdown: characters that would start syntax are
// escaped, and each mark is written as delimiters where CommonMark's flanking rules let them
// open and close, else as an HTML tag; underline is always a tag. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "penloft/core/model/marks.h"

namespace penloft::core::markdown::inline_ {

// `marks` are in characters of `line` and may reach past it. Whitespace at the edges of an
// emphasis, strong or deleted range is written outside it; marks close at the end of the line.
// Spaces and tabs at either end are written as character references. `break_follows` says that
// a hard line break ("\\" and a line feed) will follow the line.
std::string write_line(std::u32string_view line, std::span<const MarkRange> marks,
                       bool break_follows = false);

// Whether `a` opens before (and so encloses) `b` where both open at one place, each running
// that many characters on: underline last, then the longer run first, then deleted, strong,
// emphasis.
bool mark_order(Mark a, uint64_t a_run, Mark b, uint64_t b_run);

}  // namespace penloft::core::markdown::inline_
