// A document window's frame with every pane open (outline, comments, history) over a document of
// 100,000 words (1,000 paragraphs of 100), drawn offscreen through the Qt backend: the chrome,
// the body's splits, the Context Bar and the status bar around the document view.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "penloft/app/shell/window_opening.h"
#include "ui/backend_qt/qt_platform.h"
#include "ui/core/app.h"
#include "ui/kit/init.h"
#include "ui/window/window.h"

namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;
using namespace penloft::app;

ui::Platform& platform() {
    static char program_name[] = "app_bench";
    static char* arguments[] = {program_name, nullptr};
    static int argument_count = 1;
    static const auto made = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return ui::backend_qt::make_qt_platform(argument_count, arguments, {});
    }();
    return *made;
}

fs::path written_document() {
    static const char* const words[] = {"orchard", "ladder", "fruit", "summer", "nobody", "trees",
                                        "the", "and", "long", "after", "came", "pick"};
    const fs::path path = fs::temp_directory_path() / "penloft-window-frame-bench.txt";
    std::ofstream out(path);
    for (uint64_t p = 0; p < 1000; ++p) {
        for (int w = 0; w < 100; ++w) {
            if (w > 0) out << ' ';
            out << words[(p * 7 + uint64_t(w) * 3) % 12];
        }
        out << "\n\n";
    }
    return path;
}

void BM_WindowFrameWithEveryPaneOpen(benchmark::State& state) {
    const fs::path path = written_document();
    auto document = penloft::shared::document::OpenDocument::open(path);
    fs::remove(path);
    if (!document) {
        state.SkipWithError("the document did not open");
        return;
    }
    auto app = std::make_unique<ui::App>(platform(), 1);
    ui::init(*app);
    // Handles die before the application does.
    const auto opened = shell::open_document_window(
        *app, std::move(*document), shell::Opening{.notice = {}, .scripted = true, .checker = {}});
    if (!opened) {
        state.SkipWithError("no window");
        return;
    }
    const shell::DocumentWindow& entry = *opened;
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
