/*
 * Implements the list handler over a variant: either an attached container in a document or a
 * shared detached state. The public edits branch on it, changing the detached vector directly or
 * entering with_txn, whose transaction then reaches the matching `_with_txn` method. Those methods
 * check the range against the current length, record local ops with an event hint, and work on an
 * attached list only. Inserting a container records a reference to a new child id first and then
 * fills that child through attach, which inserts item by item and so recurses into nested
 * containers.
 */
#include <limits>

#include "vorn/common/fatal.h"
#include "vorn/handler/handler.h"
#include "vorn/handler/list_common.h"
#include "vorn/handler/with_txn.h"
#include "vorn/state/list/list_state.h"

namespace vorn {

ListHandler::ListHandler(AttachedHandler attached) : inner_(std::move(attached)) {}
// The state is held by shared_ptr, so copies of a detached handler see and edit the same content.
ListHandler::ListHandler(std::shared_ptr<State> state) : inner_(std::move(state)) {}

namespace {

Result<void, VornError> record_list_insert(Transaction& txn, const AttachedHandler& list, uint64_t pos,
                                      VornValue value) {
    return txn.apply_local_op(*list.doc, list.idx, LocalOpContent::Insert{{std::move(value)}, pos},
                              EventHint::InsertList{1, pos});
}

// The ids of the elements at [pos, end) of an attached list.
std::vector<ID> element_ids(const AttachedHandler& list, uint64_t pos, uint64_t end) {
    // The ids are copied out under the state lock, which is dropped on return, before the caller
    // records ops.
    auto state = list.doc->state->lock();
    Result<ContainerState*, VornError> found = state->store().with_state_mut(list.idx);
    if (!found) fatal("a stored list state should decode");
    const ListState* list_state = (*found)->get<ListState>();
    if (!list_state) fatal("a list handler's container should hold a list state");
    std::vector<ID> ids;
    uint64_t index = 0;
    // Visits the whole list from the front, so the cost follows the list's length and not the size
    // of the range.
    list_state->for_each_item([&](const ListStateItem& item) {
        if (index >= pos && index < end) ids.push_back(item.id.id());
        ++index;
    });
    // Relies on end being within the list, which delete_with_txn checks beforehand. A shorter
    // result would delete fewer elements than were asked for.
    if (ids.size() != end - pos) fatal("the list state should hold every position it counts");
    return ids;
}

}  // namespace

ListHandler ListHandler::new_detached() {
    return ListHandler(std::make_shared<State>());
}

ContainerID ListHandler::id() const {
    if (const auto* attached = std::get_if<AttachedHandler>(&inner_)) return attached->id;
    // The placeholder depends on the container type alone, so it cannot tell two detached lists
    // apart; detached_state can.
    return detached_placeholder_id(ContainerType::List);
}

// The pointer leads into this handler's own variant, so it must not outlive the handler.
Result<const AttachedHandler*, VornError> ListHandler::inner_state() const {
    if (const auto* attached = std::get_if<AttachedHandler>(&inner_)) return attached;
    return std::unexpected(VornError::MisuseDetachedContainer{"inner_state"});
}

uint64_t ListHandler::len() const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_))
        return detached_list_len(**detached);
    const AttachedHandler& list = std::get<AttachedHandler>(inner_);
    return list.doc->state->lock()->list_len_of(list.idx);
}

// The value can be moved out of the lambda's capture because with_txn runs the edit at most once:
// its loop repeats only while no transaction is open.
Result<void, VornError> ListHandler::insert(uint64_t pos, VornValue value) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_))
        return detached_list_insert(**detached, pos, std::move(value), "ListHandler::insert");
    return with_txn(std::get<AttachedHandler>(inner_).doc,
                    [&](Transaction& txn) { return insert_with_txn(txn, pos, std::move(value)); });
}

Result<void, VornError> ListHandler::insert_with_txn(Transaction& txn, uint64_t pos,
                                                     VornValue value) const {
    // The range check comes before inner_state, so on a detached handler a bad position is
    // reported as OutOfBound and a good one as MisuseDetachedContainer.
    if (len() < pos)
        return std::unexpected(out_of_bound(pos, len(), "ListHandler::insert_with_txn"));
    const AttachedHandler* list = TRY(inner_state());
    TRY(check_value_has_no_container(value));
    return record_list_insert(txn, *list, pos, std::move(value));
}

// A detached list stores the child handler and returns it. An attached list leaves the given child
// in place and returns a handler to the copy made in the document.
Result<Handler, VornError> ListHandler::insert_container(uint64_t pos, Handler child) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_))
        return detached_list_insert_container(**detached, pos, std::move(child),
                                              "ListHandler::insert_container");
    return with_txn(std::get<AttachedHandler>(inner_).doc, [&](Transaction& txn) {
        return insert_container_with_txn(txn, pos, std::move(child));
    });
}

