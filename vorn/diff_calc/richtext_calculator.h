// RichtextCalculator: the diff calculator of one text container. In its tracker state it
// replays the text and style ops it is fed into a tracker and reads the diff off it, as the list
// calculator does; in a Linear pass, whose ops come in order one after another, it composes each
// op straight into a delta. One computation at a time, on its thread.
#pragma once

#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "vorn/common/container_idx.h"
#include "vorn/common/version.h"
#include "vorn/diff_calc/diff_calc_records.h"
#include "vorn/diff_calc/seq_op_intake.h"
#include "vorn/diff_calc/seq_tracker_part.h"
#include "vorn/diff_calc/source_text_elems.h"
#include "vorn/diff_calc/tracker_rebuild.h"
#include "vorn/oplog/oplog.h"
#include "vorn/state/richtext/richtext_elem_delta.h"
#include "vorn/state/richtext/style_op.h"

namespace vorn {

namespace detail {

struct RichtextCrdtState {
    SeqTrackerPart part;
    std::vector<TrackedStyle> styles;
    bool shallow_seeded = false;
    // The tracker took a delete whose position reaches content it holds without ids.
    bool unnamed_delete = false;
    // The tracker holds, named, every op of the text inside synced_vv from the empty version
    // on: it answers a diff between any two versions once it took their ops, and a later pass
    // feeds it what it lacks instead of starting afresh.
    bool whole_history = false;
    VersionVector synced_vv;
};
struct RichtextLinearState {
    richtext::RichtextDiff delta;
    // The style whose start was composed last and whose end has not come.
    std::optional<TrackedStyle> pending_style;
    // The pass starts at the empty version, so the delta holds the whole text.
    bool from_empty = false;
    // Reads the text at the pass's start, for a pass from a non-empty version; null when no
    // one does.
    const SourceTextElemAt* base_elems = nullptr;
};

}  // namespace detail

class RichtextCalculator {
public:
    explicit RichtextCalculator(ContainerIdx idx);

    ContainerIdx idx() const { return idx_; }
    bool is_linear() const { return std::holds_alternative<Linear>(state_); }
    // Null in the Linear state.
    const SeqTrackerPart* part() const;
    const std::vector<TrackedStyle>* styles() const;
    // The tracker holds the text's whole history (see RichtextCrdtState::whole_history).
    bool holds_whole_history() const;
    // Only the tracker state keeps the flags.
    void set_op_not_after_from(bool held_by_source);

    // Takes over a whole-history tracker state that an earlier calculator of the same text
    // released; before the first pass.
    void adopt(detail::RichtextCrdtState kept);
    // The whole-history tracker state, also when a Linear pass set it aside, for a later
    // calculator of the same text; none when there is no such state.
    std::optional<detail::RichtextCrdtState> release_whole_history();

    // Linear: a fresh Linear state, a whole-history tracker being set aside. Any other mode
    // needs the tracker state (a Linear one is a fatal error), whose tracker is kept (a
    // whole-history one fed the ops of `base` it lacks) or restarted for a walk from `base`.
    void begin_pass(OpLog& oplog, const VersionVector& base, DiffCalcMode mode);
    // In a Linear pass from a non-empty version, after begin_pass: `elem_at`, which must
    // outlive the pass, reads the text at that version, and the ops that reach it are checked
    // as those from the empty version are (see saw_damaged_op).
    void check_base_against(const SourceTextElemAt& elem_at);
    // In a tracker pass, after begin_pass: `elem_at`, which must outlive the pass, reads the
    // text at the source version. Where the pass feeds no op the source holds past a replay
    // base the tracker started at, the text stands at the source as at that base: the tracker
    // answers the diff without a rebuild, and its inserts and style starts placed into the
    // base's content are checked against that text (see saw_damaged_op).
    void check_beside_source(const SourceTextElemAt& elem_at);
    // Before a visit_op with a version: the peers at which it may differ from the version given
    // with the previous op of the pass, none when unknown; the span lasts until that visit.
    void set_vv_changes(std::optional<std::span<const PeerID>> changes);
    // Applies a text, delete or style op; any other op is a fatal error.
    void visit_op(OpLog& oplog, const OpInChange& op, const VersionVector* vv_before);
    // Linear: hands over the delta composed so far (mode Linear). Otherwise the text's change
    // from info.from_vv to info.to_vv (mode Checkout).
    CalculatedDiff<richtext::RichtextDiff> calculate_diff(ContainerIdx idx, OpLog& oplog,
                                                          const DiffCalcVersionInfo& info,
                                                          const OnNewContainer& on_new_container);
    // Whether calculate_diff with `info` must rebuild the tracker from the text's whole history;
    // a rebuild also finds a damaged op that visit_op could not.
    bool needs_rebuild(const OpLog& oplog, const DiffCalcVersionInfo& info) const;
    // The tracker rebuilt from the whole history up to info.from_vv and info.to_vv together,
    // for the next calculate_diff, which then rebuilds none of its own.
    void take_rebuilt(RebuiltRichtext rebuilt) { rebuilt_ = std::move(rebuilt); }
    // A Linear state drops what it composed.
    void end_pass();
    // Whether an op was fed, since the calculator was made, that only a damaged change carries
    // (see text_op_is_damaged): a delete whose position holds other atoms than its ids name or
    // runs past the text's end, or an insert or a style start placed past that end. Kept from
    // the empty version on or against a base read by check_base_against, and in a tracker
    // state from a later version for a delete, outside a shallow history, whose tracker may not
    // hold the ids; a delete into content from before the tracker's start is known after
    // calculate_diff.
    bool saw_damaged_op() const { return saw_damaged_op_; }

private:
    using Crdt = detail::RichtextCrdtState;
    using Linear = detail::RichtextLinearState;

    void visit_linear(OpLog& oplog, Linear& linear, const OpInChange& op);
    // Feeds a whole-history tracker the text's ops inside `base` that it lacks; false when the
    // op log no longer answers for what the tracker holds.
    bool catch_up(OpLog& oplog, Crdt& crdt, const VersionVector& base);
    // A partial tracker answers beside the source (see check_beside_source).
    bool answers_beside_source(const Crdt& crdt, const DiffCalcVersionInfo& info) const;

    ContainerIdx idx_;
    std::variant<Crdt, Linear> state_;
    std::optional<Crdt> set_aside_;
    std::optional<RebuiltRichtext> rebuilt_;
    bool saw_damaged_op_ = false;
    // Of the pass: the source's text, and whether an op was placed past its end.
    const SourceTextElemAt* source_elems_ = nullptr;
    bool placed_past_source_end_ = false;
};

}  // namespace vorn
