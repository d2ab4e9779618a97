/*
 * Prints the flag byte as 0b plus eight binary digits (width 10 counts the prefix), then both
 * decoded edges.
 */
#include "vorn/common/text_style_info.h"

#include <fmt/format.h>

namespace vorn {

void debug_fmt(DebugOut& out, TextStyleInfo info) {
    DebugStruct(out, "TextStyleInfo")
        .entry("data", fmt::format("{:#010b}", info.data()))
        .field("expand_before", info.expand_before())
        .field("expand_after", info.expand_after())
        .finish();
}

}  // namespace vorn
