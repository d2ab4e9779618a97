/*
 * Keeps, for each peer, a list of entries that map op counters to rope leaves, delete targets or
 * moved atoms. push appends to a list and folds a new cursor into the last entry where it can.
 * Lookups and re-pointing all begin with a binary search for the entry at or before a counter,
 * then walk forward, using overlap_of to cut each entry to the range asked for. When atoms change
 * leaf, update_insert or update_insert_many rewrites the leaves of the affected entries. Both stop
 * fatally if some of the ids have no entry, since the lists would then disagree with the rope.
 */
#include "vorn/state/richtext/tracker/id_to_cursor.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"

namespace vorn {

namespace {

constexpr const char* kUpdateOnMove =
    "internal error: entered unreachable code: update_insert on Move";
// Reported only when several changes hit one move entry; a single change reports the text above,
// even from within a batch.
constexpr const char* kUpdateManyOnMove =
    "internal error: entered unreachable code: update_insert_many on Move";

// Counts either direction: {4, 7} and {7, 4} both give 3. The subtraction is done in 64 bits, so
// distant counters cannot overflow it.
int64_t span_len(const IdSpan& span) {
    return std::abs(int64_t{span.counter.end} - span.counter.start);
}

// Joins the delete target `next` onto `target` when it goes on from where `target` ends, in
// the same direction (a single id has none of its own).
bool absorb_delete(IdSpan& target, const IdSpan& next) {
    if (target.peer != next.peer) return false;
    const int64_t len = span_len(target);
    const int64_t next_len = span_len(next);
    if (len == 0 || next_len == 0) return false;
    const int64_t s = target.counter.start;
    const int64_t e = target.counter.end;
    const int64_t s2 = next.counter.start;
    const int64_t e2 = next.counter.end;
    int64_t end = 0;
    // Two single ids set the direction between them, judged by their starts alone. {5, 6} and {6,
    // 7} become {5, 7}; {5, 6} and {4, 5} become {5, 3}, naming 5 and 4.
    if (len == 1 && next_len == 1) {
        if (s2 == s + 1) {
            end = s + 2;
        } else if (s == s2 + 1) {
            end = s - 2;
        } else {
            return false;
        }
    } else if (len == 1) {
        // The longer `next` sets the direction, so it must start right beside the single id: {5,
        // 6} takes in {6, 9} as {5, 9}, or {4, 1} as {5, 1}.
        if (s2 != (s2 < e2 ? s + 1 : s - 1)) return false;
        end = e2;
    } else if (next_len == 1) {
        // Here the target's direction rules, however the single id is written: {7, 4} and {4, 5}
        // become {7, 3}.
        if (s2 != e) return false;
        end = e > s ? e + 1 : e - 1;
    } else {
        // Touching is not enough: {3, 5} and {5, 2} meet at 5 but run opposite ways, and one span
        // cannot express both.
        if (s2 != e || (e > s) != (e2 > s2)) return false;
        end = e2;
    }
    // Only the end moves. The start stays the target of the entry's first op, which keeps op
    // offsets and target offsets in step.
    target.counter.end = static_cast<Counter>(end);
    return true;
}

// Whether `next` could be folded into `last`, which it directly follows; folds it if so.
bool absorb(IdCursor& last, const IdCursor& next) {
    if (auto* a = std::get_if<IdCursorInsert>(&last)) {
        const auto* b = std::get_if<IdCursorInsert>(&next);
        // Only a single atom is folded into an insert, as in typing one character at a time;
        // longer inserts get their own entry.
        if (!b || b->len != 1 || !b->set.is_small() || b->set.run_count() != 1) return false;
        // The set refuses by returning false, and then len must stay as it was; len and the ids in
        // the set have to agree.
        if (!a->set.extend_last(b->set.runs().front().leaf)) return false;
        ++a->len;
        return true;
    }
    if (auto* a = std::get_if<IdCursorDelete>(&last)) {
        const auto* b = std::get_if<IdCursorDelete>(&next);
        return b && absorb_delete(a->target, b->target);
    }
    // Moves are never folded, so a move entry stands for exactly one id.
    return false;
}

// The index of the entry with the greatest start not above `counter`, or 0 when none is.
size_t entry_at_or_before(std::span<const IdToCursorEntry> list, Counter counter) {
    // With starts 0, 256 and 300, counter 299 gives index 1 and 300 gives 2. The entry found may
    // end before the counter, and a counter below the first start also gives 0, so callers still
    // have to check coverage.
    const auto it =
        std::upper_bound(list.begin(), list.end(), counter,
                         [](Counter c, const IdToCursorEntry& entry) { return c < entry.start; });
    return it == list.begin() ? 0 : static_cast<size_t>(it - list.begin()) - 1;
}

// The part [from, to) of `entry` that the forward counters [start, end) overlap.
struct Overlap {
    uint32_t from = 0;
    uint32_t to = 0;
};

// Offsets are relative to the entry: one that starts at 100 with 50 ids, asked for [120, 200),
// gives 20 to 50. No overlap gives 0 to 0, which callers recognise by from == to.
Overlap overlap_of(const IdToCursorEntry& entry, int64_t start, int64_t end) {
    const int64_t entry_end = int64_t{entry.start} + id_cursor_len(entry.cursor);
    const int64_t from = std::max(start, int64_t{entry.start});
    const int64_t to = std::min(end, entry_end);
    if (from >= to) return {};
    return {static_cast<uint32_t>(from - entry.start), static_cast<uint32_t>(to - entry.start)};
}

}  // namespace

uint32_t id_cursor_len(const IdCursor& cursor) {
    return std::visit(
        Overloaded{
            [](const IdCursorInsert& insert) { return insert.len; },
            [](const IdCursorDelete& del) { return static_cast<uint32_t>(span_len(del.target)); },
            [](const IdCursorMove&) { return 1u; },
        },
        cursor);
}

void debug_fmt(DebugOut& out, const IdToCursorItem& item) {
    std::visit(Overloaded{
                   [&](const IdInsertPiece& piece) {
                       DebugStruct(out, "Insert")
                           .field("leaf", piece.leaf)
                           .field("ids", piece.ids)
                           .finish();
                   },
                   [&](const IdDeletePiece& piece) {
                       DebugTuple(out, "Delete").field(piece.target).finish();
                   },
                   [&](const IdMovePiece& piece) {
                       DebugStruct(out, "Move")
                           .field("op_id", piece.op_id)
                           .field("leaf", piece.leaf)
                           .field("from_id", piece.from_id)
                           .finish();
                   },
               },
               item);
}

void IdToCursor::push(PeerID peer, Counter counter, IdCursor cursor) {
    std::vector<IdToCursorEntry>& list = map_[peer];
    const uint32_t len = id_cursor_len(cursor);
    if (!list.empty()) {
        IdToCursorEntry& last = list.back();
        const uint32_t last_len = id_cursor_len(last.cursor);
        // absorb comes last because it changes the stored entry when it succeeds; adjacency and
        // the length limit must already hold by then.
        if (int64_t{counter} == int64_t{last.start} + last_len && last_len + len <= kMaxMergedLen &&
            absorb(last.cursor, cursor)) {
            return;
        }
    }
    // Only inserts are cut up; a delete of 600 ids stays one entry.
    if (const auto* insert = std::get_if<IdCursorInsert>(&cursor);
        insert && insert->len > kMaxEntryLen) {
        // A single run lets every chunk name the same leaf without slicing the set.
        if (insert->set.run_count() != 1) fatal("assertion failed: set.set.len() == 1");
        const LeafIndex leaf = insert->set.runs().front().leaf;
        // An insert of 600 ids from counter 0 becomes entries at 0, 256 and 512, with lengths 256,
        // 256 and 88.
        for (uint32_t done = 0; done < insert->len; done += kMaxEntryLen) {
            const uint32_t n = std::min(kMaxEntryLen, insert->len - done);
            list.push_back(
                {static_cast<Counter>(counter + done), IdCursorInsert{InsertSet({leaf, n}), n}});
        }
        return;
    }
    list.push_back({counter, std::move(cursor)});
}

void IdToCursor::push_unbounded(PeerID peer, Counter counter, LeafIndex leaf, uint32_t len) {
    // Never merges with the entry before. An entry made longer than kMaxEntryLen here takes the
    // change-by-change path in update_insert_many.
    map_[peer].push_back({counter, IdCursorInsert{InsertSet({leaf, len}), len}});
}

// The view points into the peer's vector, so a later push for that peer can invalidate it.
std::span<const IdToCursorEntry> IdToCursor::entries(PeerID peer) const {
    const auto it = map_.find(peer);
    if (it == map_.end()) return {};
    return it->second;
}

// Gives null for an unknown peer, where map_[peer] would create an empty list.
std::vector<IdToCursorEntry>* IdToCursor::entries_mut(PeerID peer) {
    const auto it = map_.find(peer);
    return it == map_.end() ? nullptr : &it->second;
}

std::optional<LeafIndex> IdToCursor::get_insert(ID id) const {
    const std::span<const IdToCursorEntry> list = entries(id.peer);
    // The search gives entry 0 even for a counter below its start, which would make the offset
    // negative, so that case is turned away first.
    if (list.empty() || id.counter < list.front().start) return std::nullopt;
    const IdToCursorEntry& entry = list[entry_at_or_before(list, id.counter)];
    const int64_t offset = int64_t{id.counter} - entry.start;
    // The id falls in a gap after the entry: one that starts at 10 with 5 ids covers 10 to 14, so
    // 15 is absent.
    if (offset >= id_cursor_len(entry.cursor)) return std::nullopt;
    return std::visit(Overloaded{
                          [&](const IdCursorInsert& insert) {
                              return insert.set.leaf_at(static_cast<uint32_t>(offset));
                          },
                          [&](const IdCursorMove& move) {
                              if (offset != 0) fatal("assertion failed: pos == 0");
                              return move.leaf;
                          },
                          [](const IdCursorDelete&) -> LeafIndex {
                              fatal("the leaf of a delete op was asked for");
                          },
                      },
                      entry.cursor);
}

// from and to are offsets within the entry. Only inserts can be re-pointed; on_move lets the
// caller choose the message for a move.
void IdToCursor::replace_runs(IdToCursorEntry& entry, uint32_t from, uint32_t to, LeafIndex leaf,
                              const char* on_move) {
    std::visit(
        Overloaded{
            [&](IdCursorInsert& insert) { insert.set.replace(from, to, insert.len, leaf); },
            [&](IdCursorMove&) { fatal(on_move); },
            [](IdCursorDelete&) { fatal("the targets of a delete op cannot be re-pointed"); },
        },
        entry.cursor);
}

void IdToCursor::update_insert(IdSpan span, LeafIndex leaf) {
    std::vector<IdToCursorEntry>* list = entries_mut(span.peer);
    // Counts the ids actually re-pointed. Entries may have gaps between them, and the comparison
    // at the end is what notices an id that no entry holds.
    int64_t covered = 0;
    if (list) {
        for (size_t i = entry_at_or_before(*list, span.counter.start);
             i < list->size() && (*list)[i].start < span.counter.end; ++i) {
            const Overlap part = overlap_of((*list)[i], span.counter.start, span.counter.end);
            // The first entry visited may end before the span begins.
            if (part.from == part.to) continue;
            replace_runs((*list)[i], part.from, part.to, leaf, kUpdateOnMove);
            covered += part.to - part.from;
        }
    }
    if (covered != int64_t{span.counter.end} - span.counter.start)
        fatal("re-pointed ids are not all held by insert entries");
}

void IdToCursor::update_insert_many(std::vector<LeafIds> leaves) {
    // Brings each peer's leaves together, so its list is looked up once per group, and puts them
    // in counter order.
    std::sort(leaves.begin(), leaves.end(), [](const LeafIds& a, const LeafIds& b) {
        return std::pair(a.ids.peer, a.ids.counter.start) <
               std::pair(b.ids.peer, b.ids.counter.start);
    });
    struct Change {
        size_t entry;
        uint32_t from;
        uint32_t to;
        LeafIndex leaf;
    };
    for (size_t group = 0; group < leaves.size();) {
        const PeerID peer = leaves[group].ids.peer;
        std::vector<IdToCursorEntry>* list = entries_mut(peer);
        if (!list) fatal("re-pointed ids are not all held by insert entries");
        // The peer's changes are all gathered and checked for coverage before one is written. The
        // stored indices stay valid because re-pointing neither adds nor removes entries.
        std::vector<Change> changes;
        for (; group < leaves.size() && leaves[group].ids.peer == peer; ++group) {
            const IdSpan& ids = leaves[group].ids;
            int64_t covered = 0;
            for (size_t i = entry_at_or_before(*list, ids.counter.start);
                 i < list->size() && (*list)[i].start < ids.counter.end; ++i) {
                const Overlap part = overlap_of((*list)[i], ids.counter.start, ids.counter.end);
                if (part.from == part.to) continue;
                changes.push_back({i, part.from, part.to, leaves[group].leaf});
                covered += part.to - part.from;
            }
            if (covered != int64_t{ids.counter.end} - ids.counter.start)
                fatal("re-pointed ids are not all held by insert entries");
        }
        // Puts the changes to one entry side by side; being stable, it keeps them in counter order
        // within the entry.
        std::stable_sort(changes.begin(), changes.end(),
                         [](const Change& a, const Change& b) { return a.entry < b.entry; });
        for (size_t at = 0; at < changes.size();) {
            size_t stop = at;
            while (stop < changes.size() && changes[stop].entry == changes[at].entry)
                ++stop;
            IdToCursorEntry& entry = (*list)[changes[at].entry];
            auto* insert = std::get_if<IdCursorInsert>(&entry.cursor);
            // A lone change is written straight into the set, without expanding the entry.
            if (stop - at == 1) {
                replace_runs(entry, changes[at].from, changes[at].to, changes[at].leaf,
                             kUpdateOnMove);
            } else if (insert && insert->len <= kMaxEntryLen) {
                // Rebuilt once: one leaf per id, every change written, then runs again.
                std::vector<LeafIndex> per_id;
                // The length test above keeps this list to at most 256 leaves, however long an
                // unbounded entry may be.
                per_id.reserve(insert->len);
                for (const LeafRun& run : insert->set.runs())
                    per_id.insert(per_id.end(), run.len, run.leaf);
                for (size_t c = at; c < stop; ++c)
                    std::fill(per_id.begin() + changes[c].from, per_id.begin() + changes[c].to,
                              changes[c].leaf);
                // Equal neighbours are joined again. Six ids in leaf A, with offsets 1 to 3 moved
                // to B and 4 to 6 to C, expand to A B B A C C and end as runs of 1, 2, 1 and 2.
                std::vector<LeafRun> runs;
                for (const LeafIndex leaf : per_id) {
                    if (!runs.empty() && runs.back().leaf == leaf) {
                        ++runs.back().len;
                    } else {
                        runs.push_back({leaf, 1});
                    }
                }
                insert->set = InsertSet::from_runs(std::move(runs));
            } else {
                // Reached by inserts too long to expand and by entries that are not inserts, which
                // replace_runs rejects.
                for (size_t c = at; c < stop; ++c)
                    replace_runs(entry, changes[c].from, changes[c].to, changes[c].leaf,
                                 kUpdateManyOnMove);
            }
            at = stop;
        }
    }
}

std::vector<IdToCursorItem> IdToCursor::iter(IdSpan span) const {
    // Held in 64 bits because the end of a flipped span can be one past the largest Counter.
    int64_t start = span.counter.start;
    int64_t end = span.counter.end;
    if (start > end) {
        // A backward span leaves out its end, so both bounds shift by one: {7, 4} names 7, 6, 5
        // and becomes [5, 8).
        start = int64_t{span.counter.end} + 1;
        end = int64_t{span.counter.start} + 1;
    }
    std::vector<IdToCursorItem> out;
    const std::span<const IdToCursorEntry> list = entries(span.peer);
    if (list.empty() || start == end) return out;
    const auto first = static_cast<Counter>(std::clamp<int64_t>(start, INT32_MIN, INT32_MAX));
    for (size_t i = entry_at_or_before(list, first); i < list.size() && list[i].start < end; ++i) {
        const IdToCursorEntry& entry = list[i];
        const Overlap part = overlap_of(entry, start, end);
        if (part.from == part.to) continue;
        std::visit(
            Overloaded{
                [&](const IdCursorInsert& insert) {
                    // An entry spread over several leaves gives one item per piece. Pieces are
                    // offsets in the entry, so its start is added back: piece 20 to 50 of an entry
                    // at 100 covers ids 120 to 150.
                    for (const LeafRunPiece& piece : insert.set.pieces(part.from, part.to))
                        out.push_back(
                            IdInsertPiece{piece.leaf,
                                          {span.peer,
                                           {static_cast<Counter>(entry.start + piece.from),
                                            static_cast<Counter>(entry.start + piece.to)}}});
                },
                [&](const IdCursorDelete& del) {
                    const Counter s = del.target.counter.start;
                    const auto n = static_cast<uint32_t>(span_len(del.target));
                    const uint32_t from = std::min(part.from, n);
                    const uint32_t to = std::min(part.to, n);
                    if (from >= to) return;
                    const bool forward = s < del.target.counter.end;
                    // The k-th op deleted the k-th target counted from s in the target's
                    // direction. For target {9, 4}, offsets 1 to 3 give {8, 6}, which names 8 and
                    // 7.
                    const auto a = static_cast<Counter>(forward ? s + from : s - from);
                    const auto b = static_cast<Counter>(forward ? s + to : s - to);
                    out.push_back(IdDeletePiece{{del.target.peer, {a, b}}});
                },
                [&](const IdCursorMove& move) {
                    // A move entry holds one id, so its start is the op's own counter.
                    out.push_back(IdMovePiece{{span.peer, entry.start}, move.leaf, move.from_id});
                },
            },
            entry.cursor);
    }
    return out;
}

}  // namespace vorn
