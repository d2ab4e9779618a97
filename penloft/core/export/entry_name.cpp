/*
 * Replaces the characters an entry name should not hold, then shortens the result by whole UTF-8
 * characters, so the limit applies to the name after replacement.
 */
#include "penloft/core/export/entry_name.h"

#include <algorithm>

namespace penloft::core::export_ {

namespace {

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::string entry_name(std::string_view title, size_t room_after) {
    std::string name;
    name.reserve(title.size());
    for (size_t i = 0; i < title.size(); ++i) {
        const auto byte = static_cast<unsigned char>(title[i]);
        // C1 controls are U+0080 to U+009F: C2 80 to C2 9F in UTF-8; the pair becomes one "_".
        const bool c1 = byte == 0xC2 && i + 1 < title.size() &&
                        static_cast<unsigned char>(title[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(title[i + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || byte == '/' || c1) {
            name += '_';
            if (c1) ++i;
            continue;
        }
        name += title[i];
    }
    // The min keeps the subtraction from wrapping: a room_after of 255 or more leaves no room, and
    // the name comes out empty.
    const size_t room = kEntryNameLimit - std::min(room_after, kEntryNameLimit);
    if (name.size() > room) {
        // If a two-byte character fills bytes 252 and 253 and the room is 253, the cut steps back
        // to 252 and drops it whole.
        size_t cut = room;
        while (cut > 0 && is_continuation(static_cast<unsigned char>(name[cut]))) --cut;
        name.resize(cut);
    }
    return name;
}

}  // namespace penloft::core::export_
