/*
 * Reads formatting elements into flags of three states and turns settled flags into marks. Unset
 * is kept apart from Off so that a direct "off" can cancel a style's "on", while a missing element
 * lets the style through. `run_property` fills the flags, `overlay_flags` settles two layers of
 * them, and `flags_to_marks` comes last.
 */
#include "penloft/core/docx/run_flags.h"

#include "penloft/core/docx/xml_reader.h"
#include "penloft/core/plain_text/chars.h"

namespace penloft::core::docx {
namespace {

Flag overlay(Flag direct, Flag style) {
    return direct == Flag::Unset ? style : direct;
}

// A bare element without `val` means on, and so does any word other than the three tested below.
Flag on_off(const XmlReader& element) {
    const auto value = element.attribute("val");
    if (!value) return Flag::On;
    const std::string word = lower_ascii(trim_white_space(*value));
    return word == "false" || word == "off" || word == "0" ? Flag::Off : Flag::On;
}

// Only "none" turns it off; other line kinds, such as "double", all become the one underline.
Flag underline(const XmlReader& element) {
    const auto value = element.attribute("val");
    return value && trim_white_space(*value) == "none" ? Flag::Off : Flag::On;
}

}  // namespace

RunFlags overlay_flags(const RunFlags& direct, const RunFlags& style) {
    return {
        .bold = overlay(direct.bold, style.bold),
        .italic = overlay(direct.italic, style.italic),
        .underline = overlay(direct.underline, style.underline),
        .strike = overlay(direct.strike, style.strike),
        .double_strike = overlay(direct.double_strike, style.double_strike),
        .complex_bold = overlay(direct.complex_bold, style.complex_bold),
        .complex_italic = overlay(direct.complex_italic, style.complex_italic),
    };
}

std::vector<Mark> flags_to_marks(const RunFlags& flags) {
    std::vector<Mark> marks;
    // The complex-script flag is asked only while the plain one is unset: italic Off with complex
    // italic On gives no mark.
    if (overlay(flags.italic, flags.complex_italic) == Flag::On) marks.push_back(Mark::Emphasis);
    if (overlay(flags.bold, flags.complex_bold) == Flag::On) marks.push_back(Mark::Strong);
    if (flags.underline == Flag::On) marks.push_back(Mark::Underline);
    // Single and double strikethrough share one mark, added once even if both are on.
    if (flags.strike == Flag::On || flags.double_strike == Flag::On) marks.push_back(Mark::Deleted);
    return marks;
}

std::optional<uint8_t> attribute_level(const XmlReader& element, std::string_view name) {
    const auto value = element.attribute(name);
    if (!value) return std::nullopt;
    std::string_view digits = trim_white_space(*value);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    uint64_t number = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<uint64_t>(c - '0');
        // Checked after each digit, so the 64-bit product can't overflow however long the input
        // is. "300" ends up as 255, but "4294967296" gives none.
        if (number > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint8_t>(std::min<uint64_t>(number, 255));
}

void run_property(RunFlags& flags, const XmlReader& element) {
    const std::string_view name = element.local_name();
    if (name == "b")
        flags.bold = on_off(element);
    else if (name == "i")
        flags.italic = on_off(element);
    else if (name == "u")
        flags.underline = underline(element);
    else if (name == "strike")
        flags.strike = on_off(element);
    else if (name == "dstrike")
        flags.double_strike = on_off(element);
    else if (name == "bCs")
        flags.complex_bold = on_off(element);
    else if (name == "iCs")
        flags.complex_italic = on_off(element);
}

}  // namespace penloft::core::docx
