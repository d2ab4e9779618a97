#include "vorn/diff_calc/tree_checkout_diff.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "vorn/common/fatal.h"
#include "vorn/diff_calc/tree_diff_cache.h"

namespace vorn {

namespace {

using Action = TreeDeltaAction;

// The least lamport among the ops that one version holds and the other lacks; none when both
// hold the same ops. Replay order is (lamport, peer), so everything below it is shared.
std::optional<Lamport> first_unshared_lamport(VornDag& dag, const VersionVector& a,
                                              const VersionVector& b) {
    std::optional<Lamport> least;
    const auto visit = [&](const std::vector<IdSpan>& spans) {
        for (const IdSpan& span : spans) {
            // An op the graph cannot place gives no bound: everything is rewound.
            const Lamport lamport = dag.get_lamport({span.peer, span.counter.start}).value_or(0);
            least = std::min(least.value_or(lamport), lamport);
        }
    };
    visit(a.spans_beyond(b));
    visit(b.spans_beyond(a));
    return least;
}

// The largest lamport of the version's ops; no bound when one of them is unknown.
Lamport last_lamport(VornDag& dag, const VersionVector& vv) {
    Lamport last = 0;
    for (const auto& [peer, counter] : vv) {
        if (counter <= 0) continue;
        const std::optional<Lamport> lamport = dag.get_lamport({peer, counter - 1});
        if (!lamport) return UINT32_MAX;
        last = std::max(last, *lamport);
    }
    return last;
}

FractionalIndex required_position(const std::optional<FractionalIndex>& position) {
    if (!position) fatal("a tree node placed in view has a position");
    return *position;
}

// Moves the cache from one version to another, reporting each change of a node's place into
// `out` when it is given.
class TreeReplay {
public:
    TreeReplay(TreeDiffCache& cache, const std::set<TreeOpEntry>& ops, TreeDelta* out)
        : cache_(cache), ops_(ops), out_(out) {}

    void move_to(VornDag& dag, const VersionVector& target) {
        if (const std::optional<Lamport> bound =
                first_unshared_lamport(dag, cache_.version(), target)) {
            // A kept record's flag depends only on the records below it, so everything from the
            // bound up goes, and comes back in order.
            while (const TreeMoveRecord* top = cache_.greatest()) {
                if (top->id.lamport < *bound) break;
                rewind(cache_.retreat_greatest());
            }
            const Lamport end = last_lamport(dag, target);
            for (auto it =
                     ops_.lower_bound(TreeOpEntry{.op = nullptr, .peer = 0, .lamport = *bound});
                 it != ops_.end() && it->lamport <= end; ++it) {
                if (target.includes_id({it->peer, it->counter})) replay(*it);
            }
        }
        cache_.set_version(target);
    }

private:
    void rewind(const TreeMoveRecord& record) {
        if (!out_ || !record.effective) return;
        const TreeID target = record.op->target;
        const TreeParent left = op_parent(*record.op);
        const TreeNodePlace old = cache_.parent_of(target);
        const bool from_deleted = cache_.is_deleted(left);
        const bool to_deleted = cache_.is_deleted(old.parent);
        if (old.parent == TreeParent::unexist()) {
            emit(target, Action::UnCreate{}, old.id);
        } else if (from_deleted && to_deleted) {
            emit(target, Action::MoveInDelete{old.parent, old.position}, old.id);
        } else if (from_deleted) {
            emit(target, Action::Create{old.parent, required_position(old.position)}, old.id);
            emit_descendants(target);
        } else if (to_deleted) {
            emit(target, Action::Delete{old.parent, old.position}, old.id);
        } else {
            emit(target, Action::Move{old.parent, required_position(old.position)}, old.id);
        }
    }

    void replay(const TreeOpEntry& entry) {
        const TreeOp& op = *entry.op;
        const IdFull id{entry.peer, entry.lamport, entry.counter};
        if (!out_) {
            (void)cache_.apply(entry.op, id);
            return;
        }
        const TreeParent parent = op_parent(op);
        const TreeParent old = cache_.parent_of(op.target).parent;
        const bool to_deleted = cache_.is_deleted(parent);
        const bool from_gone = old == TreeParent::unexist() || cache_.is_deleted(old);
        if (!cache_.apply(entry.op, id)) return;
        const std::optional<FractionalIndex> position = op_position(op);
        if (from_gone && to_deleted) {
            emit(op.target, Action::MoveInDelete{parent, position}, id);
        } else if (from_gone) {
            emit(op.target, Action::Create{parent, required_position(position)}, id);
        } else if (to_deleted) {
            emit(op.target, Action::Delete{parent, position}, id);
        } else {
            emit(op.target, Action::Move{parent, required_position(position)}, id);
        }
        if (from_gone && !to_deleted) emit_descendants(op.target);
    }

