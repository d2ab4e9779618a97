/*
 * Dresses the open document for a capture of the outline pane, then takes the headings off again.
 * Row ids are copied out of the pane as strings, and each later step activates a row by its id,
 * presses chords in the window and lets things settle before going on. The app can go away during
 * an await, so the task checks that it is alive before it reads the pane or the document again.
 */
#include "penloft/app/tour/steps/outline_for_a_shot.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "penloft/app/outline/outline.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/in_window.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/outline.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::outline_for_a_shot {
namespace {

using app::outline::EntryKind;
using app::outline::Outline;
using app::outline::OutlineEntry;

// The ids of the second and the fourth paragraph rows, those that exist.
std::vector<std::string> picked_paragraphs(const Outline& pane) {
    std::vector<std::string> picked;
    size_t seen = 0;
    for (const OutlineEntry& row : *pane.rows()) {
        if (!row.kind.is<EntryKind::Paragraph>()) continue;
        // Counts paragraph rows from 1 and keeps the even ones: of five paragraphs, the second and
        // the fourth are picked, and the loop stops there.
        if (++seen % 2 == 0) picked.push_back(row.id.str());
        if (picked.size() == 2) break;
    }
    return picked;
}

// The take in use nested deepest enough to show the tree's depth: past depth 3 when there is
// one, else the first take in use.
std::optional<std::string> take_for_the_caret(const Outline& pane) {
    std::optional<std::string> shallow;
    for (const OutlineEntry& row : *pane.rows()) {
        const auto* take = row.kind.get<EntryKind::Take>();
        if (!take || !take->in_use) continue;
        if (row.depth > 3) return row.id.str();
        if (!shallow) shallow = row.id.str();
    }
    return shallow;
}

// Counts the section starts in the text now shown, not the pane's rows. It reads the app, so
// callers check that the app is alive first.
size_t heading_count(const Run& run) {
    ui::App& app = run.app.app();
    const auto& blocks = run.shell.read(app).document_view().read(app).shown()->blocks;
    return static_cast<size_t>(std::ranges::count_if(
        blocks, [](const shared::TextBlock& block) { return block.section_start; }));
}

}  // namespace

ui::Task<void> run(Run run) {
    if (!run.app.is_alive()) co_return;
    const ui::Entity<Outline> pane = tour::shell::outline_pane(run.shell, run.app.app());
    // One list of chords per picked row, in the same order. At most two rows are picked, so the
    // index below stays in range.
    const std::vector<std::vector<const char*>> chords{{"ctrl-cmd-1"},
                                                       {"ctrl-cmd-1", "ctrl-cmd-]"}};
    const auto picked = picked_paragraphs(pane.read(run.app.app()));
    for (size_t at = 0; at < picked.size(); ++at) {
        update_in_window(run, pane, [&](Outline& outline, ui::Window& window, ui::Context<Outline>& cx) {
            outline.activate_row(picked[at], window, cx);
        });
        co_await pacing::settle(run.pace, run.window, run.app);
        for (const char* chord : chords[at]) {
            input::press(run.window, run.app, chord);
            co_await pacing::settle(run.pace, run.window, run.app);
        }
    }
    if (!run.app.is_alive()) co_return;
    // Looked up after the headings are made, so the id comes from the outline as it now stands.
    const auto take = take_for_the_caret(pane.read(run.app.app()));
    if (take) {
        update_in_window(run, pane, [&](Outline& outline, ui::Window& window, ui::Context<Outline>& cx) {
            outline.reveal_row(*take, cx);
            outline.activate_row(*take, window, cx);
        });
    }
    co_await pacing::settle(run.pace, run.window, run.app);
    if (!run.app.is_alive()) co_return;
    report::line("shot", "the caret is in {}", report::quoted_option(take));
    tour::shell::print_outline(run.shell, "shot", run.app.app());
    co_await pacing::shot(
        "the outline: headings, a paragraph, a variant open with its alternatives, the caret in "
        "the live one",
        run.shots, run.app);
    // At most three chords were pressed above, so four undos leave one to spare. The alive check
    // must come before the count, which reads the app.
    for (int undo = 0; undo < 4 && run.app.is_alive() && heading_count(run) > 0; ++undo) {
        input::press(run.window, run.app, "secondary-z");
        co_await pacing::settle(run.pace, run.window, run.app);
    }
    if (!run.app.is_alive()) co_return;
    report::line("shot", "undone · {} headings left", heading_count(run));
}

}  // namespace penloft::app::tour::outline_for_a_shot
