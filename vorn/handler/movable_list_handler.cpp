/*
 * Serves a movable list in two forms: detached content kept in shared memory behind its own mutex,
 * and an attached container whose edits become ops in a transaction. The plain edit methods pick
 * the form; for an attached list they open a transaction and go on in their with_txn counterparts.
 * Those check the user indexes first, then read the state under its lock to turn them into op
 * indexes, and finally apply an op whose event hint still speaks in user indexes. Op indexes hold
 * only until the next edit shifts the items, so they are looked up afresh for each call.
 */
#include "vorn/handler/movable_list_handler.h"

#include <limits>
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/handler/handler.h"
#include "vorn/handler/list_common.h"
#include "vorn/handler/with_txn.h"
#include "vorn/state/movable_list/movable_list_state.h"

namespace vorn {

MovableListHandler::MovableListHandler(AttachedHandler attached) : inner_(std::move(attached)) {}
// Copies of a detached handler share this one state, so an edit made through one copy shows
// through the others.
MovableListHandler::MovableListHandler(std::shared_ptr<State> state) : inner_(std::move(state)) {}

namespace {

// The reference points into the stored state, so it may be used only while the caller holds the
// state lock.
const MovableListState& as_movable_list(ContainerState* state) {
    const MovableListState* list = state->get<MovableListState>();
    if (!list) fatal("a movable list handler's container should hold a movable list state");
    return *list;
}

// Runs `read` on the container's state under the state lock, making an empty state when none
// is stored.
template <class F>
auto read_state(const AttachedHandler& list, F&& read) {
    // The lock lasts until read has returned. The plain auto return type hands the result back by
    // value, so callbacks should return copies and indexes, not pointers into the state. They also
    // ask the given state for its length, because the handler's own len() takes this lock itself.
    auto state = list.doc->state->lock();
    Result<ContainerState*, VornError> found = state->store().with_state_mut(list.idx);
    if (!found) fatal("a stored movable list state should decode");
    return read(as_movable_list(*found));
}

// The item showing the element at user index `index`, which must lie inside the list: the
// descent by visible length passes over the items that moves left empty.
LeafIndex visible_item(const MovableListState& list, uint64_t index) {
    const std::optional<QueryResult> found = list.list().find_by_measure(
        index, [](const detail::MovableListCache& cache) -> uint64_t { return cache.user_len; });
    if (!found || !found->found) fatal("a user index inside the list should name an item");
    // Callers follow pointed_by without a test of their own, move_with_txn for one, and rely on
    // this check.
    if (!list.list().elem(found->cursor.leaf).pointed_by)
        fatal("the item at a user index should show an element");
    return found->cursor.leaf;
}

// The op index of user index `index`; the end of the list is the end of every item, empty
// ones included.
uint64_t op_index(const MovableListState& list, uint64_t index) {
    // With items A, empty, B the list has two elements: user index 1 names B and gives op index 2,
    // while user index 2 is the end and gives 3. The end needs its own case because no item shows
    // an element there for the descent to find.
    if (index == list.len()) return list.list_item_count();
    if (index > list.len()) fatal("a user index lies beyond the list");
    return list.path_index(visible_item(list, index), false);
}

// Move ops store 32-bit indexes. Stopping here keeps a larger index from being cut down to one
// that names a different item.
uint32_t op_index32(uint64_t index) {
    if (index > std::numeric_limits<uint32_t>::max())
        fatal("a movable list outgrew 32-bit indexes");
    return static_cast<uint32_t>(index);
}

// Checks neither the position nor the value: a pos past the end is fatal in op_index, and a
// container reference is recorded as it stands. Callers must have checked both, as insert_with_txn
// does; insert_container_with_txn passes a reference on purpose.
Result<void, VornError> record_movable_insert(Transaction& txn, const AttachedHandler& list, uint64_t pos,
                                      VornValue value) {
    // The op index is read out and the state lock let go before the op is applied. The op carries
    // this index, while the hint keeps the user index pos.
    const uint64_t op =
        read_state(list, [&](const MovableListState& s) { return op_index(s, pos); });
    return txn.apply_local_op(*list.doc, list.idx, LocalOpContent::Insert{{std::move(value)}, op},
                              EventHint::InsertList{1, pos});
}

}  // namespace

MovableListHandler MovableListHandler::new_detached() {
    return MovableListHandler(std::make_shared<State>());
}

ContainerID MovableListHandler::id() const {
    if (const auto* attached = std::get_if<AttachedHandler>(&inner_)) return attached->id;
    // The placeholder depends only on the container type, so two detached movable lists report the
    // same id; detached_state() tells them apart.
    return detached_placeholder_id(ContainerType::MovableList);
}

// The pointer leads into this handler, so it must not outlive it.
Result<const AttachedHandler*, VornError> MovableListHandler::with_state() const {
    if (const auto* attached = std::get_if<AttachedHandler>(&inner_)) return attached;
    return std::unexpected(VornError::MisuseDetachedContainer{"with_state"});
}

uint64_t MovableListHandler::len() const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_))
        return detached_list_len(**detached);
    const AttachedHandler& list = std::get<AttachedHandler>(inner_);
    return list.doc->state->lock()->list_len_of(list.idx);
}

