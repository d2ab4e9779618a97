// How the gallery examples open their one window: shown only when asked for, closing it ends
// the program, and a refusal is told on standard error under the program's name.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/core/app.h"
#include "ui/window/window.h"

namespace examples {

inline void report(const char* program, std::string_view text) {
    std::fprintf(stderr, "%s: %.*s\n", program, static_cast<int>(text.size()), text.data());
}

inline std::optional<ui::WindowId> open_example_window(
    ui::App& app, const char* program, std::string title, ui::Size size, bool windowed,
    const std::function<void(ui::Window&, ui::App&)>& set_root) {
    auto opened = app.open_window(ui::WindowOptions{.bounds = ui::Bounds{{0, 0}, size},
                                                    .title = std::move(title),
                                                    .app_id = "penloft",
                                                    .show = windowed,
                                                    .focus = windowed},
                                  [&](ui::Window& window, ui::App& cx) {
                                      set_root(window, cx);
                                      window.set_close_guard([](ui::Window&, ui::App& closing) {
                                          closing.quit();
                                          return true;
                                      });
                                  });
    if (!opened) {
        report(program, ui::message(opened.error()));
        return std::nullopt;
    }
    return *opened;
}

}  // namespace examples
