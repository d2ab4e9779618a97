#include "ui/kit/popover.h"

#include "ui/kit/actions.h"
#include "ui/kit/popup_layer.h"

namespace ui {

struct Popover::State {
    bool open = false;
    Bounds anchor;
    FocusHandle focus = FocusHandle::create();
    std::optional<FocusId> focus_before;

    void toggle(Window& window) {
        if (open) {
            close(window);
            return;
        }
        open = true;
        focus_before = window.focus().focused();
        focus.focus(window.focus());
        window.refresh();
    }
    void close(Window& window) {
        if (!open) return;
        open = false;
        if (focus.is_focused(window.focus())) {
            if (focus_before) {
                window.focus().focus(*focus_before);
            } else {
                window.focus().blur();
            }
        }
        window.refresh();
    }
};

std::pair<LayoutId, Popover::RequestLayoutState> Popover::request_layout(Window& window, App& app) {
    state_ = window.with_element_state<std::shared_ptr<State>>(
        window.global_element_id(), [](std::optional<std::shared_ptr<State>> kept) {
            auto state = kept ? *kept : std::make_shared<State>();
            return std::pair{state, state};
        });
    AnyElement element(
        div()
            .id("trigger")
            .child(std::move(*trigger_))
            .on_click([state = state_](const ClickEvent&, Window& w, App&) { state->toggle(w); }));
    const LayoutId layout = element.request_layout(window, app);
    return {layout, std::move(element)};
}

Popover::PrepaintState Popover::prepaint(Bounds bounds, RequestLayoutState& wrapper, Window& window,
                                         App& app) {
    wrapper->prepaint(window, app);
    state_->anchor = bounds;
    if (!state_->open) return true;
    AnyElement panel(detail::popup_surface(app)
                         .flex_col()
                         .p(Pixels{8})
                         .track_focus(state_->focus)
                         .key_context(KeyContext(kPopoverContext))
                         .on_action<Cancel>(
                             [state = state_](const Cancel&, Window& w, App&) { state->close(w); })
                         .child(content_(window, app)));
    detail::defer_popup(window, std::move(panel), detail::popup_anchor(bounds),
                        [state = state_](Window& w, App&) { state->close(w); });
    return true;
}

void Popover::paint(Bounds, RequestLayoutState& wrapper, PrepaintState&, Window& window, App& app) {
    wrapper->paint(window, app);
}

}  // namespace ui
