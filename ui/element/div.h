// div: the box element. It lays out its children as a flex box by its style, paints its
// shadows, background and border, clips and scrolls its content when its overflow says so, and
// takes the mouse and keys: hover styles, clicks, wheel scrolling, drag and drop, tooltips,
// focus, a key context and action listeners. Built fresh each frame with a fluent chain:
//
//   div().id("list").flex_col().gap(px(4)).overflow_y_scroll().child(...).on_click(...)
//
// Clicks, drags, tooltips and a scroll position without a handle are remembered across frames
// under the element's id: a div that uses them needs one (a missing id is fatal). Hover styles
// change painting only, never layout. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>
#include <vector>

#include "ui/element/accessibility.h"
#include "ui/element/element.h"
#include "ui/element/scroll_handle.h"
#include "ui/element/styled.h"
#include "ui/input/action_listeners.h"

namespace ui {

struct ClickEvent {
    MouseDown down;
    MouseUp up;
    // 1 for a single click, 2 for a double click, and so on.
    int click_count() const { return down.click_count; }
};

class Div : public Styled<Div> {
public:
    struct PaintState;
    using RequestLayoutState = LayoutId;
    using PrepaintState = std::shared_ptr<PaintState>;

    Div();
    Div(Div&&) noexcept;
    Div& operator=(Div&&) noexcept;
    ~Div();

    Style& style() { return style_; }
    std::optional<ElementId> id() const { return id_; }

    Div&& id(ElementId id) && {
        id_ = std::move(id);
        return std::move(*this);
    }
    Div&& child(AnyElement child) && {
        children_.push_back(std::move(child));
        return std::move(*this);
    }
    Div&& children(std::vector<AnyElement> children) && {
        for (auto& child : children)
            children_.push_back(std::move(child));
        return std::move(*this);
    }

    // Painted instead of the style while the mouse is over the div.
    Div&& hover(std::function<void(Style&)> edit) && {
        hover_ = std::move(edit);
        return std::move(*this);
    }
    // Names the div as a hover group, which the `group_hover` of its descendants follows.
    Div&& group(std::string name) && {
        group_ = std::move(name);
        return std::move(*this);
    }
    Div&& group_hover(std::string group, std::function<void(Style&)> edit) && {
        group_hover_ = {std::move(group), std::move(edit)};
        return std::move(*this);
    }
    // Hides what lies beneath from the mouse.
    Div&& occlude() && {
        occlude_ = true;
        return std::move(*this);
    }

    // The div takes the keyboard focus for `handle`: a mouse press on it focuses it, and the
    // dispatch tree holds it, so that keys reach the listeners on its path.
    Div&& track_focus(FocusHandle handle) && {
        focus_ = handle;
        return std::move(*this);
    }
    // With track_focus: the div is a control that Tab and Shift+Tab stop at, in element order.
    Div&& tab_stop() && {
        tab_stop_ = true;
        return std::move(*this);
    }
    Div&& key_context(KeyContext context) && {
        key_context_ = std::move(context);
        return std::move(*this);
    }
    // Calls `f(const A&, Window&, App&)` for each action A dispatched while the focus is in
    // this div, unless a listener nearer the focus took it; the listener takes the action. One
    // that may leave it to the listeners further out is `f(const A&, DispatchContext&, Window&,
    // App&)` and calls `DispatchContext::propagate`.
    template <class A, class F>
    Div&& on_action(F f) && {
        action_listeners_.push_back(
            {action_type_id<A>(), [f = std::move(f)](const Action& action, DispatchContext& cx,
                                                     Window& window, App& app) {
                 if constexpr (std::is_invocable_v<F&, const A&, DispatchContext&, Window&, App&>) {
                     f(static_cast<const A&>(action), cx, window, app);
                 } else {
                     f(static_cast<const A&>(action), window, app);
                 }
             },
             DispatchPhase::Bubble});
        return std::move(*this);
    }

    // As on_action, but in the capture phase, before the elements nearer the focus see the
    // action: `f(const A&, DispatchContext&, Window&, App&)`, which ends the dispatch with
    // DispatchContext::stop_propagation.
    template <class A, class F>
    Div&& capture_action(F f) && {
        action_listeners_.push_back(
            {action_type_id<A>(),
             [f = std::move(f)](const Action& action, DispatchContext& cx, Window& window,
                                App& app) { f(static_cast<const A&>(action), cx, window, app); },
             DispatchPhase::Capture});
        return std::move(*this);
    }

    // Mouse listeners run when the event happens over the div, in the bubble phase, topmost
    // element first; each is called as f(const Event&, Window&, App&).
    Div&& on_mouse_down(MouseButton button,
                        std::function<void(const MouseDown&, Window&, App&)> f) &&;
    Div&& on_mouse_up(MouseButton button, std::function<void(const MouseUp&, Window&, App&)> f) &&;
    Div&& on_mouse_move(std::function<void(const MouseMove&, Window&, App&)> f) &&;
    // Runs with true when the pointer comes over the div and with false when it leaves; the
    // div needs an id, under which it remembers which it was.
    Div&& on_hover(std::function<void(bool hovered, Window&, App&)> f) &&;
    // A left press and release both over the div.
    Div&& on_click(std::function<void(const ClickEvent&, Window&, App&)> f) &&;
    // Runs before the div's own scrolling; stop_propagation keeps the div from scrolling.
    Div&& on_scroll_wheel(std::function<void(const Wheel&, Window&, App&)> f) &&;

