// Tracker: replays the ops of one text or list container with the Fugue ordering so that the
// change between two versions can be read off. It keeps every atom it has seen, live, deleted or
// outside the current version, and moves between versions by changing statuses only. Owned by
// one diff computation; one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vorn/btree/btree.h"
#include "vorn/common/ids.h"
#include "vorn/common/version.h"
#include "vorn/state/richtext/fugue_span.h"
#include "vorn/state/richtext/richtext_chunk.h"
#include "vorn/state/richtext/tracker/crdt_rope.h"
#include "vorn/state/richtext/tracker/id_to_cursor.h"

namespace vorn {

enum class FutureChange : uint8_t { Unchanged, SetFalse, SetTrue };

// What a status update does: a delete applied (+1) or retreated (-1), and the insert entering
// (SetFalse) or leaving (SetTrue) the version.
struct StatusChange {
    int16_t delete_times = 0;
    FutureChange future = FutureChange::Unchanged;
    bool operator==(const StatusChange&) const = default;
};

// A change to the atoms `ids` (forward, inside the leaf's span) of one leaf.
struct StatusUpdate {
    LeafIndex leaf;
    IdSpan ids;
    StatusChange change;
};

// Where an atom stands in the version the tracker last recorded.
struct IdPosition {
    uint32_t pos = 0;
    bool active = false;
    bool operator==(const IdPosition&) const = default;
};

class Tracker {
public:
    // The placeholder: one span of this many atoms of content never seen, for the version the
    // tracker is created at.
    static constexpr uint32_t kPlaceholderLen = 0x3FFFFFFF;

    // A tracker holding only the placeholder.
    Tracker();

    // Applies an insert op of content.length() atoms at pos (active atoms of the current
    // version, which must be the op's causal past). An op applied before is only brought back
    // into the version; one half applied before gets its other half.
    void insert(IdFull op, uint32_t pos, RichtextChunk content);
    // Applies a delete op of len active atoms from pos; target names the first deleted atom.
    // A reversed op deleted them last atom first.
    void delete_(ID op, ID target, uint32_t pos, uint32_t len, bool reversed);
    // Applies a move op: deletes the atom at from_pos and places one move anchor at to_pos,
    // counted after that delete. source names the moved atom, as a delete's target does; the
    // anchor is an item of its own, named by the move op's id.
    void move_item(IdFull op, ID source, uint32_t from_pos, uint32_t to_pos);
    // Places a fresh span of content (at least one atom) at pos among concurrent inserts and
    // records it; with advance_vv the version vectors take in the op.
    void integrate(uint32_t pos, RichtextChunk content, IdFull op, bool advance_vv);

    // Declares what the tracker holds to be the content at `vv`: both of its versions become
    // `vv`. For a tracker filled by integrate without advancing, as seeding from a snapshot does.
    void set_versions(const VersionVector& vv) {
        applied_vv_ = vv;
        current_vv_ = vv;
    }

    // Without with_diff, moves the tracker to `vv`. With it, the tracker stays where it is and
    // every span whose state differs in `vv` carries that state in diff_status.
    void checkout(const VersionVector& vv, bool with_diff);
    // Appends the updates that apply the ops with these ids.
    void forward_updates(IdSpan span, std::vector<StatusUpdate>& updates) const;
    // Appends the updates that undo the ops with these ids.
    void retreat_updates(IdSpan span, std::vector<StatusUpdate>& updates) const;
    // Applies a batch of updates (in any order) to status, or to diff_status when recording.
    void update_spans(std::vector<StatusUpdate> updates, bool recording);

    // The atom's position and whether it is active, judged by diff_status where present; absent
    // when no span holds the id.
    std::optional<IdPosition> position_of_id(PeerID peer, Counter counter) const;
    // The changes recorded by the last checkout with with_diff.
    CrdtRopeDiffIter get_diff() const { return rope_.get_diff(); }

    const CrdtRope& rope() const { return rope_; }
    const IdToCursor& id_to_cursor() const { return id_to_cursor_; }
    // Every op ever applied, and the version the statuses describe.
    const VersionVector& applied_vv() const { return applied_vv_; }
    const VersionVector& current_vv() const { return current_vv_; }

private:
    // Brings back the ops of `peer` from the current version up to `end` that were applied
    // before and since retreated.
    void forward_to(PeerID peer, Counter end);
    // Puts a span in its Fugue place for pos; returns where it went and the leaf a split made.
    InsertResult place(uint32_t pos, FugueSpan span);
    void repoint_split_leaves(std::vector<LeafIndex> leaves);
    void repoint_split_leaves(const std::vector<SplitRecord>& records);
    void advance(PeerID peer, Counter end);
    void append_updates(IdSpan span, bool forward, std::vector<StatusUpdate>& updates) const;

    CrdtRope rope_;
    VersionVector applied_vv_;
    VersionVector current_vv_;
    IdToCursor id_to_cursor_;
};

}  // namespace vorn
