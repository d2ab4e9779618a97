/*
 * Auditions a fork's takes from the outline pane using the keys a writer would use. The pane's
 * rows choose the fork, and the ids of its takes are copied so that they outlast later changes to
 * the rows. The selection is walked to the first take; after that, each round presses space and
 * reads the document, the pane and the keyboard's holder. The number of rounds that changed the
 * text decides how many undos follow, and the text saved before the walk is what the last line
 * compares with.
 */
#include "penloft/app/tour/steps/audition_with_space.h"

#include <string>

#include <fmt/format.h>

#include "penloft/app/outline/outline.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/letter.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/app/tour/shell.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/core/fatal.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::audition_with_space {
namespace {

using app::outline::Outline;
using shared::outline::EntryKind;
using shared::outline::OutlineEntry;
using letter::View;

ui::Entity<Outline> pane_of(const Run& r) {
    const auto& pane = r.shell.read(r.app.app()).outline();
    if (!pane) penloft::fatal("the window carries an outline pane");
    return *pane;
}

// Must match the ids the pane gives its take rows, since the row is revealed and looked up by this
// string.
std::string take_row_id(const core::Ulid& take) {
    return "alternative-" + take.to_string();
}

// Opens the row's ancestors, then walks the pane's selection onto it with the arrow keys.
ui::Task<void> walk_outline(const Run& r, const ui::Entity<Outline>& pane, const std::string& id) {
    // Arrow keys go to whatever holds the keyboard, so the caller must have given it to the pane
    // first. The ancestors are opened and settled before the tree is read, because a folded row
    // has no place in it to count to.
    if (r.app.is_alive()) {
        (void)r.app.update_window(r.window, [&](ui::Window&, ui::App& cx) {
            pane.update(cx, [&](Outline& outline, ui::Context<Outline>& ocx) {
                outline.reveal_row(id, ocx);
            });
        });
    }
    co_await pacing::settle(r.pace, r.window, r.app);
    ui::App& app = r.app.app();
    // One "up" per row reaches the top from wherever the selection stands. With 7 rows and the
    // fifth selected, 4 presses do the work and 3 more are spent on the top row, so "up" must not
    // wrap round.
    const size_t rows = pane.read(app).rows()->size();
    for (size_t up = 0; up < rows; ++up) input::press(r.window, r.app, "up");
    size_t position = 0;
    // The index in the tree is the number of "down" presses from the top: index 3 takes three. An
    // id that isn't found leaves the selection on the top row.
    const auto shown = pane.read(app).tree_row_ids(app);
    for (size_t index = 0; index < shown.size(); ++index) {
        if (shown[index].first == id) {
            position = index;
            break;
        }
    }
    for (size_t down = 0; down < position; ++down) input::press(r.window, r.app, "down");
    co_await pacing::settle(r.pace, r.window, r.app);
}

std::string_view holder(const Run& r) {
    return tour::shell::owner_name(tour::shell::keyboard_holder(r.window, r.app));
}

std::string flash_text(const View& view, ui::App& app) {
    const auto flash = view.flash_alpha(app);
    if (!flash) return "None";
    // A whole number prints without a point, so ".0" is added: 1 becomes "Some(1.0)" and 0.35
    // stays "Some(0.35)". The search for "e" and "n" leaves exponents, "inf" and "nan" as they
    // are.
    const std::string number = fmt::format("{}", flash->second);
    return fmt::format("Some({}{})", number,
                       number.find_first_of(".en") == std::string::npos ? ".0" : "");
}

}  // namespace

std::optional<ForkWithTakes> next_fork_with_takes(size_t from, std::span<const OutlineEntry> rows) {
    for (size_t index = from; index < rows.size(); ++index) {
        const auto* fork = rows[index].kind.get<EntryKind::Alternative>();
        if (!fork) continue;
        ForkWithTakes found{.fork = fork->node, .takes = {}, .next = index + 1};
        // The takes are gathered from the whole list, not just from the rows after the fork, and
        // matched by the fork's node.
        for (const OutlineEntry& row : rows) {
            const auto* take = row.kind.get<EntryKind::Take>();
            if (take && take->alternative == fork->node) found.takes.push_back(row.node);
        }
        if (found.takes.size() >= 2) return found;
    }
    return std::nullopt;
}

