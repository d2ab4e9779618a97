/*
 * Builds a movable list's diff from two sources: the tracker tells which list positions come and
 * go, and the history cache tells where each element sits and what it holds at a version. visit_op
 * feeds both halves, noting touched elements in element_deltas_ and applying the op to the
 * tracker, with the targets of moves in move_targets_. calculate_diff turns the tracker's diff
 * into list steps, drops elements that are not this list's, and completes the rest from the
 * history.
 */
#include "vorn/diff_calc/movable_list_calculator.h"

#include <mutex>
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"
#include "vorn/diff_calc/list_diff_items.h"
#include "vorn/diff_calc/list_element_owner.h"
#include "vorn/diff_calc/seq_op_intake.h"
#include "vorn/diff_calc/tracker_rebuild.h"
#include "vorn/encoding/version_ops.h"

namespace vorn {

namespace {

constexpr const char* kUnwrapNone = "called `Option::unwrap()` on a `None` value";

// In these modes the ids in element_deltas_ are all that the result takes from it; places and
// values are read at both versions. In the other modes the noted entries themselves become the
// result, completed at the target version.
bool records(DiffCalcMode mode) {
    return mode == DiffCalcMode::Checkout || mode == DiffCalcMode::Import;
}

// Notes the op's effect on the element it touches; a later op (by lamport, then peer) wins.
void record_element_op(HashMap<IdLp, ElementDelta>& deltas, OpLog& oplog, const OpInChange& op) {
    const ListOpContent& content = list_op_content(op);
    const IdFull id = visited_id(op);
    if (const auto* insert = content.get<ListOpContent::Insert>()) {
        const SliceRange slice = insert->slice;
        for (uint32_t i = 0; i < slice.atom_len(); ++i) {
            // An insert makes one element per value, named by that value's own lamport and peer:
            // three values inserted at lamport 10 by P make (10,P), (11,P) and (12,P). The same id
            // serves as the element's first place and first value.
            const IdLp elem{id.lamport + i, id.peer};
            std::optional<VornValue> value = oplog.arena()->get_value(slice.start + i);
            if (!value) fatal(kUnwrapNone);
            deltas.insert_or_assign(elem, ElementDelta{elem, elem, std::move(*value), true});
        }
    } else if (const auto* move = content.get<ListOpContent::Move>()) {
        // A move gives a place and no value; the null stands in until the value is read from the
        // history.
        const auto [it, inserted] = deltas.try_emplace(
            move->elem_id, ElementDelta{id.idlp(), std::nullopt, VornValue::null(), false});
        // The place is missing when a set was noted first. Otherwise the higher id stays: with
        // (7,P) noted, a move at (5,Q) that comes in later changes nothing.
        if (!inserted && (!it->second.pos || *it->second.pos <= id.idlp()))
            it->second.pos = id.idlp();
    } else if (const auto* set = content.get<ListOpContent::Set>()) {
        const auto [it, inserted] = deltas.try_emplace(
            set->elem_id, ElementDelta{std::nullopt, id.idlp(), *set->value, true});
        if (!inserted && (!it->second.value_id || *it->second.value_id <= id.idlp())) {
            it->second.value_id = id.idlp();
            it->second.value = *set->value;
        }
    }
}

// The list part of the delta as list-item steps; each inserted item is entered in `elements`
// under the element it shows when `elements` is given.
std::vector<MovableListDeltaItem> to_list_items(const Delta& delta,
                                                const HashMap<ID, IdLp>& move_targets,
                                                HashMap<IdLp, ElementDelta>* elements) {
    std::vector<MovableListDeltaItem> list;
    for (const SeqDeltaItem& item : delta.vec) {
        std::visit(
            Overloaded{
                [&](const SeqRetain& retain) {
                    list.push_back(MovableListDeltaItem::Retain{retain.retain});
                },
                [&](const SeqDelete& del) {
                    list.push_back(MovableListDeltaItem::Delete{del.delete_});
                },
                [&](const SeqInsert& insert) {
                    const SliceWithId& slice = insert.insert;
                    const uint64_t n = slice.length();
                    MovableListDeltaItem::Insert out;
                    for (uint64_t i = 0; i < n; ++i) {
                        // Ids within a slice run on by one: a slice at lamport 20, counter 7 gives
                        // its second item lamport 21, counter 8.
                        const IdFull pos{slice.id.peer, slice.id.lamport + static_cast<Lamport>(i),
                                         slice.id.counter + static_cast<Counter>(i)};
                        out.ids.push_back(pos);
                        if (!elements) continue;
                        IdLp elem = pos.idlp();
                        // A position made by a move shows the moved element, so the move targets
                        // are asked first, then the element id the slice carries. Failing both,
                        // the position came from an insert and shows the element named by its own
                        // id.
                        if (const auto it = move_targets.find(pos.id()); it != move_targets.end()) {
                            elem = it->second;
                        } else if (slice.elem_id) {
                            elem = slice.elem_id->idlp();
                        }
                        // An empty entry that just registers the id; resolve_elements must run
                        // afterwards to fill or drop it.
                        elements->insert_or_assign(elem, ElementDelta{});
                    }
                    list.push_back(std::move(out));
                },
            },
            item);
    }
    return list;
}

// Drops the elements that the list does not hold at the version: only forged moves and sets
// name them (no insert made them, or another list's insert did), and they change nothing.
void keep_list_elements(HashMap<IdLp, ElementDelta>& elements, ContainerIdx list, OpLog& oplog,
                        const VersionVector& vv) {
    // list_has_element takes the history mutex itself, so this must be called without holding it,
    // before the step that completes the elements.
    std::erase_if(elements, [&](const auto& entry) {
        return !list_has_element(oplog, list, entry.first, vv);
    });
}

// Puts each element where the target version has it, with its value there; elements that the
// target version does not place are dropped.
void resolve_elements(HashMap<IdLp, ElementDelta>& elements, OpLog& oplog,
                      const DiffCalcVersionInfo& info, const OnNewContainer& on_new_container) {
    // Held for the whole loop because placing_op_at and the history reads expect the caller to
    // hold it.
    std::lock_guard lock(oplog.history_mutex());
    HistoryCache& history = oplog.history_cache();
    if (!history.checkout_index()) history.build_from_history(true, false);
    for (auto it = elements.begin(); it != elements.end();) {
        const IdLp elem = it->first;
        const auto to_pos = placing_op_at(oplog, elem, info.to_vv);
        if (!to_pos) {
            // The iterator steps on before its entry is erased, since the erased position can no
            // longer be advanced.
            elements.erase(it++);
            continue;
        }
        std::optional<ElementValueAt> to_value =
            history.movable_list_value_at(elem, info.to_vv, UINT32_MAX);
        // An element with a place at a version must have a value there as well, as its insert
        // supplies both.
        if (!to_value) fatal(kUnwrapNone);
        const auto from_pos = placing_op_at(oplog, elem, info.from_vv);
        const auto from_value = history.movable_list_value_at(elem, info.from_vv, UINT32_MAX);
        bool updated = true;
        // Without place or value at the source, the element is new to it, so a container it holds
        // comes into view and is reported.
        if (!from_pos && !from_value) {
            if (to_value->value.kind() == VornValue::Kind::Container)
                on_new_container(to_value->value.as_container());
        } else {
            if (!from_value) fatal(kUnwrapNone);
            // Compares values, not their ids: an element that was merely moved, or set to an equal
            // value, gets its new place with updated false.
            updated = !(from_value->value == to_value->value);
        }
        it->second = ElementDelta{IdLp{to_pos->lamport, to_pos->peer}, to_value->id,
                                  std::move(to_value->value), updated};
        ++it;
    }
}

// For a state that holds the version the ops come after: each element the ops touch takes its
// place and value at the target version from the history. An element's own ops alone would not
// do: a forged set or move may come in before the insert it names, and must count once that
// insert comes, as it does on a replica that takes both at once.
void complete_elements(HashMap<IdLp, ElementDelta>& elements, OpLog& oplog,
                       const VersionVector& to_vv) {
    std::lock_guard lock(oplog.history_mutex());
    HistoryCache& history = oplog.history_cache();
    if (!history.checkout_index()) history.build_from_history(true, false);
    for (auto& [elem, delta] : elements) {
        const auto pos = placing_op_at(oplog, elem, to_vv);
        std::optional<ElementValueAt> value =
            history.movable_list_value_at(elem, to_vv, UINT32_MAX);
        // keep_list_elements has already dropped what the list does not hold at to_vv, so a
        // missing place or value here means a broken invariant and not a forged op.
        if (!pos || !value) fatal(kUnwrapNone);
        delta.pos = IdLp{pos->lamport, pos->peer};
        delta.value_id = value->id;
        delta.value = std::move(value->value);
    }
}

}  // namespace

void MovableListCalculator::begin_pass(OpLog&, const VersionVector& base, DiffCalcMode mode) {
    tracker_started_at_base_ = part_.set_up(base);
    base_len_.reset();
    mode_ = mode;
}

void MovableListCalculator::check_base_against(uint64_t base_len) {
    // The length describes the base, so it is of use only to a tracker that begins there;
    // otherwise base_len_ stays unset and gives no check.
    if (tracker_started_at_base_) base_len_ = base_len;
}

void MovableListCalculator::visit_op(OpLog& oplog, const OpInChange& op,
                                     const VersionVector* vv_before) {
    record_element_op(element_deltas_, oplog, op);
    part_.checkout_before_op(vv_before, op.peer);
    // From the empty version of a full history the base is known to hold nothing, so its length is
    // 0. In other cases the check depends on a length given by check_base_against.
    const std::optional<uint64_t> base_len = part_.start_vv.empty() && !oplog.dag().is_shallow()
                                                 ? std::optional<uint64_t>(0)
                                                 : base_len_;
    // Needs the tracker checked out at the op's version and not yet changed by the op. Once a
    // damaged op is found, the flag stays set and further checks are skipped.
    if (base_len && !saw_damaged_op_)
        saw_damaged_op_ = list_op_is_damaged(part_.tracker, list_op_content(op), *base_len);
    apply_movable_list_op_to_tracker(part_.tracker, move_targets_, oplog, op,
                                     mode_ == DiffCalcMode::Checkout);
}

CalculatedDiff<MovableListInnerDelta> MovableListCalculator::calculate_diff(
    ContainerIdx idx, OpLog& oplog, const DiffCalcVersionInfo& info,
    const OnNewContainer& on_new_container) {
    if (!part_.answers_forward(info)) {
        // Both sides' ops are needed to read a diff between them, so the replay covers the union
        // of the two versions.
        VersionVector all = info.from_vv;
        vv_merge(all, info.to_vv);
        rebuild(idx, oplog, all);
    }
    // No hook is passed, since a value in a list position may be out of date after a set;
    // resolve_elements reports containers from the values at the target version.
    const Delta delta = list_items_to_delta(tracker_diff(part_.tracker, info.from_vv, info.to_vv),
                                            idx, oplog, nullptr);

    MovableListInnerDelta out;
    if (records(mode_)) {
        // An element whose value alone was set appears in no list step, so the noted ids go in
        // first; to_list_items then adds the elements shown by inserted positions.
        for (const auto& [elem, unused] : element_deltas_)
            out.elements.emplace(elem, ElementDelta{});
        out.list = to_list_items(delta, move_targets_, &out.elements);
        keep_list_elements(out.elements, idx, oplog, info.to_vv);
        resolve_elements(out.elements, oplog, info, on_new_container);
    } else {
        // Moves the entries out and leaves an empty map, so that they are not handed over a second
        // time.
        out.elements = std::exchange(element_deltas_, {});
        keep_list_elements(out.elements, idx, oplog, info.to_vv);
        complete_elements(out.elements, oplog, info.to_vv);
        out.list = to_list_items(delta, move_targets_, nullptr);
    }
    return {std::move(out), mode_};
}

void MovableListCalculator::rebuild(ContainerIdx idx, OpLog& oplog, const VersionVector& vv) {
    Tracker tracker;
    HashMap<ID, IdLp> moves;
    // The same choice as in visit_op, so that replayed moves are applied as fed ones are.
    const bool look_up_source = mode_ == DiffCalcMode::Checkout;
    for_each_op_in_range(idx, oplog, vv, [&](const OpInChange& op, const VersionVector& before) {
        // An op's positions count the items its author saw, so the tracker has to stand at that
        // version before the op is applied.
        tracker.checkout(before, false);
        apply_movable_list_op_to_tracker(tracker, moves, oplog, op, look_up_source);
    });
    // Tracker and move targets are replaced together: to_list_items looks up the tracker's
    // position ids in move_targets_, and a map from another replay could lack some of them.
    part_.tracker = std::move(tracker);
    move_targets_ = std::move(moves);
}

}  // namespace vorn
