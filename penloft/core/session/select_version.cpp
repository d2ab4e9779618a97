// Selecting a version: the document goes to the version's step, then every choice point whose
// take differs from the version's is switched, all in one step.
#include <algorithm>
#include <utility>
#include <vector>

#include "penloft/core/session/session.h"

namespace penloft::core {

HistoryResult<void> Session::select_version(History& history, const Ulid& step,
                                            const AltConfiguration& configuration) {
    write_steps(history);
    if (auto moved = history.move_to_step(peer_.doc(), step); !moved) return moved;
    end_merging();
    pending_steps_.clear();
    refresh_projection();

    std::vector<std::pair<Ulid, Ulid>> switches;
    for (const auto& [alt, take] : configuration) {
        const auto in_use = take_in_use(alt);
        if (!in_use || *in_use != take) switches.emplace_back(alt, take);
    }
    if (switches.empty()) return {};
    // Ids order as unsigned numbers, so that the edits are the same on every machine.
    std::ranges::sort(switches);

    commit(StepKind::Switch);
    const bool outermost = !in_compound_;
    in_compound_ = true;
    Result<void> switched;
    for (const auto& [alt, take] : switches) {
        switched = peer_.set_active_take(alt, take);
        if (!switched) break;
    }
    in_compound_ = !outermost;
    if (outermost) end_merging();
    refresh_projection();
    if (!switched) return std::unexpected(HistoryError(switched.error()));
    return {};
}

}  // namespace penloft::core
