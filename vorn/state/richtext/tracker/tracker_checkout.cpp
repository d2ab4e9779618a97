// Moving a tracker between versions: ops become status updates through the id map, and a batch
// of updates cuts each span at most once.
#include <algorithm>
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"
#include "vorn/state/richtext/tracker/tracker.h"

namespace vorn {

namespace {

IdSpan one_id(ID id) {
    return {id.peer, {id.counter, static_cast<Counter>(int64_t{id.counter} + 1)}};
}

// Deletes are counted, not flagged: an atom deleted by two ops goes from 2 to 1 when one is
// retreated, and so still has a delete on it. The future flag is simply overwritten.
void apply_change(Status& status, StatusChange change) {
    status.delete_times = static_cast<int16_t>(status.delete_times + change.delete_times);
    if (change.future != FutureChange::Unchanged)
        status.future = change.future == FutureChange::SetTrue;
}

// Orders leaves by identity, not by their place in the document. It serves to bring equal leaves
// together for grouping and for removing duplicates.
bool leaf_less(LeafIndex a, LeafIndex b) {
    return std::pair(a.slot, a.generation) < std::pair(b.slot, b.generation);
}

// The same entries, zero and negative counters included: both walk in peer order.
bool same_entries(const VersionVector& a, const VersionVector& b) {
    return std::ranges::equal(a, b);
}

}  // namespace

// Collects the updates for ops to leave and ops to enter, then applies them in a single batch.
// When recording, current_vv_ and the statuses keep describing the old version, and only
// diff_status shows the state at `vv`.
void Tracker::checkout(const VersionVector& vv, bool with_diff) {
    // Fed op by op along a history, the tracker mostly stands at the version already; with
    // many peers, comparing both ways and copying would cost more than the op itself.
    if (!with_diff && same_entries(vv, current_vv_)) return;
    // Records of an earlier checkout must go first, because update_spans builds on a diff_status
    // that is already there.
    if (with_diff) rope_.clear_diff_status();
    // `vv` may be current_vv_ itself: both directions are read before either changes.
    std::vector<StatusUpdate> updates;
    for (const IdSpan& span : current_vv_.spans_beyond(vv))
        retreat_updates(span, updates);
    for (const IdSpan& span : vv.spans_beyond(current_vv_))
        forward_updates(span, updates);
    if (!with_diff) current_vv_ = vv;
    update_spans(std::move(updates), with_diff);
}

void Tracker::forward_updates(IdSpan span, std::vector<StatusUpdate>& updates) const {
    append_updates(span, true, updates);
}

void Tracker::retreat_updates(IdSpan span, std::vector<StatusUpdate>& updates) const {
    append_updates(span, false, updates);
}

// Translates ops into updates without touching the rope. An insert changes the future flag of its
// own atoms, a delete changes the delete count of its targets, and a move does both: it counts a
// delete on the atom it took and flips the flag of its anchor.
void Tracker::append_updates(IdSpan span, bool forward, std::vector<StatusUpdate>& updates) const {
    const StatusChange enter{0, forward ? FutureChange::SetFalse : FutureChange::SetTrue};
    const StatusChange deleted{static_cast<int16_t>(forward ? 1 : -1), FutureChange::Unchanged};
    // The atoms a delete names: inserted ones, or the anchors that moves created.
    auto delete_targets = [&](IdSpan target) {
        bool found = false;
        for (const IdToCursorItem& item : id_to_cursor_.iter(target)) {
            found = true;
            std::visit(
                Overloaded{
                    [&](const IdInsertPiece& piece) {
                        updates.push_back({piece.leaf, piece.ids, deleted});
                    },
                    [&](const IdMovePiece& move) {
                        // An anchor is a single atom known by the move op's id, so a delete that
                        // names a moved item lands on the anchor's leaf.
                        updates.push_back({move.leaf, one_id(move.op_id), deleted});
                    },
                    [](const IdDeletePiece&) { fatal("internal error: entered unreachable code"); },
                },
                item);
        }
        return found;
    };
    for (const IdToCursorItem& item : id_to_cursor_.iter(span)) {
        std::visit(Overloaded{
                       [&](const IdInsertPiece& piece) {
                           updates.push_back({piece.leaf, piece.ids, enter});
                       },
                       [&](const IdDeletePiece& piece) { delete_targets(piece.target); },
                       [&](const IdMovePiece& move) {
                           const bool found = delete_targets(one_id(move.from_id));
                           // A source that the map does not know is tolerated when going forward,
                           // but is fatal when retreating, where there must be a delete to take
                           // back.
                           if (!forward && !found) fatal("assertion failed: visited");
                           updates.push_back({move.leaf, one_id(move.op_id), enter});
                       },
                   },
                   item);
    }
}

// Works leaf by leaf: spans changed as a whole are updated in place, others are cut at the update
// borders. The extra pieces are inserted afterwards, and the id map is corrected last, once the
// spans have their final leaves.
void Tracker::update_spans(std::vector<StatusUpdate> updates, bool recording) {
    // Sorting gathers the updates of one leaf so that its span is cut in one go. Being stable, it
    // keeps the order in which they were appended within a leaf.
    std::stable_sort(
        updates.begin(), updates.end(),
        [](const StatusUpdate& a, const StatusUpdate& b) { return leaf_less(a.leaf, b.leaf); });
    auto apply = [&](FugueSpan& span, StatusChange change) {
        if (!recording) {
            apply_change(span.status, change);
            return;
        }
        // The first recorded change starts from a copy of the real status, and later ones add to
        // that copy. The real status stays as it was.
        if (!span.diff_status) span.diff_status = span.status;
        apply_change(*span.diff_status, change);
    };
    // Pieces cut off a span, to go in after its first piece once every leaf is cut.
    struct Tail {
        BTreeCursor after_first;
        std::vector<FugueSpan> pieces;
    };
    // Insertions wait until all groups are done, so the leaves named by later groups are looked up
    // before any new span enters the rope.
    std::vector<Tail> tails;
    for (size_t group = 0; group < updates.size();) {
        const LeafIndex leaf = updates[group].leaf;
        size_t stop = group;
        while (stop < updates.size() && updates[stop].leaf == leaf)
            ++stop;
        const std::span<const StatusUpdate> batch(updates.data() + group, stop - group);
        group = stop;

        const FugueSpan& span = rope_.span(leaf);
        const uint32_t n = span.rle_len();
        struct Range {
            uint32_t from;
            uint32_t to;
        };
        std::vector<Range> ranges;
        bool whole = true;
        for (const StatusUpdate& u : batch) {
            // Turns ids into offsets within the span, in 64 bits so that the subtraction cannot
            // overflow. For a span starting at counter 10, ids [12, 14) become [2, 4).
            const int64_t from = int64_t{u.ids.counter.start} - span.id.counter;
            const int64_t to = int64_t{u.ids.counter.end} - span.id.counter;
            if (u.ids.peer != span.id.peer || from < 0 || from >= to || to > n)
                fatal("a status update lies outside its span");
            ranges.push_back({static_cast<uint32_t>(from), static_cast<uint32_t>(to)});
            // Stays true only if every update covers the full span; one partial update sends the
            // whole batch down the cutting path.
            whole = whole && from == 0 && to == n;
        }
        if (whole) {
            rope_.update(leaf, [&](FugueSpan& s) {
                for (const StatusUpdate& u : batch)
                    apply(s, u.change);
            });
            continue;
        }
        // Both ends are always included, and duplicates are dropped so that no piece is empty.
        // With n = 10 and ranges [2, 5) and [5, 8), the cuts are 0, 2, 5, 8, 10 and the pieces
        // have lengths 2, 3, 3, 2.
        std::vector<uint32_t> cuts{0, n};
        for (const Range& r : ranges) {
            cuts.push_back(r.from);
            cuts.push_back(r.to);
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        std::vector<FugueSpan> pieces;
        FugueSpan rest = span;
        for (size_t i = 1; i + 1 < cuts.size(); ++i) {
            // `rest` begins at the previous cut, so the split offset is relative to it: cutting at
            // 5 after a cut at 2 splits at 3.
            FugueSpan right = rest.split(cuts[i] - cuts[i - 1]);
            pieces.push_back(std::move(rest));
            rest = std::move(right);
        }
        pieces.push_back(std::move(rest));
        // Piece i covers [cuts[i], cuts[i + 1]). Since each range border is a cut, a piece lies
        // either fully inside a range or fully outside it, and overlapping updates add up on the
        // pieces they share.
        for (size_t u = 0; u < batch.size(); ++u)
            for (size_t i = 0; i < pieces.size(); ++i)
                if (cuts[i] >= ranges[u].from && cuts[i + 1] <= ranges[u].to)
                    apply(pieces[i], batch[u].change);
        // Read before the piece is moved into the rope; it marks the spot right behind the first
        // piece, where the tail goes.
        const uint32_t first_len = pieces.front().rle_len();
        // The first piece keeps the old leaf, so the id map stays right for its atoms and only the
        // later pieces need repointing.
        rope_.update(leaf, [&](FugueSpan& s) { s = std::move(pieces.front()); });
        pieces.erase(pieces.begin());
        tails.push_back({{leaf, first_len}, std::move(pieces)});
    }
    std::vector<LeafIndex> moved;
    for (Tail& tail : tails) {
        BTreeCursor at = tail.after_first;
        for (FugueSpan& piece : tail.pieces) {
            const uint32_t len = piece.rle_len();
            const InsertResult placed = rope_.insert_at(at, std::move(piece));
            moved.push_back(placed.cursor.leaf);
            // A split moves existing atoms to a new leaf, so that leaf needs repointing as much as
            // the inserted one.
            if (placed.split_off) moved.push_back(*placed.split_off);
            // The next piece goes directly behind the one just placed, which keeps the pieces in
            // atom order.
            at = {placed.cursor.leaf, placed.cursor.offset + len};
        }
    }
    repoint_split_leaves(std::move(moved));
}

void Tracker::repoint_split_leaves(const std::vector<SplitRecord>& records) {
    std::vector<LeafIndex> leaves;
    for (const SplitRecord& record : records)
        leaves.insert(leaves.end(), record.leaves().begin(), record.leaves().end());
    repoint_split_leaves(std::move(leaves));
}

// Reads the ids each leaf now holds from the rope and points the map at that leaf, so it must run
// after the rope changes are complete. A leaf may be reported more than once, hence the removal of
// duplicates.
void Tracker::repoint_split_leaves(std::vector<LeafIndex> leaves) {
    std::sort(leaves.begin(), leaves.end(), leaf_less);
    leaves.erase(std::unique(leaves.begin(), leaves.end()), leaves.end());
    auto ids_of = [&](LeafIndex leaf) {
        const FugueSpan& span = rope_.span(leaf);
        return IdSpan{
            span.id.peer,
            {span.id.counter, static_cast<Counter>(int64_t{span.id.counter} + span.rle_len())}};
    };
    // A single leaf skips building a batch. An empty list does not come this way and passes on an
    // empty batch.
    if (leaves.size() == 1) {
        id_to_cursor_.update_insert(ids_of(leaves.front()), leaves.front());
        return;
    }
    std::vector<LeafIds> batch;
    batch.reserve(leaves.size());
    for (const LeafIndex leaf : leaves)
        batch.push_back({ids_of(leaf), leaf});
    id_to_cursor_.update_insert_many(std::move(batch));
}

}  // namespace vorn
