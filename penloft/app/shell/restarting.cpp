#include "penloft/app/shell/restarting.h"

namespace penloft::app::shell {

void abandon_restart(ui::App& app) { (void)app.remove_global<menus::Restarting>(); }

ui::Subscription end_after_last_window(ui::App& app) {
    return app.on_window_closed([](ui::WindowId, ui::App& cx) {
        if (!cx.windows().empty()) return;
        // Removed before restarting, so that a later closed-window notice cannot restart again.
        if (cx.remove_global<menus::Restarting>()) {
            cx.restart();
        } else {
            cx.quit();
        }
    });
}

}  // namespace penloft::app::shell
