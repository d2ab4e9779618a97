/*
 * Prints what the window's outline pane holds for a scripted run, and moves the pane's selection
 * by key presses. The printing reads the pane's rows and the items its tree has drawn as two
 * separate lists, and matches them by row id, because a position in one list says nothing about a
 * position in the other. The walk reveals a row, lets the window settle, and only then counts its
 * key presses from the tree as drawn. A shell without an outline pane ends the run through fatal.
 */
#include "penloft/app/tour/outline.h"

#include <algorithm>

#include "penloft/app/outline/outline.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/list_marker.h"
#include "penloft/core/fatal.h"
#include "penloft/shared/outline/row_label.h"
#include "ui/window/window.h"

namespace penloft::app::tour::shell {
namespace {

using app::outline::EntryKind;
using app::outline::OutlineEntry;

// A named row with no second text prints the word empty, so the dash in its line is still followed
// by something.
std::string shown_second_text(const OutlineEntry& row) {
    const auto& second = app::outline::second_text(row);
    return second.empty() ? std::string("empty") : second.str();
}

// Headings, paragraphs, lists and variants get a prefix eight characters wide, so their titles
// start in the same column: "h2" and six spaces line up with "para" and four.
std::string kind_text(const OutlineEntry& row, bool open, bool branch) {
    const std::string title = shared::outline::display_text(row).str();
    return std::visit(
        [&](const auto& kind) -> std::string {
            using Kind = std::decay_t<decltype(kind)>;
            if constexpr (std::is_same_v<Kind, EntryKind::Heading>) {
                return fmt::format("h{}      {}", kind.level, title);
            } else if constexpr (std::is_same_v<Kind, EntryKind::Paragraph>) {
                return "para    " + title;
            } else if constexpr (std::is_same_v<Kind, EntryKind::List>) {
                // Folded away, a branching list says so.
                const bool hidden_choices = branch && !open;
                // A list without a count label keeps the space after its title, and the branch
                // mark follows that space directly.
                return fmt::format("{} {} {}{}", kind.ordered ? "list-ol" : "list   ", title,
                                   app::outline::count_label(row).value_or(""),
                                   hidden_choices ? " \u2442" : "");
            } else if constexpr (std::is_same_v<Kind, EntryKind::Item>) {
                const auto marker = penloft::canvas::list_marker_text(
                    {kind.number, kind.list_depth, kind.ordered});
                return fmt::format("item {:>3} {}", marker.view(), title);
            } else if constexpr (std::is_same_v<Kind, EntryKind::Alternative>) {
                return "variant " + title;
            } else {
                // Every kind not tested above lands here, so a new kind without an in_use member
                // stops the build instead of printing under the wrong name.
                return fmt::format("alt'ive {} {}", kind.in_use ? "\u25c9" : "\u25cb", title);
            }
        },
        row.kind.variant());
}

}  // namespace

// The stale items are gathered before anything is printed, because the first line already carries
// their count. The selection, the stale items and the rows follow in that order.
void print_outline(const ui::Entity<app::shell::Shell>& shell, std::string_view label,
                   ui::App& app) {
    const auto& pane_handle = shell.read(app).outline();
    if (!pane_handle) penloft::fatal("the window carries an outline pane");
    const app::outline::Outline& pane = pane_handle->read(app);
    const auto& rows = *pane.rows();

    std::optional<std::string> caret_id;
    std::optional<std::string> caret_title;
    // A caret index past the last row leaves both values empty. The id comes from
    // nearest_shown_row while the title is that of the caret's own row, so the first line can name
    // one row and the mark below can stand at another.
    if (const auto caret = pane.caret_row(); caret && *caret < rows.size()) {
        caret_id = app::outline::nearest_shown_row(pane.rows_view(), *caret).str();
        caret_title = shared::outline::display_text(rows[*caret]).str();
    }

    const auto drawn = pane.tree_row_ids(app);
    std::vector<size_t> stale;
    for (size_t index = 0; index < drawn.size(); ++index) {
        const auto* row = pane.row_by_id(drawn[index].first);
        // An item is stale when its id has no row any more, or when the label it was drawn with
        // differs from the one the row gives now. The list keeps positions in drawn, not in rows.
        // A row that the tree does not draw is not counted.
        if (!row || shared::outline::row_label(*row) != drawn[index].second) stale.push_back(index);
    }
    report::line(label, "outline {} rows, {} drawn, {} stale, {} issues · the caret is in {}",
                 rows.size(), drawn.size(), stale.size(), pane.issues() ? pane.issues()->size() : 0,
                 report::quoted_option(caret_title));

    std::optional<std::string> selected;
    // The selected index counts drawn items, so it goes through the drawn id to reach its row.
    // With rows folded away, drawn item 3 may well be row 7. A selection past the end, or on an
    // item whose row has gone, prints as None.
    if (const auto at = pane.tree().read(app).selected_index(); at && *at < drawn.size()) {
        if (const auto* row = pane.row_by_id(drawn[*at].first))
            selected = shared::outline::display_text(*row).str();
    }
    // The empty label is padded to six spaces, which keeps these lines aligned under the first
    // one.
    report::line("", "the tree's selection is on {}", report::quoted_option(selected));
    for (const size_t index : stale) {
        report::line("", "stale {}: the tree still says {}", drawn[index].first,
                     report::quoted(drawn[index].second));
    }

    for (size_t index = 0; index < rows.size(); ++index) {
        const OutlineEntry& row = rows[index];
        const bool open = pane.is_open(row);
        const auto& flags = pane.branch_flags();
        // A row beyond the end of the flags counts as not branching.
        const bool branch = index < flags.size() && flags[index];
        const bool caret_here = caret_id && row.id == *caret_id;
        const std::string fold = row.children > 0 ? (open ? "\u2304" : "\u203a") : " ";
        const std::string name = row.named ? "  \u2014 " + shown_second_text(row) : "";
        // The indent is two spaces for each level, so a row at depth 3 starts six spaces in. The
        // fold mark is a blank for a row without children.
        report::line("", "{}{:>2} d{} {}{}{} {}", caret_here ? "\u25b8" : " ", index, row.depth,
                     std::string(row.depth * 2, ' '), kind_text(row, open, branch), name, fold);
    }
}

// The handle is returned by value, so walk_outline can keep it over an await and read the pane
// afresh afterwards.
ui::Entity<app::outline::Outline> outline_pane(const ui::Entity<app::shell::Shell>& shell,
                                               ui::App& app) {
    const auto& pane = shell.read(app).outline();
    if (!pane) penloft::fatal("the window carries an outline pane");
    return *pane;
}

// Both parameters are taken by value because the coroutine outlives the call that starts it and
// uses them after it has been suspended.
ui::Task<void> walk_outline(Run run, std::string row_id) {
    if (!run.app.is_alive()) co_return;
    const auto pane = outline_pane(run.shell, run.app.app());
    (void)run.app.update_window(run.window, [&](ui::Window&, ui::App& app) {
        pane.update(app,
                    [&](app::outline::Outline& outline, ui::Context<app::outline::Outline>& cx) {
                        outline.reveal_row(row_id, cx);
                    });
    });
    co_await pacing::settle(run.pace, run.window, run.app);
    // The application may have quit during the wait, so it is asked again before the pane is read.
    if (!run.app.is_alive()) co_return;
    const app::outline::Outline& shown = pane.read(run.app.app());
    const size_t held = shown.rows()->size();
    const auto ids = shown.tree_row_ids(run.app.app());
    // The position in the drawn tree is the number of "down" presses needed from the top: a row
    // found at index 3 takes three. A row that is not drawn gives 0, which leaves the selection on
    // the first row.
    const auto at = std::ranges::find(ids, row_id, &std::pair<std::string, std::string>::first);
    const auto above = at == ids.end() ? 0 : static_cast<size_t>(at - ids.begin());
    // The selection may start anywhere, so it is first driven to the top, with one press for each
    // row held, folded ones included. This relies on further presses at the top leaving the
    // selection there.
    for (size_t press = 0; press < held; ++press)
        input::press(run.window, run.app, "up");
    for (size_t press = 0; press < above; ++press)
        input::press(run.window, run.app, "down");
    co_await pacing::settle(run.pace, run.window, run.app);
}

void print_outline_row_menus(const ui::Entity<app::shell::Shell>& shell, ui::App& app) {
    const auto rows = outline_pane(shell, app).read(app).rows();
    // Finds the first row that meets the test and joins its menu labels, with the separator put
    // only before the second label and later ones.
    const auto offers = [&](std::string_view kind, auto is_kind) {
        const auto row = std::ranges::find_if(*rows, is_kind);
        std::string labels;
        if (row == rows->end()) {
            labels = "no row of that kind";
        } else {
            for (const app::outline::MenuEntry& entry : app::outline::context_menu_entries(*row)) {
                if (!labels.empty()) labels += " \u00b7 ";
                labels += app::outline::menu_label(entry);
            }
        }
        report::print(fmt::format("drive: rclick {} offers {}", kind, labels));
    };
    // The printed names differ from the type names: a Take is reported as an alternative, and an
    // Alternative as a variant. The names are padded to equal length so that "offers" lines up.
    offers("an alternative", [](const OutlineEntry& row) { return row.kind.is<EntryKind::Take>(); });
    offers("a variant     ", [](const OutlineEntry& row) { return row.kind.is<EntryKind::Alternative>(); });
    offers("a paragraph   ", [](const OutlineEntry& row) { return row.kind.is<EntryKind::Paragraph>(); });
}

}  // namespace penloft::app::tour::shell
