// Which column of the document view a position belongs to: the main text, the second (compare)
// column, or one take's panel of the take stack. Plain value.
#pragma once

#include <cstdint>

#include "penloft/core/model/ulid.h"

namespace penloft::canvas {

enum class ColumnKind : uint8_t { Main, Second, Stack };

// A column of the element: the main one, the second one, or a take-stack panel by its take.
struct Column {
    ColumnKind kind = ColumnKind::Main;
    core::Ulid take;
    bool operator==(const Column&) const = default;
};

}  // namespace penloft::canvas
