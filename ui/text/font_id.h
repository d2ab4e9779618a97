// A font the text system resolved, as shaped glyph runs and the scene name it. Ids are the text
// system's own and stay valid for its life.
#pragma once

#include <cstdint>

namespace ui {

struct FontId {
    uint32_t value = 0;
    friend bool operator==(const FontId&, const FontId&) = default;
};

}  // namespace ui
