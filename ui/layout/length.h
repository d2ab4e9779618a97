// Lengths as styles give them: pixels, rems (of the window's root font size), fractions of the
// parent's size, or auto.
#pragma once

#include <variant>

namespace ui {

struct Pixels {
    float value = 0;
    friend bool operator==(const Pixels&, const Pixels&) = default;
};
struct Rems {
    float value = 0;
    friend bool operator==(const Rems&, const Rems&) = default;
};
// A share of the containing box's size on the same axis: 0.5 is 50%.
struct Fraction {
    float value = 0;
    friend bool operator==(const Fraction&, const Fraction&) = default;
};
struct Auto {
    friend bool operator==(const Auto&, const Auto&) = default;
};

using AbsoluteLength = std::variant<Pixels, Rems>;
using DefiniteLength = std::variant<Pixels, Rems, Fraction>;
using Length = std::variant<Pixels, Rems, Fraction, Auto>;

inline Pixels px(float value) {
    return {value};
}
inline Rems rems(float value) {
    return {value};
}
inline Fraction relative(float fraction) {
    return {fraction};
}
inline Auto auto_length() {
    return {};
}

// Pixels of an absolute length at `rem_size`.
inline float to_pixels(const AbsoluteLength& length, float rem_size) {
    if (const auto* p = std::get_if<Pixels>(&length)) return p->value;
    return std::get<Rems>(length).value * rem_size;
}

}  // namespace ui
