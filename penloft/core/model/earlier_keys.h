// The keys nodes held among a parent's children before an edit: what a writer unaware of that
// edit saw when it placed a node there. Reads the op log only.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "vorn/common/ids.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/fractional_index/fractional_index.h"
#include "vorn/state/tree/tree_parent.h"

namespace penloft::core {

// For each of `nodes`, the key its last op before `edit` (the edit's own ops and everything it
// had not seen left out) gave it under `parent`; none for a node that op put elsewhere or deleted.
std::vector<std::optional<vorn::FractionalIndex>> keys_before(
    const vorn::VornDoc& doc, vorn::ID edit, const vorn::TreeParent& parent,
    std::span<const vorn::TreeID> nodes);

}  // namespace penloft::core
