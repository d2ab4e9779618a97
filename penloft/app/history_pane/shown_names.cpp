/*
 * Makes a copy of a history in which checkpoint and path names are cut to the room they have on
 * screen, while ids, links, times and versions stay as they were. `with_shown_names` walks the
 * view part by part, sending steps through `shown_step` and names through `fit_label` with a
 * single limit. The source is only read, and the result is a separate, shared, read-only view. The
 * cut names are for drawing; they cannot stand in for the full names when one is edited.
 */
#include "penloft/app/history_pane/shown_names.h"

#include "penloft/app/history_pane/label_fit.h"

namespace penloft::app::history_pane {

namespace {

std::optional<std::string> shown(const std::optional<std::string>& name) {
    // A missing name stays missing and does not become empty text, so unnamed checkpoints and
    // paths can still be told from named ones.
    if (!name) return std::nullopt;
    return fit_label(*name, kShownNameRoom);
}

// Field by field, so that a long name is read only as far as it shows and never copied whole.
core::Step shown_step(const core::Step& step) {
    // A field added to `core::Step` has to be added here too, or the copy will silently hold its
    // default.
    core::Step copy;
    copy.id = step.id;
    copy.kind = step.kind;
    copy.at = step.at;
    copy.path = step.path;
    copy.parent = step.parent;
    copy.version = step.version;
    copy.merged = step.merged;
    if (step.checkpoint) {
        copy.checkpoint = core::Checkpoint{shown(step.checkpoint->name), step.checkpoint->named_at,
                                           step.checkpoint->automatic};
    }
    return copy;
}

}  // namespace

std::shared_ptr<const core::HistoryView> with_shown_names(const core::HistoryView& view) {
    auto copy = std::make_shared<core::HistoryView>();
    copy->current_checkpoint = view.current_checkpoint;
    if (view.current_step) copy->current_step = shown_step(*view.current_step);
    for (const auto& [id, node] : view.checkpoints) {
        copy->checkpoints.emplace(id, core::CheckpointNode{shown_step(node.step),
                                                           node.parent_checkpoint,
                                                           node.merged_checkpoint, node.children});
    }
    for (const auto& [name, tip] : view.path_tips)
        copy->path_tips.emplace(fit_label(name, kShownNameRoom), tip);
    for (const auto& [id, names] : view.path_names_at) {
        // Indexing creates the entry before the loop runs, so an id whose list of names is empty
        // is still present in the copy.
        auto& cut = copy->path_names_at[id];
        for (const std::string& name : names)
            cut.push_back(fit_label(name, kShownNameRoom));
    }
    for (const auto& [path, steps] : view.steps_by_path) {
        auto& cut = copy->steps_by_path[path];
        cut.reserve(steps.size());
        for (const core::Step& step : steps)
            cut.push_back(shown_step(step));
    }
    copy->current_path = view.current_path;
    copy->roots = view.roots;
    copy->trimmed = view.trimmed;
    copy->paths.reserve(view.paths.size());
    for (const core::Path& path : view.paths) {
        // The path's name is the one field that is cut; `forked_from` and `merged_into` are
        // carried over whole, so the links between paths still hold in the copy.
        copy->paths.push_back(core::Path{path.id, shown(path.name), path.forked_from,
                                         path.merged_into, path.named_at});
    }
    copy->hidden_steps = view.hidden_steps;
    return copy;
}

}  // namespace penloft::app::history_pane
