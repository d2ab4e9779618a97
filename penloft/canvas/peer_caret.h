// Other writers' carets in the shown text: where each falls and its colour. Plain values.
#pragma once

#include <cstdint>
#include <string_view>

#include "penloft/canvas/palette.h"
#include "penloft/shared/shared_text.h"

namespace penloft::canvas {

struct PeerCaret {
    shared::SharedText name;
    // In characters of the shown text, and the same place in bytes.
    uint64_t offset = 0;
    uint64_t byte_offset = 0;
    ui::Hsla colour;
};

// A colour of its own per name: the hue from the name's 64-bit FNV-1a hash (77/360 for an empty
// name), saturation 0.72, the palette's peer lightness.
ui::Hsla peer_colour(std::string_view name, const Palette& palette);

}  // namespace penloft::canvas
