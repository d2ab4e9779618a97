/*
 * Makes steps stamped with a fresh id and the present time, and names or marks them.
 */
#include "penloft/core/history/step.h"

#include "penloft/core/model/clock.h"

namespace penloft::core {

Step Step::create(StepKind kind, vorn::Frontiers version, std::optional<Ulid> parent, Ulid path) {
    return Step{clock::new_ulid(),  kind,         clock::now(), path, parent,
                std::move(version), std::nullopt, std::nullopt};
}

void Step::set_checkpoint_name(std::optional<std::string> name) {
    if (!checkpoint) {
        // Read before `name` is moved from.
        const bool named = name.has_value();
        checkpoint = Checkpoint{
            std::move(name), named ? std::optional<UtcTime>(clock::now()) : std::nullopt, !named};
        return;
    }
    checkpoint->name = std::move(name);
    // Clearing a name is stamped too, so that merge lets it win over an older name.
    checkpoint->named_at = clock::now();
}

}  // namespace penloft::core
