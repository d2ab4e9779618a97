/*
 * Keeps the history's graph as nodes, each a run of one peer's ops, in a map ordered by first id.
 * Stored nodes are read lazily, from a peer's end backwards, as get_node asks for them. Local ops
 * go through apply_local_op into a pending node, which handle_new_change turns into map nodes or
 * discard_local_ops drops; other changes reach handle_new_change directly. Nodes are handed out
 * shared, so one that a reader or the journal holds is copied before it changes. Between
 * begin_journal and its commit or rollback, replaced nodes are kept so that the old graph can be
 * restored.
 */
#include "vorn/oplog/vorn_dag.h"

#include <algorithm>

#include <fmt/format.h>

#include "vorn/common/fatal.h"
#include "vorn/encoding/version_ops.h"

namespace vorn {

namespace {

// Out of line and rare: a reader holds the node.
[[gnu::cold]] void copy_shared_node(std::shared_ptr<DagNode>& slot) {
    slot = std::make_shared<DagNode>(*slot);
}

// The node in `slot`, copied first when a reader shares it.
DagNode& make_node_mut(std::shared_ptr<DagNode>& slot) {
    if (slot.use_count() > 1) copy_shared_node(slot);
    return *slot;
}

// Looks at the peer alone; whether the change really continues that peer's last node is checked
// where the node is extended.
bool depends_only_on_itself(const Change& change) {
    const auto dep = change.deps.as_single();
    return dep && dep->peer == change.id.peer;
}

void check_equal(int64_t left, int64_t right) {
    if (left != right)
        fatal(fmt::format("assertion `left == right` failed\n  left: {}\n right: {}", left, right));
}

}  // namespace

// The tail is set in the body: the node map is declared after it, so it is built later.
VornDag::VornDag(ChangeStore change_store) : change_store_(std::move(change_store)) { local_tail_ = node_map_.end(); }

bool VornDag::is_trimmed(ID id) const {
    return id.counter >= 0 && id.counter < shallow_start_vv_.get_or_zero(id.peer);
}

// With a single stored head, every stored op is in the head's past or is the head, so the node's
// own past is the stored version cut back to the node's start. For a stored version of A:10, B:5
// with head A9 in a node starting at A6, the past is A:6, B:5.
std::optional<ImVersionVector> VornDag::past_of_stored_head_node(const DagNode& node) const {
    // A trimmed history's nodes take their versions from its root instead.
    if (!stored_head_ || is_shallow() || !node.contains(*stored_head_)) return std::nullopt;
    ImVersionVector past = stored_vv_;
    past.set(node.peer, node.cnt);
    return past;
}

DagNodeRef VornDag::get_node(ID id) {
    // No op has a negative counter; only damaged bytes name one, and loading towards it would
    // run past the peer's first block.
    if (id.counter < 0) return nullptr;
    if (!is_trimmed(id)) {
        // Loads backwards until the id is covered. With 100 counters unparsed and id 30 wanted, it
        // probes 99; if that load begins at 60, the next probe is 59, and so on until the unparsed
        // end is 30 or lower. The mutex is not held across load_nodes, which locks it itself.
        while (true) {
            Counter end = 0;
            {
                std::lock_guard lock(mutex_);
                end = unparsed_vv_.get_or_zero(id.peer);
            }
            if (end <= id.counter) break;
            const ID probe{id.peer, end - 1};
            auto nodes = change_store_.dag_nodes_containing(probe);
            if (!nodes)
                fatal(fmt::format(
                    "unparsed vv don't match with change store. Id:{} is not in change store",
                    to_string(probe)));
            load_nodes(std::move(*nodes), id.peer);
        }
    }
    {
        std::lock_guard lock(mutex_);
        // The only candidate is the node with the greatest start not after the id; contains then
        // rules out another peer's node or a gap.
        auto it = node_map_.upper_bound(id);
        if (it != node_map_.begin() && std::prev(it)->second->contains(id))
            return std::prev(it)->second;
    }
    // Ops of the open transaction are not in the map yet, so they are answered from the pending
    // node.
    if (pending_txn_node_ && pending_txn_node_->peer == id.peer &&
        pending_txn_node_->cnt <= id.counter) {
        if (!pending_txn_node_->contains(id))
            fatal("assertion failed: node.cnt + node.len as Counter > id.counter");
        return pending_txn_node_;
    }
    return nullptr;
}

std::optional<Lamport> VornDag::get_lamport(ID id) {
    const DagNodeRef node = get_node(id);
    if (!node) return std::nullopt;
    if (id.counter < node->cnt) fatal("assertion failed: id.counter >= node.cnt");
    if (node->ctr_end() > id.counter) return node->lamport_of(id.counter);
    return std::nullopt;
}

// One more than the highest lamport among the heads: lamports 4 and 7 give 8, and empty frontiers
// give 0. A head that is not in the graph makes the answer nullopt.
std::optional<Lamport> VornDag::next_lamport_after(const Frontiers& frontiers) {
    Lamport next = 0;
    bool missing = false;
    frontiers.for_each([&](ID id) {
        if (missing) return;
        const auto lamport = get_lamport(id);
        if (!lamport) {
            missing = true;
            return;
        }
        next = std::max(next, *lamport + 1);
    });
    if (missing) return std::nullopt;
    return next;
}

// Returns true when a dep is missing, not on success. The lamport is only ever raised from the
// value the change came with, and may already have been raised by earlier deps when true is
// returned.
bool VornDag::update_lamport_from_deps(Change& change) {
    bool missing = false;
    change.deps.for_each([&](ID dep) {
        if (missing) return;
        const auto lamport = get_lamport(dep);
        if (!lamport) {
            missing = true;
            return;
        }
        change.lamport = std::max(change.lamport, *lamport + 1);
    });
    return missing;
}

bool VornDag::follows_own_history(const Change& change) {
    const ID own = change.id;
    // The first op has no history to follow, and a direct dep on the previous op settles it
    // without computing a version.
    if (own.counter <= 0 || change.deps.contains({own.peer, own.counter - 1})) return true;
    const std::optional<VersionVector> vv = frontiers_to_vv(change.deps);
    // Otherwise the deps must reach the peer's earlier ops through others: a change at counter 5
    // needs a version that holds at least 5 of its peer's ops.
    return vv && vv->get_or_zero(own.peer) >= own.counter;
}

// Keeps what stood at a key before the journaled work touched it; null means that nothing did.
// Keys at or past the starting version are skipped because rollback erases them by range. The held
// pointer also raises the use count, so a later make_node_mut copies the node and leaves the
// journal's as it was.
void VornDag::journal_old_node(ID key, std::shared_ptr<DagNode> node) {
    if (!journal_on_ || !journal_) return;
    if (key.counter >= journal_->journal_start_vv.get_or_zero(key.peer)) return;
    // try_emplace keeps the first entry for a key, which is the state at the journal's start;
    // later ones are states in between.
    journal_->old_nodes.try_emplace(key, std::move(node));
}

// Kind 0 stands for a point added to pending_dep_points_, kind 1 for one removed.
void VornDag::journal_dep_point(uint8_t kind, ID id) {
    if (journal_on_ && journal_) journal_->undo_entries.emplace_back(kind, id);
}

void VornDag::insert_node(std::shared_ptr<DagNode> node) {
    const ID key = node->id_start();
    auto it = node_map_.find(key);
    journal_old_node(key, it == node_map_.end() ? nullptr : it->second);
    node_map_.insert_or_assign(key, std::move(node));
}

// Makes sure a node ends at each op that another peer's change depends on, and marks that node.
// Deps on the change's own peer are passed over. Callers hold mutex_ or are in a local commit.
void VornDag::add_successors(const Frontiers& deps, PeerID own_peer) {
    deps.for_each([&](ID dep) {
        if (dep.peer == own_peer) return;
        auto it = node_map_.upper_bound(dep);
        if (it == node_map_.begin() || !std::prev(it)->second->contains(dep)) {
            // The op's node is not in the map, so the point waits until load_nodes brings the node
            // in and cuts it there.
            if (pending_dep_points_.insert(dep).second) journal_dep_point(0, dep);
            return;
        }
        auto& slot = std::prev(it)->second;
        const ID key = slot->id_start();
        if (slot->ctr_last() == dep.counter) {
            // Journal before changing: the other way round, the journal would hold the altered
            // node.
            journal_old_node(key, slot);
            make_node_mut(slot).has_dependents = true;
            return;
        }
        // A dep on counter 4 of a node covering 0 to 9 gives a cut of 5: the head keeps 0 to 4 and
        // the tail takes 5 to 9. The tail is sliced off before the head's length is reduced.
        const uint64_t cut = static_cast<uint64_t>(dep.counter - slot->cnt) + 1;
        auto tail = std::make_shared<DagNode>(slot->slice(cut, slot->len));
        journal_old_node(key, slot);
        DagNode& head = make_node_mut(slot);
        head.len = cut;
        head.has_dependents = true;
        insert_node(std::move(tail));
    });
}

// Puts a peer's stored nodes into the map and lowers its unparsed end to the first of them. The
// nodes must be in counter order and reach at least to the current unparsed end, or a gap would
// remain between them and those already loaded.
void VornDag::load_nodes(std::vector<DagNode> nodes, PeerID peer) {
    if (nodes.empty()) fatal("assertion failed: !nodes.is_empty()");
    std::lock_guard lock(mutex_);
    // Read now, since the nodes may be moved from in the loop below.
    const Counter first = nodes.front().cnt;
    const auto end = unparsed_vv_.get(peer);
    if (!end) fatal("unparsed vv should hold the peer whose nodes are loaded");
    if (int64_t{*end} > nodes.back().ctr_end())
        fatal("assertion failed: end_counter <= nodes_cnt_end");

    std::vector<Frontiers> remembered;
    for (DagNode& node : nodes) {
        // Ops from the unparsed end on belong to the part already in the map, so nodes there are
        // skipped and one that crosses the end is cut.
        if (node.cnt >= *end) break;
        if (node.ctr_end() > *end) node = node.slice(0, static_cast<uint64_t>(*end - node.cnt));
        // Copied because the node itself may be moved into the map before its deps are used.
        remembered.push_back(node.deps);

        std::vector<Counter> points;
        // Takes out the waiting points that fall in this node. The set is ordered, so they come in
        // ascending counters, as the cutting below needs.
        for (auto it = pending_dep_points_.lower_bound({peer, node.cnt});
             it != pending_dep_points_.end() && it->peer == peer &&
             int64_t{it->counter} < node.ctr_end();) {
            points.push_back(it->counter);
            // Journaled before the erase, while the iterator still refers to the point.
            journal_dep_point(1, *it);
            it = pending_dep_points_.erase(it);
        }
        uint64_t from = 0;
        for (const Counter point : points) {
            // A node covering 10 to 19 with points 12 and 19 becomes 10 to 12 and 13 to 19. The
            // second piece reaches the node's end, so no remainder is inserted.
            const uint64_t to = static_cast<uint64_t>(point - node.cnt) + 1;
            DagNode piece = node.slice(from, to);
            piece.has_dependents = true;
            insert_node(std::make_shared<DagNode>(std::move(piece)));
            from = to;
        }
        if (from < node.len) {
            insert_node(std::make_shared<DagNode>(from == 0 ? std::move(node)
                                                            : node.slice(from, node.len)));
        }
    }
    // At zero the whole peer is loaded, and its entry goes instead of staying as a zero.
    if (first == 0) {
        unparsed_vv_.remove(peer);
    } else {
        unparsed_vv_.set(peer, first);
    }
    for (const Frontiers& deps : remembered)
        add_successors(deps, peer);
}

// Enters a finished change in the graph. A local one has already moved the version and frontiers
// through apply_local_op and only gives up its pending node here; any other moves them now and
// must find no transaction open.
void VornDag::handle_new_change(const Change& change, bool from_local) {
    const PeerID peer = change.id.peer;
    const int64_t end = int64_t{change.id.counter} + static_cast<int64_t>(change.atom_len());
    if (from_local) {
        if (!pending_txn_node_) fatal("assertion failed: self.pending_txn_node.take().is_some()");
        // The pending node ends where the peer's version does: its span is the change's.
        if (pending_txn_node_->peer != peer || pending_txn_node_->cnt != change.id.counter)
            fatal("the committed change should start where its transaction did");
        check_equal(pending_txn_node_->ctr_end(), end);
        // No reader holds it under the op log's lock: the next transaction may refill it.
        if (pending_txn_node_.use_count() == 1) {
            spare_txn_node_ = std::move(pending_txn_node_);
        } else {
            pending_txn_node_.reset();
        }
    } else {
        frontiers_advance(frontiers_, change.id_last(), change.deps);
        if (pending_txn_node_) fatal("assertion failed: self.pending_txn_node.is_none()");
        // The change has to start exactly where the peer's version ends, with neither a gap nor an
        // overlap.
        check_equal(vv_.get_or_zero(peer), change.id.counter);
        if (end > 0) {
            const Counter before = vv_.get_or_zero(peer);
            vv_raise_to(vv_, peer, static_cast<Counter>(std::min<int64_t>(end, INT32_MAX)));
            count_entry_change(before, vv_.get_or_zero(peer));
        }
    }

    // A local commit holds the op log's lock from its first op to here, and the graph is only
    // ever reached through that lock: no other thread can be inside the graph. The other
    // callers take the inner mutex as every lazily loading call does.
    std::unique_lock lock(mutex_, std::defer_lock);
    if (!from_local) lock.lock();
    if (depends_only_on_itself(change)) {
        // A node of the peer ending where the change starts is the peer's last one.
        NodeMap::iterator last = local_tail_;
        // The remembered tail may be out of date: it may be unset or another peer's, or its node
        // may have been split so that it ends earlier. Matching the peer and the end counter shows
        // that it still fits; otherwise the map is searched.
        if (!from_local || last == node_map_.end() || last->second->peer != peer ||
            last->second->ctr_end() != change.id.counter) {
            // No key of the peer comes after this bound, so the entry just before it is the peer's
            // last node.
            last = node_map_.upper_bound({peer, INT32_MAX});
            if (last == node_map_.begin() || std::prev(last)->second->peer != peer)
                fatal("the peer's last node should be in the dag");
            --last;
        }
        auto& slot = last->second;
        // A node with dependents must keep ending at the op they depend on, so the change gets a
        // node of its own instead.
        if (!slot->has_dependents) {
            // Asked first: handing the node over costs two atomic count updates per commit.
            if (journal_on_) journal_old_node(slot->id_start(), slot);
            DagNode& node = make_node_mut(slot);
            if (node.peer != peer) fatal("peer id is not the same");
            if (node.ctr_end() != change.id.counter) fatal("counter is not continuous");
            // A node derives each op's lamport from its first one. A node with lamport 7 and 3 ops
            // can only be extended by a change at lamport 10.
            if (node.lamport + static_cast<Lamport>(node.len) != change.lamport)
                fatal("lamport is not continuous");
            node.len = static_cast<uint64_t>(end - node.cnt);
            if (from_local) local_tail_ = last;
            return;
        }
    }
    auto node = std::make_shared<DagNode>(
        DagNode::run(peer, change.id.counter, change.lamport, change.atom_len(), change.deps));
    insert_node(std::move(node));
    add_successors(change.deps, peer);
    // Looked up after add_successors, which leaves nodes of the change's own peer alone, so the
    // new node is still keyed by the change's id.
    if (from_local) local_tail_ = node_map_.find(change.id);
}

// Moves the version and frontiers at once for ops of an open transaction, and creates or lengthens
// the pending node that stands for them until the commit.
void VornDag::apply_local_op(ID start, uint64_t len, Lamport lamport, const Frontiers& deps) {
    const int64_t end = int64_t{start.counter} + static_cast<int64_t>(len);
    // Saved at the transaction's first op only; saving again later would make discard_local_ops
    // return to a state inside the transaction.
    if (!pending_txn_node_) frontiers_before_txn_ = frontiers_;
    Counter& entry = vv_.entry(start.peer);
    // The old counter is read before the entry is overwritten, as count_entry_change takes both
    // values.
    const Counter before = entry;
    if (end > 0) {
        const auto after = static_cast<Counter>(std::min<int64_t>(end, INT32_MAX));
        entry = after;
        count_entry_change(before, after);
    } else {
        vv_.remove(start.peer);
        count_entry_change(before, 0);
    }
    const ID last{start.peer, static_cast<Counter>(end - 1)};
    // The usual op follows the only head, and so becomes the only head.
    if (const std::optional<ID> head = frontiers_.as_single(); head && head == deps.as_single()) {
        frontiers_ = Frontiers(last);
    } else {
        frontiers_advance(frontiers_, last, deps);
    }
    if (pending_txn_node_) {
        // Later ops of a transaction must continue the same run: same peer, next counter, and a
        // single dep on that peer.
        const auto dep = deps.as_single();
        if (pending_txn_node_->peer != start.peer ||
            pending_txn_node_->ctr_end() != start.counter || !dep || dep->peer != start.peer)
            fatal(
                "assertion failed: node.peer == start_id.peer && node.cnt + node.len as Counter "
                "== start_id.counter && deps.len() == 1 && deps.as_single().unwrap().peer == "
                "start_id.peer");
        // get_node may have handed this node to a reader, who then keeps the shorter one.
        make_node_mut(pending_txn_node_).len += len;
        return;
    }
    if (spare_txn_node_) {
        // Refilled field by field as a new node would be, keeping its allocation.
        DagNode& node = *spare_txn_node_;
        node.peer = start.peer;
        node.cnt = start.counter;
        node.lamport = lamport;
        node.len = len;
        node.deps = deps;
        node.has_dependents = false;
        // A version kept from the node's former use would belong to other ops.
        node.vv.reset();
        pending_txn_node_ = std::move(spare_txn_node_);
    } else {
        pending_txn_node_ =
            std::make_shared<DagNode>(DagNode::run(start.peer, start.counter, lamport, len, deps));
    }
}

// Undoes every apply_local_op since the transaction opened; without a pending node there is
// nothing to undo. The peer's counter goes back to the pending node's start, and the entry is
// removed when that start is 0.
void VornDag::discard_local_ops() {
    if (!pending_txn_node_) return;
    const DagNode& node = *pending_txn_node_;
    const Counter before = vv_.get_or_zero(node.peer);
    if (node.cnt > 0) {
        vv_.set(node.peer, node.cnt);
    } else {
        vv_.remove(node.peer);
    }
    count_entry_change(before, vv_.get_or_zero(node.peer));
    frontiers_ = std::move(frontiers_before_txn_);
    frontiers_before_txn_ = Frontiers();
    // Last, because `node` above refers to what this releases.
    pending_txn_node_.reset();
}

// Takes on a stored history without reading its nodes: its whole version is marked unparsed, and
// get_node loads what is asked for. stored_head_ stays empty unless there is exactly one head,
// which past_of_stored_head_node relies on.
void VornDag::set_version_from_store(const VersionVector& vv, const Frontiers& frontiers) {
    {
        std::lock_guard lock(mutex_);
        unparsed_vv_ = vv;
    }
    vv_ = vv;
    vv_sum_ = counter_sum(vv_);
    frontiers_ = frontiers;
    stored_head_ = frontiers.as_single();
    stored_vv_ = ImVersionVector::from_vv(vv);
}

void VornDag::set_shallow_root(Frontiers root_frontiers, Frontiers root_deps,
                               ImVersionVector start_vv) {
    shallow_root_frontiers_ = std::move(root_frontiers);
    shallow_root_deps_ = std::move(root_deps);
    shallow_start_vv_ = std::move(start_vv);
    // Has to be recomputed wherever shallow_start_vv_ is replaced, as rollback_journal does too.
    trimmed_sum_ = counter_sum(shallow_start_vv_);
}

// Saves copies of the small state whole; map nodes and waiting points are recorded one by one as
// they change.
void VornDag::begin_journal() {
    std::lock_guard lock(mutex_);
    journal_ = Journal{.frontiers = frontiers_,
                       .shallow_root_frontiers = shallow_root_frontiers_,
                       .shallow_root_deps = shallow_root_deps_,
                       .undo_entries = {},
                       .journal_start_vv = vv_,
                       .unparsed_vv = unparsed_vv_,
                       .shallow_start_vv = shallow_start_vv_,
                       .pending_txn_node = pending_txn_node_,
                       .old_nodes = {}};
    // With an empty starting version, rollback can erase every node by range and clear the waiting
    // points, so nothing needs recording. The journal itself still exists, so rollback still
    // works.
    journal_on_ = !vv_.empty();
}

void VornDag::commit_journal() {
    journal_on_ = false;
    std::lock_guard lock(mutex_);
    journal_.reset();
}

// Returns the graph to its state at begin_journal, or gives false when no journal is open.
// Recording stops first, so nothing done here is journaled.
bool VornDag::rollback_journal() {
    journal_on_ = false;
    std::optional<Journal> journal;
    {
        std::lock_guard lock(mutex_);
        journal = std::exchange(journal_, std::nullopt);
    }
    if (!journal) return false;

    // Must be computed while vv_ still includes the added ops, before the old version replaces it
    // below.
    const std::vector<IdSpan> added = vv_.spans_beyond(journal->journal_start_vv);
    std::lock_guard lock(mutex_);
    // The erasures below may remove the node it points to, which would leave the iterator
    // dangling.
    local_tail_ = node_map_.end();
    for (const IdSpan& span : added) {
        // Erases the nodes that start in the added range. If a peer went from 5 to 8, keys 5 to 7
        // go; a node that grew from 3 to 4 into 3 to 7 keeps its key 3 and is put back from
        // old_nodes.
        node_map_.erase(node_map_.lower_bound({span.peer, span.counter.start}),
                        node_map_.lower_bound({span.peer, span.counter.end}));
    }
    for (auto& [key, node] : journal->old_nodes) {
        if (node) {
            node_map_.insert_or_assign(key, std::move(node));
        } else {
            // A null entry marks a node that appeared during the journal below the starting
            // version, such as a lazily loaded one or a split-off tail. Restoring unparsed_vv_
            // below lets loaded ones be read again.
            node_map_.erase(key);
        }
    }
    frontiers_ = std::move(journal->frontiers);
    vv_ = std::move(journal->journal_start_vv);
    vv_sum_ = counter_sum(vv_);
    shallow_root_frontiers_ = std::move(journal->shallow_root_frontiers);
    shallow_root_deps_ = std::move(journal->shallow_root_deps);
    shallow_start_vv_ = std::move(journal->shallow_start_vv);
    trimmed_sum_ = counter_sum(shallow_start_vv_);
    unparsed_vv_ = std::move(journal->unparsed_vv);
    if (vv_.empty()) pending_dep_points_.clear();
    // Undone newest first. For a point added and then removed, going backwards inserts it and then
    // erases it, leaving it absent as at the start; going forwards would leave it behind.
    for (auto it = journal->undo_entries.rbegin(); it != journal->undo_entries.rend(); ++it) {
        if (it->first == 0) {
            pending_dep_points_.erase(it->second);
        } else {
            pending_dep_points_.insert(it->second);
        }
    }
    pending_txn_node_ = std::move(journal->pending_txn_node);
    return true;
}

// Lists only nodes already in the map, neither unparsed ones nor the pending one. The pointers are
// shared, so later changes made through make_node_mut go to copies and leave this list as it was.
std::vector<DagNodeRef> VornDag::nodes() const {
    std::lock_guard lock(mutex_);
    std::vector<DagNodeRef> out;
    out.reserve(node_map_.size());
    for (const auto& [key, node] : node_map_)
        out.push_back(node);
    return out;
}

VersionVector VornDag::unparsed_vv() const {
    std::lock_guard lock(mutex_);
    return unparsed_vv_;
}

// The points come out ordered by peer and counter; each is a dep whose node was not in the map
// when it was noted.
std::vector<ID> VornDag::pending_dep_points() const {
    std::lock_guard lock(mutex_);
    return {pending_dep_points_.begin(), pending_dep_points_.end()};
}

}  // namespace vorn
