// What no imported text keeps, whichever reader brought it: control characters other than tab
// and line ends (no writer carries them, and the HTML reader never took them), and the
// byte-order mark that opens a file. Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace penloft::core::import {

// The C0 controls but tab, LF and CR; DEL; the C1 controls U+0080 to U+009F.
constexpr bool is_dropped_control(char32_t c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || (c >= 0x7F && c <= 0x9F);
}

// Valid UTF-8 `text` without the dropped controls.
std::string without_controls(std::string_view text);

// `text` without a UTF-8 byte-order mark at its very start.
std::string_view without_byte_order_mark(std::string_view text);

}  // namespace penloft::core::import