std::optional<ForkWithTakes> fork_to_walk(std::span<const OutlineEntry> rows) {
    std::optional<ForkWithTakes> first;
    // Each search starts after the fork just found, so the loop ends with the rows. Forks of 2, 2
    // and 3 takes give the third; forks of 2 and 2 give the first.
    for (auto found = next_fork_with_takes(0, rows); found;
         found = next_fork_with_takes(found->next, rows)) {
        if (found->takes.size() >= 3) return found;
        if (!first) first = found;
    }
    return first;
}

ui::Task<void> run(Run the_run) {
    const Run& r = the_run;
    ui::App& app = r.app.app();
    const ui::Entity<Outline> pane = pane_of(r);
    const auto chosen = fork_to_walk(*pane.read(app).rows());
    if (!chosen) {
        report::line("space", "the pane shows no fork with takes to walk");
        co_return;
    }
    const std::string before_walk = letter::view_of(r).shown()->text;
    co_await letter::press(r, "secondary-1");
    // The id is a temporary that lives until this whole expression ends. The task keeps a
    // reference to it, so it must be awaited here and not stored for later.
    co_await walk_outline(r, pane, take_row_id(chosen->takes.front()));

    int changes = 0;
    for (size_t index = 0; index < chosen->takes.size(); ++index) {
        // The walk has already put the selection on the first take; later rounds move one row
        // down, which relies on the takes standing next to each other.
        if (index != 0) co_await letter::press(r, "down");
        const std::string before = letter::view_of(r).shown()->text;
        co_await letter::press(r, "space");
        const View& view = letter::view_of(r);
        const bool changed = view.shown()->text != before;
        if (changed) ++changes;
        const std::string_view keyboard = holder(r);
        // The place counts from 1 among this fork's takes, while the printed row is the round's
        // index from 0: the third take, when live, reads "row 2: take Some(3) of 3".
        std::optional<size_t> live;
        size_t position = 0;
        for (const OutlineEntry& row : *pane.read(app).rows()) {
            const auto* take = row.kind.get<EntryKind::Take>();
            if (!take || take->alternative != chosen->fork) continue;
            ++position;
            if (take->in_use && !live) live = position;
        }
        std::optional<std::string> selection;
        if (const OutlineEntry* selected = pane.read(app).selected_row(app))
            selection = std::string(shared::outline::display_text(*selected).view());
        report::line("space",
                     "row {}: take {} of {} is live · the penloft changed: {} · the selection is "
                     "on {} · the keyboard is {} · the span is lit at {}",
                     index, live ? fmt::format("Some({})", *live) : "None", chosen->takes.size(),
                     changed, report::quoted_option(selection), keyboard, flash_text(view, app));
    }
    // Undone on the session itself, because the keyboard is still with the pane. The view is
    // refreshed only when an undo took place.
    for (int undo = 0; undo < changes; ++undo) {
        if (r.app.is_alive()) {
            (void)r.app.update_window(r.window, [&](ui::Window&, ui::App& cx) {
                letter::view_entity(r).update(cx, [](View& view, ui::Context<View>& vcx) {
                    if (view.session().undo()) view.refresh(vcx);
                });
            });
        }
        co_await pacing::settle(r.pace, r.window, r.app);
    }
    co_await letter::press(r, "escape");
    // One count fills both places in the line; the comparison with the saved text is what shows
    // whether the undos brought it back.
    report::line("space", "{0} takes taken, {0} undone: the document is back: {1} · esc left the "
                          "keyboard in {2}",
                 changes, letter::view_of(r).shown()->text == before_walk, holder(r));
}

}  // namespace penloft::app::tour::audition_with_space
