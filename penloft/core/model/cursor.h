// Mapping projection offsets to positions inside text nodes, for carets and edits. Pure
// functions of a projection.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "penloft/core/model/projection.h"
#include "penloft/core/model/ulid.h"

namespace penloft::core::cursor {

// An offset on a marker, or between texts apart, lands at the end of the text before it, or
// with `prefer_after` at the start of the text after it. Where an empty text touches a
// non-empty one, the one nested in strictly more of the same alts wins, the empty one on ties.
// None past `len` or with no text shown.
std::optional<TextPosition> position_of(const Projection& projection, uint64_t offset,
                                        bool prefer_after);
// Where typed text goes: the text after the offset, unless only the text before it lies inside
// one of the `preferred` alts.
std::optional<TextPosition> insertion_position(const Projection& projection, uint64_t offset,
                                               std::span<const Ulid> preferred);

}  // namespace penloft::core::cursor
