// HistoryView: the plain model the history pane lays out: a graph of the checkpoints (each
// pointing at the nearest earlier checkpoint along the step links), the steps of each path,
// path names at their newest checkpoints, and where the writer is. It holds copies; building
// it changes nothing. Plain value.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "penloft/core/history/history.h"
#include "penloft/core/model/tree_queries.h"

namespace penloft::core {

struct CheckpointNode {
    Step step;
    // The nearest checkpoint up the parent links, the step itself not counting.
    std::optional<Ulid> parent_checkpoint;
    // The nearest checkpoint from the step's merged link, the step it names counting.
    std::optional<Ulid> merged_checkpoint;
    // Oldest first.
    std::vector<Ulid> children;
};

struct HistoryView {
    // The nearest checkpoint at or before the current step.
    std::optional<Ulid> current_checkpoint;
    std::optional<Step> current_step;
    std::unordered_map<Ulid, CheckpointNode, UlidHash> checkpoints;
    // Each named path's newest checkpoint.
    std::map<std::string, Ulid> path_tips;
    // The names whose tip each checkpoint is, in byte order.
    std::map<Ulid, std::vector<std::string>> path_names_at;
    // In the history's order.
    std::map<Ulid, std::vector<Step>> steps_by_path;
    Ulid current_path;
    // Checkpoints without a parent checkpoint, oldest first.
    std::vector<Ulid> roots;
    // Checkpoints whose version `engine` no longer holds, oldest first.
    std::vector<Ulid> trimmed;
    std::vector<Path> paths;
    // Steps of any kind whose version `engine` no longer holds, in the history's order: the
    // map leaves them out and marks where its drawn history begins.
    std::vector<Ulid> hidden_steps;
};

// `engine` may be null: then nothing counts as trimmed.
HistoryView view_history(const History& history, const vorn::VornDoc* engine);

// The first of start, its parent, that one's parent... that lies in `listed`; none when the
// chain ends, leaves the history or comes back on itself.
std::optional<Ulid> first_listed_ancestor(
    const Ulid& start, const std::unordered_map<Ulid, const Step*, UlidHash>& steps,
    const UlidSet& listed);

}  // namespace penloft::core
