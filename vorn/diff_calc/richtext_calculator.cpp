#include "vorn/diff_calc/richtext_calculator.h"

#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"
#include "vorn/diff_calc/tracker_rebuild.h"
#include "vorn/diff_calc/unknown_elements.h"
#include "vorn/encoding/version_ops.h"

namespace vorn {

namespace {

using richtext::RichtextDiff;
using richtext::RichtextElem;
using richtext::StyleAnchor;
using richtext::TextChunk;

constexpr const char* kUnreachable = "internal error: entered unreachable code";

// A delta that makes one change at `pos` of the text the composed delta leaves.
RichtextDiff change_at(uint64_t pos) {
    RichtextDiff change;
    if (pos > 0) change.push_retain(pos);
    return change;
}

void compose_insert(RichtextDiff& delta, uint64_t pos, RichtextElem elem) {
    RichtextDiff change = change_at(pos);
    change.push_insert(std::move(elem));
    delta.compose(change);
}

void item_to_delta(RichtextDiff& delta, ContainerIdx idx, OpLog& oplog,
                   const std::vector<TrackedStyle>& styles, const CrdtRopeDelta& item) {
    std::visit(Overloaded{
                   [&](const CrdtRopeRetain& retain) {
                       if (retain.len > 0) delta.push_retain(static_cast<uint64_t>(retain.len));
                   },
                   [&](const CrdtRopeDelete& del) {
                       if (del.len > 0) delta.push_delete(del.len);
                   },
                   [&](const CrdtRopeInsert& insert) {
                       const RichtextChunk& chunk = insert.content;
                       switch (chunk.start()) {
                           case RichtextChunk::kUnknown:
                               resolve_unknown_text(delta, idx, insert.id.peer, insert.id.counter,
                                                    oplog, chunk.end());
                               return;
                           case RichtextChunk::kStyleAnchorStart:
                           case RichtextChunk::kStyleAnchorEnd: {
                               if (chunk.end() >= styles.size()) fatal("index out of bounds");
                               const AnchorType type =
                                   chunk.start() == RichtextChunk::kStyleAnchorStart
                                       ? AnchorType::Start
                                       : AnchorType::End;
                               delta.push_insert(
                                   RichtextElem(StyleAnchor{styles[chunk.end()].style, type}));
                               return;
                           }
                           case RichtextChunk::kMoveAnchor:
                               fatal(kUnreachable);
                           default:
                               break;
                       }
                       if (!insert.lamport) fatal("called `Option::unwrap()` on a `None` value");
                       const IdFull id{insert.id.peer, *insert.lamport, insert.id.counter};
                       delta.push_insert(RichtextElem(TextChunk(
                           oplog.arena()->slice_by_unicode(chunk.start(), chunk.end()), id)));
                   },
               },
               item);
}

}  // namespace

RichtextCalculator::RichtextCalculator(ContainerIdx idx) : idx_(idx) {}

const SeqTrackerPart* RichtextCalculator::part() const {
    const Crdt* crdt = std::get_if<Crdt>(&state_);
    return crdt ? &crdt->part : nullptr;
}

const std::vector<TrackedStyle>* RichtextCalculator::styles() const {
    const Crdt* crdt = std::get_if<Crdt>(&state_);
    return crdt ? &crdt->styles : nullptr;
}

void RichtextCalculator::set_op_not_after_from() {
    if (Crdt* crdt = std::get_if<Crdt>(&state_)) crdt->part.op_not_after_from = true;
}

void RichtextCalculator::begin_pass(OpLog&, const VersionVector& base, DiffCalcMode mode) {
    if (mode == DiffCalcMode::Linear) {
        state_.emplace<Linear>();
        return;
    }
    Crdt* crdt = std::get_if<Crdt>(&state_);
    if (!crdt) fatal(kUnreachable);
    if (crdt->part.set_up(base)) {
        crdt->styles.clear();
        crdt->shallow_seeded = false;
        crdt->unnamed_delete = false;
    }
}

void RichtextCalculator::visit_op(OpLog& oplog, const OpInChange& op,
                                  const VersionVector* vv_before) {
    if (Linear* linear = std::get_if<Linear>(&state_)) {
        visit_linear(oplog, *linear, op);
        return;
    }
    Crdt& crdt = std::get<Crdt>(state_);
    // Ops after a shallow root build on content that only the root's stored state holds.
    if (!crdt.shallow_seeded && oplog.dag().is_shallow()) {
        seed_richtext_tracker(op.op.container, oplog, crdt.part.tracker, crdt.styles,
                              crdt.part.start_vv);
        crdt.shallow_seeded = true;
    }
    if (vv_before) crdt.part.tracker.checkout(*vv_before, false);
    const auto* del = list_op_content(op).get<ListOpContent::Delete>();
    if (del && !oplog.dag().is_shallow()) {
        const DeleteTargets targets = delete_targets(crdt.part.tracker, *del);
        saw_misplaced_delete_ = saw_misplaced_delete_ || targets == DeleteTargets::Elsewhere;
        crdt.unnamed_delete = crdt.unnamed_delete || targets == DeleteTargets::Unnamed;
    }
    apply_richtext_op_to_tracker(oplog, crdt.part.tracker, crdt.styles, op);
}

void RichtextCalculator::visit_linear(OpLog& oplog, Linear& linear, const OpInChange& op) {
    const ListOpContent& content = list_op_content(op);
    const IdFull id = visited_id(op);
    // Positions are those of the text that the delta composed so far leaves.
    if (const auto* text = content.get<ListOpContent::InsertText>()) {
        compose_insert(linear.delta, text->pos, RichtextElem(TextChunk(text->slice, id)));
    } else if (const auto* del = content.get<ListOpContent::Delete>()) {
        const DeleteSpan& span = del->span.span;
        const int64_t len = span.signed_len < 0 ? -span.signed_len : span.signed_len;
        const int64_t first = span.signed_len > 0 ? span.pos : span.pos + span.signed_len + 1;
        RichtextDiff change = change_at(static_cast<uint64_t>(first));
        change.push_delete(static_cast<uint64_t>(len));
        linear.delta.compose(change);
    } else if (const auto* start = content.get<ListOpContent::StyleStart>()) {
        richtext::StyleOpRef style = style_op_of(op, *start);
        linear.pending_style = TrackedStyle{style, start->end};
        compose_insert(linear.delta, start->start,
                       RichtextElem(StyleAnchor{std::move(style), AnchorType::Start}));
    } else if (content.get<ListOpContent::StyleEnd>()) {
        std::optional<TrackedStyle> style = std::exchange(linear.pending_style, std::nullopt);
        if (!style || style->style->peer != id.peer || style->style->cnt != id.counter - 1)
            style = find_style_start(oplog, op);
        // Only a forged change ends a style it did not just start: the op places nothing, as
        // in the tracker.
        if (!style) return;
        compose_insert(linear.delta, style->end + 1,
                       RichtextElem(StyleAnchor{style->style, AnchorType::End}));
    } else {
        fatal(kUnreachable);
    }
}

CalculatedDiff<RichtextDiff> RichtextCalculator::calculate_diff(ContainerIdx idx, OpLog& oplog,
                                                                const DiffCalcVersionInfo& info,
                                                                const OnNewContainer&) {
    if (Linear* linear = std::get_if<Linear>(&state_))
        return {std::exchange(linear->delta, {}), DiffCalcMode::Linear};
    Crdt& crdt = std::get<Crdt>(state_);
    RichtextDiff delta;
    // A delete into unnamed content is checked against a tracker that names every atom.
    if (crdt.part.answers_forward(info) && !oplog.dag().is_shallow() && !crdt.unnamed_delete) {
        for (const CrdtRopeDelta& item : tracker_diff(crdt.part.tracker, info.from_vv, info.to_vv))
            item_to_delta(delta, idx, oplog, crdt.styles, item);
    } else {
        VersionVector all = info.from_vv;
        vv_merge(all, info.to_vv);
        RebuiltRichtext rebuilt = rebuild_richtext_tracker(idx, oplog, all);
        for (const CrdtRopeDelta& item : tracker_diff(rebuilt.tracker, info.from_vv, info.to_vv))
            item_to_delta(delta, idx, oplog, rebuilt.styles, item);
        saw_misplaced_delete_ = saw_misplaced_delete_ || rebuilt.misplaced_delete;
        crdt.part.tracker = std::move(rebuilt.tracker);
        crdt.styles = std::move(rebuilt.styles);
        crdt.unnamed_delete = false;
    }
    return {std::move(delta), DiffCalcMode::Checkout};
}

void RichtextCalculator::end_pass() {
    if (std::holds_alternative<Linear>(state_)) state_.emplace<Linear>();
}

}  // namespace vorn
