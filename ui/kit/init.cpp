#include "ui/kit/init.h"

// g++ 12 at -O2 sees the application's queued effects (a variant) as maybe uninitialised once a
// global's update is inlined here; they are not.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <memory>
#include <string_view>
#include <vector>

#include "ui/core/app.h"
#include "ui/input/action_registry.h"
#include "ui/input/key_binding.h"
#include "ui/input/keymap.h"
#include "ui/kit/actions.h"
#include "ui/kit/button.h"
#include "ui/kit/input_actions.h"
#include "ui/kit/popover.h"
#include "ui/kit/theme.h"
#include "ui/kit/tree_list.h"

namespace ui {
namespace {

const ActionRegistration<SelectUp> register_select_up;
const ActionRegistration<SelectDown> register_select_down;
const ActionRegistration<OpenSubmenu> register_open_submenu;
const ActionRegistration<CloseSubmenu> register_close_submenu;
const ActionRegistration<Expand> register_expand;
const ActionRegistration<Collapse> register_collapse;
const ActionRegistration<Confirm> register_confirm;
const ActionRegistration<Cancel> register_cancel;
const ActionRegistration<ToggleChecked> register_toggle_checked;
const ActionRegistration<FocusNext> register_focus_next;
const ActionRegistration<FocusPrevious> register_focus_previous;

template <class A>
void add_binding(std::vector<KeyBinding>& bindings, std::string_view keys,
                 std::string_view context) {
    auto binding = KeyBinding::make(keys, std::make_unique<A>(), context);
    if (!binding) fatal("a key binding of the component kit does not parse");
    bindings.push_back(std::move(*binding));
}

// Marks an App whose keys the kit has bound.
struct KitBound {};

}  // namespace

void init(App& app) {
    if (!app.has_global<Theme>()) app.set_global(Theme::default_light());
    if (app.has_global<KitBound>()) return;
    app.set_global(KitBound{});
    std::vector<KeyBinding> bindings;
    for (std::string_view context : {kListContext, kMenuContext}) {
        add_binding<SelectUp>(bindings, "up", context);
        add_binding<SelectDown>(bindings, "down", context);
        add_binding<Confirm>(bindings, "enter", context);
        add_binding<Cancel>(bindings, "escape", context);
    }
    add_binding<SelectUp>(bindings, "up", kTreeContext);
    add_binding<SelectDown>(bindings, "down", kTreeContext);
    add_binding<Expand>(bindings, "right", kTreeContext);
    add_binding<Collapse>(bindings, "left", kTreeContext);
    add_binding<Confirm>(bindings, "enter", kTreeContext);
    add_binding<OpenSubmenu>(bindings, "right", kMenuContext);
    add_binding<CloseSubmenu>(bindings, "left", kMenuContext);
    add_binding<Cancel>(bindings, "escape", kDialogContext);
    add_binding<Confirm>(bindings, "enter", kDialogContext);
    // Everywhere: the Root moves the keyboard round the window's controls.
    add_binding<FocusNext>(bindings, "tab", "");
    add_binding<FocusPrevious>(bindings, "shift-tab", "");
    add_binding<Cancel>(bindings, "escape", kPopoverContext);
    add_binding<Confirm>(bindings, "enter", kButtonContext);
    add_binding<Confirm>(bindings, "space", kButtonContext);
    add_binding<ToggleChecked>(bindings, "space", kToggleContext);
    // A select's field opens its list on enter and space as a button does, and on down too.
    add_binding<Confirm>(bindings, "enter", kSelectContext);
    add_binding<Confirm>(bindings, "space", kSelectContext);
    add_binding<SelectDown>(bindings, "down", kSelectContext);
    input::bind_input_keys(bindings);
    // Enter in a field of a dialog confirms the dialog: bound after the field's own Enter, which
    // it overrides there.
    add_binding<Confirm>(bindings, "enter", "Dialog > Input");
    app.bind_keys(std::move(bindings));
}

}  // namespace ui
