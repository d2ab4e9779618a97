#include "vorn/doc/cursor_resolution.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"
#include "vorn/diff_calc/diff_calculator.h"
#include "vorn/diff_calc/seq_op_intake.h"
#include "vorn/diff_calc/tracker_rebuild.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/document_record.h"
#include "vorn/oplog/log.h"
#include "vorn/state/movable_list/movable_list_state.h"
#include "vorn/state/richtext_state.h"

namespace vorn {

namespace {

constexpr std::string_view kDocTarget = "vorn_internal::vorn";

// The anchor's insert version, itself included; where the retained history starts when the
// anchor lies before it.
VersionVector search_start(OpLog& oplog, ID anchor) {
    if (std::optional<VersionVector> vv = oplog.dag().frontiers_to_vv(Frontiers(anchor)))
        return std::move(*vv);
    const ImVersionVector& shallow = oplog.dag().shallow_start_vv();
    return VersionVector::collect_from(shallow);
}

bool anchor_before_retained_history(OpLog& oplog, ID anchor) {
    const ImVersionVector& shallow = oplog.dag().shallow_start_vv();
    if (anchor.counter < 0 || shallow.empty()) return false;
    const std::optional<Counter> start = shallow.get(anchor.peer);
    return start && *start > anchor.counter;
}

// The element that sat on the movable-list item `item` when the item was made: the value its
// insert brought, or the element its move brought there. None for any other op.
std::optional<IdLp> element_of_item(OpLog& oplog, ID item) {
    const std::optional<BlockOpRef> found = oplog.change_store().find_change_index(item);
    if (!found) return std::nullopt;
    const Change& change = found->change();
    const auto* list = found->op().content.get<ListOpContent>();
    if (!list) return std::nullopt;
    if (const auto* move = list->get<ListOpContent::Move>()) return move->elem_id;
    if (!list->get<ListOpContent::Insert>()) return std::nullopt;
    return IdLp{change.lamport + static_cast<Lamport>(item.counter - change.id.counter), item.peer};
}

// Whether the op takes the anchor out of the sequence: a delete over it, or, on a movable list,
// a move of the element that sat on it (a move leaves its old item behind, as a delete would).
bool removes_anchor(const ListOpContent& list, ID anchor, const std::optional<IdLp>& element) {
    if (const auto* move = list.get<ListOpContent::Move>())
        return element && move->elem_id == *element;
    const auto* removal = list.get<ListOpContent::Delete>();
    if (!removal) return false;
    const DeleteSpanWithId& deleted = removal->span;
    if (deleted.id_start.peer != anchor.peer) return false;
    const int64_t first = deleted.id_start.counter;
    const int64_t count = std::abs(deleted.span.signed_len);
    return anchor.counter >= first && anchor.counter < first + count;
}

// Calls `visit` (const Change&, const Op&, const ListOpContent&) for each list op of `container`
// in the changes that `start` does not include.
template <class Visit>
void for_each_list_op_beyond(OpLog& oplog, const VersionVector& start, ContainerIdx container,
                             Visit&& visit) {
    for (const IdSpan& span : oplog.vv().spans_beyond(start)) {
        for (const BlockChangeRange& range : oplog.change_store().get_blocks_in_span(span)) {
            const std::vector<Change>& changes = range.block->parsed();
            if (range.to > changes.size()) fatal("a change index lies outside its block");
            for (size_t i = range.from; i < range.to; ++i) {
                const Change& change = changes[i];
                for (const Op& op : change.ops) {
                    if (op.container != container) continue;
                    if (const auto* list = op.content.get<ListOpContent>())
                        visit(change, op, *list);
                }
            }
        }
    }
}

struct LatestDelete {
    DeleteOfAnchor del;
    Lamport lamport = 0;
};

// Keeps the op if it is later than `best`: greatest lamport, then greatest peer.
void keep_later(std::optional<LatestDelete>& best, const Change& change, const Op& op,
                const ListOpContent& list) {
    const Lamport lamport = change.lamport + static_cast<Lamport>(op.counter - change.id.counter);
    const PeerID peer = change.id.peer;
    if (best && (lamport < best->lamport || (lamport == best->lamport && peer <= best->del.peer)))
        return;
    best = LatestDelete{{peer, op.counter, list.get<ListOpContent::Move>() != nullptr}, lamport};
}

// Lowers `common` to what `other` includes too.
void keep_common(VersionVector& common, const VersionVector& other) {
    std::vector<std::pair<PeerID, Counter>> lowered;
    for (const auto& [peer, counter] : common)
        lowered.emplace_back(peer, std::min(counter, other.get_or_zero(peer)));
    for (const auto& [peer, counter] : lowered) {
        if (counter > 0) {
            common.set(peer, counter);
        } else {
            common.remove(peer);
        }
    }
}

Frontiers version_before(OpLog& oplog, const DeleteOfAnchor& del) {
    const DagNodeRef node = oplog.dag().get_node(ID{del.peer, del.counter});
    if (!node) return Frontiers();
    if (node->cnt == del.counter) return node->deps;
    return Frontiers(ID{del.peer, del.counter - 1});
}

template <class T>
T& state_of_kind(DocState& state, ContainerIdx idx) {
    Result<ContainerState*, VornError> found = state.store().with_state_mut(idx);
    if (!found) fatal("called `Result::unwrap()` on an `Err` value");
    T* typed = (*found)->get<T>();
    if (!typed) fatal("internal error: entered unreachable code");
    return *typed;
}

// The anchorless cursor of a container without state: it stands at the container's length.
CursorResolution resolve_unanchored(const VornDoc& doc, const Cursor& cursor) {
    uint64_t len = 0;
    const ContainerType type = cursor.container.container_type();
    if (type == ContainerType::Text) {
        len = get_text(doc, cursor.container).len();
    } else if (type == ContainerType::List) {
        len = get_list(doc, cursor.container).len();
    } else if (type == ContainerType::MovableList) {
        len = get_movable_list(doc, cursor.container).len();
    } else {
        fatal("internal error: entered unreachable code");
    }
    return {Cursor{std::nullopt, cursor.container, cursor.side, len}, {len, cursor.side}};
}

ResolvedPosition latest_position(const Tracker& tracker, ID anchor) {
    const std::optional<IdPosition> at = tracker.position_of_id(anchor.peer, anchor.counter);
    if (!at) fatal("called `Option::unwrap()` on a `None` value");
    return ResolvedPosition{at->pos, at->active ? Side::Middle : Side::Left};
}

// `at` counts list items (visible or not); the answer counts what a reader sees.
CursorResolution resolve_movable(const VornDoc& doc, const Cursor& cursor, ResolvedPosition at,
                                 ContainerIdx idx) {
    const MovableListHandler handler = get_movable_list(doc, cursor.container);
    uint64_t user = 0;
    {
        auto state = doc->state->lock();
        const MovableListState& items = state_of_kind<MovableListState>(*state, idx);
        if (at.index >= items.list_item_count()) {
            user = items.len();
        } else {
            const std::optional<BTreeCursor> item = items.find_by_index(at.index);
            if (!item) fatal("called `Option::unwrap()` on a `None` value");
            user = items.path_index(item->leaf, true);
        }
    }
    return {handler.get_cursor(user, at.side), {user, at.side}};
}

// A replay from just before a move never meets the insert of the item the move emptied, so
// the whole history of the list is fed to a tracker of its own, moves placed by their sources.
CursorResolution resolve_moved_away(const VornDoc& doc, OpLog& oplog, const Cursor& cursor,
                                    ID anchor, ContainerIdx idx) {
    Tracker tracker;
    HashMap<ID, IdLp> moves;
    for_each_op_in_range(idx, oplog, oplog.vv(),
                         [&](const OpInChange& op, const VersionVector& before) {
                             tracker.checkout(before, false);
                             apply_movable_list_op_to_tracker(tracker, moves, oplog, op, true);
                         });
    tracker.checkout(oplog.vv(), false);
    return resolve_movable(doc, cursor, latest_position(tracker, anchor), idx);
}

// Where the anchor stands at the latest version in the text's replayed tracker, in entities.
ResolvedPosition entity_position_replayed(const RichtextCalculator& text, ID anchor) {
    if (text.is_linear() || !text.part()) fatal("internal error: entered unreachable code");
    return latest_position(text.part()->tracker, anchor);
}

// A tracker counts entities; a reader counts the text's characters.
ResolvedPosition text_position_of_entity(const VornDoc& doc, ResolvedPosition entity,
                                         ContainerIdx idx) {
    uint64_t index = 0;
    if (entity.index != 0) {
        auto state = doc->state->lock();
        index = state_of_kind<RichtextState>(*state, idx)
                    .built()
                    .index_to_event_index(entity.index, richtext::PosUnit::Entity);
    }
    return {index, entity.side};
}

// Where the anchor stands at the latest version in the container's replayed tracker, which
// counts a text's entities and every item of a movable list.
ResolvedPosition replayed_position(DiffCalculator::Entry& entry, ID anchor) {
    return std::visit(
        Overloaded{
            [&](std::unique_ptr<RichtextCalculator>& text) {
                return entity_position_replayed(*text, anchor);
            },
            [&](ListCalculator& list) { return latest_position(list.part().tracker, anchor); },
            [&](MovableListCalculator& list) {
                return latest_position(list.part().tracker, anchor);
            },
            [](auto&) -> ResolvedPosition { fatal("internal error: entered unreachable code"); },
        },
        entry.calc.kind());
}

// The cursor for a position that replayed_position read.
CursorResolution resolve_replayed(const VornDoc& doc, const Cursor& cursor, ResolvedPosition at,
                                  ContainerIdx idx) {
    switch (cursor.container.container_type().kind()) {
        case ContainerType::Kind::Text: {
            const ResolvedPosition shown = text_position_of_entity(doc, at, idx);
            const TextHandler handler = get_text(doc, cursor.container);
            return {handler.get_cursor(shown.index, shown.side, true), shown};
        }
        case ContainerType::Kind::List: {
            const ListHandler handler = get_list(doc, cursor.container);
            return {handler.get_cursor(at.index, at.side), at};
        }
        case ContainerType::Kind::MovableList:
            return resolve_movable(doc, cursor, at, idx);
        default:
            fatal("internal error: entered unreachable code");
    }
}

// The container's index, registering it when only the state knows it.
Result<ContainerIdx, CursorError> index_of(const VornDoc& doc, const ContainerID& container) {
    if (const std::optional<ContainerIdx> idx = doc->arena->id_to_idx(container)) return *idx;
    {
        auto state = doc->state->lock();
        if (!state->container_exists(container))
            return std::unexpected(CursorError::ContainerDeleted);
        state->store().ensure_container(container);
    }
    const std::optional<ContainerIdx> idx = doc->arena->id_to_idx(container);
    if (!idx) fatal("called `Option::unwrap()` on a `None` value");
    return *idx;
}

// The container's calculator, replayed from just before `del` to the latest version.
DiffCalculator::Entry& replay_since(const VornDoc& doc, OpLog& oplog, DiffCalculator& calculator,
                                    const DeleteOfAnchor& del, ContainerIdx target) {
    const Frontiers before = version_before(oplog, del);
    const std::optional<VersionVector> before_vv = oplog.dag().frontiers_to_vv(before);
    if (!before_vv) fatal("called `Option::unwrap()` on a `None` value");
    const VersionVector latest_vv = oplog.vv();
    const Frontiers latest = oplog.frontiers();
    calculator.calc_diff(oplog, *before_vv, before, latest_vv, latest,
                         [target](ContainerIdx visited) { return visited == target; });
    return calculator.get_or_create_calc(target, doc->arena->get_depth(target));
}

// Steps run with the transaction slot and the op log held.
Result<CursorResolution, CursorError> resolve_in_history(const VornDoc& doc, OpLog& oplog,
                                                         const Cursor& cursor) {
    if (!cursor.id) return resolve_unanchored(doc, cursor);
    const ID anchor = *cursor.id;
    const ContainerIdx idx = TRY(index_of(doc, cursor.container));

    // An anchor another container's op made was never here: the search of this container's
    // deletes would find none, at a cost that grows with its history.
    const std::optional<BlockOpRef> made = oplog.change_store().find_change_index(anchor);
    const std::optional<DeleteOfAnchor> del =
        made && made->op().container != idx ? std::nullopt : find_latest_delete(oplog, anchor, idx);
    if (!del) {
        if (anchor_before_retained_history(oplog, anchor))
            return std::unexpected(CursorError::HistoryCleared);
        log_warning(kDocTarget, fmt::format("Cannot find id {}", anchor));
        return std::unexpected(CursorError::IdNotFound);
    }

    if (del->moved) return resolve_moved_away(doc, oplog, cursor, anchor, idx);
    // On the document's own calculator, whose text trackers keep their whole history from
    // earlier checkouts and only catch up.
    ResolvedPosition at;
    {
        auto calculator = doc->diff_calculator->lock();
        at = replayed_position(replay_since(doc, oplog, *calculator, *del, idx), anchor);
    }
    return resolve_replayed(doc, cursor, at, idx);
}

// Places the deleted `anchors` of a text, each at its slot of `places`; with the transaction
// slot and the op log held. The replays run on the document's own calculator, whose tracker of
// the text, kept from earlier checkouts, holds its whole history and only catches up: a fresh
// one would rebuild it from the empty version for every call.
Result<void, CursorError> place_deleted(const VornDoc& doc, OpLog& oplog, const ContainerID& text,
                                        std::span<const ID> anchors,
                                        std::span<std::optional<ResolvedPosition>*> places) {
    const ContainerIdx idx = TRY(index_of(doc, text));
    const std::vector<std::optional<DeleteOfAnchor>> deletes =
        find_latest_deletes(oplog, anchors, idx);
    std::vector<std::pair<DeleteOfAnchor, std::vector<size_t>>> by_delete;
    for (size_t i = 0; i < anchors.size(); ++i) {
        if (!deletes[i]) continue;
        auto group = std::ranges::find(by_delete, *deletes[i],
                                       &std::pair<DeleteOfAnchor, std::vector<size_t>>::first);
        if (group == by_delete.end()) group = by_delete.insert(group, {*deletes[i], {}});
        group->second.push_back(i);
    }
    std::vector<std::pair<size_t, ResolvedPosition>> entities;
    {
        auto calculator = doc->diff_calculator->lock();
        // A replay that holds the text's whole history holds every anchor at the latest
        // version: it places those of the later deletes too.
        bool whole = false;
        for (const auto& [del, slots] : by_delete) {
            DiffCalculator::Entry& entry =
                whole ? calculator->get_or_create_calc(idx, doc->arena->get_depth(idx))
                      : replay_since(doc, oplog, *calculator, del, idx);
            const RichtextCalculator* calc = entry.calc.get<RichtextCalculator>();
            if (!calc) fatal("internal error: entered unreachable code");
            for (const size_t slot : slots)
                entities.emplace_back(slot, entity_position_replayed(*calc, anchors[slot]));
            whole = whole || calc->holds_whole_history();
        }
    }
    for (const auto& [slot, entity] : entities)
        *places[slot] = text_position_of_entity(doc, entity, idx);
    return {};
}

}  // namespace

std::string to_string(CursorError error) {
    switch (error) {
        case CursorError::ContainerDeleted:
            return "Cannot find relative position. The container is deleted.";
        case CursorError::HistoryCleared:
            return "Cannot find relative position. It may be that the given id is deleted and "
                   "the relative history is cleared.";
        case CursorError::IdNotFound:
            return "Cannot find relative position. The id is not found.";
    }
    fatal("internal error: entered unreachable code");
}

void debug_fmt(DebugOut& out, CursorError error) {
    static constexpr std::array<const char*, 3> kNames = {"ContainerDeleted", "HistoryCleared",
                                                          "IdNotFound"};
    out.write(kNames.at(static_cast<size_t>(error)));
}

std::optional<DeleteOfAnchor> find_latest_delete(OpLog& oplog, ID anchor, ContainerIdx container) {
    const VersionVector start = search_start(oplog, anchor);
    std::optional<IdLp> element;
    const std::optional<ContainerID> id = oplog.arena()->idx_to_id(container);
    if (id && id->container_type() == ContainerType::MovableList)
        element = element_of_item(oplog, anchor);
    std::optional<LatestDelete> best;
    for_each_list_op_beyond(oplog, start, container,
                            [&](const Change& change, const Op& op, const ListOpContent& list) {
                                if (removes_anchor(list, anchor, element))
                                    keep_later(best, change, op, list);
                            });
    return best ? std::optional(best->del) : std::nullopt;
}

std::vector<std::optional<DeleteOfAnchor>> find_latest_deletes(OpLog& oplog,
                                                               std::span<const ID> anchors,
                                                               ContainerIdx container) {
    std::vector<std::optional<LatestDelete>> best(anchors.size());
    std::vector<VersionVector> starts;
    starts.reserve(anchors.size());
    for (const ID anchor : anchors)
        starts.push_back(search_start(oplog, anchor));
    // The anchors in order, each with its slot, for the range of a delete's ids.
    std::vector<std::pair<ID, size_t>> sorted;
    for (size_t i = 0; i < anchors.size(); ++i)
        sorted.emplace_back(anchors[i], i);
    std::ranges::sort(sorted);
    VersionVector common = starts.empty() ? VersionVector() : starts.front();
    for (const VersionVector& start : starts)
        keep_common(common, start);
    for_each_list_op_beyond(
        oplog, common, container,
        [&](const Change& change, const Op& op, const ListOpContent& list) {
            const auto* removal = list.get<ListOpContent::Delete>();
            if (!removal) return;
            const DeleteSpanWithId& deleted = removal->span;
            const Counter first = deleted.id_start.counter;
            const int64_t end = int64_t{first} + std::abs(deleted.span.signed_len);
            for (auto at = std::ranges::lower_bound(
                     sorted, std::pair(ID{deleted.id_start.peer, first}, size_t{0}));
                 at != sorted.end() && at->first.peer == deleted.id_start.peer &&
                 at->first.counter < end;
                 ++at) {
                // As the search of that anchor alone would: only past its own version.
                if (change.ctr_end() > starts[at->second].get_or_zero(change.id.peer))
                    keep_later(best[at->second], change, op, list);
            }
        });
    std::vector<std::optional<DeleteOfAnchor>> found;
    found.reserve(best.size());
    for (const std::optional<LatestDelete>& each : best)
        found.push_back(each ? std::optional(each->del) : std::nullopt);
    return found;
}

Result<std::vector<std::optional<ResolvedPosition>>, CursorError> text_positions(
    const VornDoc& doc, const ContainerID& text, std::span<const ID> ids) {
    if (text.container_type() != ContainerType::Text || !has_container(doc, text))
        return std::unexpected(CursorError::IdNotFound);
    std::vector<std::optional<ResolvedPosition>> places(ids.size());
    std::vector<ID> deleted;
    std::vector<std::optional<ResolvedPosition>*> deleted_places;
    {
        auto state = doc->state->lock();
        const std::vector<std::optional<uint64_t>> present =
            state->find_text_positions_of_ids(text, ids);
        for (size_t i = 0; i < ids.size(); ++i) {
            if (present[i]) {
                places[i] = ResolvedPosition{*present[i], Side::Middle};
            } else {
                deleted.push_back(ids[i]);
                deleted_places.push_back(&places[i]);
            }
        }
    }
    if (deleted.empty()) return places;

    CommitOutcome committed = commit_internal(doc, CommitOptions{}, true);
    if (!committed.txn_lock) fatal("called `Option::unwrap()` on a `None` value");
    Result<void, CursorError> placed = [&] {
        auto oplog = doc->op_log->lock();
        return place_deleted(doc, *oplog, text, deleted, deleted_places);
    }();
    committed.txn_lock.reset();
    renew_auto_commit_txn(doc, std::move(committed.carried));
    if (!placed) return std::unexpected(placed.error());
    return places;
}

Result<CursorResolution, CursorError> cursor_position(const VornDoc& doc, const Cursor& cursor) {
    if (!has_container(doc, cursor.container)) return std::unexpected(CursorError::IdNotFound);
    {
        auto state = doc->state->lock();
        const std::optional<uint64_t> index = state->find_position_of_id(
            cursor.container, cursor.id, static_cast<int8_t>(cursor.side), true);
        if (index) return CursorResolution{std::nullopt, {*index, cursor.side}};
    }

    CommitOutcome committed = commit_internal(doc, CommitOptions{}, true);
    if (!committed.txn_lock) fatal("called `Option::unwrap()` on a `None` value");
    Result<CursorResolution, CursorError> result = [&] {
        auto oplog = doc->op_log->lock();
        return resolve_in_history(doc, *oplog, cursor);
    }();
    committed.txn_lock.reset();
    renew_auto_commit_txn(doc, std::move(committed.carried));
    return result;
}

}  // namespace vorn
