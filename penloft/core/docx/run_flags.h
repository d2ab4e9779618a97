// The run formatting a DOCX file can give, and the values of its formatting elements as the
// reading of styles and of the document both take them. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/core/model/marks.h"

namespace penloft::core::docx {

class XmlReader;

enum class Flag : uint8_t { Off = 0, On = 1, Unset = 2 };

struct RunFlags {
    Flag bold = Flag::Unset;
    Flag italic = Flag::Unset;
    Flag underline = Flag::Unset;
    Flag strike = Flag::Unset;
    Flag double_strike = Flag::Unset;
    // Of complex-script text (Arabic, Hebrew, and the like): they count where bold and italic
    // are not set.
    Flag complex_bold = Flag::Unset;
    Flag complex_italic = Flag::Unset;
    bool operator==(const RunFlags&) const = default;
};

// Per flag, the direct value where it is set, else the style's.
RunFlags overlay_flags(const RunFlags& direct, const RunFlags& style);
// Emphasis, strong, underline, deleted, in that order, for the flags that are on.
std::vector<Mark> flags_to_marks(const RunFlags& flags);

// The attribute read as a list level: decimal with an optional "+", white space around it,
// values past 255 held at 255; anything else gives none.
std::optional<uint8_t> attribute_level(const XmlReader& element, std::string_view name);
// Sets the flag that the current element (b, i, u, strike, dstrike, bCs, iCs) stands for;
// others are passed over.
void run_property(RunFlags& flags, const XmlReader& element);

}  // namespace penloft::core::docx
