/*
 * Sends keys and commands to the window's find bar, lets the window settle, then prints a line
 * read back from the shell, the bar and the document view. That line sets the bar's own count
 * beside a fresh search of the same text, so a disagreement between them shows. The steps build on
 * the bar, text and caret left by the ones before, so their order matters. Where a line compares
 * before and after, the earlier match or selection is read ahead of the key that may change it.
 */
#include "penloft/app/tour/steps/find_and_replace.h"

#include <algorithm>
#include <filesystem>

#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/files.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/app/tour/shell.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/shared/alternatives/find_matches.h"
#include "penloft/shared/fixture/nodes.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::find_and_replace {
namespace {

using penloft::canvas::document::DocumentView;
using find_bar::FindBarCommand;

// "count" stands four times, once inside "counted"; "tally" not at all.
core::Document counting_page() {
    // A search that ignores case and word edges meets all four. Matching case drops the capital
    // "Count" and matching whole words drops "counted", so either option alone leaves three.
    return shared::fixture::document_from_paragraphs(
        {"Count the trees in the orchard, and count them again in spring.",
         "The count she kept was wrong, because she had counted the rows twice."});
}

size_t occurrences(std::string_view text, std::string_view word) {
    return shared::find_matches(text, word, {}).size();
}

// The one comparison also covers an empty match list, where even index 0 is out of range.
std::optional<Range> current_match(const DocumentView& view) {
    const auto& find = view.find();
    if (find.current >= find.matches.size()) return std::nullopt;
    return Range{find.matches[find.current].start, find.matches[find.current].end};
}

void bar_command(const Run& r, FindBarCommand command) {
    if (!r.app.is_alive()) return;
    (void)r.app.update_window(r.window, [&](ui::Window& w, ui::App& cx) {
        r.shell.read(cx).find().bar.update(cx, [&](find_bar::FindBar& bar, auto& bar_cx) {
            bar.run(command, w, bar_cx);
        });
    });
}

void print_bar(const Run& r, const ui::Entity<DocumentView>& view, std::string_view label,
               std::string_view suffix = "") {
    if (!r.app.is_alive()) return;
    (void)r.app.update_window(r.window, [&](ui::Window& w, ui::App& cx) {
        const app::shell::Shell& shell = r.shell.read(cx);
        const find_bar::FindBar& bar = shell.find().bar.read(cx);
        const DocumentView& shown = view.read(cx);
        const std::string& text = shown.shown()->text;
        const find_bar::FindQuery query = bar.query(cx);
        const int holder = static_cast<int>(shell.keyboard_holder(w, cx));
        std::string keyboard(shell::owner_name(holder));
        // The shell's answer names the bar as a whole. The needle's focus handle tells its two
        // fields apart, and the replacement is reported whenever the needle is not focused.
        if (holder == static_cast<int>(app::shell::KeyboardHolder::FindBar)) {
            keyboard = bar.needle_input().read(cx).focus_handle().is_focused(w.focus())
                           ? "the find bar's needle"
                           : "the find bar's replacement";
        }
        // The fresh search uses the bar's needle and current options. The counts of the two fixed
        // words use default options, so they stay comparable while the bar's options flip.
        const BarState state{
            .bar_shown = shell.find_bar_open(),
            .row_shown = bar.replace_row_open(),
            .says = find_bar::count_label(query.needle.size(), bar.match_count(),
                                          bar.current_match()),
            .search_finds = shared::find_matches(text, query.needle,
                                                 {.case_sensitive = query.match_case,
                                                  .whole_word = query.whole_word})
                                .size(),
            .keyboard = std::move(keyboard),
            .counts = occurrences(text, "count"),
            .tallies = occurrences(text, "tally"),
            .selection = selection(shown),
        };
        report::print(bar_line(label, state, suffix));
    });
}

// The step's keys and commands on its window, each followed by a settle and, when labelled,
// its line.
struct Walk {
    const Run& run;
    ui::Entity<DocumentView> view;

    const DocumentView& shown() const { return view.read(run.app.app()); }
    void press(std::string_view chord) const { input::press(run.window, run.app, chord); }
    void command(FindBarCommand code) const { bar_command(run, code); }
    void caret_to_start() const { canvas::caret_to(view, run.app.app(), 0); }
    ui::Task<void> settle() const { return pacing::settle(run.pace, run.window, run.app); }
    // Prints before returning, so a suffix built as a temporary string in the call is still alive
    // when it is read.
    void line(std::string_view label, std::string_view suffix = "") const {
        print_bar(run, view, label, suffix);
    }
    // Both views must outlast the await in the middle; the callers pass literals.
    ui::Task<void> press_then_line(std::string_view chord, std::string_view label) const {
        press(chord);
        co_await settle();
        line(label);
    }
};

}  // namespace

std::string range_text(const std::optional<Range>& range) {
    if (!range) return "None";
    return fmt::format("Some({}..{})", range->first, range->second);
}

