// A window known by its id and the type of its root view: code that outlives an update (tasks,
// listeners, other windows) keeps one and reaches the window and its root through it. Main
// thread only.
#pragma once

#include <expected>
#include <type_traits>

#include "ui/core/app.h"
#include "ui/core/context.h"
#include "ui/window/window.h"

namespace ui {

template <class V>
class WindowHandle {
public:
    explicit WindowHandle(WindowId id) : id_(id) {}

    WindowId id() const { return id_; }

    // Runs `f(V&, Window&, Context<V>&)` as an update of the root view, or answers "window
    // not found" when the window is gone or its root is no V.
    template <class F>
    auto update(App& app, F&& f) const
        -> std::expected<std::invoke_result_t<F&, V&, Window&, Context<V>&>, WindowError> {
        using R = std::invoke_result_t<F&, V&, Window&, Context<V>&>;
        Window* window = app.find_window(id_);
        if (window == nullptr) return std::unexpected(WindowError(WindowError::Kind::NotFound));
        const std::optional<Entity<V>> root = window->root<V>();
        if (!root) return std::unexpected(WindowError(WindowError::Kind::NotFound));
        const auto run = [&](V& view, Context<V>& cx) -> R { return f(view, *window, cx); };
        if constexpr (std::is_void_v<R>) {
            root->update(app, run);
            return {};
        } else {
            return root->update(app, run);
        }
    }

    friend bool operator==(const WindowHandle&, const WindowHandle&) = default;

private:
    WindowId id_;
};

}  // namespace ui
