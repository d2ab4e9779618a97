// What the list and the movable list share: both keep a detached content of one DetachedList
// and store their attached value as a list. Each call takes the lock it needs; `where` names
// the calling operation in OutOfBound errors.
#pragma once

#include <cstdint>
#include <vector>

#include "vorn/common/value.h"
#include "vorn/handler/handler.h"
#include "vorn/handler/handler_core.h"

namespace vorn {

using DetachedListState = DetachedState<DetachedList>;

// Children as Container references.
VornValue detached_list_value(DetachedListState& state);
VornValue detached_list_deep_value(DetachedListState& state);
std::vector<Handler> detached_list_children(DetachedListState& state);
// The stored value; an empty list when nothing is stored yet.
VornValue attached_list_value(const AttachedHandler& list);

uint64_t detached_list_len(DetachedListState& state);
// Position len appends; past it is OutOfBound. A value holding a container reference is ArgErr.
[[nodiscard]] Result<void, VornError> detached_list_insert(DetachedListState& state, uint64_t pos,
                                                           VornValue value, const char* where);
// Keeps the child handler itself; refused when the child holds this list.
[[nodiscard]] Result<Handler, VornError> detached_list_insert_container(DetachedListState& state,
                                                                        uint64_t pos, Handler child,
                                                                        const char* where);
// Removes [pos, pos + len); a range past the end (or overflowing) is OutOfBound.
[[nodiscard]] Result<void, VornError> detached_list_delete(DetachedListState& state, uint64_t pos,
                                                           uint64_t len, const char* where);

// Appends a detached list's items to the attached `copy`, children attached as new containers,
// and marks the detached content as copied there.
template <class ListLike>
[[nodiscard]] Result<void, VornError> copy_detached_items(const ListLike& copy, Transaction& txn,
                                                          DetachedListState& state,
                                                          const AttachedHandler& target) {
    std::lock_guard lock(state.mutex);
    uint64_t pos = 0;
    for (const ValueOrHandler& item : state.value) {
        if (const VornValue* value = item.as_value()) {
            TRY(copy.insert_with_txn(txn, pos++, *value));
        } else {
            TRY(copy.insert_container_with_txn(txn, pos++, *item.as_handler()));
        }
    }
    state.attached = target;
    return {};
}

// Appends an attached list's elements to `copy`; each child container of `source` is copied
// into a new one.
template <class ListLike>
[[nodiscard]] Result<void, VornError> copy_attached_items(const ListLike& copy, Transaction& txn,
                                                          const AttachedHandler& source) {
    const VornValue values = attached_list_value(source);
    uint64_t pos = 0;
    for (const VornValue& value : values.as_list()) {
        if (value.kind() == VornValue::Kind::Container) {
            TRY(copy.insert_container_with_txn(
                txn, pos++, Handler::new_attached(value.as_container(), source.doc)));
        } else {
            TRY(copy.insert_with_txn(txn, pos++, value));
        }
    }
    return {};
}

}  // namespace vorn