std::optional<VornValue> MovableListHandler::get(uint64_t index) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        const DetachedList& items = (*detached)->value;
        if (index >= items.size()) return std::nullopt;
        return items[index].to_value();
    }
    const AttachedHandler& list = std::get<AttachedHandler>(inner_);
    auto state = list.doc->state->lock();
    // Unlike read_state, this lookup does not create a state for a container that has none; a
    // missing state reads as an empty list.
    Result<ContainerState*, VornError> found = state->store().get_state_mut_if_exists(list.idx);
    if (!found) fatal("a stored movable list state should decode");
    if (!*found) return std::nullopt;
    const MovableListElement* elem = as_movable_list(*found).element_at(index);
    if (!elem) return std::nullopt;
    return elem->value;
}

Result<void, VornError> MovableListHandler::insert(uint64_t pos, VornValue value) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_))
        return detached_list_insert(**detached, pos, std::move(value),
                                    "MovableListHandler::insert");
    return with_txn(std::get<AttachedHandler>(inner_).doc,
                    [&](Transaction& txn) { return insert_with_txn(txn, pos, std::move(value)); });
}

// The checks run in the order position, content, attachment. A detached handler given a position
// past its end therefore reports OutOfBound, and the misuse error appears only once the first two
// checks pass.
Result<void, VornError> MovableListHandler::insert_with_txn(Transaction& txn, uint64_t pos,
                                                            VornValue value) const {
    if (pos > len())
        return std::unexpected(out_of_bound(pos, len(), "MovableListHandler::insert_with_txn"));
    // A container reference inside a plain value would name a child that no insert op created;
    // children go in through insert_container_with_txn.
    TRY(check_value_has_no_container(value));
    const AttachedHandler* list = TRY(with_state());
    return record_movable_insert(txn, *list, pos, std::move(value));
}

Result<Handler, VornError> MovableListHandler::insert_container(uint64_t pos, Handler child) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_))
        return detached_list_insert_container(**detached, pos, std::move(child),
                                              "MovableListHandler::insert_container");
    return with_txn(std::get<AttachedHandler>(inner_).doc, [&](Transaction& txn) {
        return insert_container_with_txn(txn, pos, std::move(child));
    });
}

Result<Handler, VornError> MovableListHandler::insert_container_with_txn(Transaction& txn,
                                                                         uint64_t pos,
                                                                         Handler child) const {
    if (pos > len())
        return std::unexpected(
            out_of_bound(pos, len(), "MovableListHandler::insert_container_with_txn"));
    const AttachedHandler* list = TRY(with_state());
    // Checked before anything is recorded, so that a refused child leaves no op behind.
    TRY(check_copy_target(child, *list));
    // The child's id is built from the peer and counter that the next op will get, which ties it
    // to the insert recorded just below. No other op may be recorded between these two statements,
    // or the id would name the wrong op.
    const ContainerID child_id =
        ContainerID::normal(txn.peer(), txn.next_counter(), child.container_type());
    TRY(record_movable_insert(txn, *list, pos, VornValue::from_container(child_id)));
    // The child is filled only after the insert that creates its container. If attaching fails,
    // the insert is already in the transaction.
    return child.attach(txn, *list, child_id);
}