std::string bar_line(std::string_view label, const BarState& state, std::string_view suffix) {
    // The width is a minimum, not a limit: "cmd-F" gets eight spaces after it, while a label
    // longer than 13 characters is printed whole.
    return fmt::format(
        "drive: find   {:<13} bar {} · row {} · says {} · search finds {} · keyboard {} · count "
        "{} · tally {} · selection {}{}",
        label, state.bar_shown ? "shown" : "away", state.row_shown ? "shown" : "away",
        report::quoted(state.says.value_or("")), state.search_finds, state.keyboard, state.counts,
        state.tallies, range_text(state.selection), suffix);
}

std::optional<Range> selection(const DocumentView& view) {
    const auto& selected = view.session().selection();
    if (!selected || selected->anchor == selected->head) return std::nullopt;
    // A selection made backwards has its head below its anchor. Anchor 41 and head 36 give 36..41,
    // which can be compared directly with a match's range.
    return Range{std::min(selected->anchor, selected->head),
                 std::max(selected->anchor, selected->head)};
}

// The Run is taken by value so that it lives in the coroutine's frame; r and the walk refer to it
// across the awaits.
ui::Task<void> run(Run the_run) {
    const Run& r = the_run;
    const auto opened = co_await files::open_fixture(counting_page(), "find", r);
    if (!opened) co_return;
    const Walk walk{r, opened->view};

    walk.caret_to_start();
    co_await walk.settle();
    co_await walk.press_then_line("secondary-f", "cmd-F");
    input::type_chars(r.window, r.app, "count");
    co_await walk.settle();
    walk.line("typed");
    co_await pacing::shot("the find bar over a marked page", r.shots, r.app);
    for (int times = 0; times < 2; ++times)
        co_await walk.press_then_line("enter", "enter");
    co_await walk.press_then_line("shift-enter", "shift-enter");
    for (int times = 0; times < 2; ++times)
        co_await walk.press_then_line("cmd-g", "cmd-G");
    co_await walk.press_then_line("cmd-shift-g", "shift-cmd-G");

    // The words "on" and "off" come from the loop, not from the bar, so they hold only if both
    // options start off. The second flip restores an option before the next one is tried.
    for (const auto& [code, name] : {std::pair{FindBarCommand::CaseSensitive, "Aa"},
                                     std::pair{FindBarCommand::WholeWord, "whole word"}}) {
        for (const char* word : {"on", "off"}) {
            walk.command(code);
            co_await walk.settle();
            walk.line(fmt::format("{} {}", name, word));
        }
    }
    // Two flips leave the replace row as it was, before opt-cmd-F is tried on it.
    for (int times = 0; times < 2; ++times) {
        walk.command(FindBarCommand::ReplaceRow);
        co_await walk.settle();
        walk.line("replace row");
    }
    co_await walk.press_then_line("cmd-g", "cmd-G");
    co_await walk.press_then_line("cmd-alt-f", "opt-cmd-F");

    // The focus is moved to the replacement field directly, so that the typed "tally" lands there
    // and not in the needle.
    if (r.app.is_alive()) {
        (void)r.app.update_window(r.window, [&](ui::Window& w, ui::App& cx) {
            const auto& bar = r.shell.read(cx).find().bar.read(cx);
            bar.replacement_input().read(cx).focus_handle().focus(w.focus());
        });
    }
    input::type_chars(r.window, r.app, "tally");
    co_await walk.settle();
    walk.line("typed tally");
    // A replaced match moves from one word count to the other. Replacing one of four gives count 3
    // and tally 1; replacing all gives 0 and 4, as "counted" turns into "tallyed" and still holds
    // the word.
    walk.command(FindBarCommand::ReplaceMatch);
    co_await walk.settle();
    walk.line("Replace");
    walk.command(FindBarCommand::ReplaceAllMatches);
    co_await walk.settle();
    walk.line("Replace All");
    co_await walk.press_then_line("secondary-z", "cmd-Z in bar");
    co_await walk.press_then_line("escape", "escape");
    co_await walk.press_then_line("secondary-z", "cmd-Z");

    walk.caret_to_start();
    co_await walk.press_then_line("secondary-f", "cmd-F again");

    // Read while the bar is still open, so that the selection left after escape can be held
    // against the match the bar stood on.
    const auto standing_on = current_match(walk.shown());
    walk.press("escape");
    co_await walk.settle();
    walk.line("escape onto", " · was standing on " + range_text(standing_on));

    const auto stood_on = selection(walk.shown());
    walk.press("cmd-g");
    co_await walk.settle();
    walk.line("cmd-G away", " · stood on " + range_text(stood_on) + " before the key");

    walk.press("secondary-f");
    co_await walk.settle();
    walk.press("secondary-a");
    walk.press("backspace");
    co_await walk.settle();
    walk.line("emptied");

    const auto held = selection(walk.shown());
    walk.press("escape");
    co_await walk.settle();
    walk.line("escape empty", " · held " + range_text(held) + " before the key");

    // With an error code passed in, a file that cannot be removed does not throw out of the step.
    std::error_code ignored;
    std::filesystem::remove(opened->path, ignored);
}

}  // namespace penloft::app::tour::find_and_replace
