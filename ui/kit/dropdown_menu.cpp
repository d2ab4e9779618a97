/*
 * Wraps the trigger in a clickable div and keeps its menu in an `OpenMenu` stored under the
 * element's id. Layout fetches that object and builds the wrapper round it, prepaint records where
 * the trigger stands and draws the menu, and a click opens the menu from that record.
 */
#include "ui/kit/dropdown_menu.h"

namespace ui {

std::pair<LayoutId, DropdownMenu::RequestLayoutState> DropdownMenu::request_layout(Window& window,
                                                                                   App& app) {
    open_ = window.with_element_state<std::shared_ptr<detail::OpenMenu>>(
        window.global_element_id(), [](std::optional<std::shared_ptr<detail::OpenMenu>> kept) {
            auto open = kept ? *kept : std::make_shared<detail::OpenMenu>();
            return std::pair{open, open};
        });
    // Set again each frame, so the kept menu calls the handler of the current frame and not one
    // from an earlier build.
    open_->on_open_change = on_open_change_;
    AnyElement element(
        div()
            .id("trigger")
            .child(detail::trigger_element(std::move(*trigger_), open_->is_open(app)))
            .on_click([open = open_, build = build_](const ClickEvent&, Window& w, App& a) {
                // The anchor is read through the shared pointer at the time of the click, so it is
                // the place the latest prepaint recorded.
                open->open(w, a, build, detail::popup_anchor(open->anchor));
            }));
    const LayoutId layout = element.request_layout(window, app);
    return {layout, std::move(element)};
}

DropdownMenu::PrepaintState DropdownMenu::prepaint(Bounds bounds, RequestLayoutState& wrapper,
                                                   Window& window, App& app) {
    wrapper->prepaint(window, app);
    open_->anchor = bounds;
    open_->draw(window, app);
    return true;
}

void DropdownMenu::paint(Bounds, RequestLayoutState& wrapper, PrepaintState&, Window& window,
                         App& app) {
    wrapper->paint(window, app);
}

}  // namespace ui
