/*
 * Plays key presses, pointer input and direct view calls into a live window, and prints what the
 * document view shows once each has settled. drive wraps the run in a Script and passes it by
 * reference to three phases in turn; a phase that returns false ends the run, and the feature
 * steps after them start only when the three return true. The phases share one Shell, one undo
 * history and one clipboard, so a count, offset or text read before a key is the baseline for the
 * check after it. Reordering rows, or leaving out an undo, changes what later rows find.
 */
#include "penloft/app/tour/drive.h"

#include "penloft/app/actions/actions.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/checks.h"
#include "penloft/app/tour/examples.h"
#include "penloft/app/tour/files.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/outline.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/app/tour/shell.h"
#include "penloft/app/tour/steps/a_past_list.h"
#include "penloft/app/tour/steps/alternatives_list.h"
#include "penloft/app/tour/steps/audition_with_space.h"
#include "penloft/app/tour/steps/click_alternative_row.h"
#include "penloft/app/tour/steps/comments.h"
#include "penloft/app/tour/steps/comparison.h"
#include "penloft/app/tour/steps/drag_a_list.h"
#include "penloft/app/tour/steps/drag_a_section.h"
#include "penloft/app/tour/steps/exporting.h"
#include "penloft/app/tour/steps/find_and_replace.h"
#include "penloft/app/tour/steps/fold_twice.h"
#include "penloft/app/tour/steps/fork_tour.h"
#include "penloft/app/tour/steps/headings.h"
#include "penloft/app/tour/steps/import_a_markdown_file.h"
#include "penloft/app/tour/steps/leave_a_variant_that_ends_a_paragraph.h"
#include "penloft/app/tour/steps/list_items.h"
#include "penloft/app/tour/steps/marked_words.h"
#include "penloft/app/tour/steps/name_and_delete.h"
#include "penloft/app/tour/steps/outline_for_a_shot.h"
#include "penloft/app/tour/steps/rename_from_the_title_bar.h"
#include "penloft/app/tour/steps/select_from_code.h"
#include "penloft/app/tour/steps/stack.h"
#include "penloft/app/tour/steps/the_close_button.h"
#include "penloft/app/tour/steps/the_context_bar.h"
#include "penloft/app/tour/steps/the_history_view.h"
#include "penloft/app/tour/steps/the_ink_ladder.h"
#include "penloft/app/tour/steps/the_outline_pane.h"
#include "penloft/app/tour/steps/the_scale.h"
#include "penloft/app/tour/steps/the_settings_window.h"
#include "penloft/app/tour/steps/the_spelling_mark.h"
#include "penloft/app/tour/steps/the_status_hint.h"
#include "penloft/app/tour/steps/the_welcome.h"
#include "penloft/app/tour/steps/the_window.h"
#include "penloft/app/tour/steps/two_windows_on_one_penloft.h"
#include "penloft/canvas/document/document_view.h"
#include "ui/core/app.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace penloft::app::tour {
namespace {

using View = penloft::canvas::document::DocumentView;
using ViewContext = ui::Context<View>;
using ShellContext = ui::Context<app::shell::Shell>;

// The orchard example shows this phrase in a fork nested inside another fork's take, which
// orchard_unmet tests for. The phrase is found by its text, so the spelling here and there must
// agree.
constexpr std::string_view kGiveOrTake = "give or take";

// The script's reach into the window: input, jobs on the Shell or its view, settles and reads.
class Script {
public:
    explicit Script(Run run) : run_(std::move(run)) {}

    ui::App& app() const { return run_.app.app(); }
    const Run& run() const { return run_; }
    // Asked of the Shell at each call instead of being kept, so a row after open_in_place reads
    // whichever view the Shell holds by then.
    ui::Entity<View> view() const { return run_.shell.read(app()).document_view(); }
    // The reference serves one read between awaits; callers ask again after each settle and do not
    // hold it across one.
    const View& shown() const { return view().read(app()); }

