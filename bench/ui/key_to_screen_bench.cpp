// Key to screen in the kit's input: a key posted to a window whose frame holds a few hundred kit
// controls, until the pixels of the input change where the display shows them (under Xvfb, the X
// server's copy, read back as a screen grab; offscreen, the window's backing store). Each
// iteration is one key, typed or erased; the p50 and p99 counters are in milliseconds.
//
//   xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb build/bench/ui_bench
//       --benchmark_filter=KeyToScreen
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ui/backend_qt/qt_platform.h"
#include "ui/backend_qt/qt_synthetic_input.h"
#include "ui/backend_qt/qt_window_probe.h"
#include "ui/core/app.h"
#include "ui/element/div.h"
#include "ui/element/text.h"
#include "ui/kit/button.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/init.h"
#include "ui/kit/input.h"
#include "ui/kit/switch.h"
#include "ui/window/window.h"

namespace PENLOFT_FILE_LOCAL {

using Clock = std::chrono::steady_clock;
using ui::Pixels;

constexpr ui::Size kWindow{1000, 760};
// Where the input is drawn: the view's padding, the width it is given and its height.
constexpr int kInputLeft = 20;
constexpr int kInputTop = 20;
constexpr int kInputWidth = 600;
constexpr int kInputHeight = 28;

struct Form {
    ui::Entity<ui::InputState> input;
    bool focused = false;

    ui::AnyElement render(ui::Window& window, ui::Context<Form>& cx) {
        if (!std::exchange(focused, true))
            input.read(cx.app()).focus_handle().focus(window.focus());
        auto column = ui::div().flex_col().gap(Pixels{4}).p(Pixels{20}).size_full();
        std::move(column).child(ui::div().w(Pixels{kInputWidth}).child(ui::Input(input)));
        for (int row = 0; row < 24; ++row) {
            const std::string n = std::to_string(row);
            std::move(column).child(
                ui::div()
                    .flex_row()
                    .gap(Pixels{8})
                    .items_center()
                    .child(ui::Button("save" + n).label("Save " + n))
                    .child(ui::Button("open" + n).label("Open").variant(ui::ButtonVariant::ghost))
                    .child(ui::Checkbox("wrap" + n).label("Wrap lines").checked(row % 2 == 0))
                    .child(ui::Switch("spell" + n).label("Spelling").checked(row % 3 == 0))
                    .child(ui::text("A line of plain text beside the controls, row " + n)));
        }
        return column;
    }
};

std::optional<std::vector<uint8_t>> shown_input(ui::PlatformWindow& window) {
    auto shown = ui::backend_qt::shown_pixels(
        window, ui::Bounds{{kInputLeft, kInputTop}, {kInputWidth, kInputHeight}});
    if (!shown) return std::nullopt;
    return std::move(shown->pixels);
}

void BM_KeyToScreenInTheKitsInput(benchmark::State& state) {
    static char program_name[] = "ui_bench";
    static char* arguments[] = {program_name, nullptr};
    static int argument_count = 1;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    auto platform = ui::backend_qt::make_qt_platform(argument_count, arguments, {});
    ui::App app(*platform, 1);
    ui::init(app);
    auto input = app.new_entity<ui::InputState>(
        [](ui::Context<ui::InputState>&) { return ui::InputState{}; });
    auto opened = app.open_window(ui::WindowOptions{.bounds = ui::Bounds{{0, 0}, kWindow},
                                                    .title = "Key to screen",
                                                    .app_id = "penloft",
                                                    .show = true,
                                                    .focus = true},
                                  [&](ui::Window& window, ui::App& cx) {
                                      window.set_root(cx.new_entity<Form>([&](ui::Context<Form>&) {
                                          return Form{input, false};
                                      }));
                                  });
    if (!opened) {
        state.SkipWithError("no display");
        return;
    }
    ui::PlatformWindow& window = app.find_window(*opened)->platform_window();
    ui::backend_qt::process_events_for(std::chrono::milliseconds(500));

    std::vector<double> times;
    bool typing = true;
    for (auto _ : state) {
        const auto before = shown_input(window);
        const auto sent = Clock::now();
        if (!ui::backend_qt::post_key_press(window, typing ? "a" : "backspace", {})) {
            state.SkipWithError("cannot type");
            return;
        }
        typing = !typing;
        auto shown = sent;
        while (shown - sent < std::chrono::seconds(1)) {
            ui::backend_qt::process_events();
            shown = Clock::now();
            if (shown_input(window) != before) break;
        }
        const double seconds = std::chrono::duration<double>(shown - sent).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        // The next key comes a while later, as a typist's would.
        ui::backend_qt::process_events_for(std::chrono::milliseconds(20));
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) {
        state.counters["p50_ms"] = times[times.size() / 2];
        state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
    }
}
BENCHMARK(BM_KeyToScreenInTheKitsInput)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

}  // namespace
