#include "penloft/app/shell/shell.h"
#include "ui/kit/dialog.h"

namespace penloft::app::shell {

void Shell::build_menus() {
    // A scripted run's windows have no menus at all.
    if (scripted_) return;
    menus_ = menus::application_menus(menu_state_);
    ++menu_revision_;
}

void Shell::set_menu_state(const menus::MenuState& state) {
    if (state == menu_state_) return;
    menu_state_ = state;
    build_menus();
}

void Shell::toggle_application_menu(ui::Window& window, ui::Context<Shell>& cx) {
    if (open_menu_) {
        open_menu_.reset();
    } else if (!menus_.empty() && !ui::has_open_dialog(window, cx.app())) {
        // An open dialog holds the keyboard; a menu would act on the page behind it.
        open_menu_ = 0;
        menus_act_on_page_ = keyboard_holder(window, cx.app()) == KeyboardHolder::Nothing;
    }
    cx.notify();
}

}  // namespace penloft::app::shell
