// TreeDiffCache: one tree container's ops replayed in (lamport, peer) order, each marked with
// whether it took effect, so that a checkout only rewinds and replays the ops between two
// versions. Records are only ever added above, and taken off the top of, the (lamport, peer)
// order: every flag is then the one a full replay in that order would give, and the parents
// never form a loop. It keeps its placed nodes indexed by parent as records come and go, so that
// a node coming into view lists its subtree without a pass over every node. Lives in the
// history cache's entry of its container and is used under the history cache's mutex.
#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/tree_op.h"
#include "vorn/common/version.h"
#include "vorn/fractional_index/fractional_index.h"
#include "vorn/state/tree/tree_parent.h"

namespace vorn {

// The id of the op behind a node that no op places.
inline constexpr IdFull kNoTreeOpId{kPeerIdMax, 0, 0};

// Where an op puts its node: a delete op under the deleted root, else its parent.
TreeParent op_parent(const TreeOp& op);
// The key an op gives its node; none for a delete op.
std::optional<FractionalIndex> op_position(const TreeOp& op);

// One applied op.
struct TreeMoveRecord {
    TreeOpRef op;
    IdFull id;
    // Whether the op moved its node when it was applied; a move under the node itself or one
    // of its descendants did not.
    bool effective = false;
};

// Where a node hangs, and the op that put it there (kNoTreeOpId under Unexist).
struct TreeNodePlace {
    TreeParent parent;
    std::optional<FractionalIndex> position;
    IdFull id;
};

// A child as a children listing gives it.
struct TreeChildPlace {
    TreeID id;
    std::optional<FractionalIndex> position;
    IdFull op_id;
};

class TreeDiffCache {
public:
    // The ops applied, as a version.
    const VersionVector& version() const { return version_; }
    void set_version(VersionVector version) { version_ = std::move(version); }

    // Applies an op that sorts after every record held (a fatal error otherwise); returns
    // whether it took effect.
    bool apply(TreeOpRef op, IdFull id);
    // The record that sorts last; null when none is held.
    const TreeMoveRecord* greatest() const;
    // Takes the record that sorts last off the cache; a fatal error when none is held.
    TreeMoveRecord retreat_greatest();

    // The node's newest effective record; null when the node has none.
    const TreeMoveRecord* last_effective(TreeID node) const;
    TreeNodePlace parent_of(TreeID node) const;
    // Whether the parent lies in the deleted area. Unexist does not.
    bool is_deleted(const TreeParent& parent) const;
    // Whether `node` is `parent` itself or one of its ancestors.
    bool is_ancestor_of(TreeID node, const TreeParent& parent) const;

    // The same questions asked of the tree as only the records that sort below `bound` leave
    // it: a version that holds exactly those ops, read without moving the cache.
    TreeNodePlace place_below(TreeID node, IdLp bound) const;
    bool is_deleted_below(const TreeParent& parent, IdLp bound) const;
    // The records that sort from `from` up to, not including, `to`, ascending.
    std::vector<const TreeMoveRecord*> records_between(IdLp from, IdLp to) const;

    // Calls f(node, parent) for every node that an effective record places.
    template <class F>
    void for_each_placed(F&& f) const {
        for (const auto& [node, records] : nodes_)
            if (const TreeMoveRecord* record = last_effective(node))
                f(node, op_parent(*record->op));
    }

    // The nodes an effective record places under the parent, in sibling order: without a key
    // first, then by key, then by (lamport, peer) of the op that placed them.
    std::vector<TreeChildPlace> children_of(const TreeParent& parent) const;

private:
    // The node leaves the parent it had and joins the one its last effective record gives.
    void replace_parent(TreeID node, const TreeParent& left);

    HashMap<TreeID, std::vector<TreeMoveRecord>> nodes_;  // each ascending
    std::vector<std::pair<IdLp, TreeID>> order_;          // every record, ascending
    // The nodes under each parent, as their last effective records place them.
    HashMap<TreeParent, std::set<TreeID>> children_;
    VersionVector version_;
};

}  // namespace vorn
