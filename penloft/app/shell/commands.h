// The window commands of a document window and their routing. Each command reaching the
// application is answered by one document window: the active one, else the one last active while
// still open. Closed windows drop out of the routing. Main thread only.
#pragma once

#include <optional>
#include <string_view>

#include "ui/core/app.h"
#include "ui/input/action.h"

namespace penloft::app {

struct NewPenloft : ui::ActionOf<NewPenloft> {
    static constexpr std::string_view kName = "penloft_app::NewPenloft";
    bool operator==(const NewPenloft&) const = default;
};
struct Open : ui::ActionOf<Open> {
    static constexpr std::string_view kName = "penloft_app::Open";
    bool operator==(const Open&) const = default;
};
struct Save : ui::ActionOf<Save> {
    static constexpr std::string_view kName = "penloft_app::Save";
    bool operator==(const Save&) const = default;
};
struct SaveAs : ui::ActionOf<SaveAs> {
    static constexpr std::string_view kName = "penloft_app::SaveAs";
    bool operator==(const SaveAs&) const = default;
};
struct CloseWindow : ui::ActionOf<CloseWindow> {
    static constexpr std::string_view kName = "penloft_app::CloseWindow";
    bool operator==(const CloseWindow&) const = default;
};
struct OpenAnotherWindow : ui::ActionOf<OpenAnotherWindow> {
    static constexpr std::string_view kName = "penloft_app::OpenAnotherWindow";
    bool operator==(const OpenAnotherWindow&) const = default;
};
struct Minimize : ui::ActionOf<Minimize> {
    static constexpr std::string_view kName = "penloft_app::Minimize";
    bool operator==(const Minimize&) const = default;
};
struct Zoom : ui::ActionOf<Zoom> {
    static constexpr std::string_view kName = "penloft_app::Zoom";
    bool operator==(const Zoom&) const = default;
};

}  // namespace penloft::app

namespace penloft::app::shell {

// Makes `window`, a document window just opened, one that the window commands can reach; the
// application's listeners are installed with the first window.
void register_window_commands(ui::App& app, ui::Window& window);

// The document window that answers a window command now: the active window when it is an open
// document window, else the open document window that was active last, else the last opened.
std::optional<ui::WindowId> command_window(ui::App& app);

}  // namespace penloft::app::shell
