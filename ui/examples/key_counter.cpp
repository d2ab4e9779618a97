// Opens a window that counts key presses and shows the count: each scripted key is bound to an
// action that adds one to a counter entity. With --selftest it types the script into itself
// through the desktop's input path and exits 0 when every key was counted.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ui/backend_qt/qt_platform.h"
#include "ui/backend_qt/qt_synthetic_input.h"
#include "ui/core/app.h"
#include "ui/input/action_registry.h"
#include "ui/input/keymap.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace {

struct CountKey : ui::ActionOf<CountKey> {
    static constexpr std::string_view kName = "key_counter::CountKey";
    bool operator==(const CountKey&) const = default;
};
const ui::ActionRegistration<CountKey> register_count_key;

struct Counter {
    int presses = 0;
};

struct ScriptedKey {
    std::string_view key;
    ui::Modifiers modifiers;
};

constexpr ScriptedKey kScript[] = {
    {"h", {}},
    {"i", {}},
    {"space", {}},
    {"a", {.shift = true}},
    {"s", {.control = true}},
    {"enter", {}},
    {"left", {}},
    {"f10", {}},
    {"7", {}},
};

// A self-test that hangs would hold up the test run.
constexpr std::chrono::seconds kSelftestPatience{20};

std::string count_text(int presses) {
    return std::to_string(presses) + (presses == 1 ? " key press" : " key presses");
}

std::vector<ui::KeyBinding> script_bindings() {
    std::vector<ui::KeyBinding> bindings;
    for (const auto& scripted : kScript) {
        ui::Keystroke keystroke{
            .modifiers = scripted.modifiers, .key = std::string(scripted.key), .key_char = {}};
        bindings.emplace_back(std::vector{keystroke}, std::make_unique<CountKey>(), std::nullopt);
    }
    return bindings;
}

}  // namespace

int main(int argc, char** argv) {
    const bool selftest = argc > 1 && std::string_view(argv[1]) == "--selftest";
    auto platform = ui::backend_qt::make_qt_platform(argc, argv, {});
    ui::App app(*platform);
    app.bind_keys(script_bindings());

    auto counter = app.new_entity<Counter>([](ui::Context<Counter>&) { return Counter{}; });
    app.on_action<CountKey>([&](const CountKey&, ui::DispatchContext& cx) {
        if (cx.phase() != ui::DispatchPhase::Bubble) return;
        counter.update(app, [](Counter& state, ui::Context<Counter>& counter_cx) {
            ++state.presses;
            counter_cx.notify();
        });
    });

    auto opened = app.open_window(ui::WindowOptions{.bounds = std::nullopt,
                                                    .title = "Key counter",
                                                    .app_id = "penloft",
                                                    .show = true,
                                                    .focus = !selftest},
                                  [&](ui::Window& window, ui::App&) {
                                      window.set_root(counter);
                                      window.platform_window().show_text(count_text(0));
                                      window.set_close_guard([](ui::Window&, ui::App& cx) {
                                          cx.quit();
                                          return true;
                                      });
                                  });
    if (!opened) {
        const std::string_view text = ui::message(opened.error());
        std::fprintf(stderr, "key counter: %.*s\n", static_cast<int>(text.size()), text.data());
        return 1;
    }
    const ui::WindowId window_id = *opened;
    auto shown = app.observe(counter, [window_id](const ui::Entity<Counter>& changed, ui::App& cx) {
        const int presses = changed.read(cx).presses;
        (void)cx.update_window(window_id, [presses](ui::Window& window, ui::App&) {
            window.platform_window().show_text(count_text(presses));
        });
    });

    const int expected = static_cast<int>(std::size(kScript));
    bool timed_out = false;
    if (selftest) {
        ui::PlatformWindow& window = app.find_window(window_id)->platform_window();
        for (const auto& scripted : kScript) {
            if (!ui::backend_qt::post_key_press(window, scripted.key, scripted.modifiers)) {
                std::fprintf(stderr, "key counter: cannot type \"%.*s\"\n",
                             static_cast<int>(scripted.key.size()), scripted.key.data());
                return 1;
            }
        }
        // Queued behind the keys, so it runs once they have all been delivered.
        app.dispatcher().dispatch_on_main([&] { app.quit(); });
        app.dispatcher().dispatch_after(kSelftestPatience, [&] {
            timed_out = true;
            app.quit();
        });
    }
    app.run();
    if (!selftest) return 0;
    const int presses = counter.read(app).presses;
    std::printf("key counter: counted %d of %d key presses\n", presses, expected);
    return !timed_out && presses == expected ? 0 : 1;
}
