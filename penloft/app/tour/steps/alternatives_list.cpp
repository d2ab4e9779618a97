/*
 * Plays the alternatives list by key presses and, after each, prints the state read back from the
 * view. The fork found at the start is the thread through the step: the caret returns to it before
 * the list is opened, and the lines compare the popup, the ghost and the document at that fork.
 * Two texts are kept apart throughout: the shown text, which is the document's, and the laid-out
 * text, which carries the ghost while a row is selected. Presses must stay in order, since each
 * one acts on the list or the undo step left by the one before.
 */
#include "penloft/app/tour/steps/alternatives_list.h"

#include <optional>
#include <vector>

#include <fmt/format.h>

#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/letter.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/app/tour/shell.h"
#include "penloft/canvas/actions/chord_table.h"
#include "penloft/canvas/document/alternatives_popup.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/core/fatal.h"
#include "ui/core/app.h"
#include "ui/kit/list.h"

namespace penloft::app::tour::alternatives_list {
namespace {

using letter::View;
using shared::alternatives::AlternativeEntry;

constexpr std::string_view kPhrase = "give or take";

// The open list, when the view holds one.
const ui::List* open_list(const View& view, ui::App& app) {
    // A popup record without an inner popup counts as no list. The pointer leads into state the
    // app holds, so callers use it at once and don't keep it over an await.
    const auto& popup = view.popup();
    if (!popup || !popup->popup) return nullptr;
    return &popup->popup->read(app).list().read(app);
}

// The entries of the list's rows, in row order.
std::vector<AlternativeEntry> list_rows(const View& view, ui::App& app) {
    const ui::List* list = open_list(view, app);
    if (!list) return {};
    // The list knows its delegate only by a general type; a delegate of another kind yields no
    // rows.
    const auto* delegate =
        dynamic_cast<const penloft::canvas::alternatives::AlternativeList*>(&list->delegate());
    if (!delegate) return {};
    std::vector<AlternativeEntry> rows;
    for (size_t row = 0; row < delegate->items_count(); ++row) {
        // A row that stands for no entry is passed over, so the answer can be shorter than the
        // list's item count.
        if (const auto entry = delegate->entry_of_row(row))
            rows.push_back(delegate->entries().entries[*entry]);
    }
    return rows;
}

bool over(const View& view, const core::Ulid& fork) {
    return view.popup() && view.popup()->alternative == fork;
}

// The index is printed as the delegate gives it, counted from 0, so the second row reads
// "Some(1)". "None" covers both a closed list and a list with no row selected.
std::string row_number(const View& view, ui::App& app) {
    const ui::List* list = open_list(view, app);
    const auto row = list ? list->delegate().selected_index() : std::nullopt;
    return row ? fmt::format("Some({})", *row) : "None";
}

// The text the canvas lays out for the main column: the ghost while the list holds one.
std::string laid_out_text(const View& view) {
    return view.main_text()->text;
}

}  // namespace

std::string rows_text(std::span<const AlternativeEntry> rows) {
    std::string joined;
    for (const AlternativeEntry& row : rows) {
        // The comma depends on what has been written so far, so the first row gets none. An entry
        // labelled "the cold one" with the text "more or less" becomes "the cold one / more or
        // less"; an empty label counts as none.
        if (!joined.empty()) joined += ", ";
        if (row.label && !row.label->empty()) joined += *row.label + " / ";
        if (row.text) joined += *row.text;
    }
    return joined;
}

ui::Task<void> run(Run the_run) {
    const Run& r = the_run;
    ui::App& app = r.app.app();
    const auto [kept, fork] = canvas::find_phrase(letter::view_of(r), kPhrase);
    co_await letter::caret_to(r, kept);
    // The lines below read the laid-out text, so the step ends here when the canvas has not been
    // laid out.
    if (!co_await pacing::until_laid_out(letter::view_entity(r), r.window, r.app)) {
        report::print("drive: \u2325esc   the canvas has not been drawn");
        co_return;
    }
    // Read before the first key, to stand beside the value after enter in the "taken" line.
    const bool undo_before = letter::view_of(r).session().can_undo();

    co_await letter::press(r, "ctrl-space");
    {
        // The view is looked up afresh after each press, and the block ends the reference before
        // the next await.
        const View& view = letter::view_of(r);
        const auto rows = list_rows(view, app);
        report::line("\u2303space", "the list is over the variant: {} · {} rows: {}",
                     over(view, fork), rows.size(), rows_text(rows));
    }
    co_await letter::press(r, "down");
    {
        const View& view = letter::view_of(r);
        // Selecting a row should change only the ghost, so the canvas and the document are read
        // separately, with the undo state beside them.
        report::line("down",
                     "row {} · the canvas reads {} · the document still says {} · runs {} · undo {}",
                     row_number(view, app), report::quoted(letter::ghost_text(view, fork)),
                     report::quoted(letter::text_at_fork(*view.shown(), fork)),
                     canvas::runs_summary(view), view.session().can_undo());
    }
    co_await pacing::shot("an alternative ghosted into the prose", r.shots, r.app);

    co_await letter::press(r, "enter");
    {
        const View& view = letter::view_of(r);
        const auto at = view.session().alt_at_caret();
        report::line("enter",
                     "taken: the document now says {} · the list is away: {} · the caret is still "
                     "in the variant: {} · undo {} \u2192 {}",
                     report::quoted(letter::text_at_fork(*view.shown(), fork)), !view.popup(),
                     at && at->alt == fork, undo_before, view.session().can_undo());
    }
    co_await letter::press(r, "secondary-z");
    report::line("undo", "one step back: the document says {} again",
                 report::quoted(letter::text_at_fork(*letter::view_of(r).shown(), fork)));

    // The list opens over the fork at the caret, and the undo need not have left the caret there.
    co_await letter::caret_to(r, kept);
    // A copy, because the shown text is compared with it after the ghost has come and gone.
    const std::string before = letter::view_of(r).shown()->text;
    co_await letter::press(r, "alt-escape");
    report::print(fmt::format("drive: \u2325esc   the platform's completion key opens it too: {}",
                              over(letter::view_of(r), fork)));
    // A platform that gives the completion key no chord still has its list key: the escape
    // below is judged on a list that was open, ghost and all.
    if (penloft::canvas::actions::platform_keystrokes("alt-escape").empty()) {
        co_await letter::press(r, "ctrl-space");
    }
    co_await letter::press(r, "down");
    // Also a copy, taken while the row is selected. If it equalled the document, escape would have
    // had no ghost to clear, and the line below prints that comparison first.
    const std::string ghost = laid_out_text(letter::view_of(r));
    co_await letter::press(r, "escape");
    {
        const View& view = letter::view_of(r);
        report::line("esc",
                     "the ghost differed from the document: {} · the list is away: {} · the "
                     "document is byte-identical: {} · the canvas draws it again: {}",
                     ghost != before, !view.popup(), view.shown()->text == before,
                     laid_out_text(view) == before);
    }
    report::line("focus", "the canvas has the keyboard again: {}",
                 tour::shell::keyboard_holder_is_view(r.window, r.app));

    // The take's id is copied out of the shown text before the update below changes the view. The
    // fork must have two takes before index 1 is read.
    std::optional<core::Ulid> second;
    for (const auto& region : letter::view_of(r).shown()->regions) {
        if (region.alt != fork) continue;
        if (region.takes.size() < 2) penloft::fatal("the orchard's phrase is in a fork of two takes");
        second = region.takes[1];
        break;
    }
    if (!second) co_return;
    letter::view_entity(r).update(app, [&](View& view, ui::Context<View>& cx) {
        view.label_take(fork, *second, "the cold one", cx);
    });
    co_await letter::caret_to(r, kept);
    co_await letter::press(r, "ctrl-space");
    report::line("named", "{}", rows_text(list_rows(letter::view_of(r), app)));
    co_await pacing::shot("the list with a named alternative and unnamed ones", r.shots, r.app);

    // Escape closes the list before the undo key is pressed. One undo answers the one label_take
    // above, and the list is opened again so that its rows can be compared with the "named" line.
    co_await letter::press(r, "escape");
    co_await letter::press(r, "secondary-z");
    if (r.app.is_alive()) canvas::caret_to(letter::view_entity(r), app, kept);
    co_await letter::press(r, "ctrl-space");
    report::line("undo", "{}", rows_text(list_rows(letter::view_of(r), app)));
    co_await letter::press(r, "escape");
}

}  // namespace penloft::app::tour::alternatives_list
