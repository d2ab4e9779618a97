// What an RTF text's stylesheet tells the reader of its paragraph styles: each numbered style's
// name and outline level, read in a pass of their own. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace penloft::core::rtf {

struct StyleEntry {
    // Trimmed of spaces, tabs and line ends.
    std::string name;
    // From "\outlinelevelN" inside the entry.
    std::optional<int64_t> outline_level;
};

// By style number ("\sN"); entries without a number are left out, a later one of a number wins.
using Stylesheet = std::map<int64_t, StyleEntry>;

Stylesheet read_stylesheet(std::string_view bytes);

// The level a style's name gives: "heading 1" to "heading 6" in any case of letters.
std::optional<uint8_t> named_heading(std::string_view name);

// Outline level 0 to 8 as heading 1 to 6 (the deeper ones as 6); none for other values.
std::optional<uint8_t> outline_heading(int64_t outline_level);

std::string_view trim(std::string_view s);

}  // namespace penloft::core::rtf
