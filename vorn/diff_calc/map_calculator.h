// MapCalculator: the diff calculator of one map container. In a checkout or import pass it
// computes the diff from the container's history at the two versions, for the keys of the ops
// it was fed; in a Linear or ImportGreaterUpdates pass, whose ops come in causal order, it keeps
// the winning write per key as the ops come and hands those over. Belongs to one diff
// computation at a time, on its thread.
#pragma once

#include <optional>

#include "vorn/common/container_idx.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/version.h"
#include "vorn/diff_calc/diff_calc_records.h"
#include "vorn/oplog/oplog.h"
#include "vorn/state/map/map_diff.h"

namespace vorn {

class MapCalculator {
public:
    explicit MapCalculator(ContainerIdx idx) : idx_(idx) {}

    ContainerIdx idx() const { return idx_; }
    DiffCalcMode mode() const { return mode_; }
    // The winning write per key among the ops fed in this pass.
    const HashMap<InternalString, std::optional<MapValue>>& changed() const { return changed_; }

    // Starts a pass in `mode` with nothing noted.
    void begin_pass(OpLog& oplog, const VersionVector& base, DiffCalcMode mode);
    // Outside a checkout pass, keeps the op when its (lamport, peer) is not below the key's
    // noted write, so that an op fed twice replaces itself. The op must be a map set (a fatal
    // error otherwise). A checkout pass notes its key alone.
    void visit_op(OpLog& oplog, const OpInChange& op, const VersionVector* vv_before);
    // A Linear or ImportGreaterUpdates pass hands over what it noted, in that mode, and is back
    // in mode Checkout. Otherwise the keys whose register differs between info.from_vv and
    // info.to_vv, read from the history cache (mode Checkout): the to-version register, or no
    // register for a key without any write visible there; on_new_container is called for each
    // child container among the values. Only the keys of the ops fed are read when the pass
    // was fed any: they must then be every op that one version holds and the other lacks, as a
    // key no such op wrote holds one register at both. A pass fed nothing reads every key.
    CalculatedDiff<MapDelta> calculate_diff(ContainerIdx idx, OpLog& oplog,
                                            const DiffCalcVersionInfo& info,
                                            const OnNewContainer& on_new_container);
    // Back to mode Checkout with nothing noted.
    void end_pass();

private:
    HashMap<InternalString, std::optional<MapValue>> changed_;
    // Of a checkout pass.
    HashSet<InternalString> fed_keys_;
    ContainerIdx idx_;
    DiffCalcMode mode_ = DiffCalcMode::Checkout;
};

}  // namespace vorn
