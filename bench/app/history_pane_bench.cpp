// Frames of the history pane over a history of 10,000 steps on three paths, with a checkpoint
// every 50 steps, drawn offscreen through the Qt backend: the layout of the whole map, the
// painting of what the view shows, and the texts. Also with names of a megabyte and names that
// are not UTF-8, which are cut to their room before they are shaped.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "penloft/app/history_pane/history_pane.h"
#include "penloft/core/history/history_view.h"
#include "ui/backend_qt/qt_platform.h"
#include "ui/core/app.h"
#include "ui/kit/init.h"
#include "ui/window/window.h"

namespace PENLOFT_FILE_LOCAL {

namespace pane = penloft::app::history_pane;
using penloft::core::Ulid;

constexpr uint64_t kSteps = 10'000;

penloft::core::Step step(uint64_t n, uint64_t path, std::optional<uint64_t> parent,
                         std::optional<std::string> checkpoint_name, bool checkpoint) {
    penloft::core::Step made;
    made.id = Ulid{n << 16, n};
    made.kind = penloft::core::StepKind::Typing;
    made.at = penloft::core::UtcTime{1'767'600'000 + static_cast<int64_t>(n) * 20, 0};
    made.path = Ulid{(path << 16) | 0x8000, path};
    if (parent) made.parent = Ulid{*parent << 16, *parent};
    made.version = vorn::Frontiers(vorn::ID{1, static_cast<int32_t>(n)});
    if (checkpoint) made.checkpoint = penloft::core::Checkpoint{std::move(checkpoint_name), {}, false};
    return made;
}

// The main path holds 8,000 steps; two paths of 1,000 fork from its steps 2,000 and 5,000.
std::shared_ptr<const penloft::core::HistoryView> history(const std::string& name) {
    penloft::core::HistoryView view;
    auto path = [&](uint64_t n, std::optional<uint64_t> fork) {
        penloft::core::Path made{Ulid{(n << 16) | 0x8000, n}, {}, {}, {}, {}};
        if (fork) {
            made.forked_from = Ulid{*fork << 16, *fork};
            made.name = name + std::to_string(n);
        }
        view.paths.push_back(std::move(made));
    };
    path(1, std::nullopt);
    path(2, 2000);
    path(3, 5000);
    view.current_path = view.paths[0].id;
    auto add = [&](uint64_t n, uint64_t on, std::optional<uint64_t> parent) {
        auto made = step(n, on, parent, n % 100 == 0 ? std::optional(name) : std::nullopt,
                         n % 50 == 0);
        if (n == 8000) view.current_step = made;
        view.steps_by_path[made.path].push_back(std::move(made));
    };
    for (uint64_t n = 1; n <= 8000; ++n)
        add(n, 1, n > 1 ? std::optional(n - 1) : std::nullopt);
    for (uint64_t n = 8001; n <= 9000; ++n)
        add(n, 2, n > 8001 ? n - 1 : 2000);
    for (uint64_t n = 9001; n <= kSteps; ++n)
        add(n, 3, n > 9001 ? n - 1 : 5000);
    return std::make_shared<const penloft::core::HistoryView>(std::move(view));
}

ui::Platform& platform() {
    static char program_name[] = "app_bench";
    static char* arguments[] = {program_name, nullptr};
    static int argument_count = 1;
    // Kept to the end of the program: Qt's own clean-up at exit outlives a destroyed platform.
    static ui::Platform* const made =
        ui::backend_qt::make_qt_platform(argument_count, arguments, {}).release();
    return *made;
}

struct Bench {
    std::unique_ptr<ui::App> app;
    std::optional<ui::Entity<pane::HistoryPane>> history_pane;
    ui::Window* window = nullptr;

    ~Bench() {
        history_pane.reset();
        app.reset();
    }

    bool open(std::shared_ptr<const penloft::core::HistoryView> view, pane::PaneLayout layout) {
        app = std::make_unique<ui::App>(platform(), 1);
        ui::init(*app);
        history_pane = pane::HistoryPane::create(*app);
        auto opened = app->open_window(ui::WindowOptions{.bounds = ui::Bounds{{0, 0}, {1100, 320}},
                                                         .title = "bench",
                                                         .app_id = "penloft",
                                                         .show = false,
                                                         .focus = false},
                                       [&](ui::Window& w, ui::App&) { w.set_root(*history_pane); });
        if (!opened) return false;
        window = app->find_window(*opened);
        history_pane->update(*app, [&](pane::HistoryPane& p, auto& cx) {
            p.set_layout(layout, cx);
            p.receive_history(std::move(view), cx);
        });
        window->draw();
        window->draw();
        return true;
    }
};

// One frame after the marker moved a step back, as the Left key moves it.
void redraw(benchmark::State& state, const std::string& name, pane::PaneLayout layout) {
    Bench bench;
    if (!bench.open(history(name), layout)) {
        state.SkipWithError("no display");
        return;
    }
    uint32_t frame = 7999;
    for (auto _ : state) {
        bench.history_pane->update(*bench.app, [&](pane::HistoryPane& p, auto& cx) {
            p.place_marker({0, frame}, cx);
        });
        bench.window->draw();
        frame = frame > 7900 ? frame - 1 : 7999;
    }
    const auto drawn = bench.history_pane->read(*bench.app).map_snapshot();
    state.counters["texts"] = double(drawn.texts.size());
    state.counters["rings"] = double(drawn.rings.size());
}

void BM_HistoryPaneOverview(benchmark::State& state) {
    redraw(state, "Chapter ", pane::PaneLayout::Overview);
}
BENCHMARK(BM_HistoryPaneOverview)->Unit(benchmark::kMillisecond);

void BM_HistoryPaneTimeline(benchmark::State& state) {
    redraw(state, "Chapter ", pane::PaneLayout::Timeline);
}
BENCHMARK(BM_HistoryPaneTimeline)->Unit(benchmark::kMillisecond);

void BM_HistoryPaneHostileNames(benchmark::State& state) {
    redraw(state, std::string(1 << 20, 'w') + "\xff\xfe\xc3(", pane::PaneLayout::Timeline);
}
BENCHMARK(BM_HistoryPaneHostileNames)->Unit(benchmark::kMillisecond);

}  // namespace PENLOFT_FILE_LOCAL
