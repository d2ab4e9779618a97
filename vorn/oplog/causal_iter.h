// CausalChangeIter: the changes between the meeting point of two versions and their union,
// each after every change it depends on, with the version vector that held just before it.
// Owned by its caller and used on one thread while the caller holds the op log's lock; the
// op log must outlive it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/version.h"
#include "vorn/oplog/changes_block.h"
#include "vorn/oplog/common_ancestors.h"
#include "vorn/oplog/dag_node.h"

namespace vorn {

class OpLog;
class VornDag;

// One change of the iteration: the caller cuts it to [start, end). `vv` holds the version just
// before the change (or before the op raise_vv_to named) until the next step, which reuses it:
// a caller that needs it longer copies it, and must have released it before taking the next
// step.
struct CausalChange {
    BlockChangeRef change;
    Counter start = 0;
    Counter end = 0;
    std::shared_ptr<const VersionVector> vv;
};

// The ordering state: which node parts may be handed out next.
struct CausalIterState {
    std::vector<ID> ready;  // taken from the end
    HashMap<PeerID, CounterSpan> remaining;
    HashMap<ID, uint32_t> waiting_counts;
    std::map<ID, std::vector<ID>> successors;
};

// A part [start, end) of a graph node, offsets from its first counter.
struct DagNodePart {
    DagNodeRef node;
    Counter start = 0;
    Counter end = 0;
};

// The next node part in causal order, or none at the end.
std::optional<DagNodePart> dag_causal_iter_next(VornDag& dag, CausalIterState& state);

class CausalChangeIter {
public:
    std::optional<CausalChange> next();
    // Later steps pass over the blocks that the history was loaded with whose ops touch none
    // of `containers`, without parsing them: for a walk after those containers' ops alone.
    void skip_loaded_blocks_without(std::vector<ContainerID> containers);
    // Raises the last item's version along its own peer to just before `counter`, an op of that
    // change from `start` on: a caller visiting the ops one by one needs no copy of its own.
    void raise_vv_to(Counter counter);
    // A mark of the items' version as it stands, and the peers whose entries may have changed
    // since a mark: none when the version was rebuilt whole since. The span lasts until the
    // next step or raise.
    size_t vv_mark() const { return changes_before_ + vv_changes_.size(); }
    std::optional<std::span<const PeerID>> vv_changes_since(size_t mark) const;

    // The version the walk starts from: where the two versions meet, or the first one.
    const VersionVector& common_vv() const { return lower_; }
    // The move from the first version to the second is not a checkout, or the second is
    // strictly ahead of the first.
    bool forward() const { return forward_; }
    // How a diff along this walk is obtained: the common-ancestor search's mode (Checkout
    // without a search, when the second version is empty), with a Checkout towards a strictly
    // later second version turned into Import.
    VersionMoveMode mode() const { return mode_; }

private:
    friend class OpLog;
    CausalChangeIter() = default;
    // Registers the changes from `lower` up to the union of the two versions.
    void start(OpLog& oplog, VersionVector lower, const VersionVector& a_vv,
               const VersionVector& b_vv);
    // Brings the version cell to the version just before `node`.
    void move_vv_to(VornDag& dag, const DagNodeRef& node);
    void note_vv_change(PeerID peer);

    OpLog* oplog_ = nullptr;
    CausalIterState state_;
    bool forward_ = false;
    VersionMoveMode mode_ = VersionMoveMode::Checkout;
    std::shared_ptr<VersionVector> vv_cell_;
    // The node whose version the cell holds, raised at most along the node's own peer.
    DagNodeRef vv_node_;
    PeerID vv_peer_ = 0;
    // The peers of the entries set since the last whole rebuild, which counts as one change.
    std::vector<PeerID> vv_changes_;
    size_t changes_before_ = 0;
    VersionVector lower_;
    VersionVector upper_;
    std::optional<DagNodePart> current_;
    std::optional<std::vector<ContainerID>> skip_without_;
    Counter position_ = 0;
};

}  // namespace vorn
