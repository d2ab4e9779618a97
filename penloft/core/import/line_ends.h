// Plain text from outside cut the way the document reads it: CR LF and lone CR count as LF, and
// a run of two or more LF parts paragraphs. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace penloft::core::import {

// Every CR LF pair and every lone CR become one LF.
std::string normalize_line_ends(std::string_view text);

// The pieces between runs of two or more LF, in order; a run at the very start or end gives an
// empty first or last piece, and a single LF stays inside its piece. Views into `text`.
std::vector<std::string_view> split_paragraphs(std::string_view text);

}  // namespace penloft::core::import
