/*
 * Turns one text's ops into a delta, either by composing each op into a running delta (linear) or
 * by replaying them into a tracker and reading the difference between two versions off it. A pass
 * goes through begin_pass, the optional text readers, visit_op for each op, calculate_diff and
 * end_pass, and the alternative held in state_ picks the path at each step. A tracker rebuilt from
 * the empty version is kept as whole history: later passes catch it up, and it waits in set_aside_
 * during a linear pass. The damage flag is shared by both paths and, once set, stays set.
 */
#include "vorn/diff_calc/richtext_calculator.h"

#include <algorithm>
#include <compare>
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"
#include "vorn/diff_calc/retreated_text.h"
#include "vorn/diff_calc/tracker_rebuild.h"
#include "vorn/diff_calc/unknown_elements.h"
#include "vorn/encoding/version_ops.h"

namespace vorn {

namespace {

using richtext::RichtextDiff;
using richtext::RichtextElem;
using richtext::StyleAnchor;
using richtext::TextChunk;


// A delta that makes one change at `pos` of the text the composed delta leaves.
// One step of a later delta composed in place: building that delta would cost a tree per op.
void compose_insert(RichtextDiff& delta, uint64_t pos, const RichtextElem& elem) {
    // The zero is the number of atoms removed at pos; a delete uses the same call with an empty
    // element and a nonzero length.
    delta.compose(elem, {}, 0, pos);
}

// Whether the n atoms from position p of the text the composed delta leaves are the atoms of
// `first.peer` from counter first.counter on, in order: whether a delete's position and ids
// agree. Atoms the delta keeps from its base are read by `base_elem_at` (a base position ->
// std::optional<ElemAt>), which answers none where it cannot tell.
template <class BaseElemAt>
bool composed_holds_ids(const RichtextDiff& delta, uint64_t p, ID first, uint64_t n,
                        BaseElemAt&& base_elem_at) {
    // Counted in 64 bits so that a long span cannot carry the counter past its type's range.
    int64_t counter = first.counter;
    while (n > 0) {
        std::optional<richtext::ElemAt> at;
        // Limits a step to base atoms that the delta keeps side by side. A base chunk may run on
        // past a retain, but what follows it in the composed text can be an insert or lie behind a
        // delete.
        uint64_t kept_from_p = n;
        if (p < delta.data_len()) {
            const BTreeCursor cursor = delta.query(p)->cursor;
            const auto& item = delta.item(cursor.leaf);
            if (const auto* replace = item.as_replace()) {
                at = richtext::ElemAt{&replace->value, cursor.offset};
            } else {
                // Four atoms into a retain of ten, six more can be compared in this step.
                kept_from_p = item.as_retain()->len - cursor.offset;
            }
        }
        // Reached for a retained atom and for a position past data_len, which lies in the
        // untouched rest of the base; both are looked up by their base position.
        if (!at) at = base_elem_at(*delta.old_pos(p));
        // Having no atom to compare counts as a mismatch. Without a base reader this catches a
        // delete that runs past the composed text.
        if (!at) return false;
        const uint64_t offset = at->offset;
        ID id;
        uint64_t k = 1;
        if (const TextChunk* text = at->elem->as_text()) {
            id = text->id().id();
            // For a chunk of 8 entered at offset 3, with 10 atoms left to check and 4 kept in a
            // row, the step is min(5, 10, 4) = 4.
            k = std::min({static_cast<uint64_t>(text->unicode_len()) - offset, n, kept_from_p});
        } else {
            const StyleAnchor& anchor = *at->elem->as_anchor();
            id = ID{anchor.style->peer, style_anchor_counter(anchor)};
        }
        // One comparison settles the whole step, because a chunk's ids count up with its atoms: a
        // chunk from counter 20 entered at offset 3 must meet counter 23.
        if (id.peer != first.peer || int64_t{id.counter} + static_cast<int64_t>(offset) != counter)
            return false;
        p += k;
        counter += static_cast<int64_t>(k);
        n -= k;
    }
    return true;
}

// Appends one tracker item to the end of the delta, so items must arrive in the order tracker_diff
// yields them. A chunk's start doubles as a tag: reserved values mark unknown content and anchors,
// while other values begin a range of the arena's text.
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
                               // The tracker has only ids for this content, so it is resolved
                               // through the op log from the insert's peer and counter.
                               resolve_unknown_text(delta, idx, insert.id.peer, insert.id.counter,
                                                    oplog, chunk.end());
                               return;
                           case RichtextChunk::kStyleAnchorStart:
                           case RichtextChunk::kStyleAnchorEnd: {
                               // For an anchor, the chunk's end is an index into styles. The list
                               // passed in must therefore be the one filled along with the tracker
                               // that the item came from.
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
                       // The text chunk carries a full id, which cannot be built without the
                       // lamport.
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

// The pointer leads into state_, so it must not be kept across a begin_pass that switches to
// linear and destroys the tracker.
const SeqTrackerPart* RichtextCalculator::part() const {
    const Crdt* crdt = std::get_if<Crdt>(&state_);
    return crdt ? &crdt->part : nullptr;
}

const std::vector<TrackedStyle>* RichtextCalculator::styles() const {
    const Crdt* crdt = std::get_if<Crdt>(&state_);
    return crdt ? &crdt->styles : nullptr;
}

bool RichtextCalculator::holds_whole_history() const {
    const Crdt* crdt = std::get_if<Crdt>(&state_);
    return crdt && crdt->whole_history;
}

void RichtextCalculator::set_op_not_after_from(bool held_by_source) {
    if (Crdt* crdt = std::get_if<Crdt>(&state_)) crdt->part.note_op_not_after_from(held_by_source);
}

void RichtextCalculator::adopt(detail::RichtextCrdtState kept) {
    state_ = std::move(kept);
}

std::optional<detail::RichtextCrdtState> RichtextCalculator::release_whole_history() {
    // A linear pass has replaced the live state by now, so the tracker it set aside is the one to
    // hand out.
    if (set_aside_) return std::exchange(set_aside_, std::nullopt);
    Crdt* crdt = std::get_if<Crdt>(&state_);
    if (!crdt || !crdt->whole_history) return std::nullopt;
    // The tracker is moved out rather than copied, so this calculator has no usable one
    // afterwards.
    return std::move(*crdt);
}

bool RichtextCalculator::catch_up(OpLog& oplog, Crdt& crdt, const VersionVector& base) {
    // A trimmed history names no atom before its root, and a version the op log lacks means
    // the tracker took ops that were rolled back since.
    if (oplog.dag().is_shallow() || !oplog.vv().at_or_above(crdt.synced_vv)) return false;
    if (crdt.synced_vv.at_or_above(base)) return true;
    // The target is the union, since either version may hold ops the other lacks. With synced
    // {A:5, B:2} and base {A:3, B:4} it becomes {A:5, B:4}, and only B's counters 2 and 3 are fed.
    VersionVector target = crdt.synced_vv;
    vv_merge(target, base);
    Tracker& tracker = crdt.part.tracker;
    for_each_op_between(idx_, oplog, crdt.synced_vv, target,
                        [&](const OpInChange& op, const VersionVector& vv_before) {
                            // An op's positions count in the text as it stood just before that op,
                            // so the tracker is moved there first. The damage check must also come
                            // before the op is applied, as applying it changes what those
                            // positions mean.
                            tracker.checkout(vv_before, false);
                            if (text_op_is_damaged(tracker, list_op_content(op)))
                                saw_damaged_op_ = true;
                            apply_richtext_op_to_tracker(oplog, tracker, crdt.styles, op);
                        });
    // Moved forward only after the walk, which uses the old value as its lower bound.
    crdt.synced_vv = std::move(target);
    return true;
}

void RichtextCalculator::set_vv_changes(std::optional<std::span<const PeerID>> changes) {
    if (Crdt* crdt = std::get_if<Crdt>(&state_)) crdt->part.set_moved_peers(changes);
}

void RichtextCalculator::begin_pass(OpLog& oplog, const VersionVector& base, DiffCalcMode mode) {
    // A reader is only promised to live for its own pass, so the pointer is dropped before the
    // next one can use it.
    source_elems_ = nullptr;
    placed_past_source_end_ = false;
    if (mode == DiffCalcMode::Linear) {
        Crdt* crdt = std::get_if<Crdt>(&state_);
        // The emplace below destroys the held tracker. One with the whole history is moved out
        // first, a partial one is let go.
        if (crdt && crdt->whole_history) set_aside_ = std::move(*crdt);
        state_.emplace<Linear>().from_empty = base.empty();
        return;
    }
    Crdt* crdt = std::get_if<Crdt>(&state_);
    if (!crdt) fatal(kUnreachable);
    if (crdt->whole_history && catch_up(oplog, *crdt, base)) {
        // These flags describe the ops of one pass, and a kept tracker still has those of the
        // last.
        crdt->part.op_not_after_from = false;
        crdt->part.op_held_by_source = false;
        crdt->part.tracker.checkout(base, false);
        crdt->part.forget_last_op();
        return;
    }
    // Still set here only if catch_up refused, so the tracker's content can no longer be relied on
    // and everything starts afresh.
    if (crdt->whole_history) *crdt = Crdt{};
    // True means the tracker was restarted. The style list and the flags describe the old
    // tracker's content, so they go with it.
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
        // Done once per tracker, before its first op, because that op's positions already count
        // the root's content.
        seed_richtext_tracker(op.op.container, oplog, crdt.part.tracker, crdt.styles,
                              crdt.part.start_vv);
        crdt.shallow_seeded = true;
        crdt.part.forget_last_op();
    }
    // The checks below read the tracker, so it has to stand at the version before the op; the op
    // itself is applied last.
    crdt.part.checkout_before_op(vv_before, op.peer);
    const ListOpContent& content = list_op_content(op);
    const auto* del = content.get<ListOpContent::Delete>();
    if (oplog.dag().is_shallow()) {
        // A trimmed history names no atom before its root.
    } else if (crdt.part.start_vv.empty()) {
        // Started from the empty version, the tracker names every atom, so the op can be judged at
        // once.
        saw_damaged_op_ = saw_damaged_op_ || text_op_is_damaged(crdt.part.tracker, content);
    } else if (del) {
        // Content from before the replay's start is held unnamed: a rebuild tells.
        const DeleteTargets targets = delete_targets(crdt.part.tracker, *del);
        // Atoms other than the named ones prove damage. Unnamed ones prove nothing yet, so they
        // set a flag that makes needs_rebuild ask for a tracker with all ids.
        saw_damaged_op_ = saw_damaged_op_ || targets == DeleteTargets::Elsewhere;
        crdt.unnamed_delete = crdt.unnamed_delete || targets == DeleteTargets::Unnamed;
    } else if (source_elems_ && !placed_past_source_end_) {
        // Counts only where the source's text is the base's, which the end of the pass tells.
        placed_past_source_end_ = text_op_is_placed_past_base(
            crdt.part.tracker, content,
            [&](uint64_t unit) { return (*source_elems_)(idx_, unit).has_value(); });
    }
    apply_richtext_op_to_tracker(oplog, crdt.part.tracker, crdt.styles, op);
}

void RichtextCalculator::check_base_against(const SourceTextElemAt& elem_at) {
    if (Linear* linear = std::get_if<Linear>(&state_)) linear->base_elems = &elem_at;
}

void RichtextCalculator::check_beside_source(const SourceTextElemAt& elem_at) {
    if (std::holds_alternative<Crdt>(state_)) source_elems_ = &elem_at;
}

bool RichtextCalculator::answers_beside_source(const Crdt& crdt,
                                               const DiffCalcVersionInfo& info) const {
    // A whole-history tracker answers without this shortcut, so only a partial one is considered.
    return source_elems_ && !crdt.whole_history && crdt.part.answers_beside_source(info);
}

void RichtextCalculator::visit_linear(OpLog& oplog, Linear& linear, const OpInChange& op) {
    const ListOpContent& content = list_op_content(op);
    const IdFull id = visited_id(op);
    // Positions are those of the text that the delta composed so far leaves: from the empty
    // version the whole text, every atom named; from a later one, what the delta keeps of the
    // base is read off the base's text where a reader is given. So an op placed past the end of
    // that text or a delete whose position holds other atoms than its ids name is damaged.
    const bool checked = linear.from_empty || linear.base_elems;
    const auto base_elem_at = [&](uint64_t base_pos) -> std::optional<richtext::ElemAt> {
        if (!linear.base_elems) return std::nullopt;
        return (*linear.base_elems)(idx_, base_pos);
    };
    const auto past_end = [&](uint64_t pos) {
        if (!checked || pos <= linear.delta.data_len()) return false;
        // Looking up the atom just before pos is enough. With five atoms composed and pos 8, the
        // one at 7 must exist in the base; an insert right at the text's end passes. With no
        // reader there is no base, so a pos beyond the delta is past the end.
        return !base_elem_at(*linear.delta.old_pos(pos - 1));
    };
    if (const auto* text = content.get<ListOpContent::InsertText>()) {
        saw_damaged_op_ = saw_damaged_op_ || past_end(text->pos);
        compose_insert(linear.delta, text->pos, RichtextElem(TextChunk(text->slice, id)));
    } else if (const auto* del = content.get<ListOpContent::Delete>()) {
        const DeleteSpan& span = del->span.span;
        const int64_t len = span.signed_len < 0 ? -span.signed_len : span.signed_len;
        // A negative length runs downwards from pos: pos 7 with length -3 gives first 5 and
        // removes 5, 6 and 7.
        const int64_t first = span.signed_len > 0 ? span.pos : span.pos + span.signed_len + 1;
        // Must run before the delete is composed, which would take away the very atoms to compare.
        if (checked && !saw_damaged_op_) {
            saw_damaged_op_ =
                first < 0 ||
                !composed_holds_ids(linear.delta, static_cast<uint64_t>(first), del->span.id_start,
                                    static_cast<uint64_t>(len), base_elem_at);
        }
        uint64_t at = static_cast<uint64_t>(first);
        if (len > 0)
            linear.delta.compose(richtext::RichtextElemPolicy::empty(), {},
                                 static_cast<uint64_t>(len), at);
    } else if (const auto* start = content.get<ListOpContent::StyleStart>()) {
        saw_damaged_op_ = saw_damaged_op_ || past_end(start->start);
        richtext::StyleOpRef style = style_op_of(op, *start);
        // The end position is remembered here because the end op is placed from this record.
        linear.pending_style = TrackedStyle{style, start->end};
        compose_insert(linear.delta, start->start,
                       RichtextElem(StyleAnchor{std::move(style), AnchorType::Start}));
    } else if (content.get<ListOpContent::StyleEnd>()) {
        std::optional<TrackedStyle> style = std::exchange(linear.pending_style, std::nullopt);
        // The remembered start fits only if it has the same peer and the counter just before this
        // op. Otherwise, as when the pass begins between the two, the start is looked up in the op
        // log.
        if (!style || style->style->peer != id.peer || style->style->cnt != id.counter - 1)
            style = find_style_start(oplog, op);
        // Only a forged change ends a style it did not just start: the op places nothing, as
        // in the tracker.
        if (!style) return;
        // The start anchor takes one position and shifts what follows it: a style from 2 to 6 has
        // its end anchor inserted at 7.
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
    const bool shallow = oplog.dag().is_shallow();
    if (!needs_rebuild(oplog, info)) {
        if (answers_beside_source(crdt, info))
            saw_damaged_op_ = saw_damaged_op_ || placed_past_source_end_;
        for (const CrdtRopeDelta& item : tracker_diff(crdt.part.tracker, info.from_vv, info.to_vv))
            item_to_delta(delta, idx, oplog, crdt.styles, item);
        // The pass has fed the ops of both versions by now. Noting them here keeps a later
        // catch_up from applying them a second time.
        if (crdt.whole_history) {
            vv_merge(crdt.synced_vv, info.from_vv);
            vv_merge(crdt.synced_vv, info.to_vv);
        }
    } else {
        // The tracker must hold the ops of both sides to tell them apart, so the rebuild covers
        // the union.
        VersionVector all = info.from_vv;
        vv_merge(all, info.to_vv);
        // A rebuild supplied through take_rebuilt is used up here, so it must cover this same
        // union and cannot serve a later diff by mistake.
        RebuiltRichtext rebuilt = rebuilt_ ? std::move(*std::exchange(rebuilt_, std::nullopt))
                                           : rebuild_richtext_tracker(idx, oplog, all);
        for (const CrdtRopeDelta& item : tracker_diff(rebuilt.tracker, info.from_vv, info.to_vv))
            item_to_delta(delta, idx, oplog, rebuilt.styles, item);
        saw_damaged_op_ = saw_damaged_op_ || rebuilt.damaged_op;
        // Tracker and styles are replaced together, since the tracker's anchors index into that
        // list.
        crdt.part.tracker = std::move(rebuilt.tracker);
        crdt.styles = std::move(rebuilt.styles);
        crdt.unnamed_delete = false;
        // Rebuilt from the empty version, the tracker can serve every later diff.
        crdt.whole_history = !shallow;
        crdt.synced_vv = std::move(all);
        // An empty start version makes visit_op check later ops in full, which holds now that
        // every atom is named.
        if (crdt.whole_history) crdt.part.start_vv = VersionVector();
    }
    return {std::move(delta), DiffCalcMode::Checkout};
}

// A rebuild is due when the tracker cannot answer for these versions, when the history is shallow,
// or when a delete reached unnamed content. A linear state needs none, as its delta is already
// composed.
bool RichtextCalculator::needs_rebuild(const OpLog& oplog, const DiffCalcVersionInfo& info) const {
    const Crdt* crdt = std::get_if<Crdt>(&state_);
    if (!crdt) return false;
    // A delete into unnamed content is checked against a tracker that names every atom.
    return !(crdt->whole_history || crdt->part.answers_forward(info) ||
             answers_beside_source(*crdt, info)) ||
           oplog.dag().is_shallow() || crdt->unnamed_delete;
}

void RichtextCalculator::end_pass() {
    // A fresh linear state also drops the pointer to the base reader, which need not outlive the
    // pass, and is_linear stays true.
    if (std::holds_alternative<Linear>(state_)) state_.emplace<Linear>();
}

}  // namespace vorn
