// Keeping the moving end of a selection from cutting into a take. Pure; any thread.
#pragma once

#include <cstdint>
#include <span>

#include "penloft/core/model/document.h"
#include "penloft/core/model/projection.h"

namespace penloft::shared::document {

// The head moved toward the anchor, as little as needed, until it lies within the shown take
// of every choice point in `inside` and not strictly inside the shown take of any other; the
// anchor when no place between them does. A choice point's take spans its shown texts in
// `projection`, which is built from `document`; offsets are characters of the shown text.
uint64_t keep_within_takes(const core::Document& document, const core::Projection& projection,
                           std::span<const core::Ulid> inside, uint64_t anchor, uint64_t head);

}  // namespace penloft::shared::document
