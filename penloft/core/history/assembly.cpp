/*
 * Repairs stored steps and paths so that they can form a History. The passes depend on their
 * order: paths are filtered against the step ids, then a trunk is ensured, and only then are steps
 * and the current path checked against the paths that remain.
 */
#include "penloft/core/history/assembly.h"

#include <algorithm>
#include <unordered_set>

#include "penloft/core/model/clock.h"

namespace penloft::core::checkpoint {

std::expected<History, LegacyCheckpoints> read_legacy(StoredHistory parts) {
    if (parts.legacy && parts.steps.empty()) return std::unexpected(LegacyCheckpoints{});

    std::unordered_set<Ulid, UlidHash> step_ids;
    for (const Step& step : parts.steps)
        step_ids.insert(step.id);
    std::unordered_set<Ulid, UlidHash> seen;
    std::vector<Path> kept;
    for (Path& path : parts.paths) {
        // A path without `forked_from` is a trunk and is always valid; a forked one must name a
        // stored step.
        const bool valid = !path.forked_from || step_ids.contains(*path.forked_from);
        // A dropped path's id still counts as seen.
        const bool repeat = !seen.insert(path.id).second;
        if (valid && !repeat) kept.push_back(std::move(path));
    }

    auto is_trunk = [](const Path& path) { return !path.forked_from; };
    if (std::none_of(kept.begin(), kept.end(), is_trunk)) {
        // The first step's path, unless a kept (forked) path already bears that id.
        const bool taken =
            !parts.steps.empty() && std::any_of(kept.begin(), kept.end(), [&](const Path& path) {
                return path.id == parts.steps.front().path;
            });
        // A fresh id is used when the first step's path id is taken, since reusing it would give
        // two paths the same id.
        const Ulid id = parts.steps.empty() || taken ? clock::new_ulid() : parts.steps.front().path;
        kept.insert(kept.begin(), Path{id, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
    }
    // The search cannot fail, as the block above inserted a trunk if none was kept. With several,
    // the first wins.
    const Ulid trunk = std::find_if(kept.begin(), kept.end(), is_trunk)->id;

    std::unordered_set<Ulid, UlidHash> path_ids;
    for (const Path& path : kept)
        path_ids.insert(path.id);
    for (Step& step : parts.steps)
        if (!path_ids.contains(step.path)) step.path = trunk;
    const Ulid current =
        parts.current_path && path_ids.contains(*parts.current_path) ? *parts.current_path : trunk;
    return History(current, std::move(parts.steps), std::move(kept),
                   std::move(parts.saved_version));
}

}  // namespace penloft::core::checkpoint
