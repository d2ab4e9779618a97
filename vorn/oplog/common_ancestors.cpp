/*
 * Finds where two versions of the history graph meet and what kind of move leads from the first to
 * the second. Simple cases are settled by fast_paths; the rest go through walk_both_sides, which
 * walks back from both versions at once, latest part first, and conclude, which draws the
 * frontiers and the mode from what the walk found. All walks work on slices, a node cut off at
 * some counter, and step to parents through dag_ancestors_expand. They rely on an operation's
 * lamport being greater than those of its ancestors, which lets them stop early.
 */
#include "vorn/oplog/common_ancestors.h"

#include <algorithm>

#include "vorn/common/fatal.h"
#include "vorn/encoding/version_ops.h"
#include "vorn/oplog/move_mode.h"

namespace vorn {

namespace {

// An entry begins as kFromA or kFromB and turns kShared when entries of both sides end at the same
// operation. A shared entry is never pushed back onto the heap.
enum Side : uint8_t { kFromA = 0, kFromB = 1, kShared = 2 };

// Needs a slice of length one or more, as the slices here have; they include both their first and
// last counter.
Counter last_counter(const NodeSlice& s) {
    return s.cnt + static_cast<Counter>(s.len) - 1;
}
ID last_id(const NodeSlice& s) {
    return {s.peer, last_counter(s)};
}
bool slice_contains(const NodeSlice& s, PeerID peer, Counter counter) {
    // The end is added in 64 bits because it can lie one past INT32_MAX.
    return s.peer == peer && s.cnt <= counter && int64_t{counter} < int64_t{s.cnt} + int64_t(s.len);
}
// Cuts or shortens a slice to the part at or below the lamport `top` of the next entry.
uint64_t shrunk_len(const NodeSlice& s, Lamport top) {
    if (top < s.lamport) return 1;
    return std::min<uint64_t>(s.len - 1, uint32_t(top - s.lamport) + uint64_t{1});
}

// Keeps the node's start, lamport and deps and moves only the end: a node starting at 10 cut at
// counter 14 has length 5. The deps stay right because they belong to the first operation.
NodeSlice slice_to(const DagNode& node, Counter counter) {
    return NodeSlice{.deps = node.deps,
                     .peer = node.peer,
                     .cnt = node.cnt,
                     .len = static_cast<uint64_t>(counter - node.cnt) + 1,
                     .lamport = node.lamport};
}

std::optional<NodeSlice> slice_of(VornDag& dag, ID id) {
    const DagNodeRef node = dag.get_node(id);
    if (!node) return std::nullopt;
    return slice_to(*node, id.counter);
}

// The search's max-heap: the greatest entry, the latest part of history, comes out first.
// Entries move only by swaps.
template <class T>
class MaxHeap {
public:
    bool empty() const { return items_.empty(); }
    const T& top() const { return items_.front(); }
    template <class F>
    void for_each(F&& f) const {
        for (const T& item : items_)
            f(item);
    }
    void push(T entry) {
        items_.push_back(std::move(entry));
        // Sifts the new entry up until its parent is not smaller.
        for (size_t i = items_.size() - 1; i > 0;) {
            const size_t parent = (i - 1) / 2;
            if (!(items_[parent] < items_[i])) break;
            std::swap(items_[parent], items_[i]);
            i = parent;
        }
    }
    // Needs a heap that is not empty. The last item takes the top's place and sinks below any
    // greater child.
    T pop() {
        std::swap(items_.front(), items_.back());
        T out = std::move(items_.back());
        items_.pop_back();
        for (size_t i = 0;;) {
            size_t largest = i;
            for (const size_t child : {2 * i + 1, 2 * i + 2}) {
                if (child < items_.size() && items_[largest] < items_[child]) largest = child;
            }
            if (largest == i) break;
            std::swap(items_[i], items_[largest]);
            i = largest;
        }
        return out;
    }

private:
    std::vector<T> items_;
};

// Whether `target` lies in the history of `from`, walking back no further than its lamport.
bool reaches(VornDag& dag, ID from, const NodeSlice& target) {
    const auto start = slice_of(dag, from);
    if (!start) return false;
    std::vector<NodeSlice> stack{*start};
    HashSet<ID> visited;
    while (!stack.empty()) {
        const NodeSlice x = std::move(stack.back());
        stack.pop_back();
        if (slice_contains(x, target.peer, last_counter(target))) return true;
        // Parents have lower lamports still, so nothing behind this slice can be the target.
        if (x.last_lamport() < target.last_lamport()) continue;
        // Two slices of one node share its start and therefore its parents, so expanding one is
        // enough. The test for the target comes first because a longer slice of a visited node may
        // still hold it.
        if (!visited.insert({x.peer, x.cnt}).second) continue;
        if (auto parents = dag_ancestors_expand(dag, x))
            stack.insert(stack.end(), parents->begin(), parents->end());
    }
    return false;
}

// Drops from R every ID that another ID of R includes.
Frontiers reduce(VornDag& dag, const Frontiers& r) {
    auto nodes = dag_ancestors_frontier_nodes(dag, r);
    if (!nodes) fatal("common ancestors should be in dag");
    // Sorted so that the loop below takes the latest first. An ID can be included only by a later
    // one, so comparing each with those already kept is enough.
    std::stable_sort(nodes->begin(), nodes->end());
    std::vector<ID> kept;
    for (auto n = nodes->rbegin(); n != nodes->rend(); ++n) {
        const bool reachable =
            std::any_of(kept.begin(), kept.end(), [&](ID k) { return reaches(dag, k, *n); });
        if (!reachable) kept.push_back(last_id(*n));
    }
    Frontiers out;
    for (const ID id : kept)
        frontiers_push(out, id);
    return out;
}

bool includes_id(VornDag& dag, const Frontiers& f, ID id) {
    return dag_frontiers_include_ids(dag, f, HashSet<ID>{id});
}

// a has two or more IDs and lies in b's history: every operation of b's history outside a's
// whose parents all lie in a's history must have parents that together include all of a.
bool boundary_check(VornDag& dag, const Frontiers& a, const Frontiers& b) {
    const HashSet<ID> a_ids = [&] {
        HashSet<ID> ids;
        a.for_each([&](ID id) { ids.insert(id); });
        return ids;
    }();
    const auto in_a = [&](ID id) { return a_ids.contains(id) || includes_id(dag, a, id); };
    std::vector<NodeSlice> stack;
    for (const ID y : b.ids()) {
        if (in_a(y)) continue;
        auto slice = slice_of(dag, y);
        // A missing node leaves the condition unproven, which counts as failed, here and for
        // parents below.
        if (!slice) return false;
        stack.push_back(std::move(*slice));
    }
    HashSet<ID> visited;
    while (!stack.empty()) {
        const NodeSlice x = std::move(stack.back());
        stack.pop_back();
        if (!visited.insert({x.peer, x.cnt}).second) continue;
        auto parents = dag_ancestors_expand(dag, x);
        if (!parents) return false;
        Frontiers f;
        bool all_in_a = true;
        for (NodeSlice& p : *parents) {
            if (in_a(last_id(p))) {
                frontiers_push(f, last_id(p));
            } else {
                all_in_a = false;
                stack.push_back(std::move(p));
            }
        }
        // The equality test is a shortcut: parents equal to a include all of it without a walk.
        if (all_in_a && !(f == a) && !dag_frontiers_include_ids(dag, f, a_ids)) return false;
    }
    return true;
}

// Settles cases that need no search and returns nothing for the others. An empty b goes back to
// the start, and an empty a has no common ancestors, so only the shape of b's history matters.
std::optional<CommonAncestors> fast_paths(VornDag& dag, const Frontiers& a, const Frontiers& b) {
    if (b.empty()) return CommonAncestors{{}, VersionMoveMode::Checkout};
    if (a.empty()) {
        if (b.size() >= 2) return CommonAncestors{{}, VersionMoveMode::ImportGreaterUpdates};
        DagNodeRef node = dag.get_node(*b.as_single());
        if (!node) fatal("the node of the target version should be in the dag");
        // Follows single deps down to the root. Reaching a node without deps means one unbranched
        // line, hence Linear; a node with several deps, or a dep without its node, rules that out.
        while (const auto dep = node->deps.as_single()) {
            node = dag.get_node(*dep);
            if (!node) return CommonAncestors{{}, VersionMoveMode::ImportGreaterUpdates};
        }
        if (node->deps.empty()) return CommonAncestors{{}, VersionMoveMode::Linear};
        return CommonAncestors{{}, VersionMoveMode::ImportGreaterUpdates};
    }
    const auto one_a = a.as_single();
    const auto one_b = b.as_single();
    if (one_a && one_b && one_a->peer == one_b->peer) {
        const DagNodeRef na = dag.get_node(*one_a);
        const DagNodeRef nb = dag.get_node(*one_b);
        if (!na || !nb) fatal("the nodes of both versions should be in the dag");
        // Equal starts on one peer mean the same node, so the counters alone decide. Equal
        // versions fall to Checkout.
        if (na->cnt == nb->cnt) {
            if (one_a->counter < one_b->counter) return CommonAncestors{a, VersionMoveMode::Linear};
            return CommonAncestors{b, VersionMoveMode::Checkout};
        }
        // The nodes are neighbours on one peer: a's node continues from b's, so b is the ancestor.
        // The next test is the mirror case, where a is the ancestor.
        const auto dep_a = na->deps.as_single();
        if (dep_a && dep_a->peer == one_a->peer && nb->contains(*dep_a))
            return CommonAncestors{b, VersionMoveMode::Checkout};
        const auto dep_b = nb->deps.as_single();
        if (dep_b && dep_b->peer == one_a->peer && na->contains(*dep_b))
            return CommonAncestors{a, VersionMoveMode::Linear};
    }
    return std::nullopt;
}

}  // namespace

std::string to_string(VersionMoveMode mode) {
    switch (mode) {
        case VersionMoveMode::Checkout:
            return "Checkout";
        case VersionMoveMode::Import:
            return "Import";
        case VersionMoveMode::ImportGreaterUpdates:
            return "ImportGreaterUpdates";
        case VersionMoveMode::Linear:
            return "Linear";
    }
    return "Unknown";
}

void debug_fmt(DebugOut& out, VersionMoveMode mode) {
    out.write(to_string(mode));
}

// All or nothing: one ID without a node makes the whole result empty, so callers can tell missing
// history from a version without IDs.
std::optional<std::vector<NodeSlice>> dag_ancestors_frontier_nodes(VornDag& dag,
                                                                   const Frontiers& f) {
    std::vector<NodeSlice> out;
    out.reserve(f.size());
    for (const ID id : f.ids()) {
        auto slice = slice_of(dag, id);
        if (!slice) return std::nullopt;
        out.push_back(std::move(*slice));
    }
    return out;
}

// Besides the listed deps, a slice has its peer's previous operation as a parent. A slice starting
// at counter 5 with only a dep on another peer also gets its own peer's slice ending at 4. If that
// previous operation has no node it is left out, while a listed dep without a node fails the call.
std::optional<std::vector<NodeSlice>> dag_ancestors_expand(VornDag& dag, const NodeSlice& slice) {
    auto parents = dag_ancestors_frontier_nodes(dag, slice.deps);
    if (!parents) return std::nullopt;
    if (slice.cnt > 0) {
        const Counter prev = slice.cnt - 1;
        const bool listed = std::any_of(parents->begin(), parents->end(), [&](const NodeSlice& p) {
            return slice_contains(p, slice.peer, prev);
        });
        if (!listed) {
            if (auto own = slice_of(dag, {slice.peer, prev})) parents->push_back(std::move(*own));
        }
    }
    return parents;
}

// One walk back from f serves all the ids, crossing off each target as a slice covers it. No ids
// gives true, an id without a node gives false, and heads of f without nodes are skipped.
bool dag_frontiers_include_ids(VornDag& dag, const Frontiers& f, const HashSet<ID>& ids) {
    std::vector<NodeSlice> targets;
    for (const ID id : ids) {
        auto slice = slice_of(dag, id);
        if (!slice) return false;
        targets.push_back(std::move(*slice));
    }
    if (targets.empty()) return true;
    const auto least_lamport = [&] {
        Lamport m = UINT32_MAX;
        for (const NodeSlice& t : targets)
            m = std::min(m, t.last_lamport());
        return m;
    };
    Lamport m = least_lamport();
    std::vector<NodeSlice> stack;
    for (const ID id : f.ids()) {
        if (auto slice = slice_of(dag, id)) stack.push_back(std::move(*slice));
    }
    HashSet<ID> visited;
    while (!stack.empty()) {
        const NodeSlice x = std::move(stack.back());
        stack.pop_back();
        const size_t before = targets.size();
        std::erase_if(targets, [&](const NodeSlice& t) {
            return slice_contains(x, t.peer, last_counter(t));
        });
        if (targets.empty()) return true;
        // With a target gone the lowest lamport still wanted may rise, which lets the walk stop
        // sooner.
        if (targets.size() != before) m = least_lamport();
        // Below the lowest wanted lamport no parent can hold a target. The node is marked visited
        // only when it is expanded.
        if (x.last_lamport() >= m && visited.insert({x.peer, x.cnt}).second) {
            if (auto parents = dag_ancestors_expand(dag, x))
                stack.insert(stack.end(), parents->begin(), parents->end());
        }
    }
    return false;
}

// Unlike the search for common ancestors, this goes on until every line from a and b has run into
// one single operation. An empty result means they never do, or that a node or dep is missing.
Frontiers dag_find_convergence_point(VornDag& dag, const Frontiers& a, const Frontiers& b) {
    auto sa = dag_ancestors_frontier_nodes(dag, a);
    auto sb = dag_ancestors_frontier_nodes(dag, b);
    if (!sa || !sb) return {};
    MaxHeap<NodeSlice> heap;
    for (NodeSlice& s : *sa)
        heap.push(std::move(s));
    for (NodeSlice& s : *sb)
        heap.push(std::move(s));
    while (!heap.empty()) {
        NodeSlice e = heap.pop();
        // Lines that end at the same operation have met and go on as one.
        while (!heap.empty() && heap.top().peer == e.peer &&
               last_counter(heap.top()) == last_counter(e))
            heap.pop();
        if (heap.empty()) return Frontiers(last_id(e));
        const NodeSlice& t = heap.top();
        // The next entry ends inside this slice, so cutting the slice there makes the two equal in
        // the next round. A slice 0 to 9 against an end at 4 becomes 4 - 0 + 1 = 5 long.
        if (slice_contains(e, t.peer, last_counter(t))) {
            e.len = static_cast<uint64_t>(last_counter(t) - e.cnt) + 1;
            heap.push(std::move(e));
        } else if (e.len < 2) {
            auto parents = dag_ancestors_expand(dag, e);
            // A line that reaches a root while others remain can no longer meet them.
            if (!parents || parents->empty()) return {};
            for (NodeSlice& p : *parents)
                heap.push(std::move(p));
        } else {
            e.len = shrunk_len(e, t.last_lamport());
            heap.push(std::move(e));
        }
    }
    return {};
}

// Also true when the node exists but one of its listed deps has no node, as at the edge of trimmed
// history.
bool dag_lacks_node_or_deps(VornDag& dag, ID id) {
    const auto slice = slice_of(dag, id);
    if (!slice) return true;
    return !dag_ancestors_frontier_nodes(dag, slice->deps);
}

namespace {

// What the walk from both versions found, before the answer is drawn from it.
struct SearchOutcome {
    Frontiers r;
    HashSet<ID> escaped;
    bool only_b = true;
    bool missing = false;
    bool linear = false;
};

// The general search's walk. With `settle_early` (a graph without trimmed history, where no
// dep lacks its node) it stops once no entry of a's side is left and no answer can be Linear:
// nothing becomes shared any more, and every entry left would escape with its origins.
SearchOutcome walk_both_sides(VornDag& dag, const Frontiers& a, const Frontiers& b,
                              bool settle_early) {
    SearchOutcome out;
    out.linear = a.size() == 1 && b.size() == 1;

    MaxHeap<AncestorSearchEntry> heap;
    // Counts the kFromA entries in the heap, so every push and pop must go through the two lambdas
    // below or settled() would judge wrongly.
    size_t a_side_left = 0;
    const auto push = [&](AncestorSearchEntry entry) {
        if (entry.side == kFromA) ++a_side_left;
        heap.push(std::move(entry));
    };
    const auto pop = [&] {
        AncestorSearchEntry entry = heap.pop();
        if (entry.side == kFromA) --a_side_left;
        return entry;
    };
    const auto start = [&](const Frontiers& f, uint8_t side) {
        auto slices = dag_ancestors_frontier_nodes(dag, f);
        if (!slices) fatal("the nodes of both versions should be in the dag");
        for (NodeSlice& s : *slices) {
            std::vector<ID> origins;
            // Origins tell which head a line came from. With one head there is nothing to tell
            // apart, so they stay empty until the line branches.
            if (f.size() >= 2) origins.push_back(last_id(s));
            push(AncestorSearchEntry{std::move(s), side, std::move(origins)});
        }
    };
    start(a, kFromA);
    start(b, kFromB);

    const auto escape = [&](const AncestorSearchEntry& e) {
        if (e.origins.empty()) {
            out.escaped.insert(last_id(e.node));
        } else {
            out.escaped.reserve(out.escaped.empty() ? e.origins.size() : e.origins.size() / 2);
            out.escaped.insert(e.origins.begin(), e.origins.end());
        }
    };
    // Entries without origins stand for b's one head before any branch point, whose escape
    // would name an ID not known yet.
    const auto settled = [&] {
        if (!settle_early || a_side_left > 0 || out.linear) return false;
        bool all_with_origins = true;
        heap.for_each([&](const AncestorSearchEntry& e) {
            all_with_origins = all_with_origins && !e.origins.empty();
        });
        if (!all_with_origins) return false;
        heap.for_each(escape);
        return true;
    };

    while (!heap.empty() && !settled()) {
        AncestorSearchEntry e = pop();
        while (!heap.empty() && heap.top().node.peer == e.node.peer &&
               last_counter(heap.top().node) == last_counter(e.node)) {
            AncestorSearchEntry t = pop();
            // A third entry ending here cannot undo the mark, since kShared differs from either
            // side.
            if (t.side != e.side) e.side = kShared;
            for (const ID id : t.origins) {
                if (std::find(e.origins.begin(), e.origins.end(), id) == e.origins.end())
                    e.origins.push_back(id);
            }
        }
        // The last entry has nothing left to meet, so unless it is shared it escapes without being
        // walked to the root.
        if (heap.empty()) {
            if (e.side == kShared) {
                frontiers_push(out.r, last_id(e.node));
            } else {
                escape(e);
            }
            continue;
        }
        // History behind a shared operation is shared too, so the walk does not go past it.
        if (e.side == kShared) {
            frontiers_push(out.r, last_id(e.node));
            continue;
        }
        out.only_b = out.only_b && e.side == kFromB;
        const AncestorSearchEntry& t = heap.top();
        // Cuts the slice to where the other side's entry ends, so that both come out together next
        // round and turn shared.
        if (t.side != e.side && slice_contains(e.node, t.node.peer, last_counter(t.node))) {
            e.node.len = static_cast<uint64_t>(last_counter(t.node) - e.node.cnt) + 1;
            push(std::move(e));
        } else if (e.node.len <= 1) {
            auto parents = dag_ancestors_expand(dag, e.node);
            if (!parents) {
                out.missing = true;
            } else if (parents->empty()) {
                escape(e);
            } else {
                // At the first branch point of a line without origins, each parent becomes an
                // origin of its own; later steps pass the existing origins on unchanged.
                const bool fresh = e.origins.empty() && parents->size() != 1;
                for (NodeSlice& p : *parents) {
                    // The origin must be taken from p before p is moved into the entry.
                    std::vector<ID> origins = fresh ? std::vector<ID>{last_id(p)} : e.origins;
                    push(AncestorSearchEntry{std::move(p), e.side, std::move(origins)});
                }
                out.linear = false;
            }
        } else {
            e.node.len = shrunk_len(e.node, t.node.last_lamport());
            push(std::move(e));
        }
    }
    return out;
}

// The answer drawn from the walk; without `with_frontiers` only its mode is worked out.
CommonAncestors conclude(VornDag& dag, const Frontiers& a, const Frontiers& b, SearchOutcome found,
                         bool with_frontiers) {
    Frontiers& r = found.r;
    // Must come first, as the comparison with a below needs r without IDs that others in it
    // include.
    if (r.size() >= 2) r = reduce(dag, r);

    // Some line left the shared history, or a dep was missing, so r does not bound all the
    // differences and a single convergence point takes its place.
    if (found.missing || !dag_frontiers_include_ids(dag, r, found.escaped)) {
        if (!with_frontiers) return {{}, VersionMoveMode::Checkout};
        bool keep = false;
        // At the edge of trimmed history the search for a convergence point could not step past r,
        // so r is kept.
        r.for_each([&](ID id) { keep = keep || dag_lacks_node_or_deps(dag, id); });
        if (!keep) r = dag_find_convergence_point(dag, a, b);
        return {std::move(r), VersionMoveMode::Checkout};
    }
    // Here all of a lies in b's history, so the move only adds operations. With several heads in
    // a, each addition must also build on all of them, which boundary_check decides.
    if (r == a || found.only_b) {
        if (a.is_many() && a.size() >= 2) {
            if (!boundary_check(dag, a, b)) {
                if (!with_frontiers) return {{}, VersionMoveMode::Checkout};
                return {dag_find_convergence_point(dag, a, b), VersionMoveMode::Checkout};
            }
            return {std::move(r), VersionMoveMode::ImportGreaterUpdates};
        }
        return {std::move(r),
                found.linear ? VersionMoveMode::Linear : VersionMoveMode::ImportGreaterUpdates};
    }
    return {std::move(r), VersionMoveMode::Checkout};
}

}  // namespace

CommonAncestors find_common_ancestors(VornDag& dag, const Frontiers& a, const Frontiers& b) {
    if (auto fast = fast_paths(dag, a, b)) return std::move(*fast);
    return conclude(dag, a, b, walk_both_sides(dag, a, b, false), true);
}

// Gives the same mode as find_common_ancestors without working out frontiers. A shallow graph is
// walked to the end, because a dep without its node may turn up late and force Checkout.
VersionMoveMode find_move_mode(VornDag& dag, const Frontiers& a, const Frontiers& b) {
    if (auto fast = fast_paths(dag, a, b)) return fast->mode;
    return conclude(dag, a, b, walk_both_sides(dag, a, b, !dag.is_shallow()), false).mode;
}

}  // namespace vorn
