// Opens a window that counts key presses and shows the count: each scripted key is bound to an
// action that adds one to a counter entity. With --selftest it types the script into itself
// through the desktop's input path and exits 0 when every key was counted.
#include <algorithm>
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
#include "ui/paint/scene_builder.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace {

// The action has no fields, so two of them compare equal and the handler cannot tell which key
// fired it. A count is all that reaches the entity.
struct CountKey : ui::ActionOf<CountKey> {
    static constexpr std::string_view kName = "key_counter::CountKey";
    bool operator==(const CountKey&) const = default;
};
// Constructed at namespace scope, so the action type is registered ahead of the bindings main
// makes for it.
const ui::ActionRegistration<CountKey> register_count_key;

struct Counter {
    // Changed only in the action handler in main, which notifies after each increment so that the
    // observer repaints.
    int presses = 0;
};

// The view points at string literals in kScript, which live as long as the program;
// script_bindings copies it into a std::string for the keystroke.
struct ScriptedKey {
    std::string_view key;
    ui::Modifiers modifiers;
};

// One table drives the bindings, the keys the self-test types and the count it expects, so a new
// row extends all three together.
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

// Until the framework paints text, the count shows as dots on a card, one dot per key press.
ui::Scene count_scene(ui::Size viewport, int presses) {
    constexpr float kDot = 16;
    constexpr float kGap = 8;
    constexpr float kPadding = 24;
    // n dots have n - 1 gaps between them, hence the gap taken off the end. Nine presses give 9 *
    // 24 - 8 = 208, and a card 256 wide. Counting at least one dot keeps the empty card 64 wide;
    // with zero the row would come out as -8.
    const float row = static_cast<float>(std::max(presses, 1)) * (kDot + kGap) - kGap;
    const ui::Size card{row + 2 * kPadding, kDot + 2 * kPadding};
    // A card wider than the viewport gets a negative origin and runs over both sides equally.
    const ui::Point origin{(viewport.width - card.width) / 2, (viewport.height - card.height) / 2};
    ui::SceneBuilder scene(ui::Bounds{{0, 0}, viewport});
    // Painted in order from back to front: page, card, then dots.
    scene.paint_quad({.bounds = {{0, 0}, viewport},
                      .mask = {},
                      .background = ui::rgb(0xf5f5f5),
                      .border_color = {},
                      .border_widths = {},
                      .border_style = ui::BorderStyle::Solid,
                      .corner_radii = {}});
    scene.paint_quad({.bounds = {origin, card},
                      .mask = {},
                      .background = ui::white(),
                      .border_color = ui::rgb(0xc8c8c8),
                      .border_widths = ui::Edges<float>::all(1),
                      .border_style = ui::BorderStyle::Solid,
                      .corner_radii = ui::Corners<float>::all(8)});
    for (int i = 0; i < presses; ++i) {
        // Dots start 24 apart, a dot plus a gap: the first at 24 from the card's left edge, the
        // second at 48.
        const ui::Point dot{origin.x + kPadding + static_cast<float>(i) * (kDot + kGap),
                            origin.y + kPadding};
        scene.paint_quad({.bounds = {dot, {kDot, kDot}},
                          .mask = {},
                          .background = ui::rgb(0x3b6fd8),
                          .border_color = {},
                          .border_widths = {},
                          .border_style = ui::BorderStyle::Solid,
                          .corner_radii = ui::Corners<float>::all(kDot / 2)});
    }
    return scene.take();
}

// Reads the viewport size on each call, so the card is centred for the size the window has at that
// moment.
void show_count(ui::PlatformWindow& window, int presses) {
    window.present(count_scene(window.viewport_size(), presses));
}

std::vector<ui::KeyBinding> script_bindings() {
    std::vector<ui::KeyBinding> bindings;
    for (const auto& scripted : kScript) {
        ui::Keystroke keystroke{
            .modifiers = scripted.modifiers, .key = std::string(scripted.key), .key_char = {}};
        // Each binding owns its own CountKey, so one is made per row. The vector holds a single
        // keystroke: a binding here is one key press, not a sequence.
        bindings.emplace_back(std::vector{keystroke}, std::make_unique<CountKey>(), std::nullopt);
    }
    return bindings;
}

}  // namespace

int main(int argc, char** argv) {
    const bool selftest = argc > 1 && std::string_view(argv[1]) == "--selftest";
    // Declared before the app, which refers to it, so it is destroyed after the app.
    auto platform = ui::backend_qt::make_qt_platform(argc, argv, {});
    ui::App app(*platform);
    app.bind_keys(script_bindings());

    auto counter = app.new_entity<Counter>([](ui::Context<Counter>&) { return Counter{}; });
    // Captures counter and app by reference; both are locals of main that outlive app.run().
    app.on_action<CountKey>([&](const CountKey&, ui::DispatchContext& cx) {
        // The handler can be called in other phases of the same dispatch; acting in one of them
        // keeps a key press to one count.
        if (cx.phase() != ui::DispatchPhase::Bubble) return;
        // Without the notify the number would grow while the window kept showing the old dots.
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
                                      // The observer below is not registered yet and reacts only
                                      // to changes, so the empty card has to be presented here.
                                      show_count(window.platform_window(), 0);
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
    // Captures the window's id instead of a pointer and looks the window up at each change; the
    // result of the update is ignored.
    auto shown = app.observe(counter, [window_id](const ui::Entity<Counter>& changed, ui::App& cx) {
        const int presses = changed.read(cx).presses;
        (void)cx.update_window(window_id, [presses](ui::Window& window, ui::App&) {
            show_count(window.platform_window(), presses);
        });
    });

    const int expected = static_cast<int>(std::size(kScript));
    bool timed_out = false;
    if (selftest) {
        ui::PlatformWindow& window = app.find_window(window_id)->platform_window();
        for (const auto& scripted : kScript) {
            // This only posts the key; the count changes once app.run() delivers it. A key that
            // cannot be posted ends the program with 1 before the loop starts.
            if (!ui::backend_qt::post_key_press(window, scripted.key, scripted.modifiers)) {
                std::fprintf(stderr, "key counter: cannot type \"%.*s\"\n",
                             static_cast<int>(scripted.key.size()), scripted.key.data());
                return 1;
            }
        }
        // Queued behind the keys, so it runs once they have all been delivered.
        app.dispatcher().dispatch_on_main([&] { app.quit(); });
        // Sets the flag before quitting, so a run that ends this way fails even if the count is
        // right.
        app.dispatcher().dispatch_after(kSelftestPatience, [&] {
            timed_out = true;
            app.quit();
        });
    }
    app.run();
    if (!selftest) return 0;
    // The loop has ended but the app still holds the entity, so the final count can be read here.
    const int presses = counter.read(app).presses;
    std::printf("key counter: counted %d of %d key presses\n", presses, expected);
    // The condition groups as a whole before the ?, so 0 needs both no timeout and all nine
    // presses.
    return !timed_out && presses == expected ? 0 : 1;
}