    // A job on the Shell's document view, inside the window; a window gone drops it.
    template <class F>
    void in_view(F f) const {
        if (!run_.app.is_alive()) return;
        (void)run_.app.update_window(run_.window, [&](ui::Window& window, ui::App& cx) {
            // The view is looked up inside the window update, from the context given there. The
            // job is passed down by reference, and callers capture their own locals by reference
            // too, so all of it must run before update_window returns.
            run_.shell.read(cx).document_view().update(
                cx, [&](View& view, ViewContext& vcx) { f(view, window, vcx); });
        });
    }
    template <class F>
    void in_shell(F f) const {
        if (!run_.app.is_alive()) return;
        (void)run_.app.update_window(run_.window, [&](ui::Window& window, ui::App& cx) {
            run_.shell.update(
                cx, [&](app::shell::Shell& shell, ShellContext& scx) { f(shell, window, scx); });
        });
    }

    // Goes straight to the session, so it works wherever the keyboard focus is, unlike the rows
    // that press secondary-z. With nothing to undo the text stays as it is and no refresh is asked
    // for, though the marked range is still cleared.
    void undo() const {
        in_view([](View& view, ui::Window&, ViewContext& cx) {
            view.clear_marked_range();
            if (view.session().undo()) view.refresh(cx);
        });
    }
    void type_x_at_start() const {
        in_shell([](app::shell::Shell& shell, ui::Window&, ShellContext& cx) {
            input::type_x_at_start(shell, cx);
        });
    }
    void caret_to(uint64_t offset) const { canvas::caret_to(view(), app(), offset); }
    // Goes through the window like a user's key, so what it does depends on what holds the
    // keyboard at that moment. Rows that need a given target must settle and place the caret
    // first.
    void press(std::string_view chord) const { input::press(run_.window, run_.app, chord); }
    void title(std::string_view label) const { tour::shell::print_title(run_.shell, label, app()); }