    // Pressing on the div and moving drags `value`; `preview(const T&, Window&, App&)`, called
    // once when the drag starts, answers the view (an Entity of a type that renders) drawn under
    // the mouse while it is dragged.
    template <class T, class F>
    Div&& on_drag(T value, F preview) && {
        auto shared = std::make_shared<const T>(std::move(value));
        drag_ = DragSource{
            .type = typeid(T),
            .value = shared,
            .start_preview = [shared, preview = std::move(preview)](Window& window, App& app) {
                return [view = preview(*shared, window, app)](Window&, App&) {
                    return AnyElement(view);
                };
            }};
        return std::move(*this);
    }
    // Calls `f(const T&, Window&, App&)` when a dragged T is released over the div.
    template <class T, class F>
    Div&& on_drop(F f) && {
        drops_.push_back(
            {typeid(T), [f = std::move(f)](const void* value, Window& window, App& app) {
                 f(*static_cast<const T*>(value), window, app);
             }});
        return std::move(*this);
    }

    // What assistive technology is told of the div; the elements with a role that it contains
    // go inside it in the window's accessible tree. A div that tracks the focus is told
    // focusable, and focused while it holds the keyboard.
    Div&& accessible(AccessRole role, std::string name) && {
        accessible_.role = role;
        accessible_.name = std::move(name);
        has_accessible_ = true;
        return std::move(*this);
    }
    Div&& accessible_state(AccessState state) && {
        accessible_.state = state;
        return std::move(*this);
    }
    Div&& accessible_value(std::string value) && {
        accessible_.value = std::move(value);
        return std::move(*this);
    }

    // The scroll position lives in `handle`, where others can read and set it.
    Div&& track_scroll(ScrollHandle handle) && {
        scroll_handle_ = std::move(handle);
        return std::move(*this);
    }
    // After the mouse has rested on the div a moment, `build(Window&, App&)` answers the element
    // shown beside it, over everything else, until the mouse leaves.
    Div&& tooltip(std::function<AnyElement(Window&, App&)> build) && {
        tooltip_ = std::move(build);
        return std::move(*this);
    }

    std::pair<LayoutId, RequestLayoutState> request_layout(Window& window, App& app);
    PrepaintState prepaint(Bounds bounds, RequestLayoutState& layout, Window& window, App& app);
    void paint(Bounds bounds, RequestLayoutState& layout, PrepaintState& state, Window& window,
               App& app);

private:
    struct ActionListenerEntry {
        ActionTypeId type;
        std::function<void(const Action&, DispatchContext&, Window&, App&)> callback;
        DispatchPhase phase = DispatchPhase::Bubble;
    };
    struct DragSource {
        std::type_index type;
        std::shared_ptr<const void> value;
        std::function<std::function<AnyElement(Window&, App&)>(Window&, App&)> start_preview;
    };
    struct DropEntry {
        std::type_index type;
        std::function<void(const void*, Window&, App&)> callback;
    };

    bool takes_mouse() const;
    bool scrolls() const;
    // The style as the hover styles over it change it; none when none applies.
    std::optional<Style> hover_style(const PaintState& state, Window& window) const;
    void paint_background(Bounds bounds, const Style& style, Window& window) const;
    void add_mouse_listeners(const PaintState& state, Window& window);
    void add_key_listeners(Window& window, App& app);

    std::optional<ElementId> id_;
    Style style_;
    std::vector<AnyElement> children_;
    std::function<void(Style&)> hover_;
    std::optional<std::string> group_;
    std::optional<std::pair<std::string, std::function<void(Style&)>>> group_hover_;
    bool occlude_ = false;
    std::optional<FocusHandle> focus_;
    bool tab_stop_ = false;
    KeyContext key_context_;
    std::vector<ActionListenerEntry> action_listeners_;
    std::vector<std::pair<MouseButton, std::function<void(const MouseDown&, Window&, App&)>>>
        mouse_down_;
    std::vector<std::pair<MouseButton, std::function<void(const MouseUp&, Window&, App&)>>>
        mouse_up_;
    std::vector<std::function<void(const MouseMove&, Window&, App&)>> mouse_move_;
    std::function<void(bool, Window&, App&)> hover_listener_;
    std::function<void(const ClickEvent&, Window&, App&)> click_;
    std::vector<std::function<void(const Wheel&, Window&, App&)>> wheel_;
    std::optional<DragSource> drag_;
    std::vector<DropEntry> drops_;
    std::optional<ScrollHandle> scroll_handle_;
    std::function<AnyElement(Window&, App&)> tooltip_;
    Accessible accessible_;
    bool has_accessible_ = false;
};

Div div();

}  // namespace ui
