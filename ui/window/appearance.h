// The desktop's light or dark choice, and where the platform reads it from. A source is used on
// the main thread only.
#pragma once

#include <functional>

namespace ui {

enum class Appearance { light, vibrant_light, dark, vibrant_dark };

constexpr bool is_dark(Appearance appearance) {
    return appearance == Appearance::dark || appearance == Appearance::vibrant_dark;
}

// The platform reads the desktop's setting through one of these; tests give their own.
class AppearanceSource {
public:
    virtual ~AppearanceSource() = default;
    virtual Appearance current() const = 0;
    // `changed` runs on the main thread after each change of `current()`; it replaces any
    // earlier observer.
    virtual void set_observer(std::function<void(Appearance)> changed) = 0;
};

}  // namespace ui
