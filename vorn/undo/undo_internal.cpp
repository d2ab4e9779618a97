#include "vorn/undo/undo_internal.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/common/debug.h"
#include "vorn/common/fatal.h"
#include "vorn/common/op.h"
#include "vorn/doc/apply_diff.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/lent_transaction.h"
#include "vorn/diff_calc/tree_checkout_diff.h"
#include "vorn/oplog/log.h"
#include "vorn/state/doc/event_recorder.h"

namespace vorn {

namespace {

constexpr std::string_view kUndoTarget = "vorn_internal::undo";

void discard_events(DocState& state) {
    if (state.recorder().recording()) state.take_events();
}

// A checkout whose events nobody reads: made with recording off, since the resolved diffs it
// would record cost as much again as moving the state, and then recording goes on from where
// the state stands, as it was.
Result<void, VornError> check_out_unrecorded(const VornDoc& doc, const Frontiers& target,
                                             const ContainerFilter& only) {
    bool recording = false;
    {
        auto state = doc->state->lock();
        recording = state->recorder().recording();
        state->stop_recording();
    }
    Result<void, VornError> moved = only ? checkout_containers(doc, target, only)
                                         : checkout_without_emitting(doc, target, false);
    if (recording) doc->state->lock()->start_recording();
    return moved;
}

// A run of the span inside one node of the version graph, with the version it was made on.
struct SpanPiece {
    IdSpan span;
    Frontiers deps;

    Frontiers last() const { return Frontiers(ID{span.peer, span.counter.end - 1}); }
};

std::vector<SpanPiece> split_span_by_deps(OpLog& oplog, IdSpan span) {
    std::vector<SpanPiece> pieces;
    Counter at = span.counter.start;
    while (at < span.counter.end) {
        const DagNodeRef node = oplog.dag().get_node(ID{span.peer, at});
        if (!node) fatal("called `Option::unwrap()` on a `None` value");
        Frontiers deps;
        if (node->cnt == at) {
            deps = node->deps;
        } else {
            if (at == 0) fatal("internal error: entered unreachable code");
            deps = Frontiers(ID{span.peer, at - 1});
        }
        const int64_t node_end = int64_t{node->cnt} + static_cast<int64_t>(node->len);
        const Counter end = static_cast<Counter>(std::min<int64_t>(span.counter.end, node_end));
        pieces.push_back(SpanPiece{IdSpan{span.peer, CounterSpan{at, end}}, std::move(deps)});
        at = end;
    }
    return pieces;
}

// The containers the span's ops touch: the revert and what it is carried past are read off
// those alone, so that its cost follows the span, not all that happened since.
HashSet<ContainerIdx> containers_of(OpLog& oplog, IdSpan span) {
    HashSet<ContainerIdx> touched;
    for (const BlockChangeRange& range : oplog.change_store().get_blocks_in_span(span)) {
        const std::vector<Change>& changes = range.block->parsed();
        for (size_t i = range.from; i < range.to && i < changes.size(); ++i) {
            for (const Op& op : changes[i].ops) {
                const int64_t end = int64_t{op.counter} + static_cast<int64_t>(op_atom_len(op));
                if (end > span.counter.start && op.counter < span.counter.end)
                    touched.insert(op.container);
            }
        }
    }
    return touched;
}

// A change of a container shows only while the containers above it hold it: when one the span
// touched is not held now, those above it are checked out with it. False when a parent is not
// known.
bool add_parents_of_unheld(DocState& state, HashSet<ContainerIdx>& touched) {
    SharedArena& arena = state.arena();
    for (const ContainerIdx idx : std::vector(touched.begin(), touched.end())) {
        const std::optional<ContainerID> id = arena.idx_to_id(idx);
        if (!id) return false;
        if (state.is_container_alive(*id)) continue;
        for (ContainerIdx at = idx;;) {
            const std::optional<std::optional<ContainerIdx>> parent = arena.recorded_parent(at);
            if (!parent) return false;
            if (!*parent || !touched.insert(**parent).second) break;
            at = **parent;
        }
    }
    return true;
}

// A node the revert deletes keeps its meta map: a concurrent move that keeps the node alive
// must leave it the node it was, not a node without its attributes.
void keep_meta_of_deleted_nodes(ContainerDiffBatch& revert) {
    std::vector<ContainerID> metas;
    for (const ContainerID& id : revert.order()) {
        const auto* tree = std::get_if<TreeDiff>(revert.get(id));
        if (!tree) continue;
        for (const TreeDiffItem& item : tree->diff) {
            if (item.action.get<TreeDiffAction::Delete>())
                metas.push_back(ContainerID::normal(item.target.id(), ContainerType::Map));
        }
    }
    for (const ContainerID& meta : metas)
        revert.erase(meta);
}

// The trees' part of a revert read off their replay caches, so that the trees stay where they
// stand while the other containers move: a tree's way to the span and back would replay every
// later move of its nodes.
struct TreesInPlace {
    std::vector<std::pair<ContainerIdx, TreeRevertView>> views;

