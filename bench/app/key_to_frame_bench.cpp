// Key to frame in a document window over 100,000 words (1,000 paragraphs of 100, a heading every
// 20), drawn through the Qt backend (offscreen unless QT_QPA_PLATFORM says otherwise): a key
// posted on Qt's queue for the real window until the window has drawn the frame that shows it.
// The caret stands at the top, the middle or the end of the document; each iteration is one key,
// typed or erased, a typist's gap apart. The p50 and p99 counters are in milliseconds; "frames"
// counts what a burst of 300 keys 8 ms apart drew (a key held down), and "longest_gap_ms" is the
// longest wait for a frame during it.
//
//   build-release/bench/app_bench --benchmark_filter=KeyToFrame
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/app/document_window_support.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/shell/window_opening.h"
#include "penloft/canvas/document/document_view.h"
#include "ui/backend_qt/qt_synthetic_input.h"
#include "ui/backend_qt/qt_window_probe.h"
#include "ui/core/app.h"
#include "ui/kit/init.h"
#include "ui/window/window.h"

namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;
using namespace penloft::app;
using Clock = std::chrono::steady_clock;

// Handles events until the window has drawn a frame after `frames`, or a second has passed;
// answers when it saw the frame.
Clock::time_point until_frame(const ui::Window& window, uint64_t frames) {
    const auto start = Clock::now();
    auto now = start;
    while (window.frames_drawn() == frames && now - start < std::chrono::seconds(1)) {
        ui::backend_qt::process_events();
        now = Clock::now();
    }
    return now;
}

double percentile(std::vector<double> times, size_t percent) {
    std::sort(times.begin(), times.end());
    return times[std::min(times.size() - 1, times.size() * percent / 100)];
}

void BM_KeyToFrameAt100000Words(benchmark::State& state) {
    auto made = penloft::bench::open_words_window(state, "penloft-key-to-frame-bench.md", true);
    if (!made) return;
    const std::unique_ptr<ui::App>& app = made->app;
    const auto& opened = made->opened;
    ui::Window& window = *app->find_window(opened->window);
    ui::PlatformWindow& shown = window.platform_window();
    ui::backend_qt::process_events_for(std::chrono::milliseconds(300));
    // 0: the top; 1: the middle; 2: the end.
    // The document view takes the keys, as the writer's click would give them.
    (void)app->update_window(opened->window, [&](ui::Window& w, ui::App& cx) {
        opened->shell.read(cx).document_view().update(
            cx, [&](penloft::canvas::document::DocumentView& view, auto& vcx) {
                view.focus_handle().focus(w.focus());
                const uint64_t end = view.shown()->text.size();
                view.move_caret_to(end * uint64_t(state.range(0)) / 2, true, false, false, vcx);
            });
    });
    ui::backend_qt::process_events_for(std::chrono::milliseconds(300));

    const auto key = [&](bool typing) {
        return ui::backend_qt::post_key_press(shown, typing ? "a" : "backspace", {});
    };
    std::vector<double> times;
    bool typing = true;
    for (auto _ : state) {
        const uint64_t frames = window.frames_drawn();
        const auto sent = Clock::now();
        if (!key(typing)) {
            state.SkipWithError("cannot type");
            return;
        }
        typing = !typing;
        const double seconds = std::chrono::duration<double>(until_frame(window, frames) - sent).count();
        state.SetIterationTime(seconds);
        times.push_back(seconds * 1000);
        // The next key comes a while later, as a typist's would.
        ui::backend_qt::process_events_for(std::chrono::milliseconds(20));
    }
    if (times.empty()) return;
    state.counters["p50_ms"] = percentile(times, 50);
    state.counters["p99_ms"] = percentile(times, 99);

    // A burst of keys 8 ms apart, as a key held down repeats.
    const uint64_t burst_start = window.frames_drawn();
    uint64_t frames = burst_start;
    const auto sent = Clock::now();
    auto last_frame = sent;
    double longest = 0;
    const auto watch = [&] {
        ui::backend_qt::process_events();
        if (window.frames_drawn() == frames) return;
        frames = window.frames_drawn();
        const auto now = Clock::now();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last_frame).count());
        last_frame = now;
    };
    for (int k = 0; k < 300; ++k) {
        (void)key(k % 2 == 0);
        while (Clock::now() - sent < std::chrono::milliseconds(8) * (k + 1)) watch();
    }
    for (const auto end = Clock::now() + std::chrono::milliseconds(100); Clock::now() < end;) watch();
    state.counters["frames"] = double(frames - burst_start);
    state.counters["longest_gap_ms"] = longest;
}
BENCHMARK(BM_KeyToFrameAt100000Words)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

}  // namespace PENLOFT_FILE_LOCAL