Result<void, VornError> MovableListHandler::move(uint64_t from, uint64_t to) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        std::lock_guard lock((*detached)->mutex);
        DetachedList& items = (*detached)->value;
        if (from >= items.size())
            return std::unexpected(
                out_of_bound(from, items.size(), "MovableListHandler::move from"));
        if (to >= items.size())
            return std::unexpected(out_of_bound(to, items.size(), "MovableListHandler::move to"));
        // The target counts positions after the removal. Moving index 0 to 2 in a, b, c leaves b,
        // c and then inserts at 2, giving b, c, a. Since to is below the old size, it is at most
        // the end of the shortened list.
        ValueOrHandler moved = std::move(items[from]);
        items.erase(items.begin() + static_cast<ptrdiff_t>(from));
        items.insert(items.begin() + static_cast<ptrdiff_t>(to), std::move(moved));
        return {};
    }
    return with_txn(std::get<AttachedHandler>(inner_).doc,
                    [&](Transaction& txn) { return move_with_txn(txn, from, to); });
}

Result<void, VornError> MovableListHandler::move_with_txn(Transaction& txn, uint64_t from,
                                                          uint64_t to) const {
    // This comes before the checks of bounds and attachment, so equal indexes succeed even on an
    // empty or detached list.
    if (from == to) return {};
    if (from >= len())
        return std::unexpected(out_of_bound(from, len(), "MovableListHandler::move_with_txn from"));
    const uint64_t current = len();
    // Unlike an insert, a move cannot name the end: the list keeps its length, so the last valid
    // target is len - 1.
    if (to >= current)
        return std::unexpected(out_of_bound(to, current, "MovableListHandler::move_with_txn to"));
    const AttachedHandler* list = TRY(with_state());
    struct Found {
        IdLp elem_id;
        VornValue value;
        uint64_t from_op = 0;
        uint64_t to_op = 0;
    };
    // The element id, its value and both op indexes come from one hold of the lock, so they
    // describe the same state. The value is copied for the event hint.
    Found found = read_state(*list, [&](const MovableListState& s) {
        const MovableListItem& item = s.list().elem(visible_item(s, from));
        const IdLp elem_id = item.pointed_by->idlp();
        const MovableListElement* elem = s.get_element(elem_id);
        if (!elem) fatal("no entry found for key");
        return Found{elem_id, elem->value, op_index(s, from), op_index(s, to)};
    });
    // The op names the element by its id as well as by position, which is how its identity
    // survives the move. The plain casts in the hint lose nothing: a user index is never larger
    // than its op index, and op_index32 has already bounded those.
    return txn.apply_local_op(
        *list->doc, list->idx,
        ListOpContent::Move{op_index32(found.from_op), found.elem_id, op_index32(found.to_op)},
        EventHint::Move{static_cast<uint32_t>(from), static_cast<uint32_t>(to),
                        std::move(found.value)});
}

Result<void, VornError> MovableListHandler::delete_(uint64_t pos, uint64_t len) const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_))
        return detached_list_delete(**detached, pos, len, "MovableListHandler::delete");
    return with_txn(std::get<AttachedHandler>(inner_).doc,
                    [&](Transaction& txn) { return delete_with_txn(txn, pos, len); });
}

