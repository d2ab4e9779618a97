#include "vorn/oplog/causal_iter.h"

#include <algorithm>

#include "vorn/common/fatal.h"
#include "vorn/encoding/version_ops.h"
#include "vorn/oplog/common_ancestors.h"
#include "vorn/oplog/move_mode.h"
#include "vorn/oplog/oplog.h"

namespace vorn {

std::optional<DagNodePart> dag_causal_iter_next(VornDag& dag, CausalIterState& state) {
    while (!state.ready.empty()) {
        const ID id = state.ready.back();
        state.ready.pop_back();
        const auto span_it = state.remaining.find(id.peer);
        if (span_it == state.remaining.end()) fatal("a ready ID's peer should have a span");
        CounterSpan& span = span_it->second;
        const int64_t current = std::min<int64_t>(span.start, int64_t{span.end} + 1);
        if (id.counter != current) continue;  // stale

        const DagNodeRef node = dag.get_node(id);
        if (!node) fatal("a ready ID should be in the dag");
        const Counter start = std::max(span.start - node->cnt, 0);
        const Counter end = static_cast<Counter>(std::min<int64_t>(node->ctr_end(), span.end));
        if (end - node->cnt <= start) continue;

        span.start = end;
        if (span.start < span.end) {
            const ID next{id.peer, end};
            if (!state.waiting_counts.contains(next) &&
                std::find(state.ready.begin(), state.ready.end(), next) == state.ready.end())
                state.ready.push_back(next);
        }

        std::vector<ID> newly_ready;
        auto first = state.successors.lower_bound(node->id_start());
        auto last =
            state.successors.lower_bound({node->peer, static_cast<Counter>(node->ctr_end())});
        for (auto it = first; it != last; ++it) {
            for (const ID waiting : it->second) {
                auto count = state.waiting_counts.find(waiting);
                if (count == state.waiting_counts.end()) continue;
                if (--count->second == 0) {
                    state.waiting_counts.erase(count);
                    newly_ready.push_back(waiting);
                }
            }
        }
        state.successors.erase(first, last);
        // Pushed so that the next hand-outs are a successor of the same peer, then the others
        // by ascending peer and counter.
        const auto key = [&](ID x) { return std::tuple(x.peer != node->peer, x.peer, x.counter); };
        std::sort(newly_ready.begin(), newly_ready.end(),
                  [&](ID a, ID b) { return key(a) > key(b); });
        state.ready.insert(state.ready.end(), newly_ready.begin(), newly_ready.end());
        return DagNodePart{node, start, end - node->cnt};
    }
    return std::nullopt;
}

namespace {

// The shortest record of changed entries kept before a long one is dropped, so that walks over
// few peers do not drop it at every other step.
constexpr size_t kMinVvRecord = 64;

Counter next_counter(Counter counter) {
    return counter == INT32_MAX ? INT32_MAX : counter + 1;
}

using VvEntries = std::vector<std::pair<PeerID, Counter>>;

// The entries that bring `cell`, the version before the ops of `previous` it reached, to the
// version before `node`, where that node depends on an op of `previous`: the cell becomes the
// past of that op, and the other deps bring what it lacks of theirs, gathered back through
// their nodes until they meet it. A history of many writers then pays for the entries that
// change instead of one per peer. None when no dep lies in `previous` or the difference
// reaches far back, where a rebuild costs no more.
std::optional<VvEntries> step_entries(VornDag& dag, const VersionVector& cell,
                                      const DagNode& previous, const DagNode& node) {
    constexpr size_t kStepBudget = 16;
    std::optional<ID> through;
    node.deps.for_each([&](ID dep) {
        if (!through && previous.contains(dep)) through = dep;
    });
    if (!through) return std::nullopt;
    VvEntries entries{{through->peer, next_counter(through->counter)}};
    const auto entry_of = [&](PeerID peer) {
        return std::find_if(entries.begin(), entries.end(),
                            [&](const auto& entry) { return entry.first == peer; });
    };
    std::vector<ID> pending;
    node.deps.for_each([&](ID dep) {
        if (dep != *through) pending.push_back(dep);
    });
    size_t visited = 0;
    while (!pending.empty()) {
        const ID dep = pending.back();
        pending.pop_back();
        const auto entry = entry_of(dep.peer);
        const Counter have = entry == entries.end() ? cell.get_or_zero(dep.peer) : entry->second;
        if (dep.counter < have) continue;
        if (entry == entries.end()) {
            entries.emplace_back(dep.peer, next_counter(dep.counter));
        } else {
            entry->second = next_counter(dep.counter);
        }
        // The peer's ops from `have` on, node by node back: each node whose first op was not
        // held brings its deps; the entry raised above already covers the peer's own.
        for (Counter at = dep.counter;;) {
            if (++visited > kStepBudget) return std::nullopt;
            const DagNodeRef dep_node = dag.get_node({dep.peer, at});
            if (!dep_node) return std::nullopt;
            if (have > dep_node->cnt) break;
            dep_node->deps.for_each([&](ID d) { pending.push_back(d); });
            if (have == dep_node->cnt || dep_node->cnt == 0) break;
            at = dep_node->cnt - 1;
        }
    }
    return entries;
}

// The version just before the op at `at` of `node`: the node's past, and its own earlier ops.
Counter held_before(const ImVersionVector& past, const DagNode& node, Counter at, PeerID peer) {
    const Counter held = past.get_or_zero(peer);
    if (peer != node.peer) return held;
    return std::max(held, at > node.cnt ? at : 0);
}

// Whether every op of `upper` beyond `a` comes after all of `a`. Both are versions, closed
// under their ops' deps, so holding the heads of `a` holds all of it: a few lookups per node
// instead of one per peer.
bool all_beyond_come_after(VornDag& dag, const VersionVector& a, const Frontiers& a_heads,
                           const VersionVector& upper) {
    for (const IdSpan& span : upper.spans_beyond(a)) {
        Counter at = span.counter.start;
        while (at < span.counter.end) {
            const DagNodeRef node = dag.get_node({span.peer, at});
            if (!node) fatal("a registered ID should be in the dag");
            const ImVersionVector past = dag.node_vv(node);
            bool after = true;
            a_heads.for_each([&](ID head) {
                after = after && head.counter < held_before(past, *node, at, head.peer);
            });
            if (!after) return false;
            at = static_cast<Counter>(node->ctr_end());
        }
    }
    return true;
}

using Lowered = std::vector<std::pair<PeerID, Counter>>;

// The entries of `base`, a version within `a`, that the version before the op at `at` of `node`
// lacks, with what that version holds of their peers. What `base` holds beyond it lies in `a`
// and is reached from `a`'s heads through ops that version lacks alone, so the walk costs the
// ops concurrent with the op instead of a lookup per peer. None past `budget` nodes, where the
// lookup per peer costs less.
std::optional<Lowered> lowered_by_walk(VornDag& dag, const VersionVector& base,
                                       const Frontiers& a_heads, const ImVersionVector& past,
                                       const DagNode& node, Counter at, size_t budget) {
    const auto held = [&](PeerID peer) { return held_before(past, node, at, peer); };
    Lowered lower;
    HashSet<ID> visited;
    std::vector<ID> pending;
    const auto push_if_lacking = [&](ID id) {
        if (id.counter >= held(id.peer)) pending.push_back(id);
    };
    a_heads.for_each(push_if_lacking);
    while (!pending.empty()) {
        const DagNodeRef lacking = dag.get_node(pending.back());
        pending.pop_back();
        if (!lacking) fatal("a version's op should be in the dag");
        if (!visited.insert(lacking->id_start()).second) continue;
        if (visited.size() > budget) return std::nullopt;
        const Counter kept = held(lacking->peer);
        if (base.get_or_zero(lacking->peer) > kept &&
            std::none_of(lower.begin(), lower.end(),
                         [&](const auto& entry) { return entry.first == lacking->peer; }))
            lower.emplace_back(lacking->peer, kept);
        if (kept <= lacking->cnt) lacking->deps.for_each(push_if_lacking);
    }
    return lower;
}

// The latest version below `a` that every op of `upper` beyond it comes after: when `upper`
// holds ops concurrent with `a`, the point where their histories last met. The search from
// both ends may settle far behind it, and a walk from there replays everything since. The
// result holds the deps of its ops: a dep outside it would be an op beyond it that one of its
// own ops comes before.
VersionVector latest_shared_past(VornDag& dag, const VersionVector& a, const Frontiers& a_heads,
                                 const VersionVector& upper) {
    // Nothing to lower: reading every node's version would only fill the graph's caches.
    if (a.empty()) return a;
    // The usual case, checked through the heads when they name `a` itself.
    const bool heads_name_a = dag.frontiers_name(a_heads, a);
    if (heads_name_a && all_beyond_come_after(dag, a, a_heads, upper)) return a;
    // Few peers are compared entry by entry at less cost than a walk.
    constexpr size_t kMinPeersForWalk = 32;
    const size_t walk_budget = heads_name_a && a.size() >= kMinPeersForWalk ? a.size() / 8 : 0;
    VersionVector base = a;
    bool lowered = true;
    while (lowered) {
        lowered = false;
        for (const IdSpan& span : upper.spans_beyond(base)) {
            Counter at = span.counter.start;
            while (at < span.counter.end) {
                const DagNodeRef node = dag.get_node({span.peer, at});
                if (!node) fatal("a registered ID should be in the dag");
                // Read in place: a copy of the node's version costs a history of many peers
                // as much as the comparison.
                const ImVersionVector past = dag.node_vv(node);
                std::optional<Lowered> walked;
                if (walk_budget > 0)
                    walked = lowered_by_walk(dag, base, a_heads, past, *node, at, walk_budget);
                Lowered lower;
                if (walked) {
                    lower = std::move(*walked);
                } else {
                    for (const auto& [peer, counter] : base) {
                        const Counter held = held_before(past, *node, at, peer);
                        if (held < counter) lower.emplace_back(peer, held);
                    }
                }
                for (const auto& [peer, held] : lower)
                    base.set(peer, held);
                lowered = lowered || !lower.empty();
                at = static_cast<Counter>(node->ctr_end());
            }
        }
    }
    return base;
}

}  // namespace

CausalChangeIter OpLog::iter_causal_changes(const VersionVector& a_vv, const Frontiers& a,
                                            const VersionVector& b_vv, const Frontiers& b) {
    VornDag& dag = *dag_;
    CausalChangeIter it;

    const bool b_ahead = b_vv.partial_cmp(a_vv) == std::partial_ordering::greater;
    // Where the walk starts, as heads or, where the search gives a version, as that version:
    // turning it into heads would cost a history of many peers, or of long interleaved
    // writing, a walk back through the graph.
    Frontiers meeting;
    std::optional<VersionVector> lower;
    if (b.empty()) {
        it.forward_ = b_ahead;
    } else {
        if (b_ahead && !dag.is_shallow()) {
            it.mode_ = find_move_mode(dag, a, b);
            lower = latest_shared_past(dag, a_vv, a, b_vv);
        } else {
            CommonAncestors common = find_common_ancestors(dag, a, b);
            meeting = std::move(common.frontiers);
            it.mode_ = common.mode;
        }
        it.forward_ = it.mode_ != VersionMoveMode::Checkout || b_ahead;
    }
    if (it.mode_ == VersionMoveMode::Checkout && b_ahead) it.mode_ = VersionMoveMode::Import;
    if (!lower) lower = dag.frontiers_to_vv(meeting);
    if (!lower) fatal("the meeting point should have a version vector");
    const VersionVector shallow_start = VersionVector::collect_from(dag.shallow_start_vv());
    const std::partial_ordering against_root = lower->partial_cmp(shallow_start);
    if (against_root == std::partial_ordering::less ||
        against_root == std::partial_ordering::unordered) {
        lower = dag.frontiers_to_vv(dag.shallow_root_frontiers()).value_or(shallow_start);
    }
    it.start(*this, std::move(*lower), a_vv, b_vv);
    return it;
}

CausalChangeIter OpLog::iter_changes_beyond(const VersionVector& a_vv, const Frontiers& a,
                                            const VersionVector& b_vv, const Frontiers& b) {
    CausalChangeIter it = iter_changes_beyond(a_vv, b_vv);
    if (!b.empty()) it.mode_ = find_move_mode(*dag_, a, b);
    if (it.mode_ == VersionMoveMode::Checkout) it.mode_ = VersionMoveMode::Import;
    return it;
}

CausalChangeIter OpLog::iter_changes_beyond(const VersionVector& a_vv, const VersionVector& b_vv) {
    if (!b_vv.at_or_above(a_vv)) fatal("the second version should include the first");
    if (dag_->is_shallow()) fatal("a walk from the first version needs the whole history");
    CausalChangeIter it;
    it.forward_ = true;
    it.mode_ = VersionMoveMode::Import;
    it.start(*this, a_vv, a_vv, b_vv);
    return it;
}

void CausalChangeIter::start(OpLog& oplog, VersionVector lower, const VersionVector& a_vv,
                             const VersionVector& b_vv) {
    VornDag& dag = oplog.dag();
    oplog_ = &oplog;
    upper_ = a_vv;
    vv_merge(upper_, b_vv);
    lower_ = std::move(lower);

    CausalIterState& state = state_;
    for (const auto& [peer, span] : vv_diff(lower_, upper_).second)
        state.remaining.emplace(peer, span);

    // Registration: every node part in the range, with how many of its deps lie in it.
    std::vector<ID> to_visit;
    for (const auto& [peer, span] : state.remaining) {
        if (span.start < span.end) to_visit.push_back({peer, span.start});
    }
    HashMap<PeerID, std::vector<Counter>> visited;
    while (!to_visit.empty()) {
        const ID x = to_visit.back();
        const DagNodeRef node = dag.get_node(x);
        if (!node) fatal("a registered ID should be in the dag");
        uint32_t count = 0;
        node->deps.for_each([&](ID dep) {
            const auto span = state.remaining.find(dep.peer);
            if (span == state.remaining.end() || dep.counter < span->second.start ||
                dep.counter >= span->second.end)
                return;
            state.successors[dep].push_back(x);
            ++count;
        });
        state.waiting_counts[x] = count;
        visited[x.peer].push_back(x.counter);
        const auto span = state.remaining.find(x.peer);
        if (span == state.remaining.end()) fatal("a registered ID's peer should have a span");
        if (int64_t{span->second.end} - 1 > int64_t{node->ctr_last()}) {
            to_visit.back() = {x.peer, static_cast<Counter>(node->ctr_end())};
        } else {
            to_visit.pop_back();
        }
    }
    for (auto& [peer, counters] : visited) {
        std::sort(counters.begin(), counters.end());
        for (size_t i = 1; i < counters.size(); ++i) {
            const ID next{peer, counters[i]};
            state.successors[{peer, counters[i - 1]}].push_back(next);
            ++state.waiting_counts[next];
        }
    }
    for (auto w = state.waiting_counts.begin(); w != state.waiting_counts.end();) {
        if (w->second == 0) {
            state.ready.push_back(w->first);
            w = state.waiting_counts.erase(w);
        } else {
            ++w;
        }
    }
    current_ = dag_causal_iter_next(dag, state);
    vv_cell_ = std::make_shared<VersionVector>();
}

void CausalChangeIter::move_vv_to(VornDag& dag, const DagNodeRef& node) {
    // A later change of the same node: raising the own peer is all it takes.
    if (vv_node_ == node) return;
    // A trimmed history's root has a version of its own, so it is rebuilt there.
    std::optional<VvEntries> step;
    if (vv_node_ && !dag.is_shallow() && dag.shallow_root_deps().empty())
        step = step_entries(dag, *vv_cell_, *vv_node_, *node);
    if (step) {
        for (const auto& [peer, counter] : *step) {
            vv_cell_->set(peer, counter);
            note_vv_change(peer);
        }
    } else {
        *vv_cell_ = VersionVector::collect_from(dag.node_vv(node));
        changes_before_ += vv_changes_.size() + 1;
        vv_changes_.clear();
    }
    vv_node_ = node;
}

void CausalChangeIter::skip_loaded_blocks_without(std::vector<ContainerID> containers) {
    skip_without_ = std::move(containers);
}

std::optional<CausalChange> CausalChangeIter::next() {
    if (vv_cell_.use_count() > 1) fatal("the previous item's version vector should be released");
    VornDag& dag = oplog_->dag();
    PeerID peer = 0;
    Counter start = 0;
    Counter end = 0;
    while (true) {
        if (!current_) return std::nullopt;
        const DagNode& node = *current_->node;
        move_vv_to(dag, current_->node);
        peer = node.peer;
        start = std::max({node.cnt, position_, lower_.get_or_zero(peer)});
        end = static_cast<Counter>(std::min<int64_t>(upper_.get_or_zero(peer), node.ctr_end()));
        const std::optional<Counter> skip_to =
            skip_without_
                ? oplog_->change_store().loaded_span_end_without({peer, start}, *skip_without_)
                : std::nullopt;
        if (!skip_to) break;
        if (*skip_to < end) {
            position_ = *skip_to;
        } else {
            current_ = dag_causal_iter_next(dag, state_);
            position_ = 0;
        }
    }
    auto change = oplog_->change_store().get_change({peer, start});
    if (!change) fatal("a change of the iteration should be in the change store");
    const Change& c = change->change();
    const int64_t change_end = int64_t{c.id.counter} + static_cast<int64_t>(c.atom_len());
    if (change_end < end) {
        position_ = static_cast<Counter>(change_end);
    } else {
        current_ = dag_causal_iter_next(dag, state_);
        position_ = 0;
    }
    vv_peer_ = peer;
    raise_vv_to(c.id.counter);
    return CausalChange{std::move(*change), start, end, vv_cell_};
}

void CausalChangeIter::raise_vv_to(Counter counter) {
    // Later changes of the node start past it, and a step to another node sets the entry.
    if (counter <= 0) return;
    vv_raise_to(*vv_cell_, vv_peer_, counter);
    note_vv_change(vv_peer_);
}

void CausalChangeIter::note_vv_change(PeerID peer) {
    // Past as many entries as peers a caller compares the whole version anyway, so a long
    // record is dropped as a rebuild drops it: a walk over a long history holds little of it.
    if (vv_changes_.size() >= std::max<size_t>(kMinVvRecord, 2 * vv_cell_->size())) {
        changes_before_ += vv_changes_.size() + 1;
        vv_changes_.clear();
    }
    vv_changes_.push_back(peer);
}

std::optional<std::span<const PeerID>> CausalChangeIter::vv_changes_since(size_t mark) const {
    if (mark < changes_before_) return std::nullopt;
    return std::span<const PeerID>(vv_changes_).subspan(mark - changes_before_);
}

}  // namespace vorn
