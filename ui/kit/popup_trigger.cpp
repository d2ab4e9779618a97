#include "ui/kit/popup_trigger.h"

#include "ui/window/window.h"

namespace ui::detail {

AnyElement trigger_element(PopupTrigger trigger, bool open) {
    if (auto* button = std::get_if<Button>(&trigger)) {
        // Only ever turns selection on: the owner may show the button selected for reasons of
        // its own.
        if (open) return AnyElement(std::move(*button).selected(true));
        return AnyElement(std::move(*button));
    }
    return std::move(std::get<AnyElement>(trigger));
}

void report_open_change(const OpenChangeHandler& handler, bool open, Window& window, App& app) {
    if (!handler) return;
    app.defer([handler, open, id = window.id()](App& later) {
        (void)later.update_window(id, [&](Window& w, App& a) { handler(open, w, a); });
    });
}

}  // namespace ui::detail
