// Opening and saving 100,000 words (1,000 paragraphs of 100, a heading every 20) in a document
// window drawn through the Qt backend (offscreen unless QT_QPA_PLATFORM says otherwise). Open:
// from reading the file to the window's first drawn frame, for the Markdown file (0) and the
// same text saved as a .penloft (1). Save: from the command to the file written and synced,
// after one typed letter so that there is something to save; Save as the command runs it, with
// how long it holds the window.
//
//   build-release/bench/app_bench --benchmark_filter='OpenToFirstFrame|Save'
#include <chrono>
#include <filesystem>
#include <memory>

#include <benchmark/benchmark.h>

#include "bench/app/document_window_support.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/shell/window_opening.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/shared/document/open_document.h"
#include "ui/backend_qt/qt_window_probe.h"
#include "ui/core/app.h"
#include "ui/kit/init.h"
#include "ui/window/window.h"

namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;
using namespace penloft::app;
using Clock = std::chrono::steady_clock;

// The words as a .penloft beside the Markdown file, written by a window that opened them.
std::optional<fs::path> saved_penloft(benchmark::State& state, const fs::path& markdown) {
    auto made = penloft::bench::open_words_window(state, "penloft-open-bench-source.md", true);
    if (!made) return std::nullopt;
    const fs::path path = markdown.parent_path() / "penloft-open-bench.penloft";
    bool written = false;
    (void)made->opened->shell.update(*made->app, [&](shell::Shell& shell, ui::Context<shell::Shell>& cx) {
        written = shell.save_to_path(path, cx);
    });
    if (!written) {
        state.SkipWithError("the .penloft was not written");
        return std::nullopt;
    }
    return path;
}

void BM_OpenToFirstFrameAt100000Words(benchmark::State& state) {
    ui::Platform& platform = penloft::bench::window_platform();
    fs::path path = penloft::bench::written_words("penloft-open-bench.md", true);
    if (state.range(0) == 1) {
        const auto penloft_file = saved_penloft(state, path);
        fs::remove(path);
        if (!penloft_file) return;
        path = *penloft_file;
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        auto document = penloft::shared::document::OpenDocument::open(path);
        if (!document) {
            state.SkipWithError("the document did not open");
            break;
        }
        auto app = std::make_unique<ui::App>(platform, 1);
        ui::init(*app);
        auto opened = shell::open_document_window(
            *app, std::move(*document), shell::Opening{.notice = {}, .scripted = true, .checker = {}});
        if (!opened) {
            state.SkipWithError("no window");
            break;
        }
        ui::Window& window = *app->find_window(opened->window);
        while (window.frames_drawn() == 0 && Clock::now() - start < std::chrono::seconds(10))
            ui::backend_qt::process_events();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // The window goes before the next opening, unmeasured.
        (void)app->update_window(opened->window, [](ui::Window& w, ui::App&) { w.close(); });
        ui::backend_qt::process_events();
    }
    fs::remove(path);
}
BENCHMARK(BM_OpenToFirstFrameAt100000Words)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_SaveAt100000Words(benchmark::State& state) {
    auto made = penloft::bench::open_words_window(state, "penloft-save-bench-source.md", true);
    if (!made) return;
    const fs::path path = fs::temp_directory_path() / "penloft-save-bench.penloft";
    const auto& opened = made->opened;
    for (auto _ : state) {
        (void)opened->shell.update(*made->app, [&](shell::Shell& shell, ui::Context<shell::Shell>& cx) {
            shell.document_view().update(cx.app(), [](penloft::canvas::document::DocumentView& view, auto& vcx) {
                view.type_text(std::nullopt, "a", vcx);
            });
        });
        const auto start = Clock::now();
        bool written = false;
        (void)opened->shell.update(*made->app, [&](shell::Shell& shell, ui::Context<shell::Shell>& cx) {
            written = shell.save_to_path(path, cx);
        });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!written) {
            state.SkipWithError("not saved");
            break;
        }
    }
    fs::remove(path);
}
BENCHMARK(BM_SaveAt100000Words)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// Save as the command runs it, the file written on a worker: from the command to the outcome
// landed in the window; `held_ms` is how long the command kept the main thread, `landing_ms`
// how long the loop's turn that took in the written file did.
void BM_SaveCommandAt100000Words(benchmark::State& state) {
    auto made = penloft::bench::open_words_window(state, "penloft-save-command-source.md", true);
    if (!made) return;
    const fs::path path = fs::temp_directory_path() / "penloft-save-command-bench.penloft";
    const auto& opened = made->opened;
    bool written = false;
    (void)opened->shell.update(*made->app, [&](shell::Shell& shell, ui::Context<shell::Shell>& cx) {
        written = shell.save_to_path(path, cx);
    });
    if (!written) {
        state.SkipWithError("the first save failed");
        return;
    }
    double held = 0;
    double landing = 0;
    for (auto _ : state) {
        (void)opened->shell.update(
            *made->app, [&](shell::Shell& shell, ui::Context<shell::Shell>& cx) {
                shell.document_view().update(
                    cx.app(), [](penloft::canvas::document::DocumentView& view, auto& vcx) {
                        view.type_text(std::nullopt, "a", vcx);
                    });
            });
        const auto start = Clock::now();
        (void)made->app->update_window(opened->window, [&](ui::Window& window, ui::App& app) {
            opened->shell.update(app, [&](shell::Shell& shell, ui::Context<shell::Shell>& cx) {
                shell.save(window, cx);
            });
        });
        held += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        while (opened->shell.read(*made->app).is_saving() &&
               Clock::now() - start < std::chrono::seconds(10)) {
            const auto turn = Clock::now();
            ui::backend_qt::process_events();
            if (!opened->shell.read(*made->app).is_saving())
                landing += std::chrono::duration<double, std::milli>(Clock::now() - turn).count();
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (opened->shell.read(*made->app).notice()) {
            state.SkipWithError("not saved");
            break;
        }
    }
    state.counters["held_ms"] = benchmark::Counter(held, benchmark::Counter::kAvgIterations);
    state.counters["landing_ms"] = benchmark::Counter(landing, benchmark::Counter::kAvgIterations);
    fs::remove(path);
}
BENCHMARK(BM_SaveCommandAt100000Words)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

}  // namespace PENLOFT_FILE_LOCAL