    // A node that came into view brings its subtree: each node's children together in sibling
    // order, the last child's subtree first.
    void emit_descendants(TreeID top) {
        std::vector<TreeID> stack{top};
        while (!stack.empty()) {
            const TreeID node = stack.back();
            stack.pop_back();
            const TreeParent parent = TreeParent::node(node);
            for (const TreeChildPlace& child : cache_.children_of(parent)) {
                emit(child.id, Action::Create{parent, required_position(child.position)},
                     child.op_id);
                stack.push_back(child.id);
            }
        }
    }

    void emit(TreeID target, TreeDeltaAction action, IdFull id) {
        out_->diff.push_back(TreeDeltaItem{target, std::move(action), id});
    }

    TreeDiffCache& cache_;
    const std::set<TreeOpEntry>& ops_;
    TreeDelta* out_;
};

}  // namespace

TreeDelta tree_checkout_diff(OpLog& oplog, ContainerIdx idx, const DiffCalcVersionInfo& info) {
    std::lock_guard lock(oplog.history_mutex());
    HistoryCache& history = oplog.history_cache();
    if (!history.tree_table()) history.build_from_history(false, true);
    TreeTableEntry* entry = history.tree_entry(idx);
    if (!entry) fatal("the history cache has no entry for a tree container with ops");
    if (!entry->diff_cache) entry->diff_cache = std::make_shared<TreeDiffCache>();

    // First to the source version without reporting anything, then on to the target.
    TreeReplay(*entry->diff_cache, entry->ops, nullptr).move_to(oplog.dag(), info.from_vv);
    TreeDelta delta;
    TreeReplay(*entry->diff_cache, entry->ops, &delta).move_to(oplog.dag(), info.to_vv);
    return delta;
}

}  // namespace vorn

namespace vorn {

std::optional<TreeRevertView> tree_revert_view(OpLog& oplog, ContainerIdx idx, IdSpan span,
                                               const VersionVector& latest,
                                               std::span<const TreeID> asked) {
    VornDag& dag = oplog.dag();
    if (dag.is_shallow() || span.counter.start >= span.counter.end) return std::nullopt;
    const ID end{span.peer, span.counter.end - 1};
    const std::optional<Lamport> first = dag.get_lamport({span.peer, span.counter.start});
    const std::optional<Lamport> last = dag.get_lamport(end);
    const std::optional<VersionVector> at_end = dag.frontiers_to_vv(Frontiers(end));
    if (!first || !last || !at_end ||
        *last - *first != static_cast<Lamport>(span.counter.end - 1 - span.counter.start))
        return std::nullopt;
    // With everything the span's end lacks sorting above the span, the records below any
    // point of the span are exactly the ops of a version: the span's end, or before the span.
    for (const IdSpan& beyond : latest.spans_beyond(*at_end)) {
        const std::optional<Lamport> lamport =
            dag.get_lamport({beyond.peer, beyond.counter.start});
        if (!lamport || *lamport <= *last) return std::nullopt;
    }

    std::lock_guard lock(oplog.history_mutex());
    HistoryCache& history = oplog.history_cache();
    if (!history.tree_table()) history.build_from_history(false, true);
    TreeTableEntry* entry = history.tree_entry(idx);
    if (!entry) return std::nullopt;
    if (!entry->diff_cache) entry->diff_cache = std::make_shared<TreeDiffCache>();
    TreeDiffCache& cache = *entry->diff_cache;
    TreeReplay(cache, entry->ops, nullptr).move_to(dag, latest);

    // The span's records rewound newest first, as the checkout would, each reported as the
    // tree state would report it.
    TreeRevertView view;
    const IdLp before{*first, 0};
    const std::vector<const TreeMoveRecord*> records =
        cache.records_between(before, IdLp{*last + 1, 0});
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        const TreeMoveRecord& record = **it;
        if (record.id.peer != span.peer || record.id.counter < span.counter.start ||
            record.id.counter >= span.counter.end)
            return std::nullopt;
        if (!record.effective) continue;
        const IdLp below = record.id.idlp();
        const TreeID target = record.op->target;
        const TreeParent left = op_parent(*record.op);
        const TreeNodePlace old = cache.place_below(target, below);
        const bool from_deleted = cache.is_deleted_below(left, below);
        const bool to_deleted = cache.is_deleted_below(old.parent, below);
        if (old.parent == TreeParent::unexist() || to_deleted) {
            if (!from_deleted)
                view.revert.diff.push_back({target, TreeDiffAction::Delete{left, 0}});
        } else if (from_deleted) {
            return std::nullopt;
        } else {
            view.revert.diff.push_back(
                {target, TreeDiffAction::Move{old.parent, 0, required_position(old.position),
                                              left, 0}});
        }
    }
    for (const TreeID node : asked) {
        const bool placed = cache.place_below(node, before).parent != TreeParent::unexist();
        view.alive_before.insert_or_assign(
            node, placed && !cache.is_deleted_below(TreeParent::node(node), before));
    }
    return view;
}

}  // namespace vorn
