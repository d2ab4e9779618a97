// The version conversions of VornDag: frontiers to version vectors and back, comparisons, and
// the tests against a trimmed history.
#include <algorithm>
#include <queue>

#include "vorn/common/fatal.h"
#include "vorn/encoding/version_ops.h"
#include "vorn/oplog/vorn_dag.h"

namespace vorn {

namespace {

// The exclusive end of a run whose last counter is `counter`. INT32_MAX stays as it is, since
// adding one would overflow a signed integer.
Counter saturating_next(Counter counter) {
    return counter == INT32_MAX ? INT32_MAX : counter + 1;
}

// Inline room for the usual shallow stacks; deep chains grow it on the heap.
constexpr size_t kStackRoom = 4;

}  // namespace

// Merges, for each head, the version before its node with the head's own ops up to it: a head at
// counter 7 raises its peer's entry to 8. None when a head has no node.
std::optional<VersionVector> VornDag::frontiers_to_vv(const Frontiers& frontiers) {
    // These heads are answered from the stored start version, with no node lookup, as trimmed IDs
    // may have no node.
    if (frontiers == shallow_root_deps_) return VersionVector::collect_from(shallow_start_vv_);
    VersionVector vv;
    for (const ID id : frontiers.ids()) {
        const DagNodeRef node = get_node(id);
        if (!node) return std::nullopt;
        vv.extend_max(node_vv(node));
        const Counter next = saturating_next(id.counter);
        if (next > 0) vv_raise_to(vv, id.peer, next);
    }
    return vv;
}

// Whether the frontiers stand for exactly the version `vv`. With few heads this is checked as two
// inclusions: no head may hold more than `vv`, and each positive entry of `vv` must be reached by
// some head. False when a head has no node.
bool VornDag::frontiers_name(const Frontiers& frontiers, const VersionVector& vv) {
    // Each head is compared against every entry, so many heads build the vector instead.
    constexpr size_t kMaxHeadsReadInPlace = 8;
    if (frontiers.size() > kMaxHeadsReadInPlace || frontiers == shallow_root_deps_) {
        const std::optional<VersionVector> built = frontiers_to_vv(frontiers);
        return built && *built == vv;
    }
    struct Head {
        ID id;
        ImVersionVector past;
    };
    std::vector<Head> heads;
    heads.reserve(frontiers.size());
    for (const ID id : frontiers.ids()) {
        const DagNodeRef node = get_node(id);
        if (!node) return false;
        heads.push_back({id, node_vv(node)});
    }
    // Versions walk in peer order, so each head's past is read beside `vv` in one pass instead
    // of a search per entry.
    const auto held_at = [](auto& at, auto end, PeerID peer) {
        // The cursor only moves forward, so calls on one cursor must come in rising peer order. A
        // peer without an entry, or with a negative one, holds 0.
        while (at != end && at->first < peer)
            ++at;
        return at != end && at->first == peer ? std::max<Counter>(at->second, 0) : 0;
    };
    for (const Head& head : heads) {
        // Entries are exclusive ends, so a head at counter 4 needs an entry of at least 5.
        if (saturating_next(head.id.counter) > std::max<Counter>(vv.get_or_zero(head.id.peer), 0))
            return false;
        auto at = vv.begin();
        for (const auto& [peer, counter] : head.past) {
            if (counter > held_at(at, vv.end(), peer)) return false;
        }
    }
    // One cursor per head, pointing into the pasts that `heads` keeps alive. When an earlier head
    // already reaches a counter, the later cursors are not moved; they catch up at the next peer
    // they are asked for.
    std::vector<ImVersionVector::const_iterator> cursors;
    cursors.reserve(heads.size());
    for (const Head& head : heads)
        cursors.push_back(head.past.begin());
    for (const auto& [peer, counter] : vv) {
        if (counter <= 0) continue;
        bool reached = false;
        for (size_t i = 0; i < heads.size() && !reached; ++i) {
            // What the head holds of a peer: its past, and its own ops up to it.
            Counter held = held_at(cursors[i], heads[i].past.end(), peer);
            // The past stops where the head's node starts. For a node from counter 10 with the
            // head at 14, the past gives 10 for this peer and the head itself raises it to 15.
            if (peer == heads[i].id.peer)
                held = std::max(held, saturating_next(heads[i].id.counter));
            reached = held >= counter;
        }
        if (!reached) return false;
    }
    return true;
}

// Fills the cached past of the node and of the uncached ancestors it needs, depth first. The
// explicit stack keeps a long chain of deps from using up the call stack. A node waits below its
// deps and is visited again once they are filled, which relies on get_node giving back the node
// whose cache was filled.
ImVersionVector VornDag::node_vv(const DagNodeRef& node) {
    if (node->vv) return *node->vv;
    std::vector<DagNodeRef> stack;
    stack.reserve(kStackRoom);
    stack.push_back(node);
    while (!stack.empty()) {
        const DagNodeRef top = std::move(stack.back());
        stack.pop_back();
        // A node reached through two dependents can be on the stack twice; the second visit finds
        // it filled.
        if (top->vv) continue;
        if (top->deps == shallow_root_deps_) {
            top->vv = shallow_start_vv_;
            continue;
        }
        // A past that can be had without the deps ends the descent here.
        if (std::optional<ImVersionVector> past = past_of_stored_head_node(*top)) {
            top->vv = std::move(*past);
            continue;
        }
        const std::vector<ID> deps = top->deps.ids();
        std::vector<DagNodeRef> dep_nodes;
        dep_nodes.reserve(deps.size());
        bool ready = true;
        for (const ID dep : deps) {
            DagNodeRef dep_node = get_node(dep);
            if (!dep_node) {
                // Only a trimmed dep may lack a node; the shallow start version takes the place of
                // its history below.
                if (!is_trimmed(dep)) fatal("deps should be in the dag");
            } else if (!dep_node->vv) {
                // Pushed once, ahead of its first unfilled dep, so that it surfaces again after
                // all of them.
                if (ready) stack.push_back(top);
                ready = false;
                stack.push_back(dep_node);
            }
            dep_nodes.push_back(std::move(dep_node));
        }
        if (!ready) continue;

        ImVersionVector vv;
        bool first = true;
        for (size_t i = 0; i < deps.size(); ++i) {
            const DagNodeRef& dep_node = dep_nodes[i];
            if (!dep_node) {
                vv.extend_max(shallow_start_vv_);
                // Cleared here too: if the next dep were assigned instead of merged, the start
                // version just added would be lost.
                first = false;
                continue;
            }
            if (!dep_node->vv) fatal("a dep's version vector should be computed by now");
            if (first) {
                vv = *dep_node->vv;
                first = false;
            } else {
                vv.extend_max(*dep_node->vv);
            }
            // The dep is its node's last ID, so this is the node's end.
            vv.set(dep_node->peer, saturating_next(deps[i].counter));
        }
        if (!top->vv) top->vv = std::move(vv);
    }
    return *node->vv;
}

// The version that ends with `id`: its node's past, with the peer's entry moved to just after the
// ID. This holds for an ID in the middle of a node as well. None when the ID has no node.
std::optional<ImVersionVector> VornDag::vv_after_id(ID id) {
    const DagNodeRef node = get_node(id);
    if (!node) return std::nullopt;
    ImVersionVector vv = node_vv(node);
    vv.set(id.peer, saturating_next(id.counter));
    return vv;
}

// Frontiers are compared through their version vectors, so two sets of heads are concurrent when
// each version holds something the other lacks. NotFound when a head on either side has no node.
FrontiersOrder VornDag::compare_frontiers(const Frontiers& a, const Frontiers& b) {
    const auto va = frontiers_to_vv(a);
    if (!va) return FrontiersOrder::NotFound;
    const auto vb = frontiers_to_vv(b);
    if (!vb) return FrontiersOrder::NotFound;
    const std::partial_ordering order = va->partial_cmp(*vb);
    if (order == std::partial_ordering::less) return FrontiersOrder::Less;
    if (order == std::partial_ordering::equivalent) return FrontiersOrder::Equal;
    if (order == std::partial_ordering::greater) return FrontiersOrder::Greater;
    return FrontiersOrder::Concurrent;
}

// Takes the last op of each peer as a possible head and lets shrink_frontiers drop those that
// another one already covers.
Frontiers VornDag::vv_to_frontiers(const VersionVector& vv) {
    if (vv.empty()) return {};
    std::vector<ID> ids;
    for (const auto& [peer, end] : vv) {
        // An end of 5 names counter 4. A peer with nothing beyond the shallow start gives no head,
        // and when no peer gives one the answer is the shallow root.
        if (end >= 1 && end > shallow_start_vv_.get_or_zero(peer)) ids.push_back({peer, end - 1});
    }
    if (ids.empty()) return shallow_root_frontiers_;
    auto shrunk = shrink_frontiers(Frontiers::from_ids(std::move(ids)));
    if (!shrunk) fatal("the IDs of a version vector should be in the dag");
    return std::move(*shrunk);
}

// Drops the IDs that lie in the history of another of the IDs. The error is the first ID without a
// Lamport time; a set of fewer than two is returned without any lookup.
Result<Frontiers, ID> VornDag::shrink_frontiers(const Frontiers& frontiers) {
    if (frontiers.size() < 2) return frontiers;
    struct Candidate {
        ID id;
        Lamport lamport;
        bool in_other_history = false;
    };
    std::vector<Candidate> candidates;
    for (const ID id : frontiers.ids()) {
        const auto lamport = get_lamport(id);
        if (!lamport) return std::unexpected(id);
        candidates.push_back({id, *lamport});
    }
    // Oldest first, so `oldest_open` only has to move forward and its Lamport time can bound the
    // walk.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.lamport < b.lamport; });
    HashMap<PeerID, size_t> candidate_of_peer;
    for (size_t i = 0; i < candidates.size(); ++i)
        candidate_of_peer.emplace(candidates[i].id.peer, i);

    // One walk down from the deps of every candidate at once, newest nodes first, and only as
    // far as the oldest candidate no other has reached yet: a walk per candidate would cost the
    // number of peers times the history between them.
    const auto less = [](const DagNodeRef& a, const DagNodeRef& b) {
        if (a->lamport_last() != b->lamport_last()) return a->lamport_last() < b->lamport_last();
        return a->peer < b->peer;
    };
    std::priority_queue<DagNodeRef, std::vector<DagNodeRef>, decltype(less)> heap(less);
    HashSet<ID> visited;
    const auto push_deps = [&](const DagNode& node) {
        for (const ID dep : node.deps.ids()) {
            DagNodeRef dep_node = get_node(dep);
            if (dep_node && visited.insert(dep_node->id_start()).second)
                heap.push(std::move(dep_node));
        }
    };
    // Starting from the deps, not from the candidates' own nodes, keeps a candidate from being
    // marked as its own ancestor.
    for (const Candidate& c : candidates)
        push_deps(*get_node(c.id));
    size_t oldest_open = 0;
    while (!heap.empty()) {
        while (oldest_open < candidates.size() && candidates[oldest_open].in_other_history)
            ++oldest_open;
        if (oldest_open == candidates.size()) break;
        const DagNodeRef node = heap.top();
        heap.pop();
        // Ancestors have smaller Lamport times, so nothing left in the heap can hold an open
        // candidate. With candidates at 10 and 20, marking the first raises the bound to 20, and a
        // next node that ends at 19 stops the walk.
        if (node->lamport_last() < candidates[oldest_open].lamport) break;
        if (const auto c = candidate_of_peer.find(node->peer); c != candidate_of_peer.end()) {
            Candidate& candidate = candidates[c->second];
            // Nodes are entered through a dep on their last ID, so each counter in the node is
            // part of that history.
            if (node->contains(candidate.id)) candidate.in_other_history = true;
        }
        push_deps(*node);
    }

    std::vector<ID> kept;
    for (auto c = candidates.rbegin(); c != candidates.rend(); ++c) {
        if (!c->in_other_history) kept.push_back(c->id);
    }
    return Frontiers::from_ids(std::move(kept));
}

// Any trimmed head puts the version before the root. Otherwise a set that holds a root head counts
// as before unless it is exactly the root's frontiers: with root heads A and B, {A} is before and
// {A, B} is not.
bool VornDag::is_before_shallow_root(const Frontiers& frontiers) const {
    if (!is_shallow()) return false;
    if (frontiers.empty()) return true;
    bool before = false;
    bool meets_root = false;
    frontiers.for_each([&](ID id) {
        if (is_trimmed(id)) before = true;
        if (shallow_root_frontiers_.contains(id)) meets_root = true;
    });
    if (before) return true;
    if (meets_root) return !(frontiers == shallow_root_frontiers_);
    return false;
}

// Whether the version fails to contain the whole shallow start, or is that start itself.
bool VornDag::is_outdated_version(const Frontiers& frontiers) {
    if (!is_shallow()) return false;
    // The root's deps stand for the start version, which would compare as equal below, so they are
    // answered first.
    if (frontiers.empty() || frontiers == shallow_root_deps_) return true;
    if (const auto vv = frontiers_to_vv(frontiers)) {
        const std::partial_ordering order =
            vv->partial_cmp(VersionVector::collect_from(shallow_start_vv_));
        return order == std::partial_ordering::less || order == std::partial_ordering::unordered;
    }
    // Some head has no node, so the heads alone decide, and a root head outweighs a trimmed one.
    bool meets_root = false;
    bool trimmed = false;
    frontiers.for_each([&](ID id) {
        if (shallow_root_frontiers_.contains(id)) meets_root = true;
        if (is_trimmed(id)) trimmed = true;
    });
    if (meets_root) return false;
    return trimmed;
}

// The subtraction is done in 64 bits, so the difference of the two 32-bit sums cannot overflow.
int64_t VornDag::op_count() const {
    return int64_t{static_cast<int32_t>(vv_sum_)} - int64_t{static_cast<int32_t>(trimmed_sum_)};
}

}  // namespace vorn
