// TreeParent: where a tree node hangs, as the tree state and the tree diff see it: under
// another node, at the top level, under the hidden root of deleted nodes, or nowhere (the
// node has no effective op). A plain value.
#pragma once

#include <cstdint>
#include <optional>

#include "vorn/common/debug.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"

namespace vorn {

class TreeParent {
public:
    enum class Kind : uint8_t { Node, Root, Deleted, Unexist };

    static constexpr TreeParent node(TreeID id) { return TreeParent(Kind::Node, id); }
    static constexpr TreeParent root() { return TreeParent(Kind::Root, {}); }
    static constexpr TreeParent deleted() { return TreeParent(Kind::Deleted, {}); }
    static constexpr TreeParent unexist() { return TreeParent(Kind::Unexist, {}); }
    // The parent as ops and values write it: none is the top level and the deleted root's id
    // the deleted root.
    static TreeParent from_op_parent(const std::optional<TreeID>& parent);

    constexpr Kind kind() const { return kind_; }
    constexpr bool is_node() const { return kind_ == Kind::Node; }
    // The parent node's id; none for the other kinds.
    constexpr std::optional<TreeID> as_node() const {
        if (kind_ != Kind::Node) return std::nullopt;
        return TreeID{peer_, counter_};
    }

    friend constexpr bool operator==(const TreeParent&, const TreeParent&) = default;

private:
    constexpr TreeParent(Kind kind, TreeID id)
        : peer_(id.peer), counter_(id.counter), kind_(kind) {}

    // The node's id in two fields, not a TreeID, so that the kind takes the id's padding:
    // every node of a tree records its parent. Zero unless kind_ is Node, so that equality
    // compares kinds alone.
    PeerID peer_;
    Counter counter_;
    Kind kind_;
};

static_assert(sizeof(TreeParent) == 16);

// Node(TreeID { peer: 1, counter: 0 }) / Root / Deleted / Unexist
void debug_fmt(DebugOut& out, const TreeParent& parent);
// The variant index (Node 0, Root 1, Deleted 2, Unexist 3), then a Node's id.
void hash_key(KeyHasher& h, const TreeParent& parent);

}  // namespace vorn
