// The flag byte of a rich-text style: whether text inserted at the style's start or end edge
// takes the style. A plain value.
#pragma once

#include <cstdint>

#include "vorn/common/debug.h"

namespace vorn {

class TextStyleInfo {
public:
    constexpr explicit TextStyleInfo(uint8_t data = 0) : data_(data) {}

    constexpr uint8_t data() const { return data_; }
    constexpr bool expand_before() const { return (data_ & 0b010) != 0; }
    constexpr bool expand_after() const { return (data_ & 0b100) != 0; }

    friend constexpr bool operator==(TextStyleInfo, TextStyleInfo) = default;

private:
    uint8_t data_;
};

// TextStyleInfo { data: 0b00000110, expand_before: true, expand_after: true }
void debug_fmt(DebugOut& out, TextStyleInfo info);

}  // namespace vorn
