/*
 * Takes comments through writing, replying, reading, resolving and stepping on a fixture of three
 * paragraphs, with a line printed after each stage. The first comment is typed through the
 * keyboard, its later changes are made on the pane directly, and the second comment is made on the
 * view. print_pane joins three sources, the session's comments, the pane's state and the view's
 * geometry, so a line shows whether they agree. Each stage settles before it is printed, and the
 * stages depend on their order, since one comment's id is carried from its making to its
 * reopening.
 */
#include "penloft/app/tour/steps/comments.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include <fmt/ranges.h>

#include "penloft/app/actions/actions.h"
#include "penloft/app/comments_pane/comments_pane.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/files.h"
#include "penloft/app/tour/in_window.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/app/tour/shell.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/shared/fixture/nodes.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::comments {
namespace {

namespace fs = std::filesystem;
using View = penloft::canvas::document::DocumentView;
using ViewContext = ui::Context<View>;
using Pane = app::comments_pane::CommentsPane;
using PaneContext = ui::Context<Pane>;

// Counts the bytes that are not UTF-8 continuation bytes, so "é", two bytes long, counts as one
// character.
size_t char_count(std::string_view text) {
    return static_cast<size_t>(std::ranges::count_if(
        text, [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

// An application that has gone counts as a closed pane.
bool pane_open(const Run& r) {
    return r.app.is_alive() &&
           r.shell.read(r.app.app()).side_pane() == app::shell::SidePane::Comments;
}

// Runs `change` on the window's comments pane in an update of the window; a window that has
// gone is passed over.
template <class F>
void in_pane(const Run& r, F change) {
    if (r.app.is_alive()) update_in_window(r, r.shell.read(r.app.app()).comments_pane(), change);
}

void select_chars(const ui::Entity<View>& view, ui::App& app, std::pair<uint64_t, uint64_t> range) {
    view.update(app, [&](View& shown, ViewContext& cx) {
        // When the caret can't be placed the selection is left as it was. Otherwise the first move
        // sets its start and the second stretches it to the range's end.
        if (!shown.set_caret(range.first, true)) return;
        shown.move_caret_to(range.first, true, false, false, cx);
        shown.move_caret_to(range.second, true, true, false, cx);
    });
}

std::pair<uint64_t, uint64_t> range_in_view(const ui::Entity<View>& view, ui::App& app,
                                            std::string_view phrase) {
    return phrase_range(view.read(app).shown()->text, phrase);
}

// The focus moves to the reply field when the pane has one: "Ok(true)", "Ok(false)" without
// one, "Err(…)" when the window could not be updated.
std::string focus_reply_field(const Run& r) {
    if (!r.app.is_alive()) return "Err(\"the application has gone\")";
    const auto focused = r.app.update_window(r.window, [&](ui::Window& window, ui::App& app) {
        // The pane may have no reply field, and that is reported as false, apart from a failed
        // update of the window.
        const auto& reply = r.shell.read(app).comments_pane().read(app).reply_input();
        if (!reply) return false;
        reply->input.read(app).focus_handle().focus(window.focus());
        return true;
    });
    if (!focused) return fmt::format("Err({})", report::quoted(focused.error().message()));
    return fmt::format("Ok({})", *focused);
}

// Keeps a reference to the run across its await, so the caller awaits it while its own copy of the
// run is alive.
ui::Task<void> press_then(const Run& r, std::string_view chord) {
    input::press(r.window, r.app, chord);
    co_await pacing::settle(r.pace, r.window, r.app);
}

void pane_line(const Run& r, std::string_view label) {
    if (r.app.is_alive()) print_pane(r.shell, label, r.app.app());
}

// Built outside the step's coroutine, which cannot hold the literals' initializer list.
core::Document three_paragraphs() {
    // The step looks up "counted" and "orchard" here. Each occurs once, so the first match is the
    // one meant, and the second comment's word stands before the first one's.
    return shared::fixture::document_from_paragraphs(
        {"The orchard stood in rows that ran down to the river.",
         "Every autumn she counted them again.", "The count was never the same twice."});
}

void remove_fixture(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

}  // namespace

std::string entry_text(const core::AnchoredComment& comment) {
    std::string text = report::quoted(comment.comment.body);
    if (comment.comment.resolved) text += " resolved";
    // The parts follow the body in a fixed order: a resolved comment with one reply ends in "
    // resolved +1 reply". The noun doesn't change with the count.
    if (!comment.comment.replies.empty())
        text += fmt::format(" +{} reply", comment.comment.replies.size());
    return text;
}

std::pair<uint64_t, uint64_t> phrase_range(std::string_view text, std::string_view phrase) {
    const size_t at = text.find(phrase);
    // The search works in bytes and the answer is in characters. In "é ink", "ink" is found at
    // byte 3, but the two characters before it make the range 2..5. A phrase that isn't found
    // gives a range of its own length from 0.
    const uint64_t start = at == std::string_view::npos ? 0 : char_count(text.substr(0, at));
    return {start, start + char_count(phrase)};
}

void print_pane(const ui::Entity<app::shell::Shell>& shell, std::string_view label, ui::App& app) {
    const app::shell::Shell& window = shell.read(app);
    const Pane& pane = window.comments_pane().read(app);
    const View& view = window.document_view().read(app);
    // These are the document's comments, resolved ones included, while the entry count comes from
    // the pane. The two can differ when the pane leaves resolved comments out.
    const std::vector<core::AnchoredComment> held = view.session().comments();
    std::vector<std::string> entries;
    std::optional<std::string> read;
    for (const auto& comment : held) {
        entries.push_back(entry_text(comment));
        if (pane.opened() == comment.id) read = comment.comment.body;
    }
    const auto& geometry = view.geometry_cell();
    // A view without geometry has no highlights to count and prints 0.
    const size_t washes = geometry ? geometry->highlight_groups.size() : 0;
    report::line(label,
                 "comments [{}] \u00b7 {} entries \u00b7 read {} \u00b7 band {} \u00b7 showing "
                 "resolved {} \u00b7 {} washes \u00b7 caret {}",
                 fmt::join(entries, ", "), pane.visible_comments().size(),
                 report::quoted_option(read), pane.any_resolved(), pane.show_resolved(), washes,
                 view.document_offset());
}

ui::Task<void> run(Run the_run) {
    const Run& r = the_run;
    auto opened = co_await files::open_fixture(three_paragraphs(), "comments", r);
    if (!opened) co_return;
    const fs::path fixture = opened->path;
    const ui::Entity<View> view = opened->view;
    if (!r.app.is_alive()) co_return;

    // The selection comes before the chord, so that the new comment has a word to belong to.
    select_chars(view, r.app.app(), range_in_view(view, r.app.app(), "counted"));
    co_await pacing::settle(r.pace, r.window, r.app);

    co_await press_then(r, "secondary-shift-k");
    const bool writing =
        r.app.is_alive() &&
        r.shell.read(r.app.app()).comments_pane().read(r.app.app()).new_comment().has_value();
    report::line("\u21e7\u2318K", "the pane is open: {} \u00b7 a comment is being written: {}",
                 pane_open(r), writing);
    tour::shell::keyboard_owner("\u21e7\u2318K", r.window, r.app);

    input::type_chars(r.window, r.app, "Which count?");
    co_await press_then(r, "enter");
    pane_line(r, "\u21a9");
    tour::shell::keyboard_owner("\u21a9", r.window, r.app);

    // Typed characters go to whatever holds the keyboard, so the reply field must have it before
    // the text below is sent.
    report::line("reply", "the reply field took the keyboard: {}", focus_reply_field(r));
    input::type_chars(r.window, r.app, "Twice at least");
    co_await press_then(r, "enter");
    pane_line(r, "reply");

    co_await press_then(r, "secondary-2");
    tour::shell::keyboard_owner("\u23182", r.window, r.app);
    // The caret leaves the commented word, so the "rest" line and its picture show the pane with
    // the caret at the start of the document.
    if (r.app.is_alive()) canvas::caret_to(view, r.app.app(), 0);
    co_await pacing::settle(r.pace, r.window, r.app);
    pane_line(r, "rest");
    co_await pacing::shot("the comments pane at rest", r.shots, r.app);
    if (!r.app.is_alive()) co_return;

    const auto held = view.read(r.app.app()).session().comments();
    // The stages below need a comment to act on; without one, the fixture is removed here because
    // the end of the step is not reached.
    if (held.empty()) {
        report::line("comments", "no comment was made; stopping the section");
        remove_fixture(fixture);
        co_return;
    }
    const core::Ulid first = held.front().id;

    in_pane(r, [&](Pane& pane, ui::Window& window, PaneContext& cx) {
        pane.select_comment(first, window, cx);
    });
    co_await pacing::settle(r.pace, r.window, r.app);
    pane_line(r, "read");
    co_await pacing::shot("a comment being read", r.shots, r.app);

    // Resolved first and only then shown, so the "resolve" and "shown" lines give the pane's entry
    // count before and after Show Resolved is turned on.
    in_pane(r, [&](Pane& pane, ui::Window&, PaneContext& cx) { pane.resolve(first, cx); });
    co_await pacing::settle(r.pace, r.window, r.app);
    pane_line(r, "resolve");

    in_pane(r, [](Pane& pane, ui::Window&, PaneContext& cx) { pane.set_show_resolved(true, cx); });
    co_await pacing::settle(r.pace, r.window, r.app);
    pane_line(r, "shown");
    co_await pacing::shot("Show Resolved on", r.shots, r.app);

    in_pane(r, [&](Pane& pane, ui::Window&, PaneContext& cx) { pane.reopen(first, cx); });
    co_await pacing::settle(r.pace, r.window, r.app);
    pane_line(r, "reopen");
    if (!r.app.is_alive()) co_return;

    // A second comment gives the stepping chords below two places to go. Its range is looked up in
    // the text now shown, and the caret then returns to 0 so that the stepping starts from a known
    // place.
    const auto orchard = range_in_view(view, r.app.app(), "orchard");
    view.update(r.app.app(), [&](View& shown, ViewContext& cx) {
        (void)shown.comment_range(orchard.first, orchard.second,
                                  core::Author{"Writer", core::AuthorKind::Person}, "Apples?", cx);
    });
    canvas::caret_to(view, r.app.app(), 0);
    co_await pacing::settle(r.pace, r.window, r.app);

    // The caret and the "read" part of each line show where the press landed: twice with this
    // chord, then once with its shifted form.
    for (int times = 0; times < 2; ++times) {
        co_await press_then(r, "cmd-alt-k");
        pane_line(r, "\u2325\u2318K");
    }
    co_await press_then(r, "cmd-alt-shift-k");
    pane_line(r, "\u2325\u21e7\u2318K");

    // The keyboard goes to another owner and back, to see that the pane stays open when the
    // keyboard leaves it.
    co_await press_then(r, "secondary-4");
    tour::shell::keyboard_owner("\u23184", r.window, r.app);
    co_await press_then(r, "secondary-2");
    tour::shell::keyboard_owner("\u23182", r.window, r.app);
    report::line("\u23182", "the pane is still open: {}", pane_open(r));

    // The action is a toggle, so it hides the pane only if the pane is open, which the line above
    // has just printed.
    if (r.app.is_alive()) {
        (void)r.app.update_window(r.window, [](ui::Window& window, ui::App&) {
            (void)window.dispatch_action(app::ToggleComments{});
        });
    }
    co_await pacing::settle(r.pace, r.window, r.app);
    report::line("View", "Hide Comments put the pane away: {}", !pane_open(r));
    remove_fixture(fixture);
}

}  // namespace penloft::app::tour::comments
