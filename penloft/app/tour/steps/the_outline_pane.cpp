/*
 * Walks the outline pane by keyboard and by its fold actions, printing what each press changed.
 * The helpers share one pattern: read the caret or the row counts, send the input, settle, then
 * read again and report both along with who holds the keyboard. Rows are carried across awaits as
 * ids and labels, and looked up afresh by row_open. run notes the caret's place before its first
 * key and puts it back at the end, because "space" moves it. rows leaves the tree collapsed, as
 * its last action is the collapse.
 */
#include "penloft/app/tour/steps/the_outline_pane.h"

#include "penloft/app/actions/actions.h"
#include "penloft/app/outline/outline.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/outline.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/app/tour/shell.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/shared/outline/entry.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::the_outline_pane {
namespace {

using app::outline::EntryKind;
using app::outline::Outline;
using app::outline::OutlineEntry;

uint64_t document_offset(const Run& run) {
    ui::App& app = run.app.app();
    return run.shell.read(app).document_view().read(app).document_offset();
}

std::string label_of(const OutlineEntry& row) {
    return shared::outline::display_text(row).str();
}

// A row with a place in the text, which "space" takes the caret to.
bool is_text_row(const OutlineEntry& row) {
    return row.kind.is<EntryKind::Heading>() || row.kind.is<EntryKind::Paragraph>() ||
           row.kind.is<EntryKind::Item>();
}

// The label of the row under the tree's selection.
std::optional<std::string> selection_label(const Outline& pane, ui::App& app) {
    const OutlineEntry* row = pane.selected_row(app);
    return row ? std::optional(label_of(*row)) : std::nullopt;
}

// The caret's row is an index that may lie beyond the rows the pane now holds: index 5 with 5 rows
// gives none instead of reading past the end.
std::optional<std::string> caret_row_label(const Outline& pane) {
    const auto at = pane.caret_row();
    if (!at || *at >= pane.rows()->size()) return std::nullopt;
    return label_of((*pane.rows())[*at]);
}

// Expects the tree's selection to be on the row of `id` already, as the key goes to whatever is
// selected. The caret is compared before and after to show whether folding a row leaves it where
// it was.
ui::Task<void> press_enter(const Run& run, const ui::Entity<Outline>& pane, int n,
                           const std::string& id, const std::string& label) {
    const uint64_t before = document_offset(run);
    input::press(run.window, run.app, "enter");
    co_await pacing::settle(run.pace, run.window, run.app);
    const int holder = tour::shell::keyboard_holder(run.window, run.app);
    if (!run.app.is_alive()) co_return;
    // Looked up by id after the settle, since the key may have changed the pane's rows. None is
    // printed when the row is gone, which is not the same as shut.
    const auto open = row_open(pane, id, run.app.app());
    report::line("enter", "press {} on {}: open {} · the caret moved: {} · the keyboard is {}", n,
                 label, report::flag_option(open), document_offset(run) != before,
                 tour::shell::owner_name(holder));
}

// Presses "down" until the selection stands on a row with a place in the text, at most `held`
// times, then "space".
ui::Task<void> press_space(const Run& run, const ui::Entity<Outline>& pane, size_t held) {
    const uint64_t before = document_offset(run);
    // Moves before it tests, so a pass leaves the row it starts on; that is how passes made one
    // after another reach different rows. No settle comes between presses, so the selection has to
    // follow each key at once. Having nothing selected counts as no match.
    for (size_t pressed = 0; pressed < held; ++pressed) {
        input::press(run.window, run.app, "down");
        if (!run.app.is_alive()) co_return;
        const OutlineEntry* row = pane.read(run.app.app()).selected_row(run.app.app());
        if (row && is_text_row(*row)) break;
    }
    // Pressed also when the loop ran out without meeting a text row; the line printed below then
    // names the row the selection stopped on.
    input::press(run.window, run.app, "space");
    co_await pacing::settle(run.pace, run.window, run.app);
    const int holder = tour::shell::keyboard_holder(run.window, run.app);
    if (!run.app.is_alive()) co_return;
    ui::App& app = run.app.app();
    const Outline& shown = pane.read(app);
    // Asks the view's geometry whether a caret was drawn, which is a separate question from where
    // the caret stands. It has to be read after the settle, when the view has had its chance to
    // draw.
    const bool painted =
        run.shell.read(app).document_view().read(app).geometry_cell()->caret_drawn.has_value();
    report::line("space",
                 "the selection is on {} · the caret went {} \u2192 {} in {} · painted {} · the "
                 "keyboard is {}",
                 report::quoted_option(selection_label(shown, app)), before, document_offset(run),
                 report::quoted_option(caret_row_label(shown)), painted,
                 tour::shell::owner_name(holder));
}

// The rows the tree shows and the rows the pane holds.
std::pair<size_t, size_t> rows_shown(const Run& run) {
    // Folding changes the first number only: a pane of 12 rows with all but 3 folded away gives 3
    // and 12.
    ui::App& app = run.app.app();
    const auto& outline = tour::shell::outline_pane(run.shell, app).read(app);
    return {outline.tree_row_ids(app).size(), outline.rows()->size()};
}

// Counts the rows on both sides of one action, so a pane of 12 rows might report "3 of 12 rows
// shown → 12 of 12". The keyboard is not moved first, so the action goes out with the focus
// wherever the step before left it.
template <class Action>
ui::Task<void> fold_all(const Run& run, std::string_view label, Action action) {
    const auto [shown_before, held_before] = rows_shown(run);
    if (run.app.is_alive()) {
        (void)run.app.update_window(run.window, [&](ui::Window& window, ui::App&) {
            (void)window.dispatch_action(action);
        });
    }
    co_await pacing::settle(run.pace, run.window, run.app);
    const int holder = tour::shell::keyboard_holder(run.window, run.app);
    const auto [shown_after, held_after] = rows_shown(run);
    report::line(label, "{} of {} rows shown \u2192 {} of {} · the keyboard is {}", shown_before,
                 held_before, shown_after, held_after, tour::shell::owner_name(holder));
}

}  // namespace