    ui::Task<void> settle() const { return pacing::settle(run_.pace, run_.window, run_.app); }
    // A layout wait of the script's own: a view that never lays out stops the run.
    ui::Task<bool> laid_out() const {
        // Anything that turns text into window points, or reads drawn lines, needs this wait
        // first. On false the stop has already been asked for, so the caller has only to return
        // false itself.
        const bool laid = co_await pacing::until_laid_out(view(), run_.window, run_.app);
        if (!laid) stop_without_geometry(run_.app);
        co_return laid;
    }

private:
    Run run_;
};

// The rows up to the copy checks: typing, undo, saving, bundling and reopening.
ui::Task<bool> opening_and_saving(const Script& s, const OutputPaths& outputs) {
    co_await s.settle();
    report::print(tour::shell::print_appearance(s.run().shell, s.app()));
    s.title("start");
    // A result other than zero means that no key could arrive, and every later press would then be
    // judged against a document it had not touched. Hence the quit and the false, which make drive
    // return before the next phase.
    if (tour::shell::keyboard_owner("start", s.run().window, s.run().app) != 0) {
        report::print(
            "drive: stopped nothing in the window holds the keyboard, so no key would reach it");
        s.app().quit();
        co_return false;
    }
    co_await the_outline_pane::toggle(s.run());
    // This x stays in the document while the window step runs and is undone only after it.
    s.type_x_at_start();
    co_await s.settle();
    co_await the_window::run(s.run());
    s.undo();
    co_await s.settle();

    const auto orchard = examples::orchard_example_path(s.run().examples_source);
    report::print("drive: opening " + orchard.string());
    co_await files::open_example(orchard, s.run());
    s.title("open");

    co_await the_history_view::run(s.run());
    // Typed, undone and typed again, with the title printed after each. The second x is left in,
    // so the save below has a change to write.
    s.type_x_at_start();
    co_await s.settle();
    s.title("type");
    s.undo();
    co_await s.settle();
    s.title("undo");
    s.type_x_at_start();
    co_await s.settle();
    s.title("type");

    report::print("drive: saving to " + outputs.document.string());
    // The result is dropped here; the title row printed after the settle is what reports the
    // outcome. Capturing outputs by reference is fine because the job runs inside this call.
    s.in_shell([&](app::shell::Shell& shell, ui::Window&, ShellContext& cx) {
        (void)shell.save_to_path(outputs.document, cx);
    });
    co_await s.settle();
    s.title("save");
    // The document has just been saved, so one more x gives the Save command a fresh change. The
    // command is dispatched as an action on the window and not as a key, which is the path a menu
    // item takes.
    s.type_x_at_start();
    co_await s.settle();
    report::print("drive: Save from the menu");
    if (s.run().app.is_alive()) {
        (void)s.run().app.update_window(s.run().window, [](ui::Window& window, ui::App&) {
            (void)window.dispatch_action(app::Save{});
        });
    }
    co_await s.settle();
    s.title("save (command)");

    report::print("drive: bundling to " + outputs.binary.string());
    s.in_shell([&](app::shell::Shell& shell, ui::Window&, ShellContext& cx) {
        (void)shell.save_to_path(outputs.binary, cx);
    });
    // Read before open_in_place replaces the document, since it is the text that
    // print_reopen_same_text compares the reopened file with.
    const std::string bundled = tour::shell::document_text(s.run().shell, s.app());
    co_await s.settle();
    checks::print_bundle(s.run().shell, outputs.binary, s.app());
    s.in_shell([&](app::shell::Shell& shell, ui::Window& window, ShellContext& cx) {
        shell.open_in_place(outputs.binary, window, cx);
    });
    co_await s.settle();
    checks::print_reopen_same_text(s.run().shell, bundled, outputs.binary, s.app());

    co_await exporting::run(s.run());
    report::print("drive: Copy as Markdown, ctrl-cmd-c");
    // Set aside so that the copy row does not cost the user the clipboard text. If there was none
    // to read, nothing is written back and the copied text stays there.
    const auto kept = s.app().platform()->read_clipboard({"text/plain"});
    s.press("ctrl-cmd-c");
    co_await s.settle();
    checks::print_clipboard_copy(s.app());
    if (kept) s.app().platform()->write_clipboard(*kept);
    s.title("copy");
    co_return true;
}

// The rows from the column checks to the cut of a take: the caret walk, structure keys,
// select-all, forking and collapsing.
ui::Task<bool> caret_and_structure(const Script& s) {
    // print_column_start, drawn_caret and print_geometry below all read what has been drawn.
    if (!co_await s.laid_out()) co_return false;
    checks::print_column_start(s.shown(), s.run().shell, s.app());
    tour::shell::print_outline(s.run().shell, "tree", s.app());
    // The text and the caret as they are before the outline is entered; print_entry compares both
    // with the state after a row is clicked.
    std::string text = tour::shell::document_text(s.run().shell, s.app());
    const auto caret = checks::drawn_caret(s.shown());
    canvas::print_geometry(s.shown(), "before");
    // Pressed, escaped from and pressed again. The first round reports who holds the keyboard on
    // the way in and on the way out; the second press leads to the row click.
    s.press("secondary-1");
    co_await s.settle();
    (void)tour::shell::keyboard_owner("secondary-1", s.run().window, s.run().app);
    s.press("escape");
    co_await s.settle();
    (void)tour::shell::keyboard_owner("esc", s.run().window, s.run().app);
    s.press("secondary-1");
    co_await s.settle();
    const auto fork = click_alternative_row(s.run());
    co_await s.settle();
    (void)tour::shell::keyboard_owner("chose", s.run().window, s.run().app);
    checks::print_entry(s.shown(), text, caret, s.run().shell, s.app());
    // Read again because choosing a take changes the shown text. The backspace check and the first
    // undo after it are judged against this text, not the one from before the click.
    text = tour::shell::document_text(s.run().shell, s.app());
    // Counted before the key, as the row count after it means nothing alone.
    // print_alternative_shorter takes the later count first and this one last; both are size_t, so
    // swapping them would still compile.
    const size_t fork_rows = count_alternative_rows(s.run(), fork);
    s.press("backspace");
    co_await s.settle();
    checks::print_alternative_shorter(s.shown(), text, count_alternative_rows(s.run(), fork),
                                      fork_rows);
    // The first undo takes back the backspace, and the text is judged there; the second takes
    // back the take the click chose, as the steps after this one expect.
    s.undo();
    co_await s.settle();
    checks::print_text_back(s.shown(), "the text is back", text);
    s.undo();
    co_await s.settle();

    co_await audition_with_space::run(s.run());
    co_await the_outline_pane::run(s.run());
    co_await the_outline_pane::rows(s.run());
    // Steps over the boundary between the first two blocks and back by one character each way,
    // with a caret report at each stop.
    s.caret_to(canvas::block_chars(s.shown(), 0).second);
    canvas::caret_report(s.shown(), "end p1");
    s.in_view([](View& view, ui::Window&, ViewContext& cx) { view.move_by_chars(1, false, cx); });
    canvas::caret_report(s.shown(), "right");
    s.in_view([](View& view, ui::Window&, ViewContext& cx) { view.move_by_chars(-1, false, cx); });
    canvas::caret_report(s.shown(), "left");
    if (!co_await s.laid_out()) co_return false;
    // Starting on the last visual line of the first block makes a single move down cross into the
    // next block. A third of the way along keeps the caret clear of both line ends, where a lost
    // column would be harder to see.
    s.caret_to(checks::last_line_third(s.shown()));
    canvas::caret_report(s.shown(), "row");
    s.in_view([](View& view, ui::Window&, ViewContext& cx) { view.move_by_lines(1, false, cx); });
    co_await s.settle();
    canvas::caret_report(s.shown(), "down");
    const auto [second_start, second_end] = canvas::block_chars(s.shown(), 1);
    // Half the length is added to the start: a block from 100 to 161 gives 100 + 61 / 2 = 130. The
    // offset is used again for the line break below, which works because the undo in between
    // restores the text.
    const uint64_t middle = second_start + (second_end - second_start) / 2;
    s.caret_to(middle);
    s.in_view([](View& view, ui::Window&, ViewContext& cx) { view.paragraph_break(cx); });
    co_await s.settle();
    checks::print_probes(s.shown(), "enter", true, true);
    tour::shell::print_outline(s.run().shell, "enter", s.app());
    s.undo();
    co_await s.settle();
    checks::print_probes(s.shown(), "undo", false, false);
    tour::shell::print_outline(s.run().shell, "undo", s.app());
    s.caret_to(middle);
    s.in_view([](View& view, ui::Window&, ViewContext& cx) { view.line_break(cx); });
    co_await s.settle();
    checks::print_probes(s.shown(), "line", true, true);
    s.undo();
    co_await s.settle();
    canvas::print_geometry(s.shown(), "undo");

    // Backspace at the start of block 1 and delete at the end of block 0 work on the same boundary
    // from its two sides. Each is undone, so the second meets the blocks as the first did.
    s.caret_to(canvas::block_chars(s.shown(), 1).first);
    s.in_view([](View& view, ui::Window&, ViewContext& cx) { view.backspace(cx); });
    co_await s.settle();
    checks::print_probes(s.shown(), "bkspc", true, false);
    s.undo();
    // Block 0 is measured with no settle after the undo, so this relies on undo having refreshed
    // the view's text already.
    s.caret_to(canvas::block_chars(s.shown(), 0).second);
    s.in_view([](View& view, ui::Window&, ViewContext& cx) { view.delete_forward(cx); });
    co_await s.settle();
    checks::print_probes(s.shown(), "del", true, false);
    s.undo();
    co_await s.settle();
    canvas::print_geometry(s.shown(), "undo");

    if (!co_await s.laid_out()) co_return false;
    // A point in window coordinates, so it holds only for the layout just waited for. The caret is
    // placed and the break asked for in one job, leaving no chance for a new layout between them.
    const ui::Point phrase = canvas::phrase_span(s.shown(), kGiveOrTake);
    s.in_view([&](View& view, ui::Window& window, ViewContext& cx) {
        view.place_caret_at(phrase, window, cx);
        view.paragraph_break(cx);
    });
    co_await s.settle();
    checks::print_refuse_probes(s.shown(), s.run().shell, s.app());
    s.in_view([](View& view, ui::Window& window, ViewContext& cx) { view.escape(window, cx); });
    // The baseline for the rows that add a last paragraph, read after the refused break has been
    // dealt with and before anything is appended.
    text = tour::shell::document_text(s.run().shell, s.app());
    s.in_view([](View& view, ui::Window&, ViewContext& cx) {
        // text.size() counts bytes while the caret counts characters, hence the conversion: a text
        // of 12 bytes with one two-byte letter ends at character 11.
        view.move_caret_to(view.shown()->char_of_byte(view.shown()->text.size()), true, false,
                           false, cx);
    });
    co_await s.settle();
    canvas::caret_report(s.shown(), "end");
    s.in_view([](View& view, ui::Window&, ViewContext& cx) { view.paragraph_break(cx); });
    co_await s.settle();
    checks::print_probes(s.shown(), "tail", true, false);
    s.in_view([](View& view, ui::Window&, ViewContext& cx) {
        view.type_text(std::nullopt, "A new last paragraph.", cx);
    });
    co_await s.settle();
    checks::print_typed_ending(s.shown());
    // Two edits were made, the paragraph break and then the typed sentence, so it takes two undos
    // to reach the text kept above.
    s.undo();
    s.undo();
    co_await s.settle();
    checks::print_text_back(s.shown(), "the last paragraph is gone again", text);
    text = tour::shell::document_text(s.run().shell, s.app());
    s.press("secondary-a");
    co_await s.settle();
    checks::print_select_all(s.shown());
    s.press("backspace");
    co_await s.settle();
    checks::print_chars_left(s.shown());
    tour::shell::print_outline(s.run().shell, "\u232b", s.app());
    s.undo();
    co_await s.settle();
    checks::print_text_back(s.shown(), "the penloft is back", text);
    tour::shell::print_outline(s.run().shell, "undo", s.app());
    co_return true;
}

// The rows from the fork keys to the wheel: takes forked, collapsed, cut, pasted and cycled,
// selections, the canvas menu and the caret keys inside a variant.
ui::Task<bool> takes_and_caret_keys(const Script& s) {
    // The row layout and the shaped count have to be read before the fork key, because
    // print_fork_reflow compares them with the state after it.
    const auto rows = canvas::layout_rows(s.shown());
    const uint64_t shaped = checks::shaped_count(s.shown());
    canvas::caret_to_phrase(s.view(), s.app(), "the burn pile");
    s.press("secondary-shift-e");
    co_await s.settle();
    checks::print_fork_reflow(s.shown(), rows, shaped, s.run().shell, s.app());
    const size_t forked = canvas::count_variants(s.shown());
    s.press("cmd-alt-shift-e");
    co_await s.settle();
    checks::print_settle_take(s.shown(), forked);
    s.press("secondary-z");
    co_await s.settle();
    checks::print_undo_variants(s.shown());

    // Kept across the cut and the paste, which both use the system clipboard, and written back
    // once they have been undone.
    const auto clipboard = s.app().platform()->read_clipboard({"text/plain"});
    // The selection starts and ends in prose so that the whole variant falls inside it: a variant
    // from 40 to 52 gives the range 39 to 53.
    const auto [range, cut_variant] = checks::variant_with_prose_either_side(s.shown());
    canvas::caret_to(s.view(), s.app(), range.first);
    // The init capture gives the job a plain copy of range, as some compilers reject capturing a
    // structured binding directly. The caret set just above is the other end of this selection, so
    // nothing may move it in between.
    s.in_view([&, range = range](View& view, ui::Window&, ViewContext& cx) {
        view.move_caret_to(range.second, true, true, false, cx);
    });
    const auto [variants_before, chars_before] = checks::variants_and_chars(s.shown());
    s.press("secondary-x");
    co_await s.settle();
    // Kept for the paste check too, which needs the counts from before the cut, after the cut and
    // after the paste to tell that the take came back.
    const size_t variants_after = canvas::count_variants(s.shown());
    report::print(
        fmt::format("drive: \u2318X     {} variants \u2192 {} · the take went with the text",
                    variants_before, variants_after));

    // The paste goes to the end of the text, away from the cut, so a take that reappears there
    // must have come with the clipboard.
    s.in_view([](View& view, ui::Window&, ViewContext& cx) {
        view.move_caret_to(view.shown()->char_of_byte(view.shown()->text.size()), true, false,
                           false, cx);
    });
    s.press("secondary-v");
    co_await s.settle();
    checks::print_paste_restores_take(s.shown(), variants_before, variants_after, chars_before,
                                      cut_variant);
    // One undo for the paste and one for the cut, with a single settle for both.
    s.press("secondary-z");
    s.press("secondary-z");
    co_await s.settle();
    checks::print_undo_variants_dot_chars(s.shown());
    if (clipboard) s.app().platform()->write_clipboard(*clipboard);

    const std::string still_there = "still there";
    canvas::caret_to_phrase(s.view(), s.app(), still_there);
    s.press("secondary-shift-e");
    co_await s.settle();
    // The variant is looked up while its phrase is still shown; after the delete a search by text
    // could find nothing, so the later check goes by this id.
    const auto [still_offset, still_variant] = canvas::find_phrase(s.shown(), still_there);
    (void)still_offset;
    s.press("delete");
    co_await s.settle();
    checks::print_delete_forward(s.shown(), still_there, still_variant);
    tour::shell::print_outline(s.run().shell, "\u2326", s.app());
    s.press("ctrl-alt-right");
    co_await s.settle();
    checks::phrase_is_back(s.shown(), still_there);
    // Three undos answer the three keys pressed since the caret was placed: secondary-shift-e,
    // delete and ctrl-alt-right. A key added to that group needs its own undo here.
    for (int times = 0; times < 3; ++times) {
        s.press("secondary-z");
        co_await s.settle();
    }
    checks::print_undo_variants_chars(s.shown());
    co_await headings::run(s.run());

    // The offset and the id are used again far below, after several feature steps. The offset
    // holds only while the text before the phrase has its old length; the id does not depend on
    // which take is shown.
    const auto [give_offset, give_variant] = canvas::find_phrase(s.shown(), kGiveOrTake);
    s.caret_to(give_offset);
    // Takes are counted from 1. If the fork starts on take 1 and the first key moves it to 2, the
    // three readings are 1, 2 and, after the opposite key, 1 again.
    const size_t take_before = checks::take_in_use(s.shown(), give_variant).first;
    s.press("ctrl-alt-right");
    co_await s.settle();
    const size_t take_after = checks::take_in_use(s.shown(), give_variant).first;
    s.press("ctrl-alt-left");
    co_await s.settle();
    checks::print_cycle_both_ways(take_before, take_after,
                                  checks::take_in_use(s.shown(), give_variant).first);

    co_await the_context_bar::run(s.run());
    co_await the_status_hint::run(s.run());
    co_await fork_tour::run(s.run());
    co_await alternatives_list::run(s.run());
    co_await comparison::run(s.run());
    co_await stack::run(s.run());
    canvas::caret_to_phrase_early(s.view(), s.app(), kGiveOrTake);
    co_await s.settle();
    checks::print_variant_selection(s.shown(), kGiveOrTake);
    co_await pacing::shot("a selection over a variant", s.run().shots, s.run().app);
    if (!co_await s.laid_out()) co_return false;
    const ui::Point from = canvas::phrase_span(s.shown(), kGiveOrTake);
    const auto [b1_start, b1_end] = canvas::block_chars(s.shown(), 1);
    // Both ends of the drag come from one layout and are used in one job. The drag starts inside a
    // variant and ends at the middle of block 1.
    const ui::Point to = checks::span_midpoint(s.shown(), b1_start, b1_end);
    s.in_view([&](View& view, ui::Window& window, ViewContext& cx) {
        view.place_caret_at(from, window, cx);
        view.drag_to(to, cx);
    });
    co_await s.settle();
    checks::print_drag_selection(s.shown(), kGiveOrTake);
    // The right press goes to the drawn caret's centre, so putting the caret in the middle of a
    // variant aims the menu at that variant. The settle and the layout wait make sure the caret is
    // drawn there before its centre is read.
    s.caret_to(checks::first_variant_middle(s.shown()));
    co_await s.settle();
    if (!co_await s.laid_out()) co_return false;
    const ui::Point centre = checks::caret_centre(s.shown());
    input::right_press(s.run().window, s.run().app, centre.x, centre.y);
    co_await s.settle();
    checks::print_caret_menu(s.shown());
    co_await pacing::shot("the canvas menu is open", s.run().shots, s.run().app);
    s.press("escape");
    co_await s.settle();
    report::line("esc", "the menu is away · the canvas has the keyboard again: {}",
                 tour::shell::keyboard_holder_is_view(s.run().window, s.run().app));

    for (const auto& [label, chord] :
         {std::pair{"\u2318\u21e7\u2193", "cmd-shift-down"},
          std::pair{"\u2318\u21e7\u2191", "cmd-shift-up"}, std::pair{"cmd-dn", "cmd-down"}}) {
        // The caret returns to the phrase before each chord, so the three are measured from the
        // same place. The cmd-up after the loop starts instead from where cmd-down left it.
        s.caret_to(give_offset);
        s.press(chord);
        co_await s.settle();
        canvas::caret_report(s.shown(), label);
    }
    s.press("cmd-up");
    co_await s.settle();
    checks::print_variant_still_on(s.shown(), give_variant);
    s.caret_to(give_offset);
    uint64_t before = checks::char_count(s.shown());
    s.press("cmd-backspace");
    co_await s.settle();
    checks::print_word_backspace(s.shown(), before, give_variant);
    s.press("secondary-z");
    co_await s.settle();
    // Placed again because the deletion and its undo may have moved the caret, and the next key
    // acts on the alternative around it.
    s.caret_to(give_offset);
    s.press("cmd-alt-backspace");
    co_await s.settle();
    checks::print_delete_alternative(s.shown(), give_variant);
    s.press("secondary-z");
    co_await s.settle();
    checks::print_undo_alternatives_chars(s.shown(), give_variant);
    // Unlike the loop above, the caret is not put back between chords: each starts where the last
    // one ended, so their order is part of the expected report.
    for (const auto& [label, chord] :
         {std::pair{"\u2325\u2191", "alt-up"}, std::pair{"\u2325\u2193", "alt-down"},
          std::pair{"pgdn", "pagedown"}, std::pair{"pgup", "pageup"},
          std::pair{"\u2303A", "ctrl-a"}, std::pair{"\u2303E", "ctrl-e"}}) {
        s.press(chord);
        co_await s.settle();
        canvas::caret_report(s.shown(), label);
    }
    s.caret_to(canvas::block_chars(s.shown(), 2).first);
    for (const char* chord : {"alt-right", "alt-right", "alt-left"}) {
        s.press(chord);
        co_await s.settle();
        // Drops the four characters of "alt-", so "alt-right" is reported as the option sign
        // followed by "right".
        canvas::caret_report(s.shown(), "\u2325" + std::string(chord).substr(4));
    }
    s.press("alt-shift-right");
    co_await s.settle();
    canvas::caret_report(s.shown(), "\u2325\u21e7right");
    before = checks::char_count(s.shown());
    s.press("alt-backspace");
    co_await s.settle();
    checks::print_alt_backspace(s.shown(), before);
    s.undo();
    co_await s.settle();
    checks::print_undo_chars_back(s.shown());

    size_t moves = 0;
    // Moves down until a move leaves the offset unchanged, and counts that last move too: if three
    // moves change it and the fourth does not, moves is 4. The limit of 201 ends the loop in a
    // document with more rows than that.
    for (;;) {
        const uint64_t was = canvas::caret_offset(s.shown());
        s.in_view(
            [](View& view, ui::Window&, ViewContext& cx) { view.move_by_lines(1, false, cx); });
        ++moves;
        if (canvas::caret_offset(s.shown()) == was || moves >= 201) break;
    }
    co_await s.settle();
    checks::print_last_row(s.shown(), moves);
    // Read after the settle, when any scrolling caused by the caret moves is done, so that the
    // difference found later comes from the wheel.
    const float scrolled = checks::scroll_position(s.shown());
    tour::shell::wheel_over_view(s.run().shell, s.run().window, s.run().app);
    co_await s.settle();
    checks::print_wheel_scroll(s.shown(), scrolled);
    co_return true;
}

}  // namespace

