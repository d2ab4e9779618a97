/*
 * Lists the forks in the order the view shows them, then walks the caret through them with keys
 * and turns each stop into an index in that list. The list is built once, and its indexes stay
 * meaningful because the walk does not edit the text. Caret and view are read again after each
 * settled press, and the forward stops are collected and judged together by a pure function.
 */
#include "penloft/app/tour/steps/fork_tour.h"

#include <algorithm>
#include <vector>

#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/document/document_view.h"
#include "ui/core/app.h"

namespace penloft::app::tour::fork_tour {
namespace {

using View = penloft::canvas::document::DocumentView;

const View& view_of(const Run& r) {
    ui::App& app = r.app.app();
    return r.shell.read(app).document_view().read(app);
}

// Each fork once, at its first span.
std::vector<core::Ulid> forks_shown(const View& view) {
    std::vector<core::Ulid> forks;
    for (const auto& region : view.shown()->regions) {
        // A fork may span several regions: regions of forks A, B, A give the list A, B.
        if (std::ranges::find(forks, region.alt) == forks.end()) forks.push_back(region.alt);
    }
    return forks;
}

struct Caret {
    ForkPosition position;
    uint64_t offset = 0;
    // Both fields are compared, so a caret that moves within the same fork does not count as
    // having held still.
    bool operator==(const Caret&) const = default;
};

Caret read_caret(const View& view, const std::vector<core::Ulid>& forks) {
    Caret caret{.position = std::nullopt, .offset = view.document_offset()};
    if (const auto at = view.session().alt_at_caret()) {
        const auto found = std::ranges::find(forks, at->alt);
        // A caret in a fork that is not in the list keeps the position none, just like one outside
        // any fork.
        if (found != forks.end()) caret.position = static_cast<size_t>(found - forks.begin());
    }
    return caret;
}

ui::Task<void> press(const Run& r, std::string_view chord) {
    input::press(r.window, r.app, chord);
    co_await pacing::settle(r.pace, r.window, r.app);
}

}  // namespace

std::string fork_number(ForkPosition position) {
    return position ? std::to_string(*position + 1) : "none";
}

bool one_fork_at_a_time(std::span<const ForkPosition> visited, size_t fork_count) {
    for (size_t index = 1; index < visited.size(); ++index) {
        const ForkPosition& before = visited[index - 1];
        ForkPosition expected = 0;
        // With three forks, none, 0, 1, 2, 2 passes and none, 1 fails. The zero case keeps
        // fork_count - 1 from wrapping round. The first position is not judged, so a single stop
        // passes.
        if (before) expected = fork_count == 0 ? 0 : std::min(*before + 1, fork_count - 1);
        if (visited[index] != expected) return false;
    }
    return true;
}

ui::Task<void> run(Run the_run) {
    const Run& r = the_run;
    const std::vector<core::Ulid> forks = forks_shown(view_of(r));
    const size_t count = forks.size();

    co_await press(r, "cmd-up");
    Caret caret = read_caret(view_of(r), forks);
    report::line("caret", "at the document's start, in fork {} of {}",
                 fork_number(caret.position), count);
    std::vector<ForkPosition> visited{caret.position};
    // One press per fork reaches the last from either start. With three forks the stops are none,
    // 0, 1, 2, or 0, 1, 2, 2 when the document opens inside a fork.
    for (size_t press_count = 0; press_count < count; ++press_count) {
        co_await press(r, "ctrl-alt-down");
        caret = read_caret(view_of(r), forks);
        visited.push_back(caret.position);
        report::print(fmt::format("drive: \u2303\u2325\u2193   the caret is in fork {} of {} at char {}",
                                  fork_number(caret.position), count, caret.offset));
    }
    report::line("tour", "every press took the caret one fork on, to the last of them: {}",
                 one_fork_at_a_time(visited, count));

    const Caret last = read_caret(view_of(r), forks);
    // A copy, because the comparison after the press needs the text as it was before.
    const std::string text = view_of(r).shown()->text;
    co_await press(r, "ctrl-alt-down");
    const Caret past = read_caret(view_of(r), forks);
    report::print(fmt::format(
        "drive: \u2303\u2325\u2193   past the last fork the caret held still: {} · the text is "
        "unchanged: {}",
        past == last, view_of(r).shown()->text == text));

    // From the last fork the first is count - 1 presses away; starting at 1 also means no press
    // when there are no forks.
    for (size_t back = 1; back < count; ++back)
        co_await press(r, "ctrl-alt-up");
    caret = read_caret(view_of(r), forks);
    report::print(fmt::format("drive: \u2303\u2325\u2191   the walk back reached fork {} of {} at char {}",
                              fork_number(caret.position), count, caret.offset));

    const Caret first = caret;
    co_await press(r, "ctrl-alt-up");
    report::print(
        fmt::format("drive: \u2303\u2325\u2191   before the first fork the caret held still: {}",
                    read_caret(view_of(r), forks) == first));
}

}  // namespace penloft::app::tour::fork_tour
