// PosUnit: what a text position or length counts. One byte wherever it crosses an interface.
// A plain value.
#pragma once

#include <cstdint>

#include "vorn/common/debug.h"

namespace vorn::richtext {

enum class PosUnit : uint8_t {
    Bytes = 0,    // UTF-8 bytes
    Unicode = 1,  // Unicode scalar values
    Utf16 = 2,    // UTF-16 code units
    Event = 3,    // the unit of change events, counted like Unicode
    Entity = 4,   // every scalar value of text and every style anchor counts 1
};

void debug_fmt(DebugOut& out, PosUnit unit);

}  // namespace vorn::richtext