    bool holds(ContainerIdx idx) const {
        return std::ranges::any_of(views, [&](const auto& view) { return view.first == idx; });
    }
};

// The node of `tree` whose attribute map holds the container, through the arena's links.
std::optional<TreeID> node_holding(SharedArena& arena, ContainerIdx idx, ContainerIdx tree) {
    for (ContainerIdx at = idx;;) {
        const std::optional<std::optional<ContainerIdx>> parent = arena.recorded_parent(at);
        if (!parent || !*parent) return std::nullopt;
        if (**parent == tree) {
            const std::optional<ContainerID> id = arena.idx_to_id(at);
            if (!id || id->is_root()) return std::nullopt;
            return TreeID{id->peer(), id->counter()};
        }
        at = **parent;
    }
}

// None when a tree among the containers cannot be read so (see tree_revert_view), or none is
// among them.
std::optional<TreesInPlace> trees_in_place(const VornDoc& doc, IdSpan span,
                                           const HashSet<ContainerIdx>& containers,
                                           const Frontiers& latest) {
    TreesInPlace trees;
    SharedArena& arena = *doc->arena;
    auto oplog = doc->op_log->lock();
    const std::optional<VersionVector> latest_vv = oplog->dag().frontiers_to_vv(latest);
    if (!latest_vv) return std::nullopt;
    for (const ContainerIdx tree : containers) {
        if (tree.get_type() != ContainerType::Tree) continue;
        std::vector<TreeID> asked;
        for (const ContainerIdx idx : containers) {
            if (idx.get_type() == ContainerType::Tree) continue;
            if (const std::optional<TreeID> node = node_holding(arena, idx, tree))
                asked.push_back(*node);
        }
        std::optional<TreeRevertView> view =
            tree_revert_view(*oplog, tree, span, *latest_vv, asked);
        if (!view) return std::nullopt;
        trees.views.emplace_back(tree, std::move(*view));
    }
    if (trees.views.empty()) return std::nullopt;
    return trees;
}

// diff_between, with the trees of `trees` (left out of `only`) reported as their views say and
// the containers below them placed as they stood at `to`.
ContainerDiffBatch diff_between_placing(const VornDoc& doc, const Frontiers& from,
                                        const Frontiers& to, const ContainerFilter& only,
                                        const TreesInPlace* trees) {
    if (!check_out_unrecorded(doc, from, only))
        fatal("checkout to a version of the op log should succeed");
    {
        auto state = doc->state->lock();
        state->start_recording();
        // A revert of a moved child's whole content would add it a second time.
        state->report_moved_children_whole(false);
        state->report_styles(StyleReport::ChangedKeys);
    }
    const bool moved = only ? checkout_containers(doc, to, only).has_value()
                            : checkout_without_emitting(doc, to, false).has_value();
    if (!moved) fatal("checkout to a version of the op log should succeed");
    auto state = doc->state->lock();
    state->report_moved_children_whole(true);
    state->report_styles(StyleReport::InForce);
    if (!trees) return ContainerDiffBatch::merge_container_diffs(state->take_events());

    for (const auto& [tree, view] : trees->views) {
        if (view.revert.diff.empty()) continue;
        std::vector<CalcContainerDiff> diffs;
        diffs.push_back(CalcContainerDiff{ResolvedDiff(view.revert), tree});
        state->record_diff(DiffBatch{.origin = InternalString(kCheckoutOrigin),
                                     .new_version = to,
                                     .container_diffs = std::move(diffs),
                                     .trigger = EventTrigger::Checkout});
    }
    DocState& shown = *state;
    const ChildPositionFn placed = [&](ContainerIdx parent, const ContainerID& child) {
        for (const auto& [tree, view] : trees->views) {
            if (parent != tree) continue;
            const TreeID node{child.peer(), child.counter()};
            const auto alive = view.alive_before.find(node);
            if (alive == view.alive_before.end()) break;
            return alive->second ? std::optional(ChildKey::tree_node(node)) : std::nullopt;
        }
        return shown.child_position(parent, child);
    };
    return ContainerDiffBatch::merge_container_diffs(state->take_events(
        [&](ContainerIdx idx) { return container_path(shown.arena(), idx, placed); }));
}

// The revert of every piece, carried past what followed the last one (`remote` when given).
ContainerDiffBatch invert_spans(const VornDoc& doc, const std::vector<SpanPiece>& pieces,
                                const Frontiers& latest, const ContainerDiffBatch* remote,
                                const ContainerRemap& replaced, const ContainerFilter& touched,
                                const UndoRevertCallback& callback) {
    std::optional<ContainerDiffBatch> running;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const SpanPiece& piece = pieces[i];
        ContainerDiffBatch revert = diff_between(doc, piece.last(), piece.deps, touched);
        const bool last = i + 1 == pieces.size();
        std::optional<ContainerDiffBatch> computed_after;
        if (!last) {
            computed_after = diff_between(doc, piece.last(), pieces[i + 1].last(), touched);
        } else if (!remote) {
            computed_after = diff_between(doc, piece.last(), latest, touched);
        }
        const ContainerDiffBatch& after = computed_after ? *computed_after : *remote;
        if (running) {
            running->transform(revert, true);
            revert.compose(*running);
        }
        if (last && callback) callback(revert);
        revert.transform(after, true, replaced);
        running = std::move(revert);
    }
    if (!running) fatal("a span to undo has no pieces");
    return std::move(*running);
}

Result<PendingUndoCommit, VornError> revert_span(const VornDoc& doc, IdSpan span,
                                                 ContainerRemap& replaced,
                                                 const RemoteAfter* remote_after,
                                                 const UndoRevertCallback& callback) {
    if (doc.is_detached() && !doc->config.detached_editing->load())
        return std::unexpected(VornError(VornError::EditWhenDetached{}));
    CommitOutcome outcome = commit_internal(doc, CommitOptions{}, true);
    if (!outcome.txn_lock) fatal("called `Option::unwrap()` on a `None` value");

    const ID last{span.peer, span.counter.end - 1};
    const bool known = span.counter.start < span.counter.end && last.counter >= 0 &&
                       doc->op_log->lock()->vv().includes_id(last);
    // With the slot held no other edit lands until the revert is applied; one that landed since
    // the manager read what followed the span is in no remote batch.
    const ContainerDiffBatch* remote =
        remote_after && counter_end(doc, span.peer) == remote_after->peer_end ? remote_after->batch
                                                                              : nullptr;
    if (!known) {
        outcome.txn_lock->release();
        renew_auto_commit_txn(doc, std::move(outcome.carried));
        return std::unexpected(VornError(VornError::UndoInvalidIdSpan{last}));
    }

    // A document checked out for editing stays detached where it stands: its state is not at
    // the op log's latest version, and the checkouts below must not make it look so.
    const bool was_detached = doc.is_detached();
    Frontiers latest;
    {
        // The versions the revert is computed at are no events of anybody's.
        auto state = doc->state->lock();
        discard_events(*state);
        latest = state->frontiers();
    }
    std::vector<SpanPiece> pieces;
    HashSet<ContainerIdx> containers;
    {
        auto oplog = doc->op_log->lock();
        pieces = split_span_by_deps(*oplog, span);
        containers = containers_of(*oplog, span);
    }
    // A node an import made anew reports its content whole; what changed in it is read off
    // the history, the containers alone, so that none of them comes into view whole again.
    std::optional<ContainerDiffBatch> told;
    if (remote && remote_after->untold && !remote_after->untold->empty()) {
        HashSet<ContainerIdx> untold;
        for (const ContainerID& id : *remote_after->untold) {
            if (const std::optional<ContainerIdx> idx = doc->arena->id_to_idx(id))
                untold.insert(*idx);
        }
        told = *remote;
        for (const ContainerID& id : *remote_after->untold)
            told->erase(id);
        told->compose(diff_between(doc, pieces.back().last(), latest,
                                   [&untold](ContainerIdx idx) { return untold.contains(idx); }));
        remote = &*told;
    }
    ContainerFilter touched;
    if (add_parents_of_unheld(*doc->state->lock(), containers))
        touched = [&containers](ContainerIdx idx) { return containers.contains(idx); };
    // One piece carried past the recorded remote changes needs the trees only as the span
    // left them and before it, which their caches tell without moving them.
    std::optional<TreesInPlace> trees;
    if (touched && remote && pieces.size() == 1)
        trees = trees_in_place(doc, span, containers, latest);
    ContainerDiffBatch revert;
    if (trees) {
        touched = [&containers, &trees](ContainerIdx idx) {
            return containers.contains(idx) && !trees->holds(idx);
        };
        revert = diff_between_placing(doc, pieces.front().last(), pieces.front().deps, touched,
                                      &*trees);
        if (callback) callback(revert);
        revert.transform(*remote, true, replaced);
    } else {
        revert = invert_spans(doc, pieces, latest, remote, replaced, touched, callback);
    }
    keep_meta_of_deleted_nodes(revert);

    TRY(check_out_unrecorded(doc, latest, touched));
    doc->detached.store(was_detached);

    // The revert's positions are those of `latest`: its edits go into a transaction of the
    // slot held since the commit above, so that no other thread's edit lands between them.
    std::optional<Transaction>& slot = **outcome.txn_lock;
    start_auto_commit_txn_in(doc, slot);
    Result<void, VornError> applied;
    {
        std::optional<LentTransaction> lent;
        if (slot) lent.emplace(doc, *slot);
        applied = apply_diff_batch(doc, std::move(revert).into_apply_batch(), replaced, true);
    }
    outcome.txn_lock->release();
    // What later edits made impossible (a move back that would now close a cycle) is left as
    // it stands; every edit that did apply is an ordinary op of the revert.
    if (!applied) log_warning(kUndoTarget, "Undo Failed", debug(applied.error()));
    if (outcome.carried) doc.set_txn_options(*outcome.carried);
    return PendingUndoCommit(doc);
}

}  // namespace

