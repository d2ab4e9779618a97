/*
 * Backs a list handler in its two forms: reads and edits of a detached list, whose items sit in
 * one vector behind the state's mutex, and the read of an attached list's stored value. Reads copy
 * their result out under the lock, so a caller gets a snapshot. Edits check their arguments before
 * they touch the vector, so a refused call leaves the list as it was.
 */
#include "vorn/handler/list_common.h"

#include <limits>

#include "vorn/common/fatal.h"
#include "vorn/doc/document_record.h"

namespace vorn {

VornValue detached_list_value(DetachedListState& state) {
    std::lock_guard lock(state.mutex);
    std::vector<VornValue> out;
    for (const ValueOrHandler& item : state.value)
        out.push_back(item.to_value());
    return VornValue::from_list(std::move(out));
}

// Detached children lock their own mutex while this one is still held, so locks run from parent to
// child. A list that held itself would lock the same mutex twice.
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
    if (!value) fatal("a stored list state should decode");
    return value->value_or(VornValue::from_list({}));
}

uint64_t detached_list_len(DetachedListState& state) {
    std::lock_guard lock(state.mutex);
    return state.value.size();
}

Result<void, VornError> detached_list_insert(DetachedListState& state, uint64_t pos,
                                             VornValue value, const char* where) {
    std::lock_guard lock(state.mutex);
    DetachedList& items = state.value;
    if (pos > items.size()) return std::unexpected(out_of_bound(pos, items.size(), where));
    TRY(check_value_has_no_container(value));
    items.insert(items.begin() + static_cast<ptrdiff_t>(pos), ValueOrHandler(std::move(value)));
    return {};
}

Result<Handler, VornError> detached_list_insert_container(DetachedListState& state, uint64_t pos,
                                                          Handler child, const char* where) {
    // Taken before the check and kept until the insert is done. Without it, one thread putting A
    // into B and another putting B into A could both pass the check and form a cycle.
    std::lock_guard links(detached_links_mutex());
    TRY(check_detached_child(child, &state));
    std::lock_guard lock(state.mutex);
    DetachedList& items = state.value;
    if (pos > items.size()) return std::unexpected(out_of_bound(pos, items.size(), where));
    items.insert(items.begin() + static_cast<ptrdiff_t>(pos), ValueOrHandler(child));
    return child;
}

Result<void, VornError> detached_list_delete(DetachedListState& state, uint64_t pos, uint64_t len,
                                             const char* where) {
    std::lock_guard lock(state.mutex);
    DetachedList& items = state.value;
    uint64_t end = 0;
    // Without this test a wrapped sum could look valid: pos 2^64 - 2 with len 5 gives 3. The error
    // then reports the largest position in place of the sum.
    if (__builtin_add_overflow(pos, len, &end))
        return std::unexpected(
            out_of_bound(std::numeric_limits<uint64_t>::max(), items.size(), where));
    if (end > items.size()) return std::unexpected(out_of_bound(end, items.size(), where));
    items.erase(items.begin() + static_cast<ptrdiff_t>(pos),
                items.begin() + static_cast<ptrdiff_t>(end));
    return {};
}

}  // namespace vorn
