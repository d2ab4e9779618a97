// Moving through the history: the engine document is checked out at a step's version and the
// writer goes on from there, on the path the step ends or on a new path begun after it.
#include <algorithm>

#include "penloft/core/fatal.h"
#include "penloft/core/history/history.h"
#include "penloft/core/model/clock.h"
#include "vorn/doc/doc_versions.h"

namespace penloft::core {

// Lists the path before making it current, so that the current path is a listed one. The path
// starts without steps; its `forked_from` is what ties it to `step`.
void History::begin_path_after(const Ulid& step) {
    const Ulid id = clock::new_ulid();
    paths_.push_back(Path{id, std::nullopt, step, std::nullopt, std::nullopt});
    current_path_ = id;
}

HistoryResult<GoneToStep> History::go_to_step(const vorn::VornDoc& engine, const Ulid& id) {
    const Step* found = find_step(id);
    if (!found) return std::unexpected(HistoryError::CheckpointNotFound{id});
    if (!engine.frontiers_to_vv(found->version))
        return std::unexpected(HistoryError::CheckpointTrimmed{id});
    // Noted before ensure_step, which may add a step and so change which one is current. The
    // refusals above also come first, so that they leave the history as it was.
    const Step* current = current_step();
    const bool at_target = current && current->id == id;

    std::optional<Step> left = ensure_step(engine);
    // Refuses a second empty path after the same step. The test follows ensure_step because a step
    // added there for the present version may be the path's first, and the path is then no longer
    // empty.
    const Path* path = find_path(current_path_);
    if (path && path->forked_from == id &&
        std::none_of(steps_.begin(), steps_.end(),
                     [&](const Step& step) { return step.path == current_path_; }))
        return std::unexpected(HistoryError::PathBegun{});

    // Looked up again because ensure_step may have grown the vector, which can leave `found`
    // dangling.
    Step* target = find_step(id);
    if (!target) fatal("a step found a moment ago is still in the history");
    if (!target->checkpoint) target->checkpoint = Checkpoint{std::nullopt, std::nullopt, true};
    Step copy = *target;
    if (auto checked = check_out_step(engine, copy); !checked) return std::unexpected(checked.error());

    // With steps 1, 2, 3 on a path, going to 3 from elsewhere resumes that path, while going to 2
    // begins a path after 2. Going to 3 when already at 3 also begins a new path, which is how the
    // writer branches off from the end.
    const auto head = path_head(copy.path);
    if (!at_target && head && steps_[*head].id == id) {
        current_path_ = copy.path;
    } else {
        begin_path_after(id);
    }
    return GoneToStep{std::move(copy), std::move(left)};
}

HistoryResult<void> History::move_to_step(const vorn::VornDoc& engine, const Ulid& id) {
    const Step* found = find_step(id);
    if (!found) return std::unexpected(HistoryError::CheckpointNotFound{id});
    if (!engine.frontiers_to_vv(found->version))
        return std::unexpected(HistoryError::CheckpointTrimmed{id});
    const Step target = *found;
    if (auto checked = check_out_step(engine, target); !checked) return checked;

    // Unlike go_to_step, this resumes the path even when the document is already at its head, and
    // it leaves the head unmarked. A step gets an automatic checkpoint here just when a new path
    // begins after it.
    const auto head = path_head(target.path);
    if (head && steps_[*head].id == id) {
        current_path_ = target.path;
        return {};
    }
    Step* marked = find_step(id);
    if (!marked->checkpoint) marked->checkpoint = Checkpoint{std::nullopt, std::nullopt, true};
    begin_path_after(id);
    return {};
}

HistoryResult<void> History::check_out_step(const vorn::VornDoc& engine, const Step& step) {
    if (!engine.frontiers_to_vv(step.version))
        return std::unexpected(HistoryError::CheckpointTrimmed{step.id});
    if (auto checked = vorn::checkout_for_editing(engine, step.version, clock::new_peer_id());
        !checked)
        return std::unexpected(HistoryError(Error::Vorn{checked.error()}));
    // Read back from the engine after the checkout, so a failed checkout leaves the earlier value
    // in place.
    detached_version_ = vorn::detached_state_frontiers(engine);
    return {};
}

Step History::add_checkpoint(const vorn::Frontiers& version, std::optional<Ulid> parent,
                             std::optional<std::string> name) {
    // A step already at this version is reused and `parent` is ignored. Passing no name clears the
    // name of a checkpoint that is already there.
    if (const auto at = step_at_version(version)) {
        steps_[*at].set_checkpoint_name(std::move(name));
        return steps_[*at];
    }
    if (!parent) {
        if (const Step* current = current_step()) parent = current->id;
    }
    const auto parent_at =
        parent ? std::find_if(steps_.begin(), steps_.end(),
                              [&](const Step& step) { return step.id == *parent; })
               : steps_.end();
    // A parent id that is not in the history puts the step on the current path and at the end of
    // the list.
    const Ulid path = parent_at != steps_.end() ? parent_at->path : current_path_;
    Step step = Step::create(StepKind::Unnamed, version, parent, path);
    step.set_checkpoint_name(std::move(name));
    // With A followed by C, adding B after A makes C follow B; followers of A on other paths keep
    // their link. This must come before the insertion, as the new step has the same path and
    // parent and would be made its own parent.
    if (parent) {
        // The new step goes between the parent and its followers on the path.
        for (Step& follower : steps_)
            if (follower.path == path && follower.parent == parent) follower.parent = step.id;
    }
    const size_t position =
        parent_at != steps_.end() ? static_cast<size_t>(parent_at - steps_.begin()) + 1
                                  : steps_.size();
    insert_step(position, step);
    return step;
}

HistoryResult<void> History::name_path(const Ulid& id, std::string name) {
    const auto same_name = std::find_if(paths_.begin(), paths_.end(),
                                        [&](const Path& path) { return path.name == name; });
    // Giving a path the name it already has is allowed and renews its time stamp, which merge
    // compares to decide whose name is the later one.
    if (same_name != paths_.end() && same_name->id != id)
        return std::unexpected(HistoryError::PathExists{std::move(name)});
    const auto path = std::find_if(paths_.begin(), paths_.end(),
                                   [&](const Path& candidate) { return candidate.id == id; });
    if (path == paths_.end()) return std::unexpected(HistoryError::PathIdNotFound{id});
    path->name = std::move(name);
    path->named_at = clock::now();
    return {};
}

}  // namespace penloft::core
