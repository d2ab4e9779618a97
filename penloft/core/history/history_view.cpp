/*
 * Flattens a history into copies that the history pane can draw. One pass over the steps gathers
 * lookup tables and the marked steps; checkpoint links, path tips and the current checkpoint are
 * then found by walking parent links up to the nearest marked step. The tables hold pointers into
 * the history's own steps, so the history must not change while a view is being built.
 */
#include "penloft/core/history/history_view.h"

#include <algorithm>

namespace penloft::core {

std::optional<Ulid> first_listed_ancestor(
    const Ulid& start, const std::unordered_map<Ulid, const Step*, UlidHash>& steps,
    const UlidSet& listed) {
    UlidSet visited;
    std::optional<Ulid> at = start;
    // Inserting an id a second time fails, which ends the walk on looping links. With links C to B
    // to A and just A listed, a start at C gives A, and a start at A gives A itself.
    while (at && visited.insert(*at).second) {
        if (listed.contains(*at)) return at;
        const auto found = steps.find(*at);
        if (found == steps.end()) return std::nullopt;
        at = found->second->parent;
    }
    return std::nullopt;
}

HistoryView view_history(const History& history, const vorn::VornDoc* engine) {
    HistoryView view;
    std::unordered_map<Ulid, const Step*, UlidHash> by_id;
    UlidSet marked;
    std::vector<const Step*> checkpoint_steps;
    for (const Step& step : history.steps()) {
        by_id.emplace(step.id, &step);
        view.steps_by_path[step.path].push_back(step);
        if (step.checkpoint) {
            marked.insert(step.id);
            checkpoint_steps.push_back(&step);
        }
    }

    // Usable once the nodes are in place, since at() throws for an id without one.
    const auto older = [&](const Ulid& a, const Ulid& b) {
        return view.checkpoints.at(a).step.at < view.checkpoints.at(b).step.at;
    };
    std::stable_sort(checkpoint_steps.begin(), checkpoint_steps.end(),
                     [](const Step* a, const Step* b) { return a->at < b->at; });
    for (const Step* step : checkpoint_steps) {
        CheckpointNode node{*step, std::nullopt, std::nullopt, {}};
        if (step->parent)
            node.parent_checkpoint = first_listed_ancestor(*step->parent, by_id, marked);
        // Parent links that loop back through the step itself give it no parent, not itself.
        if (node.parent_checkpoint == step->id) node.parent_checkpoint.reset();
        if (step->merged)
            node.merged_checkpoint = first_listed_ancestor(*step->merged, by_id, marked);
        view.checkpoints.emplace(step->id, std::move(node));
    }
    // Children are linked in a pass of their own because times need not follow links: a parent
    // checkpoint can sort after its child, and its node would then not exist yet in the loop
    // above.
    for (const Step* step : checkpoint_steps) {
        CheckpointNode& node = view.checkpoints.at(step->id);
        if (node.parent_checkpoint && view.checkpoints.contains(*node.parent_checkpoint)) {
            view.checkpoints.at(*node.parent_checkpoint).children.push_back(step->id);
        } else {
            view.roots.push_back(step->id);
        }
        if (node.merged_checkpoint && !view.checkpoints.contains(*node.merged_checkpoint))
            node.merged_checkpoint.reset();
    }
    for (auto& [id, node] : view.checkpoints)
        std::stable_sort(node.children.begin(), node.children.end(), older);
    std::stable_sort(view.roots.begin(), view.roots.end(), older);

    for (const Path& path : history.paths()) {
        if (!path.name) continue;
        std::optional<Ulid> tip;
        // The walk starts at the head, or at the fork step for a path without steps. When the
        // path's own steps carry no checkpoint, the tip can therefore lie on the path it was
        // forked from.
        if (const auto head = history.path_head(path.id)) {
            tip = first_listed_ancestor(history.steps()[*head].id, by_id, marked);
        } else if (path.forked_from && by_id.contains(*path.forked_from)) {
            tip = first_listed_ancestor(*path.forked_from, by_id, marked);
        }
        if (!tip) continue;
        view.path_tips[*path.name] = *tip;
        view.path_names_at[*tip].push_back(*path.name);
    }
    for (auto& [id, names] : view.path_names_at)
        std::sort(names.begin(), names.end());

    if (engine) {
        // Going through the sorted list gives `trimmed` its oldest-first order; the loop after it
        // keeps the history's order.
        for (const Step* step : checkpoint_steps)
            if (!engine->frontiers_to_vv(step->version)) view.trimmed.push_back(step->id);
        for (const Step& step : history.steps())
            if (!engine->frontiers_to_vv(step.version)) view.hidden_steps.push_back(step.id);
    }

    if (const Step* current = history.current_step()) {
        view.current_step = *current;
        view.current_checkpoint = first_listed_ancestor(current->id, by_id, marked);
    }
    view.current_path = history.current_path();
    view.paths = history.paths();
    return view;
}

}  // namespace penloft::core
