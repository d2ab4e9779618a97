// Laying out a long history for the history pane, as its layout pass does at every frame: the
// cost follows the history's length, the nodes and axis only the view.
#include <benchmark/benchmark.h>

#include "penloft/shared/history_map/layout.h"

namespace penloft::shared::history_map {
namespace PENLOFT_FILE_LOCAL {

constexpr uint64_t kSteps = 10'000;
constexpr uint64_t kPaths = 20;

// A trunk and forks, each fork begun after a step of the path before it; a step every two
// minutes from 1 January 2026, a checkpoint every tenth.
core::HistoryView long_history() {
    core::HistoryView view;
    const uint64_t per_path = kSteps / kPaths;
    uint64_t n = 1;
    std::optional<core::Ulid> fork;
    for (uint64_t p = 1; p <= kPaths; ++p) {
        const core::Ulid path_id{(p << 16) | 0x8000, p};
        view.paths.push_back(
            core::Path{path_id, "path " + std::to_string(p), fork, std::nullopt, std::nullopt});
        std::optional<core::Ulid> parent = fork;
        std::vector<core::Step>& steps = view.steps_by_path[path_id];
        for (uint64_t i = 0; i < per_path; ++i, ++n) {
            core::Step step;
            step.id = core::Ulid{n << 16, n};
            step.kind = core::StepKind::Typing;
            step.at = core::UtcTime{1'767'225'600 + static_cast<int64_t>(n) * 120, 0};
            step.path = path_id;
            step.parent = parent;
            step.version = vorn::Frontiers(vorn::ID{1, static_cast<int32_t>(n)});
            if (n % 10 == 0) step.checkpoint = core::Checkpoint{};
            steps.push_back(step);
            parent = step.id;
        }
        fork = steps[per_path / 2].id;
    }
    view.current_path = view.paths.front().id;
    view.current_step = view.steps_by_path[view.current_path].back();
    return view;
}

// Arg: 0 without a time axis, 1 + the scale's value with one.
void BM_LayOutTenThousandSteps(benchmark::State& state) {
    static const core::HistoryView view = long_history();
    std::optional<TimeScale> scale;
    if (state.range(0) > 0) scale = kTimeScales[state.range(0) - 1];
    const Moment now{1'767'225'600 + static_cast<int64_t>(kSteps) * 120 + 3600, 0};
    for (auto _ : state) {
        PaneLayout laid = layout_for_pane(view, scale, now, Viewport{1200, 400, 1, 0}, std::nullopt,
                                          FollowMode::Marker);
        benchmark::DoNotOptimize(laid);
    }
    state.SetLabel(scale ? std::string(scale->name()) : "steps");
}
BENCHMARK(BM_LayOutTenThousandSteps)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace penloft::shared::history_map
