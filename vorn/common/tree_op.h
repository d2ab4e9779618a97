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

// A node or none, read as std::optional<TreeID>. Its spare bytes may hold a neighbour's
// fields: a document keeps a tree op for every node it ever made.
class OptionalTreeId {
public:
    OptionalTreeId() = default;
    OptionalTreeId(std::nullopt_t) {}
    OptionalTreeId(TreeID id) : peer_(id.peer), counter_(id.counter), present_(true) {}
    OptionalTreeId(const std::optional<TreeID>& id)
        : OptionalTreeId(id ? OptionalTreeId(*id) : OptionalTreeId()) {}

    bool has_value() const { return present_; }
    explicit operator bool() const { return present_; }
    // Only when a node is there.
    TreeID operator*() const { return {peer_, counter_}; }
    // Reads a field of the node: `parent->peer`.
    struct Arrow {
        TreeID id;
        const TreeID* operator->() const { return &id; }
    };
    Arrow operator->() const { return {**this}; }
    operator std::optional<TreeID>() const {
        return present_ ? std::optional<TreeID>(**this) : std::nullopt;
    }

    // None holds the zero node, so none equals none.
    bool operator==(const OptionalTreeId&) const = default;
    friend bool operator==(const OptionalTreeId& a, const TreeID& b) {
        return a.present_ && *a == b;
    }
    friend bool operator==(const OptionalTreeId& a, const std::optional<TreeID>& b) {
        return a == OptionalTreeId(b);
    }
    friend bool operator==(const OptionalTreeId& a, std::nullopt_t) { return !a.present_; }

private:
    PeerID peer_ = 0;
    Counter counter_ = 0;
    bool present_ = false;
};

struct TreeOp {
    enum class Kind : uint8_t { Create, Move, Delete };

    TreeOp() = default;
    TreeOp(Kind op_kind, TreeID op_target, OptionalTreeId op_parent = {},
           std::optional<FractionalIndex> op_position = {})
        : target(op_target), parent(op_parent), kind(op_kind), position(std::move(op_position)) {}

    TreeID target;
    // Create and Move: absent for the top level; the deleted root's id for a deleted node.
    [[no_unique_address]] OptionalTreeId parent;
    Kind kind = Kind::Create;
    // Create and Move: the node's key among its siblings.
    std::optional<FractionalIndex> position;

    bool operator==(const TreeOp&) const = default;
};
static_assert(sizeof(TreeOp) <= 48);

using TreeOpRef = std::shared_ptr<const TreeOp>;

}  // namespace vorn
