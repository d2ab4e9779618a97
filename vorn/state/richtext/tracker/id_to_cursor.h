// IdToCursor: for every op a tracker has applied, where its effect lives: the rope leaves of an
// insert's atoms, the target ids of a delete, the leaf of the atom a move created. Kept per peer
// as runs of at most 256 ids in counter order. Owned by one tracker; one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "vorn/btree/btree.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/state/richtext/tracker/insert_set.h"

namespace vorn {

// The leaves holding `len` inserted atoms, in atom order.
struct IdCursorInsert {
    InsertSet set;
    uint32_t len = 0;
};
// The atoms a delete removed, one per op counter. A backward target (start > end) names the
// counters start down to end + 1.
struct IdCursorDelete {
    IdSpan target;
};
// The one atom a move created and the atom it moved.
struct IdCursorMove {
    LeafIndex leaf;
    ID from_id;
};

using IdCursor = std::variant<IdCursorInsert, IdCursorDelete, IdCursorMove>;

// How many op ids a cursor stands for.
uint32_t id_cursor_len(const IdCursor& cursor);

struct IdToCursorEntry {
    Counter start = 0;
    IdCursor cursor;
};

// What IdToCursor::iter yields for one piece of an entry.
struct IdInsertPiece {
    LeafIndex leaf;
    IdSpan ids;  // forward, inside the leaf's span
    bool operator==(const IdInsertPiece&) const = default;
};
struct IdDeletePiece {
    IdSpan target;  // keeps the recorded direction
    bool operator==(const IdDeletePiece&) const = default;
};
struct IdMovePiece {
    ID op_id;
    LeafIndex leaf;
    ID from_id;
    bool operator==(const IdMovePiece&) const = default;
};

using IdToCursorItem = std::variant<IdInsertPiece, IdDeletePiece, IdMovePiece>;

void debug_fmt(DebugOut& out, const IdToCursorItem& item);

// A leaf and the forward id range its span holds, for re-pointing in a batch.
struct LeafIds {
    IdSpan ids;
    LeafIndex leaf;
};

class IdToCursor {
public:
    // An insert entry covers at most this many ids; merging stops one short of it.
    static constexpr uint32_t kMaxEntryLen = 256;
    static constexpr uint32_t kMaxMergedLen = 255;

    // Records that the peer's ids from `counter` on have `cursor`. Calls come in counter order
    // per peer. An insert longer than 256 ids must lie in one leaf and is stored as entries of
    // 256.
    void push(PeerID peer, Counter counter, IdCursor cursor);
    // One insert entry of `len` ids in a single leaf, without the length limit: the tracker's
    // placeholder.
    void push_unbounded(PeerID peer, Counter counter, LeafIndex leaf, uint32_t len);

    // The leaf holding the atom an insert or move op created; absent when no entry covers the
    // id. A delete entry is never asked for.
    std::optional<LeafIndex> get_insert(ID id) const;
    // Every id of the forward `span` now lies in `leaf`; the span must lie inside insert
    // entries.
    void update_insert(IdSpan span, LeafIndex leaf);
    // Re-points many leaves at once: an entry hit by several is rebuilt once.
    void update_insert_many(std::vector<LeafIds> leaves);

    // One item per piece of every entry that `span` overlaps (a backward span is read as the
    // same ids forward), in counter order.
    std::vector<IdToCursorItem> iter(IdSpan span) const;

    // The peer's entries, ascending by start.
    std::span<const IdToCursorEntry> entries(PeerID peer) const;

private:
    std::vector<IdToCursorEntry>* entries_mut(PeerID peer);
    static void replace_runs(IdToCursorEntry& entry, uint32_t from, uint32_t to, LeafIndex leaf,
                             const char* on_move);

    HashMap<PeerID, std::vector<IdToCursorEntry>> map_;
};

}  // namespace vorn