void pending_step(std::string_view name) {
    report::line("step", "{} is not in this build yet", name);
}

ui::Task<void> drive(Run run, OutputPaths outputs) {
    // Lives in this coroutine's frame, which outlasts every phase and step awaited below, so they
    // can hold references into it.
    const Script script(std::move(run));
    const bool went_on = co_await opening_and_saving(script, outputs) &&
                         co_await caret_and_structure(script) &&
                         co_await takes_and_caret_keys(script);
    // Both early stops have printed their line and asked the application to quit.
    if (!went_on) co_return;
    co_await the_window::narrow(script.run());
    co_await name_and_delete::run(script.run());
    co_await script.settle();
    tour::shell::print_outline_row_menus(script.run().shell, script.app());
    co_await name_and_delete::paragraph(script.run());
    fold_twice(script.run());
    co_await script.settle();
    tour::shell::print_outline(script.run().shell, "fold", script.app());
    co_await outline_for_a_shot::run(script.run());
    // The check deletes the file it reads, so no step below can count on outputs.document.
    checks::reread_saved_file(script.run().shell, outputs.document, script.app());
    co_await leave_a_variant_that_ends_a_paragraph::run(script.run());
    co_await the_scale::run(script.run());
    co_await the_ink_ladder::run(script.run());
    co_await two_windows_on_one_penloft::run(script.run());
    co_await the_spelling_mark::run(script.run());
    co_await marked_words::run(script.run());
    co_await list_items::run(script.run());
    co_await a_past_list::run(script.run());
    co_await find_and_replace::run(script.run());
    co_await comments::run(script.run());
    co_await drag_a_section::run(script.run());
    co_await drag_a_list::run(script.run());
    co_await select_from_code::run(script.run());
    co_await import_a_markdown_file::run(script.run());
    co_await rename_from_the_title_bar::run(script.run());
    co_await the_welcome::run(script.run());
    co_await the_settings_window::run(script.run());
    // Comes before the close button step, which may leave no live application; that is also why
    // the quit at the end asks first.
    files::finish(script.run());
    co_await the_close_button::run(script.run());
    report::print("drive: done");
    if (script.run().app.is_alive()) script.app().quit();
}

}  // namespace penloft::app::tour
