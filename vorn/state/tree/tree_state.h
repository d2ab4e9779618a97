// TreeState: the current content of one movable-tree container: every node it knows, live or
// deleted, where each hangs and the order of every parent's children. Deleting a node moves it
// under the hidden deleted root, from which a later move can bring it back. Used only by the
// thread that holds the document state's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "vorn/common/bytes.h"
#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/result.h"
#include "vorn/common/tree_op.h"
#include "vorn/common/value.h"
#include "vorn/fractional_index/chacha12_rng.h"
#include "vorn/fractional_index/fractional_index.h"
#include "vorn/state/tree/node_table.h"
#include "vorn/state/tree/sibling_list.h"
#include "vorn/state/tree/tree_diff.h"
#include "vorn/state/tree/tree_parent.h"

namespace vorn {

// How a diff was obtained (vorn/oplog/common_ancestors.h). The two import modes check moves;
// the modes that replay recorded ops (Linear, ImportGreaterUpdates) skip any placement that
// would close a loop.
enum class VersionMoveMode : uint8_t;

// One node as the listings give it.
struct TreeNodeInfo {
    TreeID id;
    TreeParent parent;
    // The node's sibling key: the default key for a node placed without one.
    FractionalIndex position;
    size_t index = 0;
    IdFull last_move_id;
    bool operator==(const TreeNodeInfo&) const = default;
};

// The key for a new child, or fresh keys for the new child and for the run of siblings whose
// equal keys it lands among, in order.
using ChildPositions =
    std::variant<FractionalIndex, std::vector<std::pair<TreeID, FractionalIndex>>>;

// A node created by one op of a run of creates under one parent.
struct NewTreeChild {
    TreeID target;
    FractionalIndex position;
    IdFull id;
};

class TreeState {
public:
    // Empty; new keys carry no jitter; the generator is seeded with 0.
    TreeState(ContainerIdx idx, PeerID peer);

    ContainerIdx idx() const { return idx_; }
    // The document's peer when the state was made or decoded.
    PeerID peer() const { return peer_; }

    // The number of random bytes the tree handlers append to each new key, and the generator
    // they draw them from.
    uint8_t jitter() const { return jitter_; }
    void set_jitter(uint8_t jitter) { jitter_ = jitter; }
    ChaCha12Rng& rng() { return rng_; }

    // --- Reads ---

    // The node's entry; none for a node the state does not know.
    std::optional<TreeNodeEntry> get_node(TreeID id) const;
    bool has_node(TreeID id) const { return nodes_.contains(id); }
    // The parent's children, or nullptr when it never had one. Valid until the state changes.
    const SiblingList* children(const TreeParent& parent) const;
    // Whether the chain of the node's parents ends at the deleted root; none for an unknown
    // node.
    std::optional<bool> is_node_deleted(TreeID id) const;
    // The node's place among its siblings; none when the node is unknown, hangs directly under
    // the deleted root, or its parent has no list.
    std::optional<size_t> index_of_child(TreeID target) const;
    // Whether maybe_ancestor is `parent` itself or one of its ancestors. False for an unknown
    // node.
    bool is_ancestor_of(TreeID maybe_ancestor, const TreeParent& parent) const;
    // The key that puts `target` at `index` among the parent's other children (its own entry
    // there, if any, skipped); draws jitter bytes when jitter is set.
    ChildPositions generate_child_positions(const TreeParent& parent, size_t index, TreeID target);
    // Keys for `count` new children at `index`, ascending, made as placing them one by one
    // middle first would make them (jitter drawn in that order too); none when the neighbours
    // there hold one key and leave no room.
    std::optional<std::vector<FractionalIndex>> generate_run_positions(const TreeParent& parent,
                                                                       size_t index, size_t count);

    // --- Changes ---

    // Places a node under `parent`, ordered by `position` (the default key when none) and the
    // lamport and peer of `last_move_id`. With `check`, refuses a parent node the state does
    // not know (TreeNodeParentNotFound) and a move under the node itself or a descendant
    // (CyclicMoveError), changing nothing. Without it, it cannot fail.
    Result<void, VornTreeError> move_node(TreeID target, const TreeParent& parent,
                                          IdFull last_move_id,
                                          std::optional<FractionalIndex> position, bool check);
    // Whether `place_new_run` takes these nodes under `parent`: the parent is the root or a
    // node the state knows, it has no children yet, no node is known, and the keys ascend.
    bool takes_new_run(const TreeParent& parent, std::span<const NewTreeChild> run) const;
    // Places each node as move_node would, one after the other, building the parent's list
    // of them in one pass. A run that takes_new_run refuses is a fatal error.
    void place_new_run(const TreeParent& parent, std::span<const NewTreeChild> run);
    // A tree op of the open transaction, with checks. A delete reports the node's attribute
    // map as removed from view.
    [[nodiscard]] Result<std::vector<ContainerID>, VornError> apply_local_op(const TreeOp& op,
                                                                             IdFull id);
    // Applies a diff item by item. In the import modes a Create or Move is checked, and one
    // that is refused is skipped.
    void apply_diff(std::span<const TreeDeltaItem> items, VersionMoveMode mode);
    // The same changes, each reported as the user sees it: what enters the live tree is a
    // Create, what leaves it a Delete, what moves within it a Move; changes inside the deleted
    // area are not reported.
    TreeDiff apply_diff_and_convert(std::span<const TreeDeltaItem> items, VersionMoveMode mode);

    // --- Whole-state views ---

    // The live tree as Create items, breadth first, parents before their children.
    TreeDiff to_diff() const;
    // The live tree as a list of node maps ("id", "parent", "meta", "index",
    // "fractional_index", "children"), the top-level nodes in order.
    VornValue get_value() const;
    // Replaces every "meta" reference of a value made by get_value with the deep value of that
    // container, through its "children" lists. A node map lacking either entry is a fatal
    // error.
    static void resolve_meta_values(
        VornValue& value, const std::function<VornValue(const ContainerID&)>& deep_value_of);

    // Live nodes breadth first from the top level.
    std::vector<TreeNodeInfo> alive_nodes_breadth_first() const;
    // All children of `parent` in order, then, child by child, the same for each child's
    // descendants: the order in which the state bytes list the nodes.
    std::vector<TreeNodeInfo> collect_nodes_for_encoding(const TreeParent& parent) const;
    // Every node, deleted ones too, in no particular order.
    std::vector<TreeID> node_ids() const;
    size_t node_count() const { return nodes_.size(); }
    // The node whose attribute map `id` is (a normal container id), when that node is live.
    std::optional<TreeID> child_index_of_container(const ContainerID& id) const;

    // The same nodes with the same entries, and the same children in the same order under
    // every parent; the container index, peer and key settings are not compared.
    friend bool operator==(const TreeState& a, const TreeState& b);

private:
    friend Result<TreeState, VornError> decode_tree_state(ByteSpan bytes, ContainerIdx idx,
                                                          PeerID peer);

    TreeNodeEntry node_entry(TreeID id) const;
    TreeParent parent_of_known(TreeID id) const;
    IdFull last_move_of_known(TreeID id) const;
    bool parent_is_deleted(const TreeParent& parent) const;
    // Whether a diff in `mode` must skip the item: it would put the node under itself.
    bool closes_loop(const TreeDeltaItem& item, VersionMoveMode mode) const;
    size_t visible_index(TreeID target) const;
    void remove_node(TreeID target);

    ContainerIdx idx_;
    NodeTable nodes_;
    HashMap<TreeParent, SiblingList> children_;
    uint8_t jitter_ = 0;
    ChaCha12Rng rng_;
    PeerID peer_;
};

}  // namespace vorn
