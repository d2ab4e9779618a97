// The kit's own texts, looked up by key ("List.search_placeholder"); a key the kit does not have
// reads as itself. Any thread.
#pragma once

#include <string_view>

namespace ui {

std::string_view kit_text(std::string_view key);

}  // namespace ui
