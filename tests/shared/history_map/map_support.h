// History views built by hand for the history map's tests: step n has the id sid(n) and path n
// the id pid(n), so that results read as small numbers.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "penloft/core/history/history_view.h"
#include "penloft/shared/history_map/calendar.h"

namespace penloft::shared::history_map::test {

inline core::Ulid sid(uint64_t n) {
    return core::Ulid{n << 16, n};
}

inline core::Ulid pid(uint64_t n) {
    return core::Ulid{(n << 16) | 0x8000, n};
}

inline Moment utc(int year, unsigned month, unsigned day, int hour = 0, int minute = 0,
                  int second = 0, uint32_t nanos = 0) {
    using namespace std::chrono;
    const Moment midnight =
        moment_of(sys_days(std::chrono::year{year} / std::chrono::month{month} / day));
    return Moment{midnight.seconds + hour * 3600 + minute * 60 + second, nanos};
}

struct StepSpec {
    uint64_t n;
    uint64_t path;
    std::optional<uint64_t> parent;
    Moment at;
};

inline core::Step make_step(StepSpec spec) {
    core::Step step;
    step.id = sid(spec.n);
    step.kind = core::StepKind::Typing;
    step.at = spec.at;
    step.path = pid(spec.path);
    if (spec.parent) step.parent = sid(*spec.parent);
    step.version = vorn::Frontiers(vorn::ID{1, static_cast<int32_t>(spec.n)});
    return step;
}

inline core::Step with_checkpoint(core::Step step, std::optional<std::string> name = std::nullopt) {
    step.checkpoint = core::Checkpoint{std::move(name), std::nullopt, false};
    return step;
}

inline core::Step as_load(core::Step step) {
    step.kind = core::StepKind::Load;
    return step;
}

inline core::Path make_path(uint64_t n, std::optional<uint64_t> forked_from = std::nullopt,
                            std::optional<std::string> name = std::nullopt) {
    core::Path path{pid(n), std::move(name), std::nullopt, std::nullopt, std::nullopt};
    if (forked_from) path.forked_from = sid(*forked_from);
    return path;
}

// Steps go to their paths' lists in the order given; the current step is the step numbered
// `current`, when given.
inline core::HistoryView make_view(std::vector<core::Path> paths, std::vector<core::Step> steps,
                                   uint64_t current_path,
                                   std::optional<uint64_t> current = std::nullopt) {
    core::HistoryView view;
    view.paths = std::move(paths);
    view.current_path = pid(current_path);
    for (core::Step& step : steps) {
        if (current && step.id == sid(*current)) view.current_step = step;
        view.steps_by_path[step.path].push_back(std::move(step));
    }
    return view;
}

}  // namespace penloft::shared::history_map::test
