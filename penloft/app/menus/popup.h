// A menu of the application menu as the kit's popup menu: its entries dispatch their actions,
// its ticks and submenus carried over. Main thread only.
#pragma once

#include "penloft/app/menus/application_menu.h"
#include "ui/kit/popup_menu.h"

namespace penloft::app::menus {

// `popup` with `menu`'s items appended.
ui::PopupMenu filled(ui::PopupMenu popup, const Menu& menu);

// A builder for the kit that fills the popup with a copy of `menu`.
ui::PopupMenu::Builder popup_builder(Menu menu);

}  // namespace penloft::app::menus
