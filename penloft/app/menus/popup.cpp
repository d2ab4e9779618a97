/*
 * Turns a Menu into the kit's popup menu, item by item. `filled` appends to the popup it is given,
 * and a submenu gets a builder from `popup_builder` that calls `filled` again, so nested menus
 * take the same path.
 */
#include "penloft/app/menus/popup.h"

#include <memory>
#include <utility>

namespace penloft::app::menus {

ui::PopupMenu filled(ui::PopupMenu popup, const Menu& menu) {
    // The kit's setters change a named menu in place.
    for (const MenuItem& item : menu.items) {
        switch (item.kind) {
            case MenuItem::Kind::Separator: std::move(popup).separator(); break;
            case MenuItem::Kind::Submenu:
                std::move(popup).submenu(
                    item.label, popup_builder(Menu{.name = item.label, .items = item.items}));
                break;
            case MenuItem::Kind::Action:
                // An Action item must hold an action: it is dereferenced here without a test.
                std::move(popup).entry(item.label, *item.action);
                if (item.checked) std::move(popup).checked(true);
                break;
        }
    }
    return popup;
}

ui::PopupMenu::Builder popup_builder(Menu menu) {
    // Copies of the builder share one menu instead of copying its items.
    return [menu = std::make_shared<const Menu>(std::move(menu))](
               ui::PopupMenu popup, ui::Window&, ui::App&) { return filled(std::move(popup), *menu); };
}

}  // namespace penloft::app::menus
