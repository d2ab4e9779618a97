/*
 * Sorts imported changes into known, ready and waiting, and takes the waiting ones up again as the
 * version grows. A waiting change is filed under a single missing ID; once try_apply gets an ID of
 * that peer at or past it, the change is tested anew and then dropped, applied or filed under the
 * next missing ID. Applied changes feed their own last IDs back into the same loop, so chains
 * resolve without recursion. While an import journal is open, a list's earlier state is recorded
 * before the list is altered, which is what rollback_import restores from.
 */
#include "vorn/oplog/pending_changes.h"

#include "vorn/common/fatal.h"
#include "vorn/oplog/oplog.h"

namespace vorn {

// The span stays one piece, so a gap is covered as well: [3, 5) widened by [8, 9) becomes [3, 9).
void widen_span(VersionRange& spans, PeerID peer, Counter start, Counter end) {
    const auto [it, inserted] = spans.try_emplace(peer, CounterSpan{start, end});
    if (inserted) return;
    it->second.start = std::min(it->second.start, start);
    it->second.end = std::max(it->second.end, end);
}

size_t PendingChanges::size() const {
    size_t n = 0;
    for (const auto& [peer, lists] : waiting_lists_) {
        for (const auto& [counter, list] : lists)
            n += list.size();
    }
    return n;
}

ChangeReadiness PendingChanges::change_readiness(const VersionVector& vv, const Change& change) {
    const int64_t known = vv.get_or_zero(change.id.peer);
    const int64_t end = int64_t{change.id.counter} + static_cast<int64_t>(change.atom_len());
    if (known >= end) return {ChangeReadiness::Kind::AlreadyKnown, {}};
    // A gap in the peer's own counters is checked before the deps. With 5 known, a change at
    // counter 8 waits for 7, the op just before it, so that reaching 5 or 6 does not release it
    // early.
    if (known < change.id.counter)
        return {ChangeReadiness::Kind::WaitingFor, {change.id.peer, change.id.counter - 1}};
    std::optional<ID> missing;
    // Only the first missing dep is kept; others are found when the change is tested again after
    // its release.
    change.deps.for_each([&](ID dep) {
        if (missing) return;
        const auto counter = vv.get(dep.peer);
        // The vector holds the next counter, so a dep on counter 4 needs an entry of at least 5.
        const bool covered = counter ? int64_t{*counter} - 1 >= dep.counter : dep.counter < 0;
        if (!covered) missing = dep;
    });
    if (missing) return {ChangeReadiness::Kind::WaitingFor, *missing};
    return {ChangeReadiness::Kind::Ready, {}};
}

void PendingChanges::insert_waiting(OpLog& oplog, ID awaited, Change change) {
    auto& lists = oplog.pending_changes().waiting_lists_;
    // Only the first touch within an import is recorded, and before the push, so the length
    // excludes the new change. A list not found keeps the default kind, Absent.
    if (ImportUndo* undo = oplog.import_undo(); undo && !undo->pending_undo.contains(awaited)) {
        PendingUndo record;
        if (auto peer = lists.find(awaited.peer); peer != lists.end()) {
            if (auto list = peer->second.find(awaited.counter); list != peer->second.end()) {
                record.kind = PendingUndo::Kind::HadLength;
                record.length = list->second.size();
            }
        }
        undo->pending_undo.emplace(awaited, std::move(record));
    }
    lists[awaited.peer][awaited.counter].push_back(std::move(change));
}

void PendingChanges::apply_change(OpLog& oplog, Change change, VersionRange& applied) {
    // The lamport follows from the deps alone, as for a change applied when it arrives: a
    // decoded one may say anything, and replicas that took the change by either path must agree.
    const std::optional<Lamport> lamport = oplog.dag().next_lamport_after(change.deps);
    if (!lamport) fatal("the deps of a ready change should be in the dag");
    change.lamport = *lamport;
    std::optional<Change> rest = oplog.trim_known_prefix(std::move(change));
    if (!rest) return;
    const Counter start = rest->id.counter;
    // The span is widened even if insert_new_change then leaves the change out, so it can reach
    // past the peer's version.
    widen_span(applied, rest->id.peer, start, start + static_cast<Counter>(rest->atom_len()));
    oplog.insert_new_change(std::move(*rest), false);
}

void PendingChanges::try_apply(OpLog& oplog, std::vector<ID> ids, VersionRange& applied) {
    auto& lists = oplog.pending_changes().waiting_lists_;
    while (!ids.empty() && !lists.empty()) {
        std::optional<ID> id;
        // IDs of peers nobody waits for are dropped without further work.
        while (!ids.empty()) {
            const ID top = ids.back();
            ids.pop_back();
            if (lists.contains(top.peer)) {
                id = top;
                break;
            }
        }
        if (!id) return;
        // Only a change without ops has a negative last ID; it releases nothing.
        if (id->counter < 0) continue;

        auto& peer_lists = lists[id->peer];
        std::vector<std::pair<Counter, std::vector<Change>>> released;
        // With lists under 3, 7 and 12, a last ID of 7 releases the first two. They are moved out
        // before any change is tested, because insert_waiting below may add to these same maps.
        for (auto it = peer_lists.lower_bound(0);
             it != peer_lists.end() && it->first <= id->counter;) {
            released.emplace_back(it->first, std::move(it->second));
            it = peer_lists.erase(it);
        }
        if (ImportUndo* undo = oplog.import_undo()) {
            for (const auto& [key, list] : released) {
                const ID list_id{id->peer, key};
                auto record = undo->pending_undo.find(list_id);
                // An unrecorded list is copied whole. One recorded by length has only grown at its
                // end since, so its first entries are the old ones: length 2 with 5 changes now
                // saves the first 2. Absent and Saved records already hold all a rollback needs.
                if (record == undo->pending_undo.end()) {
                    undo->pending_undo.emplace(list_id,
                                               PendingUndo{PendingUndo::Kind::Saved, 0, list});
                } else if (record->second.kind == PendingUndo::Kind::HadLength) {
                    const size_t n = record->second.length;
                    if (n > list.size())
                        fatal("a waiting list should not shrink before its release");
                    record->second =
                        PendingUndo{PendingUndo::Kind::Saved, 0,
                                    std::vector<Change>(list.begin(), list.begin() + n)};
                }
            }
        }
        if (peer_lists.empty()) lists.erase(id->peer);

        for (auto& [key, list] : released) {
            for (Change& change : list) {
                // The version is read afresh for each change, since one applied earlier in this
                // loop may have made the next one ready or already known.
                const ChangeReadiness readiness = change_readiness(oplog.dag().vv(), change);
                switch (readiness.kind) {
                    case ChangeReadiness::Kind::AlreadyKnown:
                        break;
                    case ChangeReadiness::Kind::Ready:
                        // Taken before the change is moved away; a later round releases what waits
                        // for it.
                        ids.push_back(change.id_last_clamped());
                        apply_change(oplog, std::move(change), applied);
                        break;
                    case ChangeReadiness::Kind::WaitingFor:
                        insert_waiting(oplog, readiness.waiting_for, std::move(change));
                        break;
                }
            }
        }
    }
}

}  // namespace vorn
