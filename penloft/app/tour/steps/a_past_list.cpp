/*
 * Puts one fixture document through two states and compares what the window draws for each. The
 * run edits through the document view, sends the list command through the window, and holds the
 * version's frontiers in its own frame between the two emphasis toggles. Once the shell shows that
 * version, print_reading takes the past side from the shell's reading and its last paint, and the
 * head side from the view's geometry and runs. Both sides end in italic_over, so the two printed
 * answers come from one test. Caret calls count characters, while blocks and text runs are
 * measured in bytes.
 */
#include "penloft/app/tour/steps/a_past_list.h"

#include <cmath>
#include <limits>

#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/files.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/actions/actions.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/canvas/reading/reading.h"
#include "penloft/core/fatal.h"
#include "penloft/shared/fixture/samples.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::a_past_list {
namespace {

using View = penloft::canvas::document::DocumentView;
using ViewContext = ui::Context<View>;
using report::Number;

// Plain ASCII, so its four bytes are also four characters: word_range adds this size to a
// character index, and the italic tests add it to a byte offset.
constexpr std::string_view kWord = "cold";

ui::Task<void> settle(const Run& r) {
    return pacing::settle(r.pace, r.window, r.app);
}

// The word's char range in the shown text: its first occurrence, else the text's first four.
std::pair<uint64_t, uint64_t> word_range(const View& view) {
    // The search answers a byte offset but the caret counts characters. After "é " the word would
    // lie at byte 3 and character 2, so the offset is converted before it is used.
    const auto& shown = *view.shown();
    const size_t at = shown.text.find(kWord);
    const uint64_t start = at == std::string::npos ? 0 : shown.char_of_byte(at);
    return {start, start + kWord.size()};
}

// Selects the range when the caret can be placed there, then toggles emphasis over whatever
// the selection is, as the command does.
void toggle_italic(const ui::Entity<View>& view, ui::App& app, uint64_t start, uint64_t end) {
    view.update(app, [&](View& shown, ViewContext& cx) {
        if (shown.set_caret(start, true)) {
            // The first move drops the caret at the start, and the second, which differs in its
            // third argument, stretches the selection to the end. A second call over the same
            // range reverses the first, and no text moves in between, so the caller can reuse its
            // range.
            shown.move_caret_to(start, true, false, false, cx);
            shown.move_caret_to(end, true, true, false, cx);
        }
        shown.toggle_mark(core::Mark::Emphasis, cx);
    });
}

void bulleted_list(const Run& r, const ui::Entity<View>& view) {
    if (!r.app.is_alive()) return;
    (void)r.app.update_window(r.window, [&](ui::Window& window, ui::App& app) {
        // The view takes the focus first because the action is sent to the window, not to the
        // view.
        view.read(app).focus_handle().focus(window.focus());
        (void)window.dispatch_action(penloft::canvas::actions::BulletedList{});
    });
}

// A UTF-8 continuation byte has 10 as its top two bits and never starts a character. In "é", bytes
// C3 A9, offsets 0 and 2 are boundaries and 1 is not; an offset past the end is refused.
bool on_char_boundary(std::string_view text, uint64_t byte) {
    return byte == text.size() ||
           (byte < text.size() && (static_cast<unsigned char>(text[byte]) & 0xC0) != 0x80);
}

// Stops at the byte that starts the first character too many, so no character is cut in half. With
// "aéb" and 2 characters the loop breaks at byte 3 and answers "aé"; a shorter text comes back
// whole.
std::string_view first_chars(std::string_view text, size_t chars) {
    size_t end = 0;
    for (size_t seen = 0; end < text.size(); ++end) {
        if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;
        if (seen++ == chars) break;
    }
    return text.substr(0, end);
}

std::string_view yes_no(bool yes) {
    return yes ? "yes" : "no";
}

// The index of the first block whose byte range holds `byte`.
template <class Blocks>
std::optional<size_t> block_holding(const Blocks& blocks, uint64_t byte) {
    for (size_t index = 0; index < blocks.size(); ++index)
        if (blocks[index].start <= byte && byte < blocks[index].end) return index;
    return std::nullopt;
}

// Finds the word in the reading's own text, then turns its offset into one within its block, since
// runs are measured from the block's start. A word at byte 40 in a block starting at 30 is tested
// as 10..14.
bool italic_in_reading(const penloft::canvas::reading::Reading& reading,
                       const penloft::canvas::reading::ReadingState& state) {
    const auto& shown = *reading.shown;
    const size_t at = shown.text.find(kWord);
    if (at == std::string::npos) return false;
    const auto block = block_holding(shown.blocks, at);
    if (!block) return false;
    const auto runs = penloft::canvas::reading::block_runs(reading, *block, state.style);
    const uint64_t from = at - shown.blocks[*block].start;
    return italic_over(runs, from, from + kWord.size());
}

// The same test on the live view. A missing word, or a block without runs, also answers false, so
// a printed "no" can mean that there was nothing to test.
bool italic_at_head(const View& view) {
    const std::string& text = view.shown()->text;
    const size_t at = text.find(kWord);
    if (at == std::string::npos) return false;
    const auto geometry = view.geometry();
    const auto blocks = geometry.main_blocks();
    const auto block = block_holding(blocks, at);
    if (!block) return false;
    const auto runs = view.block_runs(0, core::Ulid{}, *block);
    if (!runs) return false;
    const uint64_t from = at - blocks[*block].start;
    return italic_over(*runs, from, from + kWord.size());
}

// Judged by the markers in the view's geometry, not by the document's structure. Block indexes
// start at 0, so 1 is the second block.
bool head_second_block_is_a_bullet(const View& view) {
    for (const auto& marker : view.geometry().painted.markers)
        if (marker.block == 1) return true;
    return false;
}

// One line per marker whose block was painted, x measured from the first block's text.
void print_markers(const penloft::canvas::reading::Reading& reading,
                   const penloft::canvas::reading::ReadingPaint& paint) {
    const auto& shown = *reading.shown;
    const auto text_x = [&](size_t block) -> std::optional<float> {
        for (size_t k = 0; k < paint.painted.size() && k < paint.texts.size(); ++k)
            if (paint.painted[k] == block) return paint.texts[k].origin.x;
        return std::nullopt;
    };
    // When the first block was not painted there is nothing to measure from. The origin is then
    // not-a-number, and so is each difference taken from it, which can't be mistaken for a real
    // position.
    const double origin = text_x(0).value_or(std::numeric_limits<double>::quiet_NaN());
    for (const auto& marker : paint.markers) {
        if (marker.block >= shown.blocks.size())
            penloft::fatal("a reading's list marker belongs to one of its blocks");
        const auto& block = shown.blocks[marker.block];
        // Checked before the text is cut: an offset past the end fails here too, so the substr
        // below can't be given a start outside the text.
        if (!on_char_boundary(shown.text, block.start) || !on_char_boundary(shown.text, block.end))
            penloft::fatal("a reading's blocks fall on character boundaries");
        const auto x = text_x(marker.block);
        if (!x) continue;
        const std::string_view text =
            std::string_view(shown.text).substr(block.start, block.end - block.start);
        report::print(fmt::format(
            "drive: past   {:>3} at x {:5.1}..{:5.1} · text at x {:5.1} · {}", marker.text.view(),
            Number{marker.bounds.left() - origin}, Number{marker.bounds.right() - origin},
            Number{*x - origin}, report::quoted(first_chars(text, 24))));
    }
}

// The reading's lines; false when the window shows no reading or has not drawn it.
bool print_reading(const app::shell::Shell& shell, const View& head) {
    const auto& reading = shell.reading();
    // The state must belong to the reading now shown, because the markers in its paint index into
    // that reading's blocks.
    const auto& state = shell.reading_state();
    if (!reading || !reading->shown || !state || state->reading != reading ||
        !state->last_paint.drawn)
        return false;
    print_markers(*reading, state->last_paint);
    report::print(fmt::format(
        "drive: past   {} italic in the reading: {} · at the head: {} · the head's first item: {}",
        report::quoted(kWord), yes_no(italic_in_reading(*reading, *state)),
        yes_no(italic_at_head(head)),
        head_second_block_is_a_bullet(head) ? "a bullet" : "a paragraph"));
    return true;
}

}  // namespace

