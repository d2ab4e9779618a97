// DiffCalculator: what every container has to change to bring the state at one version of
// the op log to another. It replays the changes between the versions' common ancestor and
// their union through one ContainerCalculator per container, then asks each touched one for
// its diff, parents before children. A Once calculator serves one computation; a Reusable
// one keeps its per-container calculators from one computation to the next. Not reentrant;
// its owner calls it on one thread while holding the op log's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vorn/common/container_idx.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/version.h"
#include "vorn/diff_calc/container_calculator.h"
#include "vorn/diff_calc/diff_calc_records.h"
#include "vorn/diff_calc/retreated_text.h"
#include "vorn/diff_calc/source_list_len.h"
#include "vorn/diff_calc/source_text_elems.h"
#include "vorn/oplog/oplog.h"
#include "vorn/state/diff.h"

namespace vorn {

// A container's depth in the arena: 1 for a root, one more below each parent; none while it
// cannot be known.
using ContainerDepth = std::optional<uint16_t>;

// Accepts the containers whose ops a computation visits.
using ContainerFilter = std::function<bool(ContainerIdx)>;

struct DiffCalcResult {
    // One entry per container that changes or comes into view, shallower containers first.
    std::vector<CalcContainerDiff> diffs;
    // How the whole computation was obtained.
    DiffCalcMode mode = DiffCalcMode::Linear;
    // A container whose ops this computation visited was fed, by it or an earlier one, an op
    // that only a damaged change carries: the diff must not be applied.
    bool saw_damaged_op = false;
};

// Whole-history text trackers that one computation leaves to the next, by container.
using KeptTextTrackers = HashMap<ContainerIdx, detail::RichtextCrdtState>;

class DiffCalculator {
public:
    enum class RetainMode : uint8_t { Once, Reusable };

    struct Entry {
        ContainerDepth depth;
        ContainerCalculator calc;
        // In the current computation: a text whose diff rebuilds its tracker from the whole
        // history, which the walk then feeds no op.
        bool rebuilds_text = false;
    };

    explicit DiffCalculator(RetainMode retain_mode) : retain_mode_(retain_mode) {}
    DiffCalculator(const DiffCalculator&) = delete;
    DiffCalculator& operator=(const DiffCalculator&) = delete;

    RetainMode retain_mode() const { return retain_mode_; }

    // The diff from one version of the op log to another. Equal versions give nothing in mode
    // Linear. Containers changed by the walk get their computed diff (entries with an empty
    // diff are dropped unless revived); a child container that a parent's diff brings into view
    // is marked revived, and without ops of its own gets no diff and mode Checkout. With a
    // filter only the containers it accepts have their ops visited. With `diffed` only the
    // visited containers it accepts are in the result; the others are replayed for the
    // damaged-op check alone, their diff computed only where that is what finds a damaged op.
    // With `source_texts`, the state at `from_vv`, a diff into the source's past reads the
    // texts whose ops since the target delete nothing the target holds off that state, and
    // replays none of their history. A second computation of a Once calculator is a fatal
    // error.
    DiffCalcResult calc_diff(OpLog& oplog, const VersionVector& from_vv,
                             const Frontiers& from_frontiers, const VersionVector& to_vv,
                             const Frontiers& to_frontiers, const ContainerFilter& filter = nullptr,
                             const ContainerFilter& diffed = nullptr,
                             const SourceTextReader& source_texts = nullptr);

    // The container's entry, created with `depth` when missing; an existing entry is returned
    // as it is.
    Entry& get_or_create_calc(ContainerIdx idx, ContainerDepth depth);
    // The container's entry, or nullptr when it never had an op visited.
    const Entry* find_calc(ContainerIdx idx) const;

    // Before the first computation: text calculators start from these trackers, so that a
    // diff across concurrent edits reads them instead of replaying the whole history.
    void adopt_text_trackers(KeptTextTrackers kept);
    // After a computation whose result was applied: the whole-history trackers, for the next
    // calculator of the same op log.
    KeptTextTrackers release_text_trackers();
    // Before a computation whose source state `elem_at` reads: a pass in one line from a
    // non-empty source checks the text ops that reach the source's text against it, as one
    // from the empty version checks them against the text it composed. A tracker pass that
    // brings a text none of the source's ops past its replay base checks them against it too,
    // instead of rebuilding the text's tracker from the whole history.
    void check_text_ops_against(SourceTextElemAt elem_at) { source_elems_ = std::move(elem_at); }
    // The same for list inserts that reach the source's list items, against its length.
    void check_list_ops_against(SourceListLen list_len) { source_list_len_ = std::move(list_len); }

private:
    // Whether the walk may start at the source itself: the target holds all of it, and every
    // container the target's new ops touch is a text whose tracker keeps its whole history, so
    // already holds the source's ops that the new ones are concurrent with. A walk from where
    // the two histories met would feed it those again, at a cost that grows with them.
    bool trackers_hold_source(OpLog& oplog, const VersionVector& from_vv,
                              const VersionVector& to_vv, const ContainerFilter& filter);
    // Hands the started texts whose diffs need their whole history rebuilt their trackers from
    // one walk of the history, where each would otherwise walk it alone.
    void rebuild_texts_together(OpLog& oplog, std::span<const ContainerIdx> started,
                                const DiffCalcVersionInfo& info);

    HashMap<ContainerIdx, Entry> container_calcs_;
    SourceTextElemAt source_elems_;
    SourceListLen source_list_len_;
    RetainMode retain_mode_;
    bool used_ = false;
};

}  // namespace vorn
