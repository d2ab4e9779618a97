/*
 * Holds the steps and paths of a history and answers where the document stands in it. Three
 * indexes are derived from the list of steps: positions by millisecond, position by id, and the
 * ends of each path. They store positions in `steps_`, so a change to that list must go through
 * append_step or insert_step, which keep them in step. ensure_step ties this together by finding
 * or appending the step of the engine's present version and making it a checkpoint.
 */
#include "penloft/core/history/history.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "penloft/core/fatal.h"
#include "penloft/core/history/assembly.h"
#include "vorn/doc/doc_versions.h"

namespace penloft::core {

History::History(Ulid current_path, std::vector<Step> steps, std::vector<Path> paths,
                 std::optional<vorn::Frontiers> detached_version)
    : current_path_(current_path),
      steps_(std::move(steps)),
      paths_(std::move(paths)),
      detached_version_(std::move(detached_version)) {
    rebuild_index();
}

History History::create() {
    // With nothing stored, read_legacy makes a single trunk with a fresh id and makes it the
    // current path.
    return from_stored_parts(std::nullopt, std::nullopt, {}, {});
}

History History::from_stored_parts(std::optional<Ulid> current_path,
                                   std::optional<vorn::Frontiers> detached_version,
                                   std::vector<Step> steps, std::vector<Path> paths) {
    auto history = checkpoint::read_legacy(StoredHistory{
        current_path, std::move(detached_version), std::move(steps), std::move(paths), false});
    // Cannot be reached: a refusal needs `legacy`, which is passed as false above.
    if (!history) fatal("only a list of checkpoints with no steps is refused, and this has none");
    return std::move(*history);
}

// The pointer leads into `steps_`, so it is good only until a step is added.
const Step* History::find_step(const Ulid& id) const {
    const auto it = position_of_.find(id);
    return it == position_of_.end() ? nullptr : &steps_[it->second];
}

Step* History::find_step(const Ulid& id) {
    return const_cast<Step*>(std::as_const(*this).find_step(id));
}

const Path* History::find_path(const Ulid& id) const {
    const auto it =
        std::find_if(paths_.begin(), paths_.end(), [&](const Path& path) { return path.id == id; });
    return it == paths_.end() ? nullptr : &*it;
}

std::optional<size_t> History::step_at_version(const vorn::Frontiers& version) const {
    // Searches from the back, so the last of several steps with the same version is found.
    for (size_t i = steps_.size(); i-- > 0;)
        if (steps_[i].version == version) return i;
    return std::nullopt;
}

std::optional<size_t> History::path_head(const Ulid& path) const {
    const auto ends = path_ends_.find(path);
    if (ends == path_ends_.end()) return std::nullopt;
    std::optional<size_t> head;
    // A path may have several steps that no step on the same path follows. The latest by `at` wins
    // and equal times are settled by the greater id, so the result does not depend on the set's
    // order.
    for (const Ulid& id : ends->second.unfollowed) {
        const size_t i = position_of_.at(id);
        const Step& step = steps_[i];
        if (!head || std::tie(step.at, step.id) > std::tie(steps_[*head].at, steps_[*head].id))
            head = i;
    }
    return head;
}

const Step* History::current_step() const {
    // The detached version comes first; if no step has it, the head of the current path is used.
    // The result is null only when neither of these nor a fork step is found.
    if (detached_version_) {
        if (const auto at = step_at_version(*detached_version_)) return &steps_[*at];
    }
    if (const auto head = path_head(current_path_)) return &steps_[*head];
    // A path just begun stands at the step it begins after.
    const Path* path = find_path(current_path_);
    if (path && path->forked_from) return find_step(*path->forked_from);
    return nullptr;
}

std::vector<Step> History::steps_on_path(const Ulid& path) const {
    std::vector<Step> found;
    for (const Step& step : steps_)
        if (step.path == path) found.push_back(step);
    return found;
}

std::vector<Step> History::checkpoint_steps() const {
    std::vector<Step> found;
    for (const Step& step : steps_)
        if (step.checkpoint) found.push_back(step);
    return found;
}

std::vector<Step> History::steps_at_millisecond(uint64_t millisecond) const {
    std::vector<Step> found;
    const auto it = step_index_.find(millisecond);
    if (it == step_index_.end()) return found;
    // Several ids can share a millisecond, so the index holds a list of positions.
    for (const size_t position : it->second) {
        if (position < steps_.size() && millisecond_of(steps_[position].id) == millisecond)
            found.push_back(steps_[position]);
    }
    return found;
}

void History::append_step(Step step) {
    steps_.push_back(std::move(step));
    // Earlier positions do not move, so indexing the new last step is enough.
    index_step(steps_.size() - 1);
}

Ulid History::insert_step(size_t position, Step step) {
    if (position > steps_.size()) fatal("a step is inserted within the list of steps");
    const Ulid id = step.id;
    steps_.insert(steps_.begin() + static_cast<std::ptrdiff_t>(position), std::move(step));
    // Every step behind the insertion has moved by one, so the stored positions must be made anew.
    rebuild_index();
    return id;
}

void History::rebuild_index() {
    step_index_.clear();
    position_of_.clear();
    path_ends_.clear();
    for (size_t i = 0; i < steps_.size(); ++i)
        index_step(i);
}

void History::index_step(size_t position) {
    const Step& step = steps_[position];
    step_index_[millisecond_of(step.id)].push_back(position);
    position_of_.emplace(step.id, position);
    PathEnds& ends = path_ends_[step.path];
    // The parent is recorded under the path of the child. The first step of a fork thus leaves its
    // parent an end of the parent's own path.
    if (step.parent) {
        ends.followed.insert(*step.parent);
        ends.unfollowed.erase(*step.parent);
    }
    // Makes the order of indexing irrelevant: if B, whose parent is A on the same path, comes
    // first, A is already in `followed` and is not taken for an end later.
    if (!ends.followed.contains(step.id)) ends.unfollowed.insert(step.id);
}

std::optional<Step> History::ensure_step(const vorn::VornDoc& engine) {
    const vorn::Frontiers version = engine.state_frontiers();
    if (!step_at_version(version)) {
        const Step* current = current_step();
        // The id is copied out because append_step may reallocate `steps_` and leave `current`
        // dangling.
        const std::optional<Ulid> parent = current ? std::optional(current->id) : std::nullopt;
        append_step(Step::create(steps_.empty() ? StepKind::Load : StepKind::Unnamed, version,
                                 parent, current_path_));
    }
    // Looked up again because the step may have just been appended.
    const auto at = step_at_version(version);
    if (!at) fatal("the step of the present version was there or was just written");
    Step& step = steps_[*at];
    // An existing checkpoint is left untouched, and the empty result tells the caller that none
    // was made.
    if (step.checkpoint) return std::nullopt;
    step.checkpoint = Checkpoint{std::nullopt, std::nullopt, true};
    detached_version_ = vorn::detached_state_frontiers(engine);
    return step;
}

}  // namespace penloft::core