Counter counter_end(const VornDoc& doc, PeerID peer) {
    return doc->op_log->lock()->vv().get_or_zero(peer);
}

void PendingUndoCommit::release() {
    if (!doc_) return;
    const VornDoc doc = std::move(*doc_);
    doc_.reset();
    {
        auto slot = doc->txn->lock();
        if (*slot) {
            Transaction& txn = **slot;
            CommitOptions filled;
            if (txn.origin().empty()) filled.origin = InternalString(kUndoOrigin);
            txn.override_with(filled);
        }
    }
    CommitOptions options;
    options.immediate_renew = true;
    CommitOutcome outcome = commit_internal(doc, std::move(options), false);
    if (outcome.txn_lock) outcome.txn_lock->release();
}

Result<PendingUndoCommit, VornError> undo_internal(const VornDoc& doc, IdSpan span,
                                                   ContainerRemap& replaced,
                                                   const RemoteAfter* remote,
                                                   const UndoRevertCallback& callback) {
    return revert_span(doc, span, replaced, remote, callback);
}

ContainerDiffBatch diff_between(const VornDoc& doc, const Frontiers& from, const Frontiers& to,
                                const std::function<bool(ContainerIdx)>& only) {
    return diff_between_placing(doc, from, to, only, nullptr);
}

}  // namespace vorn
