// Opens a window that counts key presses and shows the count. With --selftest it types a
// scripted sequence into itself through the desktop's input path and exits 0 when every key
// was counted.
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "ui/backend_qt/qt_platform.h"
#include "ui/backend_qt/qt_synthetic_input.h"

namespace {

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

}  // namespace

int main(int argc, char** argv) {
    const bool selftest = argc > 1 && std::string_view(argv[1]) == "--selftest";
    auto platform = ui::backend_qt::make_qt_platform(argc, argv, {});
    auto opened = platform->open_window(ui::WindowOptions{.bounds = std::nullopt,
                                                          .title = "Key counter",
                                                          .app_id = "penloft",
                                                          .show = true,
                                                          .focus = !selftest});
    if (!opened) {
        const std::string_view text = ui::message(opened.error());
        std::fprintf(stderr, "key counter: %.*s\n", static_cast<int>(text.size()), text.data());
        return 1;
    }
    ui::PlatformWindow& window = *platform->window(*opened);
    int presses = 0;
    window.show_text(count_text(presses));
    window.set_input_callback([&](const ui::InputEvent& event) {
        if (!std::holds_alternative<ui::KeyDown>(event)) return;
        ++presses;
        window.show_text(count_text(presses));
    });
    platform->set_window_closed_callback([&](ui::WindowId) { platform->quit(); });

    const int expected = static_cast<int>(std::size(kScript));
    bool timed_out = false;
    if (selftest) {
        for (const auto& scripted : kScript) {
            if (!ui::backend_qt::post_key_press(window, scripted.key, scripted.modifiers)) {
                std::fprintf(stderr, "key counter: cannot type \"%.*s\"\n",
                             static_cast<int>(scripted.key.size()), scripted.key.data());
                return 1;
            }
        }
        // Queued behind the keys, so it runs once they have all been delivered.
        platform->dispatcher().dispatch_on_main([&] { platform->quit(); });
        platform->dispatcher().dispatch_after(kSelftestPatience, [&] {
            timed_out = true;
            platform->quit();
        });
    }
    platform->run();
    if (!selftest) return 0;
    std::printf("key counter: counted %d of %d key presses\n", presses, expected);
    return !timed_out && presses == expected ? 0 : 1;
}
