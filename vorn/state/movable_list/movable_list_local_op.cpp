/*
 * Carries out one op of the local transaction, picking a branch by the op's variant. The branches
 * are put together from the state's own steps: a new item goes in invisible, an element takes its
 * value, and a position change shows the element on the item. Child containers that leave the list
 * are gathered on the way and returned.
 */
#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"
#include "vorn/state/movable_list/movable_list_state.h"

namespace vorn {

std::vector<ContainerID> MovableListState::apply_local_op(const LocalOpContent& op, IdFull id) {
    std::vector<ContainerID> removed;
    std::visit(
        Overloaded{
            [&](const LocalOpContent::Insert& insert) {
                for (size_t i = 0; i < insert.values.size(); ++i) {
                    const auto step = static_cast<uint32_t>(i);
                    // Value i takes the op's counter and lamport advanced by i. That one id then
                    // names the item, the element on it and the value's setter.
                    const IdFull item{
                        id.peer, id.lamport + step,
                        static_cast<Counter>(static_cast<uint32_t>(id.counter) + step)};
                    insert_list_item(insert.pos + i, item);
                    set_elem_value(item.idlp(), insert.values[i], item.idlp());
                    update_elem_pos(item.idlp(), item.idlp(), false);
                }
            },
            [&](const ListOpContent::Delete& del) {
                const DeleteSpan& span = del.span.span;
                // A negative length runs backwards from pos, with pos itself included: pos 5 and
                // length -3 give [3, 6), while pos 5 and length 3 give [5, 8).
                const int64_t from =
                    span.signed_len > 0 ? span.pos : span.pos + span.signed_len + 1;
                const int64_t to = span.signed_len > 0 ? span.pos + span.signed_len : span.pos + 1;
                if (from < 0) fatal("a list item index lies beyond the list");
                std::vector<IdLp> gone;
                drain_range(static_cast<size_t>(from), static_cast<size_t>(to),
                            [&](MovableListItem&& item) {
                                if (item.pointed_by) gone.push_back(item.pointed_by->idlp());
                            });
                for (const IdLp elem_id : gone) {
                    // The element outlives its item up to this loop, because its value must be
                    // read for a child container before remove_element erases it.
                    const MovableListElement* elem = get_element(elem_id);
                    if (!elem) fatal("no entry found for key");
                    if (elem->value.kind() == VornValue::Kind::Container) {
                        removed.push_back(elem->value.as_container());
                    }
                    remove_element(elem_id);
                }
            },
            [&](const ListOpContent::Move& move) {
                // The old item still stands in its place while the new one goes in.
                insert_list_item(move.from < move.to ? size_t{move.to} + 1 : move.to, id);
                // Removing the old item closes the gap: a move from 1 to 3 inserts at 4, and the
                // new item then stands at 3.
                update_elem_pos(move.elem_id, id.idlp(), true);
            },
            [&](const ListOpContent::Set& set) {
                const std::optional<VornValue> old =
                    set_elem_value(set.elem_id, *set.value, id.idlp());
                // Setting the same container again leaves it in the list.
                if (old && old->kind() == VornValue::Kind::Container && !(*old == set.value)) {
                    removed.push_back(old->as_container());
                }
            },
            [](const auto&) { fatal("internal error: entered unreachable code"); },
        },
        op.variant());
    return removed;
}

}  // namespace vorn
