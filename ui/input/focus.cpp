/*
 * Gives out focus identities and compares them with the id a window holds, directly or through the
 * focus path of a dispatch tree.
 */
#include "ui/input/focus.h"

#include <algorithm>
#include <atomic>

#include "ui/input/dispatch_tree.h"

namespace ui {

FocusHandle FocusHandle::create() {
    static std::atomic<FocusId> next_id{1};
    // Uniqueness needs only the atomic increment, so relaxed order is enough.
    return FocusHandle(next_id.fetch_add(1, std::memory_order_relaxed));
}

void FocusHandle::focus(WindowFocus& window) const {
    window.focus(id_);
}

bool FocusHandle::is_focused(const WindowFocus& window) const {
    return window.focused() == id_;
}

bool FocusHandle::contains_focused(const WindowFocus& window, const DispatchTree& tree) const {
    const std::vector<DispatchTree::NodeId> path = tree.focus_path(window.focused());
    return std::any_of(path.begin(), path.end(),
                       [&](DispatchTree::NodeId node) { return tree.focus_id(node) == id_; });
}

}  // namespace ui
