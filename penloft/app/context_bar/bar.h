// The Context Bar drawn: the row's items as buttons, the count, rules, the More menu and the hide
// button, in a rounded frame that fades in and out as the bar's memory says. The record is built
// afresh each frame by the reading pane; the memory is the window's. Main thread, while a window
// draws.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "penloft/app/context_bar/items.h"
#include "penloft/app/context_bar/memory.h"
#include "ui/element/element.h"
#include "ui/input/focus.h"
#include "ui/paint/color.h"

namespace ui {
class App;
class Window;
}  // namespace ui

namespace penloft::app::context_bar {

struct ContextBar {
    std::optional<Row> row;
    // Where the buttons' actions go and their key hints are looked up: the document view's.
    ui::FocusHandle focus;
    // Run by the hide button.
    std::function<void(ui::Window&, ui::App&)> on_hide;
    std::optional<ui::Hsla> shadow;
    ui::Hsla fill;
    ui::Hsla edge;
};

// An application global that replaces the steady clock the bar's memory is advanced by, for
// tests.
struct BarClock {
    std::function<Memory::Clock::time_point()> now;
};
Memory::Clock::time_point bar_now(ui::App& app);

// Advances `memory` with the record's row and draws "context-bar" holding "context-bar-row", or
// nothing while the bar is hidden. While it enters, holds or fades it asks for further frames.
ui::AnyElement render(ContextBar bar, Memory& memory, ui::Window& window, ui::App& app);

}  // namespace penloft::app::context_bar
