// Trackers rebuilt from a container's whole history, for diffs that the tracker fed during a
// walk cannot answer, and the change a tracker reads off between two versions. Run on the
// diff computation's thread while the caller holds the op log.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "vorn/common/container_idx.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/version.h"
#include "vorn/diff_calc/diff_calc_records.h"
#include "vorn/diff_calc/seq_op_intake.h"
#include "vorn/oplog/oplog.h"
#include "vorn/state/richtext/tracker/crdt_rope.h"
#include "vorn/state/richtext/tracker/tracker.h"

namespace vorn {

// Receives each op and the version just before it (the op's own earlier atoms included).
using RangeOpVisitor = std::function<void(const OpInChange& op, const VersionVector& vv_before)>;

// Hands `visit` every op of the container inside `target`, in causal order, cut to the part
// inside `target`.
void for_each_op_in_range(ContainerIdx idx, OpLog& oplog, const VersionVector& target,
                          const RangeOpVisitor& visit);
// The same for the ops inside `target` that `since`, which `target` includes, lacks.
void for_each_op_between(ContainerIdx idx, OpLog& oplog, const VersionVector& since,
                         const VersionVector& target, const RangeOpVisitor& visit);

// A new tracker holding the list container's ops inside `target`.
Tracker rebuild_list_tracker(ContainerIdx idx, OpLog& oplog, const VersionVector& target);

struct RebuiltRichtext {
    Tracker tracker;
    std::vector<TrackedStyle> styles;
    // On a whole history: an op that only a damaged change carries (see text_op_is_damaged).
    bool damaged_op = false;
};
// A new tracker holding the text container's ops inside `target`, with the styles its anchors
// name.
RebuiltRichtext rebuild_richtext_tracker(ContainerIdx idx, OpLog& oplog,
                                         const VersionVector& target);
// The same for several texts at once, in one walk of the history: each tracker equals the one
// rebuild_richtext_tracker makes, for the cost of one walk instead of one a text.
HashMap<ContainerIdx, RebuiltRichtext> rebuild_richtext_trackers(
    std::span<const ContainerIdx> texts, OpLog& oplog, const VersionVector& target);

// On a trimmed history, replaces the tracker and styles by the text's content at the shallow
// root, as far as `version` holds it; the tracker ends at that version. Nothing on a whole
// history.
void seed_richtext_tracker(ContainerIdx idx, OpLog& oplog, Tracker& tracker,
                           std::vector<TrackedStyle>& styles, const VersionVector& version);

// The change from `from` to `to`, read off the tracker, which is left checked out at `to`.
std::vector<CrdtRopeDelta> tracker_diff(Tracker& tracker, const VersionVector& from,
                                        const VersionVector& to);

}  // namespace vorn
