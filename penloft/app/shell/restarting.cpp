#include "penloft/app/shell/restarting.h"

namespace penloft::app::shell {

void abandon_restart(ui::App& app) { (void)app.remove_global<menus::Restarting>(); }

ui::Subscription restart_after_last_window(ui::App& app) {
    return app.on_window_closed([](ui::WindowId, ui::App& cx) {
        if (!cx.windows().empty()) return;
        // Removed before restarting, so that a later closed-window notice finds nothing to do.
        if (!cx.remove_global<menus::Restarting>()) return;
        cx.restart();
    });
}

}  // namespace penloft::app::shell
