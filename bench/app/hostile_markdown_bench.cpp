// Small Markdown files shaped to cost a window far more than their size: 200,000 one-word
// paragraphs (800 KB) and one paragraph of 900 KB. Each iteration opens the file in a document
// window (offscreen unless QT_QPA_PLATFORM says otherwise), draws its first frame, types a key
// and draws the frame that shows it; "peak_mib" is what one such opening adds at its peak, and
// "frame_ms" one frame drawn after the key.
//
//   build-release/bench/app_bench --benchmark_filter=HostileMarkdown
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/app/document_window_support.h"
#include "bench/core/peak_memory.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/shell/window_opening.h"
#include "tests/core/hostile_inputs.h"
#include "ui/core/app.h"
#include "ui/kit/init.h"
#include "ui/window/window.h"

namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;
using namespace penloft;
using Clock = std::chrono::steady_clock;

fs::path hostile_file(int shape) {
    const fs::path path = fs::temp_directory_path() /
                          (shape == 0 ? "penloft-tiny-paragraphs.md" : "penloft-long-paragraph.md");
    std::ofstream(path) << (shape == 0 ? core::test::tiny_paragraphs(200'000)
                                       : core::test::one_long_paragraph(900'000));
    return path;
}

// Opens the file in a window, draws, types "x" and draws again; the last frame's time in ms,
// or a negative number when the window did not open.
double open_type_and_draw(const fs::path& path) {
    auto document = shared::document::OpenDocument::open(path);
    if (!document) return -1;
    ui::App app(bench::window_platform(), 1);
    ui::init(app);
    auto opened = app::shell::open_document_window(
        app, std::move(*document), app::shell::Opening{.notice = {}, .scripted = true, .checker = {}});
    if (!opened) return -1;
    ui::Window& window = *app.find_window(opened->window);
    window.draw();
    window.dispatch_input(ui::KeyDown{.key = "x", .modifiers = {}, .text = "x", .is_repeat = false});
    window.draw();
    const auto start = Clock::now();
    window.draw();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void BM_HostileMarkdownOpensInAWindow(benchmark::State& state) {
    const fs::path path = hostile_file(static_cast<int>(state.range(0)));
    double frame_ms = 0;
    for (auto _ : state) {
        frame_ms = open_type_and_draw(path);
        if (frame_ms < 0) state.SkipWithError("the window did not open");
    }
    state.counters["frame_ms"] = frame_ms;
    state.counters["peak_mib"] = core::bench::peak_growth_mib([&] { (void)open_type_and_draw(path); });
    fs::remove(path);
}
// 0: 200,000 tiny paragraphs; 1: one paragraph of 900 KB.
BENCHMARK(BM_HostileMarkdownOpensInAWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace PENLOFT_FILE_LOCAL
