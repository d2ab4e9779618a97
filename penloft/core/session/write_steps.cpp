// The hand-over of the session's steps to the document's history.
#include "penloft/core/model/clock.h"
#include "penloft/core/session/session.h"
#include "vorn/doc/doc_versions.h"

namespace penloft::core {

void Session::write_steps(History& history) {
    const vorn::Frontiers now = peer_.doc().state_frontiers();
    if (!pending_steps_.empty() && pending_steps_.back().open) pending_steps_.back().version = now;
    if (history.steps().empty()) {
        Step load = Step::create(StepKind::Load, base_version_, std::nullopt, history.current_path());
        load.at = created_at_;
        history.append_step(std::move(load));
    }
    // While the history still names the version a move left the document at, the current step
    // stays that step: each further step written here follows the one written before it.
    std::optional<Ulid> written_last;
    for (PendingStep& pending : pending_steps_) {
        if (pending.written) {
            // A step that keystrokes still extend follows the document, until it is marked.
            if (Step* step = history.find_step(*pending.written); step && !step->checkpoint) {
                step->version = pending.version;
                continue;
            }
        }
        if (history.step_at_version(pending.version)) continue;
        std::optional<Ulid> parent = written_last;
        if (!parent) {
            if (const Step* current = history.current_step()) parent = current->id;
        }
        Step step = Step::create(pending.kind, pending.version, parent, history.current_path());
        if (!pending.written) step.at = pending.at;
        pending.written = step.id;
        written_last = step.id;
        history.append_step(std::move(step));
    }
    if (pending_steps_.size() > 1)
        pending_steps_.erase(pending_steps_.begin(), pending_steps_.end() - 1);
    history.set_detached_version(vorn::detached_state_frontiers(peer_.doc()));
}

}  // namespace penloft::core
