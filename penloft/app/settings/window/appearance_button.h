// One button of the appearance choice: a miniature page in the choice's palette above its
// label. Main thread only.
#pragma once

#include <functional>

#include "penloft/app/settings/settings.h"
#include "ui/element/div.h"
#include "ui/input/focus.h"

namespace penloft::app::settings::window {

// "appearance-system", "appearance-light" or "appearance-dark".
std::string_view appearance_button_id(Appearance appearance);

ui::Div appearance_button(Appearance appearance, bool selected, const ui::FocusHandle& focus,
                          std::function<void(ui::Window&, ui::App&)> on_click, ui::Window& window,
                          ui::App& app);

}  // namespace penloft::app::settings::window