Result<void, VornError> MovableListHandler::delete_with_txn(Transaction& txn, uint64_t pos,
                                                            uint64_t len) const {
    if (len == 0) return {};
    const uint64_t current = this->len();
    uint64_t end = 0;
    // A sum that wraps would look like a small end and pass the next check, so it is reported as
    // out of bound at the largest index.
    if (__builtin_add_overflow(pos, len, &end))
        return std::unexpected(out_of_bound(std::numeric_limits<uint64_t>::max(), current,
                                            "MovableListHandler::delete_with_txn"));
    // As len is at least 1 here, this also refuses a pos at or past the end.
    if (end > current)
        return std::unexpected(out_of_bound(end, current, "MovableListHandler::delete_with_txn"));
    const AttachedHandler* list = TRY(with_state());
    // Each delete removes the item before the next one, so the k-th item's op index when its
    // own delete runs is pos plus the empty items before it.
    std::vector<std::pair<ID, uint64_t>> targets =
        read_state(*list, [&](const MovableListState& s) {
            std::vector<std::pair<ID, uint64_t>> out;
            for (uint64_t k = pos; k < end; ++k) {
                const LeafIndex leaf = visible_item(s, k);
                // With items A, empty, B, C, deleting two from pos 1 finds B at op index 2 and C
                // at 3. B gives 1 + (2 - 1) = 2 and C gives 1 + (3 - 2) = 2, which is where C
                // stands once B is gone. The item ids are gathered now too, while all the targets
                // are still in place.
                out.emplace_back(s.list().elem(leaf).id.id(),
                                 pos + (s.path_index(leaf, false) - k));
            }
            return out;
        });
    for (const auto& [id, op_pos] : targets) {
        const DeleteSpan span{static_cast<int64_t>(op_pos), 1};
        // The hint stays at pos for each op, because the next element slides into that place. A
        // failure partway returns at once, with the earlier deletes already applied to the
        // transaction.
        TRY(txn.apply_local_op(*list->doc, list->idx,
                               ListOpContent::Delete{DeleteSpanWithId{id, span}},
                               EventHint::DeleteList{DeleteSpan{static_cast<int64_t>(pos), 1}}));
    }
    return {};
}

VornValue MovableListHandler::get_value() const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_))
        return detached_list_value(**detached);
    return attached_list_value(std::get<AttachedHandler>(inner_));
}

VornValue MovableListHandler::get_deep_value() const {
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_))
        return detached_list_deep_value(**detached);
    const AttachedHandler& list = std::get<AttachedHandler>(inner_);
    return list.doc->state->lock()->get_deep_value_of(list.idx);
}

std::optional<Cursor> MovableListHandler::get_cursor(uint64_t pos, Side side) const {
    const auto* list = std::get_if<AttachedHandler>(&inner_);
    if (!list) return std::nullopt;
    // The anchor is the item (the position), not the element that sits on it.
    const auto [length, anchor] = read_state(*list, [&](const MovableListState& s) {
        std::optional<ID> item;
        // At or past the end there is no item to hold on to, so the anchor stays empty and the
        // length, read under the same lock, goes along with it.
        if (pos < s.len()) item = s.list().elem(visible_item(s, pos)).id.id();
        return std::pair{uint64_t{s.len()}, item};
    });
    return cursor_at(list->id, pos, side, length, anchor);
}

Result<MovableListHandler, VornError> MovableListHandler::attach(
    Transaction& txn, const AttachedHandler& target) const {
    // The handler on the target comes first because both copy helpers write through it; the source
    // is read from this handler's own form.
    const MovableListHandler copy(target);
    if (const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_)) {
        TRY(copy_detached_items(copy, txn, **detached, target));
    } else {
        TRY(copy_attached_items(copy, txn, std::get<AttachedHandler>(inner_)));
    }
    return copy;
}

std::vector<Handler> MovableListHandler::detached_children() const {
    const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_);
    return detached ? detached_list_children(**detached) : std::vector<Handler>{};
}

const void* MovableListHandler::detached_state() const {
    const auto* detached = std::get_if<std::shared_ptr<State>>(&inner_);
    // Copies of one detached handler give the same address, since they share the state. The
    // pointer does not keep that state alive.
    return detached ? detached->get() : nullptr;
}

void debug_fmt(DebugOut& out, const MovableListHandler& handler) {
    out.write("MovableListHandler ").write(to_string(handler.id()));
}

}  // namespace vorn
