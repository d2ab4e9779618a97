/*
 * Drives the outline pane through two tasks, each ending in an undo: one names a fork and a spare
 * take, adds a take and deletes the spare, the other deletes a paragraph standing between two
 * blocks. Both pick their target from the pane's rows and copy its ids or labels out, because the
 * rows may be rebuilt by the change. A change is followed by a settle and a test that the
 * application is still alive, and after that the pane is read again for the report. Where no
 * suitable row exists, the task ends without changing anything.
 */
#include "penloft/app/tour/steps/name_and_delete.h"

#include <vector>

#include "penloft/app/outline/outline.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/checks.h"
#include "penloft/app/tour/in_window.h"
#include "penloft/app/tour/outline.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/shared/outline/entry.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::name_and_delete {
namespace {

using app::outline::EntryKind;
using app::outline::MenuEntry;
using app::outline::NameTarget;
using app::outline::Outline;
using app::outline::OutlineEntry;
using View = penloft::canvas::document::DocumentView;

// Rows of other kinds, such as lists and takes, are left out, so neighbours and counts refer to
// blocks of text.
bool is_block_row(const OutlineEntry& row) {
    return row.kind.is<EntryKind::Heading>() || row.kind.is<EntryKind::Paragraph>() ||
           row.kind.is<EntryKind::Item>();
}

std::string label_text(const OutlineEntry& row) {
    return shared::outline::display_text(row).str();
}

// The pointers lead into the pane's own rows and hold only until those are replaced; callers copy
// what they need before changing the document.
std::vector<const OutlineEntry*> block_rows(const Outline& pane) {
    std::vector<const OutlineEntry*> blocks;
    for (const OutlineEntry& row : *pane.rows()) {
        if (is_block_row(row)) blocks.push_back(&row);
    }
    return blocks;
}

// The pane's pending naming target as the debugger writes it.
std::string naming_target(const Outline& pane) {
    if (!pane.naming()) return "None";
    const NameTarget& target = pane.naming()->target;
    // `take` tells the two forms apart: when it is false the target is the fork itself and
    // take_node has no meaning.
    if (!target.take) return "Some(Alt(" + report::ulid_debug(target.alternative) + "))";
    return "Some(Alternative { alt: " + report::ulid_debug(target.alternative) +
           ", child: " + report::ulid_debug(target.take_node) + " })";
}

size_t takes_of(const Outline& pane, const core::Ulid& fork) {
    size_t count = 0;
    for (const OutlineEntry& row : *pane.rows()) {
        const auto* take = row.kind.get<EntryKind::Take>();
        if (take && take->alternative == fork) ++count;
    }
    return count;
}

// One undo step of the view's editing session, as the view's Undo command takes it.
void undo(const Run& run) {
    if (!run.app.is_alive()) return;
    (void)run.app.update_window(run.window, [&](ui::Window&, ui::App& app) {
        run.shell.read(app).document_view().update(app, [](View& view, ui::Context<View>& cx) {
            // undo returns whether it did something; the view is refreshed just in that case.
            if (view.session().undo()) view.refresh(cx);
        });
    });
}

ui::Task<void> settle(const Run& run) {
    return pacing::settle(run.pace, run.window, run.app);
}

// The two figures come from different places, blocks from the outline pane and characters from the
// document view, so a report shows whether both followed an edit.
struct Counts {
    size_t blocks = 0;
    uint64_t chars = 0;
};

Counts counts(const Run& run) {
    ui::App& app = run.app.app();
    return {block_rows(tour::shell::outline_pane(run.shell, app).read(app)).size(),
            checks::char_count(run.shell.read(app).document_view().read(app))};
}

}  // namespace

ui::Task<void> run(Run run) {
    if (!run.app.is_alive()) co_return;
    const ui::Entity<Outline> pane = tour::shell::outline_pane(run.shell, run.app.app());
    std::optional<NameTarget> kept;
    for (const OutlineEntry& row : *pane.read(run.app.app()).rows()) {
        const auto* take = row.kind.get<EntryKind::Take>();
        // The first take not in use is chosen, so the later delete does not hit the one in use.
        if (take && !take->in_use) {
            kept = NameTarget{true, take->alternative, row.node};
            break;
        }
    }
    if (!kept) co_return;
    // Same alternative as `kept`, but with the take flag off, so it names the fork and not one of
    // its takes.
    const NameTarget fork{false, kept->alternative, {}};

    update_in_window(run, pane, [&](Outline& outline, ui::Window& window, ui::Context<Outline>& cx) {
        outline.start_naming(fork, window, cx);
        report::line("name", "the pane is naming {}", naming_target(outline));
        // The first naming is finished before the second starts, so the pane has one pending
        // target at a time.
        outline.finish_naming("the arrival", cx);
        outline.start_naming(*kept, window, cx);
        report::line("name", "the pane is naming {}", naming_target(outline));
        outline.finish_naming("spare", cx);
    });
    co_await settle(run);
    if (!run.app.is_alive()) co_return;
    tour::shell::print_outline(run.shell, "named", run.app.app());

    // Counted before the take is added, and for this fork alone, so takes of other forks do not
    // enter the figure.
    const size_t takes_before = takes_of(pane.read(run.app.app()), fork.alternative);
    update_in_window(run, pane, [&](Outline& outline, ui::Window&, ui::Context<Outline>& cx) {
        outline.add_take(fork.alternative, cx);
    });
    co_await settle(run);
    if (!run.app.is_alive()) co_return;
    report::line("+", "the variant went {} \u2192 {} alternatives", takes_before,
                 takes_of(pane.read(run.app.app()), fork.alternative));
    tour::shell::print_outline(run.shell, "plus", run.app.app());

    // Counted after the take was added, so the difference printed below belongs to the delete.
    const size_t rows_before = pane.read(run.app.app()).rows()->size();
    update_in_window(run, pane, [&](Outline& outline, ui::Window& window, ui::Context<Outline>& cx) {
        // Deletes the take named "spare" above, not the one just added.
        outline.run_menu_entry(MenuEntry{MenuEntry::Kind::DeleteTake, *kept, false}, window, cx);
    });
    co_await settle(run);
    if (!run.app.is_alive()) co_return;
    report::line("", "the delete took a row away: {} \u2192 {}", rows_before,
                 pane.read(run.app.app()).rows()->size());
    tour::shell::print_outline(run.shell, "delete", run.app.app());

    undo(run);
    co_await settle(run);
    if (!run.app.is_alive()) co_return;
    tour::shell::print_outline(run.shell, "undo", run.app.app());
}

