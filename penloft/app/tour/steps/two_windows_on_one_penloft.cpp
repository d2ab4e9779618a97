/*
 * Opens a second window on the first one's document, edits from either side, and prints a line for
 * each window after every edit so that the two can be compared. `Side` names a window, `in_view`
 * runs a change in its document view, and `lines` prints both sides once both have settled. Carets
 * and phrases are placed by character offset; bytes serve only to search and cut the text. Several
 * lines report a difference, so the windows, the choice points, the take and the caret are each
 * noted before the action that changes them.
 */
#include "penloft/app/tour/steps/two_windows_on_one_penloft.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include <fmt/ranges.h>

#include "penloft/app/actions/actions.h"
#include "penloft/app/outline/outline.h"
#include "penloft/app/sharing/exchange.h"
#include "penloft/app/shell/document_windows.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/files.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/shared/fixture/samples.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::two_windows_on_one_penloft {
namespace {

namespace fs = std::filesystem;
using View = penloft::canvas::document::DocumentView;
using ViewContext = ui::Context<View>;
using ShellEntity = ui::Entity<app::shell::Shell>;

// Counted in characters, not words, as are the lengths below.
constexpr size_t kWordsAfter = 8;
constexpr size_t kHead = 18;
constexpr size_t kTail = 14;
// Taken from the end of the id, because the front of a ULID encodes its time, which takes made
// close together would share.
constexpr size_t kTakeSuffix = 6;

// One window of the step. The Shell is held weakly: a strong handle would keep a removed
// window's Shell, and with it its place in the exchange, alive.
struct Side {
    ui::WeakEntity<app::shell::Shell> shell;
    ui::WindowId window;
    std::string_view letter;
};

// In UTF-8 each byte after a character's first has the form 10xxxxxx. The ellipsis is E2 80 A6,
// and only E2 passes, so it counts as one character.
bool is_lead_byte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// Counts code points, so a letter followed by a combining accent is two.
size_t char_count(std::string_view text) {
    return static_cast<size_t>(std::ranges::count_if(text, is_lead_byte));
}

// The byte at which character `index` starts; the text's size at or past its end.
size_t byte_of_char(std::string_view text, uint64_t index) {
    // Counts the lead bytes passed so far. For index 1 in "é b" (C3 A9 20 62) the first byte makes
    // `seen` 1, A9 is skipped, and 2 is returned.
    uint64_t seen = 0;
    for (size_t at = 0; at < text.size(); ++at) {
        if (!is_lead_byte(text[at])) continue;
        if (seen++ == index) return at;
    }
    return text.size();
}

// Nine columns fit the longest label in use, "A above B".
void two_line(std::string_view label, std::string_view text) {
    report::print(fmt::format("drive: two {:<9} {}", label, text));
}

std::optional<ShellEntity> shell_of(const Side& side) {
    return side.shell.upgrade();
}

std::string text_of(const ShellEntity& shell, ui::App& app) {
    return shell.read(app).document_view().read(app).shown()->text;
}

uint64_t caret_of(const ShellEntity& shell, ui::App& app) {
    return shell.read(app).document_view().read(app).document_offset();
}

std::vector<core::Ulid> fork_ids(const ShellEntity& shell, ui::App& app) {
    return shell.read(app).document_view().read(app).session().alt_ids();
}

// The char offset of the phrase's first occurrence, 0 when the text lacks it.
uint64_t phrase_offset(const ShellEntity& shell, ui::App& app, std::string_view phrase) {
    const std::string text = text_of(shell, app);
    // The search answers in bytes and the caret is set in characters, so the text before the match
    // is counted: in "é frost" the match is at byte 3 and the offset is 2.
    const size_t at = text.find(phrase);
    return at == std::string::npos ? 0 : char_count(std::string_view(text).substr(0, at));
}

// The last six characters of the take in use at the choice point, when the view knows it.
std::optional<std::string> take_in_use(const ShellEntity& shell, ui::App& app,
                                       const core::Ulid& fork) {
    const auto take = shell.read(app).document_view().read(app).session().take_in_use(fork);
    if (!take) return std::nullopt;
    const std::string id = take->to_string();
    // A ULID's text has 26 characters, so the subtraction cannot go below zero.
    return id.substr(id.size() - kTakeSuffix);
}

// Runs `change` on the side's document view in an update of its window; a window that has gone
// is passed over without a word.
template <class F>
void in_view(const Side& side, const ui::AsyncApp& app, F change) {
    // A skipped change shows only as printed lines that stay the same, since the callers settle
    // and print either way.
    if (!app.is_alive()) return;
    (void)app.update_window(side.window, [&](ui::Window& window, ui::App& cx) {
        const auto shell = shell_of(side);
        if (!shell) return;
        shell->read(cx).document_view().update(
            cx, [&](View& view, ViewContext& vcx) { change(view, window, vcx); });
    });
}

// The caret at the offset with nothing selected.
void put_caret(View& view, uint64_t offset, ViewContext& cx) {
    // A false answer from `set_caret` ends the move here; `type_at` goes on to type in either
    // case.
    if (!view.set_caret(offset, true)) return;
    view.move_caret_to(offset, true, false, false, cx);
}

// Caret and text go in within one update of the window, so no other task's edit comes between
// them.
void type_at(const Side& side, const ui::AsyncApp& app, uint64_t offset, std::string_view text) {
    in_view(side, app, [&](View& view, ui::Window&, ViewContext& cx) {
        put_caret(view, offset, cx);
        view.type_text(std::nullopt, text, cx);
    });
}

void caret_at(const Side& side, const ui::AsyncApp& app, uint64_t offset) {
    in_view(side, app,
            [&](View& view, ui::Window&, ViewContext& cx) { put_caret(view, offset, cx); });
}

std::string words_after_caret(const ShellEntity& shell, ui::App& app) {
    return chars_after(text_of(shell, app), caret_of(shell, app));
}

void lines(std::string_view label, const Side& a, const Side& b, const ui::AsyncApp& app) {
    if (!app.is_alive()) return;
    for (const Side* side : {&a, &b}) {
        // A side whose Shell has gone simply lacks its line.
        if (const auto shell = shell_of(*side)) window_line(*shell, label, side->letter, app.app());
    }
}

void remove_fixture(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// The first window that was not open before, when it is a document window.
std::optional<app::shell::DocumentWindow> new_document_window(
    ui::App& app, const std::vector<ui::WindowId>& before) {
    for (const ui::WindowId window : app.windows()) {
        if (std::ranges::find(before, window) != before.end()) continue;
        // Ends at the first new window even when it is no document window; later ones are not
        // tried.
        return app::shell::DocumentWindows::find(app, window);
    }
    return std::nullopt;
}

// Another live Shell on A's exchange.
std::optional<ShellEntity> joined_shell(const ShellEntity& a, ui::App& app) {
    // Shells count as joined when their exchange ids are equal, so a window with an exchange of
    // its own is passed over. A itself has to be skipped, as it would match.
    const auto exchange = a.read(app).exchange().id();
    for (const auto& entry : app::shell::DocumentWindows::live(app)) {
        if (entry.shell == a) continue;
        if (entry.shell.read(app).exchange().id() == exchange) return entry.shell;
    }
    return std::nullopt;
}

}  // namespace

// Both cuts fall where a character starts. Caret 4 in "The frost came" gives "frost ca"; close to
// the end there are fewer than eight characters, and at the end none.
std::string chars_after(std::string_view text, uint64_t caret) {
    const size_t from = byte_of_char(text, caret);
    const std::string_view rest = text.substr(from);
    return std::string(rest.substr(0, byte_of_char(rest, kWordsAfter)));
}

// In texts under 32 characters (18 + 14) the two parts overlap: with 20, the head covers the first
// 18 and the tail starts at offset 6.
std::string head_and_tail(std::string_view text) {
    const size_t count = char_count(text);
    const std::string_view head = text.substr(0, byte_of_char(text, kHead));
    // Without the test a text of 10 characters would wrap 10 - 14 to a huge index, and the tail
    // would come out empty instead of whole.
    const std::string_view tail =
        count <= kTail ? text : text.substr(byte_of_char(text, count - kTail));
    return report::quoted(head) + "\u2026" + report::quoted(tail);
}

void window_line(const ShellEntity& shell, std::string_view label, std::string_view letter,
                 ui::App& app) {
    const app::shell::Shell& window = shell.read(app);
    const View& view = window.document_view().read(app);
    const std::string& text = view.shown()->text;
    // 0 stands both for a window without an outline and for an outline with no rows.
    const size_t rows = window.outline() ? window.outline()->read(app).rows()->size() : 0;
    std::string drawn = "the canvas has not been drawn";
    const auto& geometry = view.geometry_cell();
    // The block lengths are printed only once the main shape is placed; until then the sentence
    // above stands in their place.
    if (geometry && geometry->main_shape_parts.placed) {
        std::vector<uint64_t> lengths;
        for (const auto& block : geometry->main_blocks())
            lengths.push_back(block.end - block.start);
        drawn = fmt::format("[{}]", fmt::join(lengths, ", "));
    }
    // The number before "takes" is the count of the ids `fork_ids` returns, the same ids among
    // which the step looks for its new choice point.
    two_line(label,
             fmt::format("{} \u00b7 {:>3} chars \u00b7 caret {:>3} \u00b7 {} takes \u00b7 {} rows "
                         "\u00b7 drawn {} in {} spans \u00b7 {}",
                         letter, char_count(text), view.document_offset(),
                         view.session().alt_ids().size(), rows, drawn, view.shown()->regions.size(),
                         head_and_tail(text)));
}

ui::Task<void> run(Run the_run) {
    const Run& r = the_run;
    auto opened =
        co_await files::open_fixture(shared::fixture::first_frost("The frost came "), "two", r);
    if (!opened) co_return;
    const fs::path fixture = opened->path;
    if (!r.app.is_alive()) co_return;
    // Taken before the command, since the second window is recognised only by its absence from
    // this list.
    const std::vector<ui::WindowId> before = r.app.app().windows();

    two_line("open", "the command, dispatched into window A");
    (void)r.app.update_window(r.window, [](ui::Window& window, ui::App&) {
        (void)window.dispatch_action(app::OpenAnotherWindow{});
    });
    // Only A can be waited for: the second window's id is not known yet.
    co_await pacing::settle(r.pace, r.window, r.app);
    if (!r.app.is_alive()) co_return;

    const auto opened_b = new_document_window(r.app.app(), before);
    if (!opened_b) {
        two_line("stopped", "the command opened no second window");
        remove_fixture(fixture);
        co_return;
    }
    // A second window alone is not enough: the lines below compare two views of one document, so
    // both Shells must share an exchange.
    const auto shell_b = joined_shell(r.shell, r.app.app());
    if (!shell_b) {
        two_line("stopped", "the second window did not join the penloft");
        remove_fixture(fixture);
        co_return;
    }
    const Side a{r.shell.downgrade(), r.window, "A"};
    const Side b{shell_b->downgrade(), opened_b->window, "B"};
    // Not a coroutine itself: it hands back the pacing task, and the names it captures live in the
    // frame of `run` for the whole wait.
    auto settle_both = [&] { return pacing::settle_window(r.pace, a.window, b.window, r.app); };
    // Fetched anew for each use instead of being kept across a wait. Each use follows an is_alive
    // test with no wait in between, and new uses must do the same.
    auto read = [&]() -> ui::App& { return r.app.app(); };

    co_await settle_both();
    lines("open", a, b, r.app);

    type_at(a, r.app, 0, "A");
    co_await settle_both();
    lines("A types", a, b, r.app);

    // The end is measured in B's own text, so the offset counts A's letter only if it has reached
    // B.
    if (const auto shell = shell_of(b); shell && r.app.is_alive())
        type_at(b, r.app, char_count(text_of(*shell, read())), "B");
    co_await settle_both();
    lines("B types", a, b, r.app);
    if (!r.app.is_alive()) co_return;

    // Noted before the fork, so that the new choice point can be told by its id.
    const std::vector<core::Ulid> forks_before = fork_ids(r.shell, read());
    canvas::caret_to_phrase(r.shell.read(read()).document_view(), read(), "frost");
    in_view(a, r.app,
            [](View& view, ui::Window& window, ViewContext& cx) { view.fork(window, cx); });
    co_await settle_both();
    lines("A forks", a, b, r.app);
    if (!r.app.is_alive()) co_return;

    std::optional<core::Ulid> made;
    for (const core::Ulid& fork : fork_ids(r.shell, read())) {
        if (std::ranges::find(forks_before, fork) == forks_before.end()) {
            made = fork;
            break;
        }
    }
    two_line("forked", fmt::format("a choice point was made: {}", made.has_value()));

    if (made) {
        std::optional<std::string> had;
        if (const auto shell = shell_of(b)) {
            // One character past the start puts the caret inside "frost" and not on its edge. The
            // take is read before the cycling, to have something to compare with.
            caret_at(b, r.app, phrase_offset(*shell, read(), "frost") + 1);
            had = take_in_use(*shell, read(), *made);
        }
        in_view(b, r.app, [](View& view, ui::Window&, ViewContext& cx) { view.cycle_take(1, cx); });
        co_await settle_both();
        lines("B cycles", a, b, r.app);
        if (!r.app.is_alive()) co_return;
        const auto shell = shell_of(b);
        const auto has = shell ? take_in_use(*shell, read(), *made) : std::nullopt;
        const auto a_has = take_in_use(r.shell, read(), *made);
        // Only the six-character endings are compared, and two takes the views do not know count
        // as the same: None against None prints true.
        two_line("taken", fmt::format("B had {} and has {} \u00b7 it cycled: {} \u00b7 A has {} "
                                      "\u00b7 the same take: {}",
                                      report::quoted_option(had), report::quoted_option(has),
                                      had != has, report::quoted_option(a_has), has == a_has));
    }

    {
        // B's caret is put before "By morning", then A inserts one letter above it. To stay at the
        // same words the caret's offset has to grow by one, so offset and words are noted before
        // and after: 120 and then 121, in front of "By morni" both times, prints +1.
        uint64_t was = 0;
        std::string words_before;
        if (const auto shell = shell_of(b)) {
            caret_at(b, r.app, phrase_offset(*shell, read(), "By morning"));
            was = caret_of(*shell, read());
            words_before = words_after_caret(*shell, read());
        }
        type_at(a, r.app, 0, "C");
        co_await settle_both();
        lines("A above B", a, b, r.app);
        if (!r.app.is_alive()) co_return;
        uint64_t is = 0;
        std::string words_now;
        if (const auto shell = shell_of(b)) {
            is = caret_of(*shell, read());
            words_now = words_after_caret(*shell, read());
        }
        // Signed, because a caret that moved back would wrap as unsigned: 121 to 120 prints -1.
        two_line("caret",
                 fmt::format("B was at {} in front of {} \u00b7 it is at {} in front of {} "
                             "\u00b7 the same words: {} \u00b7 moved on by {:+}",
                             was, report::quoted(words_before), is, report::quoted(words_now),
                             words_before == words_now,
                             static_cast<int64_t>(is) - static_cast<int64_t>(was)));
    }

    const uint64_t beds = phrase_offset(r.shell, read(), "the beds");
    in_view(a, r.app, [&](View& view, ui::Window&, ViewContext& cx) {
        put_caret(view, beds, cx);
        view.clear_marked_range();
        // The break is made first, as the argument, and its result goes to `finish_edit`; caret
        // and break share one update, so the offset found above still holds between them.
        view.finish_edit(view.session().paragraph_break(), "split", cx);
    });
    co_await settle_both();
    lines("A splits", a, b, r.app);

    in_view(a, r.app, [](View& view, ui::Window&, ViewContext& cx) {
        view.clear_marked_range();
        // The view is refreshed only when `undo` reports that it undid something. The split is the
        // last edit made through A.
        if (view.session().undo()) view.refresh(cx);
    });
    co_await settle_both();
    lines("A undoes", a, b, r.app);

    if (r.app.is_alive()) {
        (void)r.app.update_window(b.window, [](ui::Window& window, ui::App&) { window.close(); });
    }
    // From here only A is waited for, since B's window has been told to close.
    co_await pacing::settle(r.pace, r.window, r.app);
    if (!r.app.is_alive()) co_return;
    two_line("closed", fmt::format("windows open: {}", read().windows().size()));

    // One more edit after B's window was closed, to print how A takes typing on its own.
    type_at(a, r.app, 0, "D");
    co_await pacing::settle(r.pace, r.window, r.app);
    if (r.app.is_alive()) window_line(r.shell, "A alone", "A", read());
    // Left until after the last edit and its line, as A was working on this document until then.
    remove_fixture(fixture);
}

}  // namespace penloft::app::tour::two_windows_on_one_penloft
