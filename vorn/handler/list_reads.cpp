/*
 * Turns list content into plain values and child handlers, from the detached vector under its
 * mutex or from the document's store under the state lock. Results are built while the lock is
 * held and returned as copies.
 */
#include "vorn/handler/list_reads.h"

#include "vorn/common/fatal.h"
#include "vorn/handler/handler.h"

namespace vorn {

VornValue detached_list_value(DetachedListState& state) {
    std::lock_guard lock(state.mutex);
    std::vector<VornValue> out;
    for (const ValueOrHandler& item : state.value)
        out.push_back(item.to_value());
    return VornValue::from_list(std::move(out));
}

// Nested detached children are locked while this list's mutex is held, parent before child.
VornValue detached_list_deep_value(DetachedListState& state) {
    std::lock_guard lock(state.mutex);
    std::vector<VornValue> out;
    for (const ValueOrHandler& item : state.value)
        out.push_back(item.get_deep_value());
    return VornValue::from_list(std::move(out));
}

std::vector<Handler> detached_list_children(DetachedListState& state) {
    std::lock_guard lock(state.mutex);
    std::vector<Handler> children;
    for (const ValueOrHandler& item : state.value)
        if (const Handler* child = item.as_handler()) children.push_back(*child);
    return children;
}

VornValue attached_list_value(const AttachedHandler& list) {
    auto state = list.doc->state->lock();
    Result<std::optional<VornValue>, VornError> value = state->store().try_get_value(list.idx);
    // The return type has no room for an error, so a failed decode ends in fatal; a missing value
    // does not.
    if (!value) fatal("a stored list state should decode");
    return value->value_or(VornValue::from_list({}));
}

}  // namespace vorn
