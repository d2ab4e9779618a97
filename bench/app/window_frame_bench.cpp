// A document window's frame with every pane open (outline, comments, history) over a document of
// 100,000 words (1,000 paragraphs of 100), drawn offscreen through the Qt backend: the chrome,
// the body's splits, the Context Bar and the status bar around the document view.
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/app/document_window_support.h"
#include "penloft/app/shell/window_opening.h"
#include "ui/core/app.h"
#include "ui/kit/init.h"
#include "ui/window/window.h"

namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;
using namespace penloft::app;

void BM_WindowFrameWithEveryPaneOpen(benchmark::State& state) {
    auto made = penloft::bench::open_words_window(state, "penloft-window-frame-bench.txt", false);
    if (!made) return;
    const std::unique_ptr<ui::App>& app = made->app;
    const shell::DocumentWindow& entry = *made->opened;
    ui::Window& window = *app->find_window(entry.window);
    (void)app->update_window(entry.window, [&](ui::Window& w, ui::App& cx) {
        entry.shell.update(cx, [&](shell::Shell& s, ui::Context<shell::Shell>& scx) {
            if (state.range(0) == 0) {
                s.toggle_outline(w, scx);
                return;
            }
            if (state.range(0) != 3) s.show_history(w, scx);
            if (state.range(0) != 2) s.show_comments(scx);
        });
    });
    // The splits fit themselves to the window in the first frames.
    for (int warm = 0; warm < 3; ++warm) window.draw();
    for (auto _ : state) window.draw();
}
// 1: every pane open; 0: every pane hidden; 2: the outline and the history pane; 3: the outline
// and the comments pane. Each split in or out changes how the body is laid out.
BENCHMARK(BM_WindowFrameWithEveryPaneOpen)->Arg(1)->Arg(0)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

}  // namespace PENLOFT_FILE_LOCAL
