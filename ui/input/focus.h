// Focus handles name focusable elements; a window's focus says which one holds the keyboard.
// Whether a handle contains the focus is read from the window's dispatch tree of its last
// frame. Main thread only.
#pragma once

#include <cstdint>
#include <optional>

namespace ui {

class DispatchTree;
class WindowFocus;

using FocusId = uint64_t;

class FocusHandle {
public:
    // A handle with an identity no other handle of the process has.
    static FocusHandle create();

    FocusId id() const { return id_; }
    bool operator==(const FocusHandle&) const = default;

    void focus(WindowFocus& window) const;
    bool is_focused(const WindowFocus& window) const;
    // True when this handle's element is the focused one or one of its ancestors in `tree`.
    bool contains_focused(const WindowFocus& window, const DispatchTree& tree) const;

private:
    explicit FocusHandle(FocusId id) : id_(id) {}
    FocusId id_;
};

class WindowFocus {
public:
    std::optional<FocusId> focused() const { return focused_; }
    void focus(FocusId id) { focused_ = id; }
    void blur() { focused_.reset(); }

private:
    std::optional<FocusId> focused_;
};

}  // namespace ui
