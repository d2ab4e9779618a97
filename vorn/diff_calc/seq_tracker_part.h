// SeqTrackerPart: the tracker a list, movable-list or rich-text calculator keeps between
// computations, with the version it was started from and whether the current pass fed it an op
// from outside the source version. Belongs to its calculator; one thread at a time.
#pragma once

#include <optional>
#include <span>

#include "vorn/common/version.h"
#include "vorn/diff_calc/diff_calc_records.h"
#include "vorn/state/richtext/tracker/tracker.h"

namespace vorn {

struct SeqTrackerPart {
    VersionVector start_vv;
    Tracker tracker;
    // The pass fed an op whose causal version does not include the source version, and one
    // that the source version itself holds.
    bool op_not_after_from = false;
    bool op_held_by_source = false;

    // Prepares a pass from `base`: the tracker is kept when base includes start_vv and the
    // tracker holds every op of base, else a new one starts at base. Either way it ends checked
    // out at base. Returns whether the tracker was replaced.
    bool set_up(const VersionVector& base);
    // Whether the fed tracker can answer the diff: it moves forward from the replay base and
    // took no op from outside the source version.
    bool answers_forward(const DiffCalcVersionInfo& info) const;
    // Whether the fed tracker answers the diff forward from a replay base behind the source: it
    // started at that base and took no op the source holds, so the container stands at the
    // source as at the base. Its ops that reach the base's content are not checked here; the
    // caller checks them against the source's.
    bool answers_beside_source(const DiffCalcVersionInfo& info) const;
    // An op was fed whose causal version does not include the source version.
    void note_op_not_after_from(bool held_by_source) {
        op_not_after_from = true;
        op_held_by_source = op_held_by_source || held_by_source;
    }

    // Before an op given with its version: the peers at which that version may differ from the
    // one given with the part's previous op, none when unknown; the span lasts until the op.
    void set_moved_peers(std::optional<std::span<const PeerID>> moved) { moved_ = moved; }
    // Before feeding the tracker an op of `peer`: checks it out at `vv_before` when given.
    void checkout_before_op(const VersionVector* vv_before, PeerID peer);
    // The tracker was moved or fed other than through set_up and checkout_before_op.
    void forget_last_op() { last_op_peer_.reset(); }

private:
    // Whether the tracker stands at `vv`, read at the entries that may differ alone: the moved
    // peers and the previous op's own. False when they are not known.
    bool known_at(const VersionVector& vv) const;

    std::optional<std::span<const PeerID>> moved_;
    std::optional<PeerID> last_op_peer_;
};

}  // namespace vorn
