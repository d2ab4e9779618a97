// The scripted run's window probes: what holds the keyboard, the title-bar lines, the appearance
// line, and the document's text and caret as the window shows them. They read the window's
// Shell and its document view and never change them. Main thread only, between the run's awaits.
#pragma once

#include <string>
#include <string_view>

#include "ui/core/async_app.h"
#include "ui/core/entity.h"
#include "ui/window/window_id.h"

namespace penloft::app::shell {
class Shell;
}

namespace penloft::app::tour::shell {

// The keyboard owners, by index: "the penloft", "the outline", "history", "the comments",
// "Export All", "the find bar", "nothing".
std::string_view owner_name(int index);

// The index of what holds the window's keyboard; a window or an application that has gone
// answers 6, "nothing".
int keyboard_holder(ui::WindowId window, const ui::AsyncApp& app);

// Prints "drive: <label> keyboard <owner>" and answers the owner's index; a window or an
// application that has gone answers 6, "nothing".
int keyboard_owner(std::string_view label, ui::WindowId window, const ui::AsyncApp& app);

// "drive: <label> title <window title> named <title> modified <flag> at <path>[ [notice]]", then
// "drive:        text <first 60 characters of the shown text>".
void print_title(const ui::Entity<app::shell::Shell>& shell, std::string_view label, ui::App& app);

// "drive: appearance <view> · theme <mode> · page #rrggbb · bars #rrggbb · ink #rrggbb · take
// #rrggbb", with no line feed.
std::string print_appearance(const ui::Entity<app::shell::Shell>& shell, ui::App& app);

// Whether the window's focused element is the document view; false when the window has gone.
bool keyboard_holder_is_view(ui::WindowId window, const ui::AsyncApp& app);

// One wheel event of 600 pixels down over the middle of the canvas's visible part.
void wheel_over_view(const ui::Entity<app::shell::Shell>& shell, ui::WindowId window,
                     const ui::AsyncApp& app);

// A copy of the view's shown text.
std::string document_text(const ui::Entity<app::shell::Shell>& shell, ui::App& app);

}  // namespace penloft::app::tour::shell
