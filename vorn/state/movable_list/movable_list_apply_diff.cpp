// Applying a diff of the diff calculator. Four passes: the deleted items go (with the elements
// on them), the new items come in invisible, then each element of the diff takes its value and
// its item, and last the elements that lost their item without finding another stay gone. The
// event is composed fragment by fragment, each read in the visible list as it stands then.
#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"
#include "vorn/oplog/common_ancestors.h"
#include "vorn/state/movable_list/movable_list_state.h"

namespace vorn {

namespace {

using Event = ListDeltaRope<VornValue>;

void compose_delete(Event& event, uint64_t at, uint64_t len) {
    if (len == 0) return;
    event.compose(ListValueRun<VornValue>{}, ListDeltaMeta{}, len, at);
}

void compose_insert(Event& event, uint64_t at, const VornValue& value, bool from_move,
                    uint64_t delete_len = 0) {
    event.compose(ListValueRun<VornValue>{value}, ListDeltaMeta{from_move}, delete_len, at);
}

// Whether a diff of this mode replaces an element's `current` id by `incoming`.
bool replaces(VersionMoveMode mode, IdLp current, IdLp incoming) {
    return mode != VersionMoveMode::Import || current < incoming;
}

}  // namespace

void MovableListState::compose_position_change(Event& event, const VornValue& value,
                                               const ElemPosUpdate& update, bool from_move) const {
    const MoveEventIndexes at = move_event_indexes(update);
    if (update.became_visible) compose_insert(event, *at.new_index, value, from_move);
    if (at.old_index) compose_delete(event, *at.old_index, 1);
}

Event MovableListState::apply_diff(MovableListInnerDelta diff, VersionMoveMode mode) {
    Event event;
    // The values of the elements that lost their item in this diff, which may place them anew.
    HashMap<IdLp, VornValue> removed;

    size_t cursor = 0;
    for (const MovableListDeltaItem& step : diff.list) {
        if (const auto* retain = step.get<MovableListDeltaItem::Retain>()) {
            cursor += retain->len;
            continue;
        }
        const auto* del = step.get<MovableListDeltaItem::Delete>();
        if (!del) continue;
        if (del->len > list_item_count() - std::min(cursor, list_item_count())) {
            fatal("a movable-list diff deletes beyond the list");
        }
        const size_t start = user_index_at(cursor);
        const size_t end = user_index_at(cursor + del->len);
        compose_delete(event, start, end - start);
        std::vector<IdLp> gone;
        drain_range(cursor, cursor + del->len, [&](MovableListItem&& item) {
            if (item.pointed_by) gone.push_back(item.pointed_by->idlp());
        });
        for (const IdLp elem_id : gone) {
            const MovableListElement* elem = get_element(elem_id);
            if (!elem) fatal("no entry found for key");
            removed.insert_or_assign(elem_id, elem->value);
            if (mode != VersionMoveMode::Checkout) {
                // A diff that names only what changed still needs the rest to place the
                // element anew.
                if (const auto entry = diff.elements.find(elem_id); entry != diff.elements.end()) {
                    ElementDelta& delta = entry->second;
                    if (!delta.value_id) {
                        delta.value_id = elem->value_id;
                        delta.value = elem->value;
                        delta.value_updated = false;
                    }
                    if (!delta.pos) delta.pos = elem->pos;
                }
            }
            remove_element(elem_id);
        }
        if (gone.size() != end - start) {
            fatal("a movable-list diff removed other elements than its user range holds");
        }
    }

    cursor = 0;
    for (const MovableListDeltaItem& step : diff.list) {
        if (const auto* retain = step.get<MovableListDeltaItem::Retain>()) {
            cursor += retain->len;
        } else if (const auto* insert = step.get<MovableListDeltaItem::Insert>()) {
            for (const IdFull& id : insert->ids)
                insert_list_item(cursor++, id);
        }
    }

    for (auto& [elem_id, delta] : diff.elements) {
        const auto found = elements_.find(elem_id);
        if (found == elements_.end()) {
            // Only a forged change names an element that no insert made; it stays absent.
            if (!delta.pos || !delta.value_id) continue;
            set_elem_value(elem_id, delta.value, *delta.value_id);
            const ElemPosUpdate update = update_elem_pos(elem_id, *delta.pos, false);
            bool moved_same = false;
            if (const auto was = removed.find(elem_id); was != removed.end()) {
                moved_same = was->second == delta.value;
                removed.erase(was);
            }
            const bool from_move = moved_same || (!delta.value_updated && update.old_item);
            compose_position_change(event, delta.value, update, from_move);
            if (!update.became_visible) remove_element(elem_id);
            continue;
        }

        MovableListElement& elem = found->second;
        if (delta.value_id && replaces(mode, elem.value_id, *delta.value_id)) {
            if (elem.value == delta.value) {
                // Nothing to show, but the id must follow, or states fed the same ops in other
                // orders would keep different ids and judge later sets differently.
                elem.value_id = *delta.value_id;
            } else {
                set_elem_value(elem_id, delta.value, *delta.value_id);
                if (const std::optional<LeafIndex> leaf = list_item_leaf(elem.pos)) {
                    compose_insert(event, path_index(*leaf, true), delta.value, false, 1);
                }
            }
        }
        if (delta.pos && *delta.pos != elem.pos && replaces(mode, elem.pos, *delta.pos)) {
            const ElemPosUpdate update = update_elem_pos(elem_id, *delta.pos, false);
            const bool from_move = !delta.value_updated && update.old_item;
            compose_position_change(event, elements_.at(elem_id).value, update, from_move);
            if (!update.became_visible) remove_element(elem_id);
        }
    }
    return event;
}

}  // namespace vorn