bool italic_over(std::span<const ui::TextRun> runs, uint64_t start, uint64_t end) {
    bool italic = false;
    uint64_t run_start = 0;
    for (const auto& run : runs) {
        const uint64_t run_end = run_start + run.len;
        // Both ends are exclusive, so runs that merely touch the word don't count. With runs of
        // 10, 4 and 6 bytes and a word at 10..14, only the middle run is tested.
        if (run_start < end && run_end > start) {
            if (run.font.style != ui::FontStyle::Italic) return false;
            italic = true;
        }
        run_start = run_end;
    }
    return italic;
}

ui::Task<void> run(Run r) {
    auto opened = co_await files::open_fixture(
        shared::fixture::frost_list_after_a_paragraph(), "past", r);
    if (!opened) co_return;
    const ui::Entity<View> view = opened->view;
    co_await settle(r);
    // The application may go during an await, so the run asks again before it uses the app after
    // one.
    if (!r.app.is_alive()) co_return;
    const auto [start, end] = word_range(view.read(r.app.app()));
    toggle_italic(view, r.app.app(), start, end);
    co_await settle(r);
    if (!r.app.is_alive()) co_return;
    // Taken after the first toggle has settled and before the second, so this version has the word
    // in italics and its paragraph not yet a list item.
    const vorn::Frontiers version = view.read(r.app.app()).session().peer().doc().state_frontiers();
    toggle_italic(view, r.app.app(), start, end);
    canvas::caret_to(view, r.app.app(), start);
    bulleted_list(r, view);
    co_await settle(r);
    input::press(r.window, r.app, "secondary-3");
    co_await settle(r);
    if (r.app.is_alive()) {
        (void)r.app.update_window(r.window, [&](ui::Window&, ui::App& app) {
            r.shell.update(app, [&](app::shell::Shell& shell, ui::Context<app::shell::Shell>& cx) {
                shell.show_version(version, cx);
            });
        });
    }
    co_await settle(r);
    if (r.app.is_alive() && !print_reading(r.shell.read(r.app.app()), view.read(r.app.app())))
        report::print("drive: past   the reading has not been drawn");
    co_await pacing::shot("a past version's list and its marks", r.shots, r.app);
    input::press(r.window, r.app, "secondary-2");
    co_await settle(r);
    std::error_code ignored;
    std::filesystem::remove(opened->path, ignored);
}

}  // namespace penloft::app::tour::a_past_list
