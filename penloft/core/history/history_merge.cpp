// Merging another copy of a document's history: what this copy lacks is added, later names
// win, versions move forward, and a parent link moves to a step the other copy put between.
#include <algorithm>
#include <unordered_map>

#include "penloft/core/history/history.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

namespace {

// Whether the other copy's naming is the later one.
bool other_named_later(const std::optional<std::string>& name, const std::optional<UtcTime>& at,
                       const std::optional<std::string>& other_name,
                       const std::optional<UtcTime>& other_at) {
    if (other_at != at) return other_at && (!at || *other_at > *at);
    return other_name && (!name || *name < *other_name);
}

}  // namespace

void History::merge(const History& other) {
    for (const Path& theirs : other.paths_) {
        auto mine = std::find_if(paths_.begin(), paths_.end(),
                                 [&](const Path& path) { return path.id == theirs.id; });
        if (mine == paths_.end()) {
            paths_.push_back(theirs);
            continue;
        }
        if (other_named_later(mine->name, mine->named_at, theirs.name, theirs.named_at)) {
            mine->name = theirs.name;
            mine->named_at = theirs.named_at;
        }
        if (!mine->merged_into) mine->merged_into = theirs.merged_into;
    }

    std::unordered_map<Ulid, size_t, UlidHash> position;
    for (size_t i = 0; i < steps_.size(); ++i)
        position[steps_[i].id] = i;
    std::vector<std::pair<size_t, Ulid>> new_parents;
    for (const Step& theirs : other.steps_) {
        const auto found = position.find(theirs.id);
        if (found == position.end()) {
            position[theirs.id] = steps_.size();
            append_step(theirs);
            continue;
        }
        Step& mine = steps_[found->second];
        if (!mine.checkpoint) {
            mine.checkpoint = theirs.checkpoint;
        } else if (theirs.checkpoint &&
                   other_named_later(mine.checkpoint->name, mine.checkpoint->named_at,
                                     theirs.checkpoint->name, theirs.checkpoint->named_at)) {
            mine.checkpoint->name = theirs.checkpoint->name;
            mine.checkpoint->named_at = theirs.checkpoint->named_at;
        }
        if (frontiers_dominate(theirs.version, mine.version)) mine.version = theirs.version;
        if (theirs.parent && theirs.parent != mine.parent)
            new_parents.emplace_back(found->second, *theirs.parent);
    }

    // The other copy's parent is taken only when it lies between this step and its parent
    // (or above this copy's first step) along this copy's links.
    for (const auto& [at, parent] : new_parents) {
        Step& step = steps_[at];
        std::optional<Ulid> walk = parent;
        for (size_t hops = 0; walk && hops <= steps_.size(); ++hops) {
            // Taking a follower of the step as its parent would close a loop.
            if (*walk == step.id) break;
            if (walk == step.parent) {
                step.parent = parent;
                break;
            }
            const auto found = position.find(*walk);
            if (found == position.end()) break;
            walk = steps_[found->second].parent;
            if (!walk && !step.parent) step.parent = parent;
        }
    }
    // A parent taken changes which steps end their paths.
    if (!new_parents.empty()) rebuild_index();
}

}  // namespace penloft::core
