/*
 * Hashes a writer's name into a hue, so equal names get equal colours under one palette.
 */
#include "penloft/canvas/peer_caret.h"

#include <algorithm>

namespace penloft::canvas {

ui::Hsla peer_colour(std::string_view name, const Palette& palette) {
    float hue = 77.0f / 360.0f;
    if (!name.empty()) {
        uint64_t hash = 0xcbf29ce484222325ULL;
        // Unsigned, so bytes above 127 are not sign-extended into the hash.
        for (unsigned char byte : name) {
            hash ^= byte;
            hash *= 0x100000001b3ULL;
        }
        // Whole degrees only, so different names can share a hue.
        hue = float(hash % 360) / 360.0f;
    }
    return {hue, 0.72f, std::clamp(palette.peer_lightness, 0.0f, 1.0f), 1};
}

}  // namespace penloft::canvas
