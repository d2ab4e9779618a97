// The numbering definitions of a DOCX package: which abstract definition each numbering
// instance uses, which numbering style an abstract definition links to, and each level's
// number format. Plain values; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace penloft::core::docx {

// Where the package keeps this part.
inline constexpr std::string_view numbering_entry = "word/numbering.xml";

struct NumberingEntry {
    // A num's abstract definition id; an abstract definition's linked numbering style id.
    std::optional<std::string> link;
    // Level to number format ("bullet", "decimal", ...).
    std::unordered_map<uint8_t, std::string> levels;
};

struct Numbering {
    // By the ids exactly as written.
    std::unordered_map<std::string, NumberingEntry> nums;
    std::unordered_map<std::string, NumberingEntry> abstracts;
};

// The text of "word/numbering.xml"; the reason "the XML in word/numbering.xml is broken" when
// it is not well-formed. Start values are not read: lists are numbered by their order.
std::expected<Numbering, std::string> read_numbering(std::string_view text);

}  // namespace penloft::core::docx