ui::Task<void> paragraph(Run run) {
    if (!run.app.is_alive()) co_return;
    const ui::Entity<Outline> pane = tour::shell::outline_pane(run.shell, run.app.app());
    std::optional<core::Ulid> node;
    std::string before;
    std::string after;
    const auto blocks = block_rows(pane.read(run.app.app()));
    // Starting at 1 and stopping before the last block guarantees a neighbour on both sides.
    // Writing `at + 1 < size` also copes with an empty list, where `size - 1` would wrap around.
    // With heading, paragraph, heading, `at` is 1 and the two headings become `before` and
    // `after`.
    for (size_t at = 1; at + 1 < blocks.size(); ++at) {
        if (!blocks[at]->kind.is<EntryKind::Paragraph>()) continue;
        node = blocks[at]->node;
        // Kept as strings, because the labels are still needed after the delete, when the row
        // pointers may no longer hold.
        before = label_text(*blocks[at - 1]);
        after = label_text(*blocks[at + 1]);
        break;
    }
    if (!node) {
        report::line("\u00b6", "the pane shows no paragraph with a block either side");
        co_return;
    }
    std::optional<MenuEntry> entry;
    std::string label;
    for (const OutlineEntry& row : *pane.read(run.app.app()).rows()) {
        if (row.node != *node) continue;
        label = label_text(row);
        for (const MenuEntry& offered : app::outline::context_menu_entries(row)) {
            // The entry is taken from the row's own menu instead of being built here, so the step
            // runs what the menu offers for that row.
            if (offered.kind == MenuEntry::Kind::DeleteParagraph) entry = offered;
        }
        break;
    }
    if (!entry) {
        report::line("\u00b6", "the paragraph's row offers no delete");
        co_return;
    }
    // Has to be counted before the delete; the figures printed after the undo can be checked
    // against these.
    const Counts was = counts(run);
    report::line("\u00b6", "{} on {}", app::outline::menu_label(*entry), label);
    report::line("", "the blocks either side of it say {} and {}", before, after);

    update_in_window(run, pane, [&](Outline& outline, ui::Window& window, ui::Context<Outline>& cx) {
        outline.run_menu_entry(*entry, window, cx);
    });
    co_await settle(run);
    if (!run.app.is_alive()) co_return;
    const Counts now = counts(run);
    const auto& issues = pane.read(run.app.app()).issues();
    // A missing issue list is printed as 0 issues.
    report::line("\u00b6", "{} blocks \u2192 {} · {} \u2192 {} chars · {} issues", was.blocks,
                 now.blocks, was.chars, now.chars, issues ? issues->size() : 0);
    report::line("", "both are still there, and {} follows {} now",
                 report::quoted_option(block_after(run, before)), before);
    tour::shell::print_outline(run.shell, "\u00b6del", run.app.app());

    undo(run);
    co_await settle(run);
    if (!run.app.is_alive()) co_return;
    const Counts back = counts(run);
    // The same questions as after the delete: the two counts, and which block follows `before`.
    report::line("undo", "the paragraph is back: {} blocks · {} chars · {} follows {} again",
                 back.blocks, back.chars, report::quoted_option(block_after(run, before)), before);
}

// Looks a block up by its label, so when two blocks share one the first decides. With blocks A, B,
// C, asking for A gives B; once B is deleted it gives C. The last block and an unknown label both
// give nullopt.
std::optional<std::string> block_after(const Run& run, std::string_view label) {
    ui::App& app = run.app.app();
    const auto blocks = block_rows(tour::shell::outline_pane(run.shell, app).read(app));
    for (size_t at = 0; at < blocks.size(); ++at) {
        if (label_text(*blocks[at]) != label) continue;
        if (at + 1 == blocks.size()) return std::nullopt;
        return label_text(*blocks[at + 1]);
    }
    return std::nullopt;
}

}  // namespace penloft::app::tour::name_and_delete
