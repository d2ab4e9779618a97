/*
 * Presses real chords and moves the caret, then prints how the view compares with values copied
 * beforehand. The small readers reduce the view to plain facts (fork and take, column width, text,
 * caret), and `run` repeats one pattern: record, await a press, read the view afresh, print true
 * or false. The stages build on each other, since each starts from the caret and the column the
 * last one left, so moving one changes what later lines report. A false flag is only printed,
 * while a fork that a stage needs and cannot find goes to `fatal`.
 */
#include "penloft/app/tour/steps/comparison.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/letter.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/core/fatal.h"
#include "ui/core/app.h"

namespace penloft::app::tour::comparison {
namespace {

using letter::View;

constexpr std::string_view kCompare = "secondary-|";

// Copies both ids out of the view, so a state taken before a key press can be compared with one
// taken after it. Two closed states compare equal.
ComparisonState compared(const View& view) {
    const auto& second = view.second();
    if (!second) return std::nullopt;
    return Compared{second->alt, second->take};
}

// The takes the comparison cycles: its fork's takes other than the one the letter shows.
std::vector<core::Ulid> cycled(const View& view) {
    const auto state = compared(view);
    return state ? view.other_takes(state->fork) : std::vector<core::Ulid>{};
}

bool open_on(const View& view, const core::Ulid& fork) {
    const auto state = compared(view);
    return state && state->fork == fork;
}

// Counts the take on show as well, so a fork of three gives 3 here while `cycled` gives 2. A fork
// outside the shown regions gives 0.
size_t takes_of(const View& view, const core::Ulid& fork) {
    for (const auto& region : view.shown()->regions) {
        if (region.alt == fork) return region.takes.size();
    }
    return 0;
}

// Dereferences the layout cell unchecked, so the view must have been laid out first; `run` waits
// for that before it measures anything.
float letter_width(const View& view) {
    return view.layout_cell()->column_width;
}

bool second_drawn(const View& view) {
    return view.layout_cell()->second.has_value();
}

float second_width(const View& view) {
    return second_drawn(view) ? view.layout_cell()->column_width : 0;
}

const std::string& letter_text(const View& view) {
    return view.shown()->text;
}

struct CaretAt {
    core::Ulid node;
    uint64_t offset = 0;
    bool operator==(const CaretAt&) const = default;
};

std::optional<CaretAt> caret_of(const View& view) {
    const auto& caret = view.session().caret();
    if (!caret) return std::nullopt;
    return CaretAt{caret->node, caret->offset};
}

// Widths are wrapped because the format strings say `{:.0}` without an `f`: fmt then counts
// significant digits, and a bare float of 640 would print as 6e+02.
report::Number px(float value) {
    return report::Number{value};
}

struct CycleRow {
    const char* label;
    const char* chord;
    size_t lands_on;
};

// Each row starts where the previous one ended, the first from take 1. The expected places hold
// for exactly two cycled takes: right goes from 1 to 2, right again wraps to 1, left wraps back to
// 2. With three cycled takes the second row would expect the wrong place.
constexpr CycleRow kCycle[] = {
    {"\u2303\u2325\u2192", "ctrl-alt-right", 2},
    {"\u2303\u2325\u2192", "ctrl-alt-right", 1},
    {"\u2303\u2325\u2190", "ctrl-alt-left", 2},
};

}  // namespace

// The iterator difference counts from zero, so one is added: B in the list A, B gives 1 + 1 = 2,
// and 0 stays free for "no place".
size_t cycle_position(const ComparisonState& state, std::span<const core::Ulid> takes) {
    if (!state) return 0;
    const auto found = std::ranges::find(takes, state->take);
    return found == takes.end() ? 0 : static_cast<size_t>(found - takes.begin()) + 1;
}

ui::Task<void> run(Run the_run) {
    const Run& r = the_run;
    const auto [give_offset, f1] = canvas::find_phrase(letter::view_of(r), "give or take");
    co_await letter::caret_to(r, give_offset);
    if (!co_await pacing::until_laid_out(letter::view_entity(r), r.window, r.app)) {
        report::print("drive: \u21e7\u2318\\    the canvas has not been drawn");
        co_return;
    }
    const std::string l0 = letter_text(letter::view_of(r));
    const float w0 = letter_width(letter::view_of(r));
    co_await letter::press(r, kCompare);
    {
        // The view is fetched again after the await and the reference stays inside the block, so
        // none is held while the app may be changing it.
        const View& view = letter::view_of(r);
        const auto state = compared(view);
        report::print(fmt::format(
            "drive: \u21e7\u2318\\    the comparison is of the fork at the caret: {} · it cycles {} "
            "of the fork's {} takes · the letter is {:.0}px wide of {:.0} · the comparison "
            "{:.0}px",
            state && state->fork == f1, cycled(view).size(), takes_of(view, f1),
            px(letter_width(view)), px(w0), px(second_width(view))));
    }
    co_await pacing::shot("a comparison beside the letter", r.shots, r.app);

    const ComparisonState c1 = compared(letter::view_of(r));
    co_await letter::press(r, kCompare);
    {
        const View& view = letter::view_of(r);
        report::print(fmt::format(
            "drive: \u21e7\u2318\\    a second press closed it: {} · no second column is drawn: {} "
            "· the write surface is back at {:.0}px of {:.0} · the document is byte-identical: {}",
            !compared(view), !second_drawn(view), px(letter_width(view)), px(w0),
            letter_text(view) == l0));
    }
    co_await letter::press(r, kCompare);
    report::print(fmt::format(
        "drive: \u21e7\u2318\\    a third press opened it again, on the fork it opened on first: {}",
        compared(letter::view_of(r)) == c1));

    const auto [each_offset, f2] = canvas::find_phrase(letter::view_of(r), "Each one ended");
    co_await letter::caret_to(r, each_offset);
    {
        const View& view = letter::view_of(r);
        report::line("caret",
                     "out of the nested fork into the one around it: {} · it cycles {} of that "
                     "fork's {} takes",
                     open_on(view, f2), cycled(view).size(), takes_of(view, f2));
    }

    // Walks the regions from the end and keeps the first fork that is neither of the two already
    // visited: from A, f1, f2, B it picks B.
    std::optional<core::Ulid> f3;
    const auto& regions = letter::view_of(r).shown()->regions;
    for (auto region = regions.rbegin(); region != regions.rend() && !f3; ++region) {
        if (region->alt != f1 && region->alt != f2) f3 = region->alt;
    }
    if (!f3) penloft::fatal("the orchard holds more forks than the tour has been in");
    // Used again when the comparison is reopened further down, so the stages in between must leave
    // the letter's text as it is.
    const uint64_t o3 = *letter::one_past_fork_start(*letter::view_of(r).shown(), *f3);
    co_await letter::caret_to(r, o3);
    {
        const View& view = letter::view_of(r);
        const auto state = compared(view);
        const auto takes = cycled(view);
        // Both sides are optionals so that they compare directly. When the comparison is closed
        // both are empty and this flag is true, so read it together with the `open_on` flag.
        const std::optional<core::Ulid> unshown =
            takes.empty() ? std::nullopt : std::optional{takes.front()};
        const std::optional<core::Ulid> shows =
            state ? std::optional{state->take} : std::nullopt;
        report::line("caret", "on into a third fork: {} · at that fork's first unshown take: {}",
                     open_on(view, *f3), unshown == shows);
    }

    const std::string l1 = letter_text(letter::view_of(r));
    for (const CycleRow& row : kCycle) {
        co_await letter::press(r, row.chord);
        const View& view = letter::view_of(r);
        const auto takes = cycled(view);
        const size_t at = cycle_position(compared(view), takes);
        report::print(fmt::format(
            "drive: {}    it stands at take {} of the {} it cycles, which is where the key should "
            "leave it: {} · the anchor held: {} · the letter is byte-identical: {}",
            row.label, at, takes.size(), at == row.lands_on, open_on(view, *f3),
            letter_text(view) == l1));
    }

    // Two takes leave one to cycle once the shown take is set aside, so the cycle key has nowhere
    // else to go.
    std::optional<core::Ulid> f4;
    for (const auto& region : letter::view_of(r).shown()->regions) {
        if (region.takes.size() == 2) {
            f4 = region.alt;
            break;
        }
    }
    if (!f4) penloft::fatal(fmt::format("the orchard holds a fork of {}", 2));
    co_await letter::caret_to(r, *letter::one_past_fork_start(*letter::view_of(r).shown(), *f4));
    // Recorded after the caret move, which may itself switch the comparison to this fork; taken
    // earlier, that switch would be blamed on the key.
    const ComparisonState c2 = compared(letter::view_of(r));
    const std::string l2 = letter_text(letter::view_of(r));
    co_await letter::press(r, "ctrl-alt-right");
    {
        const View& view = letter::view_of(r);
        report::print(fmt::format(
            "drive: \u2303\u2325\u2192    a fork of {} takes gives the pair {} to cycle: {} · the "
            "comparison did not move: {} · the letter is unchanged: {}",
            takes_of(view, *f4), cycled(view).size(), open_on(view, *f4), compared(view) == c2,
            letter_text(view) == l2));
    }

    const ComparisonState c3 = compared(letter::view_of(r));
    const uint64_t prose = letter::plain_paragraph_start(letter::view_of(r));
    co_await letter::caret_to(r, prose);
    report::line("caret", "prose left the comparison where it stood: {}",
                 compared(letter::view_of(r)) == c3);
    co_await letter::press(r, "escape");
    {
        const View& view = letter::view_of(r);
        report::line("esc", "it left the comparison standing: {} · the write surface is still "
                            "{:.0}px of {:.0}",
                     compared(view) == c3, px(letter_width(view)), px(w0));
    }
    co_await letter::press(r, kCompare);
    {
        const View& view = letter::view_of(r);
        report::print(fmt::format(
            "drive: \u21e7\u2318\\    the comparison is away: {} · the write surface is back at "
            "{:.0}px · the document is byte-identical: {}",
            !compared(view), px(letter_width(view)), letter_text(view) == l0));
    }

    // The comparison has to be opened at the fork before the caret goes to prose, because in prose
    // the chord is expected to open nothing. Select then acts on a column the caret has left.
    co_await letter::caret_to(r, o3);
    co_await letter::press(r, kCompare);
    co_await letter::caret_to(r, prose);
    // Copied before the press, since select is expected to close the second column and this text
    // is what the letter must then equal. It stays empty if no column is open.
    std::optional<std::string> t4;
    if (const auto& second = letter::view_of(r).second()) t4 = second->shown->text;
    const auto k4 = caret_of(letter::view_of(r));
    const std::string l4 = letter_text(letter::view_of(r));
    co_await letter::press(r, "secondary-enter");
    {
        const View& view = letter::view_of(r);
        report::print(fmt::format(
            "drive: \u2318\u21a9     the letter took the take it was reading: {} · the comparison "
            "is away: {} · the write surface is back at {:.0}px · the caret did not move: {}",
            t4 && letter_text(view) == *t4, !compared(view), px(letter_width(view)),
            caret_of(view) == k4));
    }
    co_await letter::press(r, "secondary-z");
    {
        const View& view = letter::view_of(r);
        report::print(fmt::format(
            "drive: \u2318Z     one press put the letter back on the take it had: {} · and did not "
            "reopen the comparison: {}",
            letter_text(view) == l4, !compared(view)));
    }

    // Looked up again instead of reusing `prose`, so the offset belongs to the text as it stands
    // after the select and the undo.
    co_await letter::caret_to(r, letter::plain_paragraph_start(letter::view_of(r)));
    const uint64_t q = letter::view_of(r).document_offset();
    const std::string l5 = letter_text(letter::view_of(r));
    co_await letter::press(r, kCompare);
    {
        const View& view = letter::view_of(r);
        report::print(fmt::format(
            "drive: \u21e7\u2318\\    in prose nothing opened: {} · the caret held still: {} · the "
            "text is unchanged: {}",
            !compared(view), view.document_offset() == q, letter_text(view) == l5));
    }
}

}  // namespace penloft::app::tour::comparison
