// The program's icon: a 512 by 512 PNG carried in the program. Any thread.
#pragma once

#include <cstdint>
#include <span>

namespace penloft::app::startup {

std::span<const uint8_t> app_icon_png();

}  // namespace penloft::app::startup
