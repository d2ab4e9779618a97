/*
 * Wraps the content in a div that listens for right presses and keeps its menu in an `OpenMenu`
 * stored under the element's id. Layout fetches that object first, since the press handler
 * captures it; prepaint then places the wrapper and draws the menu after it.
 */
#include "ui/kit/context_menu.h"

namespace ui {

ContextMenu::ContextMenu(ElementId id, AnyElement content, PopupMenu::Builder build)
    : id_("context-menu-" + detail::debug_form(id)),
      content_(std::move(content)),
      build_(std::move(build)) {}

std::pair<LayoutId, ContextMenu::RequestLayoutState> ContextMenu::request_layout(Window& window,
                                                                                 App& app) {
    open_ = window.with_element_state<std::shared_ptr<detail::OpenMenu>>(
        window.global_element_id(), [](std::optional<std::shared_ptr<detail::OpenMenu>> kept) {
            // The first frame makes the object and later frames get the same pointer, so a handler
            // made in one frame and the drawing of the next act on one menu.
            auto open = kept ? *kept : std::make_shared<detail::OpenMenu>();
            return std::pair{open, open};
        });
    Div wrapper = div().on_mouse_down(
        MouseButton::right,
        [open = open_, build = build_](const MouseDown& down, Window& w, App& a) {
            w.stop_propagation();
            // An anchor without size puts the menu at the pointer itself.
            open->open(w, a, build, Bounds{down.position, {}});
            // Where the press lands on nothing that has a menu (below a list's rows).
            if (open->menu->read(a).items().empty()) open->dismiss(w, a);
        });
    wrapper.style() = style_;
    // Moves the content out, so an instance can be laid out only once.
    AnyElement element(std::move(wrapper).child(std::move(*content_)));
    const LayoutId layout = element.request_layout(window, app);
    return {layout, std::move(element)};
}

ContextMenu::PrepaintState ContextMenu::prepaint(Bounds bounds, RequestLayoutState& wrapper,
                                                 Window& window, App& app) {
    wrapper->prepaint(window, app);
    open_->anchor = bounds;
    open_->draw(window, app);
    return true;
}

void ContextMenu::paint(Bounds, RequestLayoutState& wrapper, PrepaintState&, Window& window,
                        App& app) {
    wrapper->paint(window, app);
}

}  // namespace ui
