// Opens a window that counts key presses and shows the count: each scripted key is bound to an
// action that adds one to a counter entity, a view that draws the count with elements. With
// --selftest it types the script into itself through the desktop's input path and exits 0 when
// every key was counted.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ui/backend_qt/qt_platform.h"
#include "ui/backend_qt/qt_synthetic_input.h"
#include "ui/core/app.h"
#include "ui/element/div.h"
#include "ui/element/text.h"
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

std::string count_text(int presses) {
    return std::to_string(presses) + (presses == 1 ? " key press" : " key presses");
}

struct Counter {
    int presses = 0;

    // The count in words on a card, with a dot for each key press below it.
    ui::AnyElement render(ui::Window&, ui::Context<Counter>&) {
        using ui::Pixels;
        std::vector<ui::AnyElement> dots;
        for (int i = 0; i < presses; ++i) {
            dots.push_back(ui::div().size(Pixels{16}).rounded(Pixels{8}).bg(ui::rgb(0x3b6fd8)));
        }
        return ui::div()
            .size_full()
            .bg(ui::rgb(0xf5f5f5))
            .items_center()
            .justify_center()
            .child(ui::div()
                       .flex_col()
                       .gap(Pixels{12})
                       .p(Pixels{24})
                       .bg(ui::white())
                       .border(Pixels{1})
                       .border_color(ui::rgb(0xc8c8c8))
                       .rounded(Pixels{8})
                       .text_size(Pixels{20})
                       .text_color(ui::rgb(0x202020))
                       .child(ui::text(count_text(presses)))
                       .child(ui::div()
                                  .flex_row()
                                  .flex_wrap()
                                  .gap(Pixels{8})
                                  .max_w(Pixels{360})
                                  .children(std::move(dots))));
    }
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
