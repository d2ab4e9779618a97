// The base of the kit's components: a component is built fresh each frame with a fluent chain,
// like a div, and draws as the element its `render(Window&, App&) &&` answers when it requests
// layout, so that it reads the theme and the window's state of that frame. Main thread only.
//
// A setter called on a named builder changes it in place (`std::move(row).child(x);`); never
// assign its answer back to the builder, which would move the builder into itself.
#pragma once

#include <optional>
#include <utility>

#include "ui/element/element.h"

namespace ui {

template <class Derived>
class Component {
public:
    using RequestLayoutState = std::optional<AnyElement>;
    using PrepaintState = bool;

    std::pair<LayoutId, RequestLayoutState> request_layout(Window& window, App& app) {
        AnyElement rendered(static_cast<Derived&&>(*this).render(window, app));
        const LayoutId layout = rendered.request_layout(window, app);
        return {layout, std::move(rendered)};
    }
    PrepaintState prepaint(Bounds, RequestLayoutState& rendered, Window& window, App& app) {
        rendered->prepaint(window, app);
        return true;
    }
    void paint(Bounds, RequestLayoutState& rendered, PrepaintState&, Window& window, App& app) {
        rendered->paint(window, app);
    }

protected:
    Derived&& self() { return static_cast<Derived&&>(*this); }
};

// Padding of `vertical` pixels above and below and `horizontal` pixels at the sides.
inline Edges<DefiniteLength> padding_xy(float vertical, float horizontal) {
    return {Pixels{vertical}, Pixels{horizontal}, Pixels{vertical}, Pixels{horizontal}};
}

}  // namespace ui
