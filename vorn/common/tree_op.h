// TreeOp: the content of an operation on a tree container: create, move or delete a node.
// Immutable once built and shared by reference count (TreeOpRef) between the op log, the
// history cache and the diffs; any thread may read it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "vorn/common/ids.h"
#include "vorn/fractional_index/fractional_index.h"

namespace vorn {

// The parent under which a tree delete puts its node: the largest peer and counter.
inline constexpr TreeID kDeletedTreeRoot{kPeerIdMax, INT32_MAX};

struct TreeOp {
    enum class Kind : uint8_t { Create, Move, Delete };

    Kind kind = Kind::Create;
    TreeID target;
    // Create and Move: absent for the top level; the deleted root's id for a deleted node.
    std::optional<TreeID> parent;
    // Create and Move: the node's key among its siblings.
    std::optional<FractionalIndex> position;

    bool operator==(const TreeOp&) const = default;
};

using TreeOpRef = std::shared_ptr<const TreeOp>;

}  // namespace vorn
