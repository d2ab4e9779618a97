/*
 * Opens a fixture, puts the caret in a fork's text, then sends two escapes and an undo, reporting
 * along the way. The fork's id, found together with the phrase, is what the later test for being
 * outside is made against. The view is fetched again after a key press, so the reports read its
 * current state.
 */
#include "penloft/app/tour/steps/leave_a_variant_that_ends_a_paragraph.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/files.h"
#include "penloft/app/tour/letter.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/shared/fixture/samples.h"
#include "ui/core/app.h"

namespace penloft::app::tour::leave_a_variant_that_ends_a_paragraph {
namespace {

using letter::View;

// Equal extents mean equal counts, not equal text: replacing a word by one of the same length
// would pass.
struct Extent {
    uint64_t chars = 0;
    size_t blocks = 0;
    bool operator==(const Extent&) const = default;
};

Extent extent_of(const View& view) {
    const auto& shown = *view.shown();
    // The byte just past the text maps to its number of characters, even where some take several
    // bytes.
    return {shown.char_of_byte(shown.text.size()), shown.blocks.size()};
}

// Whether the caret's text lies inside the fork. A caret just past the fork touches its span
// without being in it, so the span at the caret cannot tell.
bool inside_fork(const View& view, const core::Ulid& fork) {
    const auto& caret = view.session().caret();
    // Having no caret counts as being outside the fork.
    if (!caret) return false;
    const auto around = view.session().enclosing_alts(caret->node);
    return std::ranges::find(around, fork) != around.end();
}

}  // namespace

ui::Task<void> run(Run the_run) {
    const Run& r = the_run;
    const auto opened =
        co_await files::open_fixture(shared::fixture::trailing_variant(), "trailing-variant", r);
    if (!opened) co_return;
    const auto [inside, fork] = canvas::find_phrase(letter::view_of(r), "silvered");
    co_await letter::caret_to(r, inside);
    canvas::caret_report(letter::view_of(r), "esc");
    // Has to be taken before the first escape, or `now == before` would compare the result with
    // itself.
    const Extent before = extent_of(letter::view_of(r));

    co_await letter::press(r, "escape");
    canvas::caret_report(letter::view_of(r), "esc");
    const View& view = letter::view_of(r);
    const bool out = !inside_fork(view, fork);
    const Extent now = extent_of(view);
    report::line("esc",
                 "the caret is out of the variant: {} · {} chars and {} blocks, unchanged: {} · "
                 "undo {}",
                 out, now.chars, now.blocks, now == before, view.session().can_undo());

    co_await letter::press(r, "escape");
    report::line("esc", "a second esc leaves the caret at {} · still out: {}",
                 letter::view_of(r).document_offset(), out);
    co_await letter::press(r, "secondary-z");
    canvas::caret_report(letter::view_of(r), "undo");
    std::error_code ignored;
    std::filesystem::remove(opened->path, ignored);
}

}  // namespace penloft::app::tour::leave_a_variant_that_ends_a_paragraph
