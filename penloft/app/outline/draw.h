// What the outline pane draws beside its rows: the preview under the pointer while a row is
// carried, and the text of the structure-issues line. Main thread only.
#pragma once

#include <cstddef>
#include <string>

#include "ui/core/app.h"
#include "ui/element/element.h"
#include "ui/kit/icons.h"

namespace penloft::app::outline {

// The carried row under the pointer: its kind icon and text; nothing when the drag was refused.
struct Carried {
    std::string text;
    ui::IconName icon = ui::IconName::Pilcrow;
    bool started = false;
    ui::AnyElement render(ui::Window& window, ui::Context<Carried>& cx);
};

// "⚠ 1 invariant issue", "⚠ <n> invariant issues".
std::string issues_label(size_t count);

}  // namespace penloft::app::outline
