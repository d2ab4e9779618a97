// VornDag: the causal graph of the op log's changes. Each node is a run of one peer's counters
// (DagNode); the graph answers which node holds an ID, converts between frontiers and version
// vectors, and keeps the latest version. Nodes of stored history are loaded lazily, a change
// store block at a time, as lookups reach them. Owned by the op log: callers hold the op log's
// lock. The lazily loaded parts (node map, unparsed version vector, pending dep points and the
// import journal) share one inner mutex, never held across a call out of the graph.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "vorn/common/ids.h"
#include "vorn/common/result.h"
#include "vorn/common/version.h"
#include "vorn/oplog/change.h"
#include "vorn/oplog/change_store.h"
#include "vorn/oplog/dag_node.h"

namespace vorn {

// The order of two versions; NotFound when either is not in the graph.
enum class FrontiersOrder : int8_t {
    Less = -1,
    Equal = 0,
    Greater = 1,
    Concurrent = 2,
    NotFound = 3
};

class VornDag {
public:
    explicit VornDag(ChangeStore change_store);
    VornDag(const VornDag&) = delete;
    VornDag& operator=(const VornDag&) = delete;

    // The latest version.
    const Frontiers& frontiers() const { return frontiers_; }
    const VersionVector& vv() const { return vv_; }
    // A trimmed (shallow) history keeps only the versions from its shallow root on.
    bool is_shallow() const { return !shallow_start_vv_.empty(); }
    const Frontiers& shallow_root_frontiers() const { return shallow_root_frontiers_; }
    const Frontiers& shallow_root_deps() const { return shallow_root_deps_; }
    const ImVersionVector& shallow_start_vv() const { return shallow_start_vv_; }

    // The node holding `id` (loading it when needed), or null.
    DagNodeRef get_node(ID id);
    std::optional<Lamport> get_lamport(ID id);
    // 0 for empty frontiers, else one more than the largest lamport of its IDs; none when an
    // ID is not in the graph.
    std::optional<Lamport> next_lamport_after(const Frontiers& frontiers);
    // Raises the change's lamport above each dep's. True as soon as a dep is not in the graph.
    bool update_lamport_from_deps(Change& change);
    // Whether the change's deps hold its peer's previous op, directly or through other ops, as
    // every change its peer made does; a decoded one may claim otherwise. The deps must be in
    // the graph.
    bool follows_own_history(const Change& change);
    // Inserts one change store block's nodes of `peer` below the peer's unparsed counter.
    void load_nodes(std::vector<DagNode> nodes, PeerID peer);

    // Versions.
    std::optional<VersionVector> frontiers_to_vv(const Frontiers& frontiers);
    // Whether frontiers_to_vv(frontiers) == vv, read through the heads' own versions instead of
    // building the vector: a history of many peers pays lookups, not a copy per peer.
    bool frontiers_name(const Frontiers& frontiers, const VersionVector& vv);
    // The version just before the node, computed without recursion and kept in the node.
    ImVersionVector node_vv(const DagNodeRef& node);
    // The version that ends at `id`.
    std::optional<ImVersionVector> vv_after_id(ID id);
    FrontiersOrder compare_frontiers(const Frontiers& a, const Frontiers& b);
    Frontiers vv_to_frontiers(const VersionVector& vv);
    // The minimal frontiers of the same version, or the first ID the graph does not hold.
    Result<Frontiers, ID> shrink_frontiers(const Frontiers& frontiers);
    bool is_before_shallow_root(const Frontiers& frontiers) const;
    // Before or concurrent with the trimmed boundary.
    bool is_outdated_version(const Frontiers& frontiers);
    // The operations the graph holds.
    int64_t op_count() const;

    // A committed (from_local) or imported change enters the graph: the latest version
    // moves past it and its node is extended or created.
    void handle_new_change(const Change& change, bool from_local);

    // A local op of the open transaction: counters [start, start + len) of start's peer at
    // `lamport`, with `deps` (the base version for the transaction's first op).
    void apply_local_op(ID start, uint64_t len, Lamport lamport, const Frontiers& deps);
    DagNodeRef pending_txn_node() const { return pending_txn_node_; }
    // Forgets the open transaction's local ops: the latest version and the peer's counter go
    // back to where its first op found them. Nothing without such ops.
    void discard_local_ops();