ui::Task<void> toggle(Run run) {
    // Two presses bring the pane back to how it was found: one that was showing prints "away",
    // then "showing".
    for (int press = 0; press < 2; ++press) {
        input::press(run.window, run.app, "ctrl-cmd-s");
        co_await pacing::settle(run.pace, run.window, run.app);
        if (!run.app.is_alive()) co_return;
        report::line("toggle", "outline {}",
                     run.shell.read(run.app.app()).outline_shown() ? "showing" : "away");
    }
}

ui::Task<void> run(Run run) {
    if (!run.app.is_alive()) co_return;
    ui::App& app = run.app.app();
    const ui::Entity<Outline> pane = tour::shell::outline_pane(run.shell, app);
    // Holds copies of the id and the label, not a pointer to the row, because the awaits below
    // give the pane time to rebuild its rows.
    std::optional<std::pair<std::string, std::string>> kept;
    for (const OutlineEntry& row : *pane.read(app).rows()) {
        if (row.children > 0 && !row.kind.is<EntryKind::Take>()) {
            kept.emplace(row.id.str(), label_of(row));
            break;
        }
    }
    if (!kept) {
        report::line("enter", "the pane draws no row with rows under it");
        co_return;
    }
    const auto& [id, label] = *kept;
    // Read before any key is sent, so that the last lines can return the caret to where the step
    // found it.
    const uint64_t start = document_offset(run);
    input::press(run.window, run.app, "secondary-1");
    co_await pacing::settle(run.pace, run.window, run.app);
    co_await tour::shell::walk_outline(run, id);
    // Pressed twice on the same row, so that it is reported in both fold states and ends in the
    // one it started with.
    for (int n = 1; n <= 2; ++n)
        co_await press_enter(run, pane, n, id, label);
    if (!run.app.is_alive()) co_return;
    tour::shell::print_outline(run.shell, "enter", run.app.app());

    // The tree shows no more rows than the pane holds, so this many presses climb to the top from
    // anywhere: from the last of 12 rows 11 are needed and 12 are sent.
    const size_t held = pane.read(run.app.app()).rows()->size();
    for (size_t press = 0; press < held; ++press)
        input::press(run.window, run.app, "up");
    // The selection is not reset between passes, so each goes on downward from the row the one
    // before it stopped on.
    for (int pass = 0; pass < 3; ++pass)
        co_await press_space(run, pane, held);

    input::press(run.window, run.app, "escape");
    co_await pacing::settle(run.pace, run.window, run.app);
    report::line("space", "esc left the keyboard in {}",
                 tour::shell::owner_name(tour::shell::keyboard_holder(run.window, run.app)));
    if (!run.app.is_alive()) co_return;
    canvas::caret_to(run.shell.read(run.app.app()).document_view(), run.app.app(), start);
    co_await pacing::settle(run.pace, run.window, run.app);
}

// The order matters: the collapse starts from the fully opened tree, so its first count is what
// the expansion left, and the outline printed at the end is the collapsed one.
ui::Task<void> rows(Run run) {
    co_await fold_all(run, "expand", app::ExpandAll{});
    co_await fold_all(run, "shut", app::CollapseAll{});
    if (!run.app.is_alive()) co_return;
    tour::shell::print_outline(run.shell, "folds", run.app.app());
}

std::optional<bool> row_open(const ui::Entity<Outline>& pane, std::string_view row_id,
                             ui::App& app) {
    const Outline& shown = pane.read(app);
    const OutlineEntry* row = shown.row_by_id(row_id);
    return row ? std::optional(shown.is_open(*row)) : std::nullopt;
}

}  // namespace penloft::app::tour::the_outline_pane