Result<Handler, VornError> ListHandler::insert_container_with_txn(Transaction& txn, uint64_t pos,
                                                                  Handler child) const {
    if (len() < pos)
        return std::unexpected(out_of_bound(pos, len(), "ListHandler::insert_container_with_txn"));
    const AttachedHandler* list = TRY(inner_state());
    TRY(check_copy_target(child, *list));
    // Built before the insert is recorded, because the inserted value carries this id and
    // next_counter is read for the position the op is about to take. The checks above come first,
    // so a refused child records nothing.
    const ContainerID child_id =
        ContainerID::normal(txn.peer(), txn.next_counter(), child.container_type());
    TRY(record_list_insert(txn, *list, pos, VornValue::from_container(child_id)));
    // The reference is in the list by now; attach writes the child's content under the same id and
    // in the same transaction.
    return child.attach(txn, *list, child_id);
}

Result<void, VornError> ListHandler::delete_(uint64_t pos, uint64_t len) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_))
        return detached_list_delete(**detached, pos, len, "ListHandler::delete");
    return with_txn(std::get<AttachedHandler>(inner_).doc,
                    [&](Transaction& txn) { return delete_with_txn(txn, pos, len); });
}

Result<void, VornError> ListHandler::delete_with_txn(Transaction& txn, uint64_t pos,
                                                     uint64_t len) const {
    // Returns before the range check, so an empty delete succeeds at any position here. The
    // detached path does check it: pos 5 with len 0 in a list of 3 is OutOfBound.
    if (len == 0) return {};
    uint64_t end = 0;
    // Clamped so that a wrapped sum cannot pass the check below: pos 2^64 - 1 with len 2 would
    // otherwise give end 1.
    if (__builtin_add_overflow(pos, len, &end)) end = std::numeric_limits<uint64_t>::max();
    const uint64_t current = this->len();
    if (end > current)
        return std::unexpected(out_of_bound(end, current, "ListHandler::delete_with_txn"));
    const AttachedHandler* list = TRY(inner_state());
    // Records one op per element, each at the same pos, since every delete moves the next element
    // down into it. For [a, b, c, d] with pos 1 and len 2, the ids are those of b and c: deleting
    // b at 1 leaves [a, c, d], and deleting c at 1 leaves [a, d]. The ids are gathered up front,
    // while positions still match the range.
    for (const ID id : element_ids(*list, pos, end)) {
        const DeleteSpan span{static_cast<int64_t>(pos), 1};
        TRY(txn.apply_local_op(*list->doc, list->idx,
                               ListOpContent::Delete{DeleteSpanWithId{id, span}},
                               EventHint::DeleteList{span}));
    }
    return {};
}

VornValue ListHandler::get_value() const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_))
        return detached_list_value(**detached);
    return attached_list_value(std::get<AttachedHandler>(inner_));
}

VornValue ListHandler::get_deep_value() const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_))
        return detached_list_deep_value(**detached);
    const AttachedHandler& list = std::get<AttachedHandler>(inner_);
    return list.doc->state->lock()->get_deep_value_of(list.idx);
}

// Writes this list's content into the container `target` names, which must be in place already,
// and returns a handler to it. Both branches insert from position 0 upwards.
Result<ListHandler, VornError> ListHandler::attach(Transaction& txn,
                                                   const AttachedHandler& target) const {
    const ListHandler copy(target);
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        TRY(copy_detached_items(copy, txn, **detached, target));
    } else {
        TRY(copy_attached_items(copy, txn, std::get<AttachedHandler>(inner_)));
    }
    return copy;
}

std::vector<Handler> ListHandler::detached_children() const {
    const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_);
    return detached ? detached_list_children(**detached) : std::vector<Handler>{};
}

// The address identifies the detached content: it is the same one that
// detached_list_insert_container passes to check_detached_child. Null for an attached list.
const void* ListHandler::detached_state() const {
    const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_);
    return detached ? detached->get() : nullptr;
}

// A detached list has no cursor. Length and anchor are read under one lock so that they describe
// the same state; when item_at finds no element, the anchor stays empty and cursor_at gets only
// the position, side and length.
std::optional<Cursor> ListHandler::get_cursor(uint64_t pos, Side side) const {
    const auto* list = std::get_if<AttachedHandler>(&inner_);
    if (!list) return std::nullopt;
    uint64_t length = 0;
    std::optional<ID> anchor;
    {
        auto state = list->doc->state->lock();
        Result<ContainerState*, VornError> found = state->store().with_state_mut(list->idx);
        if (!found) fatal("a stored list state should decode");
        const ListState* list_state = (*found)->get<ListState>();
        if (!list_state) fatal("a list handler's container should hold a list state");
        length = list_state->len();
        if (const ListStateItem* item = list_state->item_at(pos)) anchor = item->id.id();
    }
    return cursor_at(list->id, pos, side, length, anchor);
}

void debug_fmt(DebugOut& out, const ListHandler& handler) {
    if (const auto* attached = std::get_if<AttachedHandler>(&handler.inner_)) {
        out.write("ListHandler ").write(to_string(attached->id));
    } else {
        out.write("ListHandler Detached");
    }
}

}  // namespace vorn