    // A loaded change store's latest version; its nodes stay unparsed until looked up. With one
    // head, the version before the head's node is read off it instead of the whole stored
    // history's nodes.
    void set_version_from_store(const VersionVector& vv, const Frontiers& frontiers);
    // The trimmed boundary of a store that holds history from a later version on.
    void set_shallow_root(Frontiers root_frontiers, Frontiers root_deps, ImVersionVector start_vv);

    // Import journal: opened before an import, closed after it, or rolled back to the state
    // it was opened in. rollback_journal returns false when no journal was open.
    void begin_journal();
    void commit_journal();
    bool rollback_journal();

    // For inspection.
    std::vector<DagNodeRef> nodes() const;
    VersionVector unparsed_vv() const;
    std::vector<ID> pending_dep_points() const;

private:
    struct Journal {
        Frontiers frontiers;
        Frontiers shallow_root_frontiers;
        Frontiers shallow_root_deps;
        std::vector<std::pair<uint8_t, ID>> undo_entries;  // 0: dep point added, 1: removed
        VersionVector journal_start_vv;
        VersionVector unparsed_vv;
        ImVersionVector shallow_start_vv;
        std::shared_ptr<DagNode> pending_txn_node;
        std::map<ID, std::shared_ptr<DagNode>> old_nodes;  // null: the key did not exist
    };
    using NodeMap = std::map<ID, std::shared_ptr<DagNode>>;

    // Helpers called with mutex_ held, or on a local commit under the op log's lock alone.
    void journal_old_node(ID key, std::shared_ptr<DagNode> node);
    void journal_dep_point(uint8_t kind, ID id);
    void insert_node(std::shared_ptr<DagNode> node);
    void add_successors(const Frontiers& deps, PeerID own_peer);
    bool is_trimmed(ID id) const;
    // The version just before `node` when it holds the stored single head: every other stored
    // op comes before the head, and a node's ops follow one another.
    std::optional<ImVersionVector> past_of_stored_head_node(const DagNode& node) const;
    // Keeps op_count's sum in step with one entry of the latest version.
    void count_entry_change(Counter before, Counter after) {
        vv_sum_ += static_cast<uint32_t>(after) - static_cast<uint32_t>(before);
    }
    // The entries' sum, wrapping in 32 bits as the counters themselves do.
    template <class Vector>
    static uint32_t counter_sum(const Vector& vv) {
        uint32_t total = 0;
        for (const auto& [peer, counter] : vv)
            total += static_cast<uint32_t>(counter);
        return total;
    }

    ChangeStore change_store_;
    Frontiers frontiers_;
    VersionVector vv_;
    // The sums of vv_'s and shallow_start_vv_'s counters, for op_count without a walk.
    uint32_t vv_sum_ = 0;
    uint32_t trimmed_sum_ = 0;
    Frontiers shallow_root_frontiers_;
    Frontiers shallow_root_deps_;
    ImVersionVector shallow_start_vv_;
    // The loaded store's only head and latest version, when it had one head.
    std::optional<ID> stored_head_;
    ImVersionVector stored_vv_;
    std::shared_ptr<DagNode> pending_txn_node_;
    // The last committed transaction's node, which no reader held, for the next one to fill.
    std::shared_ptr<DagNode> spare_txn_node_;
    // The latest version before the pending node's first op.
    Frontiers frontiers_before_txn_;
    // The node map's entry of the node the last local commit extended or created, so that
    // the next one finds it without a search; end() when none. Entries move only when erased,
    // so a rollback drops it; a handle that no longer ends where a commit starts is searched
    // again.
    NodeMap::iterator local_tail_;

    mutable std::mutex mutex_;
    NodeMap node_map_;
    VersionVector unparsed_vv_;
    std::set<ID> pending_dep_points_;
    std::optional<Journal> journal_;
    bool journal_on_ = false;
};

}  // namespace vorn
