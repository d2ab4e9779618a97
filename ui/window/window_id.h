// A window's identity, which stays the same while the window is open and is never reused.
#pragma once

#include <compare>
#include <cstdint>

namespace ui {

struct WindowId {
    uint64_t value = 0;
    auto operator<=>(const WindowId&) const = default;
};

}  // namespace ui
