// Key to frame in a document window over 100,000 words (1,000 paragraphs of 100, a heading every
// 20), drawn through the Qt backend (offscreen unless QT_QPA_PLATFORM says otherwise): a key
// posted on Qt's queue for the real window until the first frame drawn after the key changed the
// document has been painted, so that the figure is of the frame that shows the key, not of any
// frame that happened to come after it. The caret stands at the top, the middle or the end of
// the document; each iteration is one key, typed or erased, a typist's gap apart. The p50 and p99
// counters are in milliseconds; "frames" counts what a burst of 300 keys 8 ms apart drew (a key
// held down), and "longest_gap_ms" is the longest wait for a frame during it. The toolkit's own
// editor holding the same text is measured the same way in `editor_anchor_bench.cpp`.
//
//   xvfb-run -a -s "-screen 0 1400x900x24" env QT_QPA_PLATFORM=xcb
//       build-release/bench/app_bench --benchmark_filter=KeyToFrame
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/app/document_window_support.h"
#include "bench/app/key_to_frame_support.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/shell/window_opening.h"
#include "penloft/canvas/document/document_view.h"
#include "ui/backend_qt/qt_synthetic_input.h"
#include "ui/backend_qt/qt_window_probe.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace PENLOFT_FILE_LOCAL {

using penloft::canvas::document::DocumentView;
using penloft::canvas::document::ViewChange;

void BM_KeyToFrameAt100000Words(benchmark::State& state) {
    auto made = penloft::bench::open_words_window(state, "penloft-key-to-frame-bench.md", true);
    if (!made) return;
    const std::unique_ptr<ui::App>& app = made->app;
    const auto& opened = made->opened;
    ui::Window& window = *app->find_window(opened->window);
    ui::PlatformWindow& shown = window.platform_window();
    ui::backend_qt::process_events_for(std::chrono::milliseconds(300));
    // The document view takes the keys, as the writer's click would give them; 0 puts the caret
    // at the top, 1 in the middle, 2 at the end.
    (void)app->update_window(opened->window, [&](ui::Window& w, ui::App& cx) {
        opened->shell.read(cx).document_view().update(cx, [&](DocumentView& view, auto& vcx) {
            view.focus_handle().focus(w.focus());
            const uint64_t end = view.shown()->text.size();
            view.move_caret_to(end * uint64_t(state.range(0)) / 2, true, false, false, vcx);
        });
    });
    ui::backend_qt::process_events_for(std::chrono::milliseconds(300));

    // A frame shows the key once it was drawn after the edit: a frame is drawn whole between
    // two events, and the view tells of the edit while the key is handled.
    penloft::bench::KeyFrames seen;
    const auto& view = opened->shell.read(*app).document_view();
    const ui::Subscription edits =
        app->subscribe<ViewChange>(view, [&](const auto&, const ViewChange& change, ui::App&) {
            if (std::holds_alternative<penloft::canvas::document::DocumentChanged>(change)) {
                seen.edited(window.frames_drawn());
            }
        });
    const auto frames = [&] { return window.frames_drawn(); };
    const auto key = [&](bool typing) {
        return ui::backend_qt::post_key_press(shown, typing ? "a" : "backspace", {});
    };
    penloft::bench::measure_keys(state, seen, frames, key, ui::backend_qt::process_events,
                                 [](auto duration) { ui::backend_qt::process_events_for(duration); });
}
BENCHMARK(BM_KeyToFrameAt100000Words)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->UseManualTime()
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

}  // namespace PENLOFT_FILE_LOCAL
