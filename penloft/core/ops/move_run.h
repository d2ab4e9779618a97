// Moving a run of consecutive siblings of one sequence to another place among the same
// siblings, on a plain document. Pure: the input document is never changed.
#pragma once

#include <expected>
#include <optional>

#include "penloft/core/model/document.h"
#include "penloft/core/model/ulid.h"
#include "penloft/core/session/errors.h"

namespace penloft::core::ops {

// The document with the children of one seq from `first` to `last` (both included) placed just
// before `destination`, or at the end of the seq without one. A destination equal to `first`
// keeps the order.
[[nodiscard]] std::expected<Document, RunError> move_run(const Document& document,
                                                         const Ulid& first, const Ulid& last,
                                                         const std::optional<Ulid>& destination);

}  // namespace penloft::core::ops
