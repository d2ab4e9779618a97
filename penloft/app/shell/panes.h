// The panes a document window places around its document view, and the names the window gives
// to where its keyboard is. A pane is its owner's entity; the window only places its element and
// asks its focus handle whether it holds the keyboard. Main thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "penloft/app/menus/application_menu.h"
#include "ui/element/element.h"
#include "ui/input/focus.h"

namespace penloft::app::shell {

// Which pane stands beside the reading pane: the menus word their View entries by it.
using menus::SidePane;

// Which part of the window holds the keyboard.
enum class KeyboardHolder : uint8_t {
    Document = 0,
    Outline = 1,
    History = 2,
    Comments = 3,
    ExportAll = 4,
    FindBar = 5,
    Nothing = 6,
};

// A pane plugged into the window. Until its owner plugs it in, `view` is empty and the body
// draws an empty container under the pane's id in its place.
struct PaneSlot {
    // Places the pane's entity, as `ui::AnyElement(entity)` does.
    std::function<ui::AnyElement()> view;
    // The handle whose element, or one inside it, holding the focus means the pane holds the
    // keyboard; the pane's first field for the export pane.
    ui::FocusHandle focus = ui::FocusHandle::create();
};

// Every pane of a window, the document view aside.
struct Panes {
    PaneSlot outline;
    PaneSlot history;
    PaneSlot comments;
    PaneSlot export_all;
    PaneSlot find_bar;
};

}  // namespace penloft::app::shell
