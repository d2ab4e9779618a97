/*
 * Opens a sample document from a temporary file and drives it through a hover, two caret
 * placements at the same offset and a previewed alternative, printing what the canvas holds before
 * each picture. The measure behind most of the lines is block_runs, which cuts each block into
 * plain, variant and ghost lengths that can be compared before and after an input. The steps run
 * in a fixed order: the runs are taken before the pointer moves, and the edge found for one caret
 * placement is used again for the next. Inputs are followed by a settling wait, so that the probes
 * read a window that has caught up.
 */
#include "penloft/app/tour/steps/the_ink_ladder.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>

#include <fmt/ranges.h>

#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/core/fatal.h"
#include "penloft/core/format/json_file_writer.h"
#include "penloft/shared/fixture/samples.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::the_ink_ladder {
namespace {

namespace fs = std::filesystem;
using penloft::canvas::document::DocumentView;

// Both phrases have to occur in the sample document, inside variants: the walk points at one and
// puts the caret in the other. Changing the sample's wording means changing these.
constexpr std::string_view kQuiet = "quiet as a debt";
constexpr std::string_view kSilvered = "silvered";
// How long the pointer rests before the hover is printed, on top of the settling waits around it.
constexpr auto kHoverWait = std::chrono::milliseconds(900);

std::string_view kind_name(RunKind kind) {
    switch (kind) {
        case RunKind::Plain:
            return "Plain";
        case RunKind::Variant:
            return "Variant";
        case RunKind::Ghost:
            return "Ghost";
    }
    // Reached just for a value outside the enum; it gives the function a result on every path.
    return "Plain";
}

// The alternatives list's previewed choice point, while its preview is drawn.
std::optional<core::Ulid> ghosted(const DocumentView& view) {
    // A list that is open but previews nothing gives none, so its variant is still counted as an
    // ordinary one and not as a ghost.
    if (!view.popup() || !view.popup()->preview) return std::nullopt;
    return view.popup()->alternative;
}

// Built from the text the canvas draws, which can hold a preview, and not from shown(), which
// keeps what the document says.
std::vector<std::vector<KindRun>> drawn_runs(const DocumentView& view) {
    return block_runs(*view.main_text(), ghosted(view));
}

// "<n> plain · <n> varied · <n> ghost" over the runs of the block that holds the caret.
std::string caret_block_summary(const DocumentView& view) {
    const auto& text = *view.main_text();
    const uint64_t offset = view.caret_offset();
    // The caret is counted in characters while blocks are bounded in bytes. After one "é",
    // character 5 is byte 6, so comparing them directly could pick the wrong block.
    const uint64_t byte = text.byte_of_char(offset);
    const auto runs = drawn_runs(view);
    size_t block = 0;
    for (size_t index = 0; index < text.blocks.size(); ++index) {
        // Both ends count as inside, so a caret at the very end of a block still finds it. The
        // first block that fits wins, and block 0 stands in when none does.
        if (text.blocks[index].start <= byte && byte <= text.blocks[index].end) {
            block = index;
            break;
        }
    }
    // Indexed by the value of RunKind, so its three kinds must stay numbered 0 to 2 in the order
    // printed below.
    std::array<size_t, 3> counts{};
    if (block < runs.size()) {
        for (const KindRun& run : runs[block])
            ++counts[static_cast<size_t>(run.kind)];
    }
    return fmt::format("{} plain · {} varied · {} ghost", counts[0], counts[1], counts[2]);
}

// Some(…) and None keep a name that is present but empty apart from no name at all.
std::string quoted_name(const std::optional<shared::SharedText>& name) {
    return name ? fmt::format("Some({})", report::quoted(name->view())) : "None";
}

// Offsets are bytes and `end` is exclusive. `end` must not be below `start`, as the unsigned
// difference would wrap and take the rest of the text.
std::string text_at(const shared::DocumentText& text, uint64_t start, uint64_t end) {
    return text.text.substr(start, end - start);
}

// Every stretch of the variant in `text`, joined by " / ".
std::string text_of_variant(const shared::DocumentText& text, const core::Ulid& variant) {
    std::vector<std::string> pieces;
    for (const auto& range : penloft::canvas::document::shown_ranges_of(text.regions, variant))
        pieces.push_back(text_at(text, range.start, range.end));
    return fmt::format("{}", fmt::join(pieces, " / "));
}

// None means success; otherwise the message to print.
std::optional<std::string> write_palette(const fs::path& path) {
    const core::file::Loaded loaded{.document = shared::fixture::sample_document(),
                                    .ids = {},
                                    .starred = {},
                                    .history = {}};
    const std::string json = core::file::write_json(loaded);
    // Binary keeps line ends as they were written on every platform, and trunc replaces a file
    // left by an earlier run.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) out.write(json.data(), static_cast<std::streamsize>(json.size()));
    // Closing flushes the buffer, so a full disk may show up only here. The stream is tested after
    // it for that reason.
    if (out) out.close();
    if (!out) return std::error_code(errno, std::generic_category()).message();
    return std::nullopt;
}

// `before` has to come from the same document with the pointer elsewhere, and `quiet` is the
// variant the walk aimed at. The text lines read shown(), while the runs come from the text as
// drawn.
void print_hover(const DocumentView& view, const std::vector<std::vector<KindRun>>& before,
                 const core::Ulid& quiet) {
    const auto& text = *view.shown();
    const auto& geometry = *view.geometry_cell();
    const auto now = drawn_runs(view);
    report::line("ladder", "{} blocks · {} variants · {} ticked · {} seams · runs {}",
                 text.blocks.size(), text.regions.size(), geometry.empty_take_marks.size(),
                 geometry.take_seams.size(), caret_block_summary(view));
    // Compares each run's length and kind in each block, so a single variant redrawn or reflowed
    // by the hover prints true.
    report::line("ladder", "the pointer changed the penloft: {}", now != before);

    std::string heading = "None";
    // Laid-out blocks and runs are paired by index, which works because block_runs gives one entry
    // for each block, empty ones included. The loop stops at the shorter list.
    const auto laid = geometry.main_blocks();
    for (size_t index = 0; index < laid.size() && index < now.size(); ++index) {
        if (laid[index].kind != 1) continue;
        if (std::any_of(now[index].begin(), now[index].end(),
                        [](const KindRun& run) { return run.kind == RunKind::Variant; })) {
            heading = fmt::format("Some({})", runs_text(now[index]));
            break;
        }
    }
    report::line("ladder", "a variant inside a heading is drawn {}", heading);

    // This is the first stretch of the variant aimed at, found by its id. The offer beside it
    // comes from the span the view itself holds as hovered, so None there means that the hover
    // didn't take.
    std::string pointed;
    for (const auto& region : text.regions) {
        if (region.alt == quiet) {
            pointed = text_at(text, region.start, region.end);
            break;
        }
    }
    const std::string offer =
        view.hovered_span() ? quoted_name(view.span_label(*view.hovered_span())) : "None";
    // The head may lie before the anchor, and the offsets are unsigned: an anchor at 12 with the
    // head at 4 must give 8 and not wrap.
    uint64_t selected = 0;
    if (const auto& selection = view.session().selection())
        selected = std::max(selection->anchor, selection->head) -
                   std::min(selection->anchor, selection->head);
    report::line("ladder", "the pointer is on {} · it offers {} · {} chars selected",
                 report::quoted(pointed), offer, selected);

    // Looks for the first variant without a label and asks the view what it would offer for it;
    // None also stands when all of them have labels.
    std::string unnamed = "None";
    for (const auto& region : text.regions) {
        if (region.label) continue;
        unnamed = quoted_name(view.span_label(region.alt));
        break;
    }
    report::line("ladder", "a variant nobody named offers {}", unnamed);

    // An alternative that says nothing has a region with no length. It has no run to be drawn by,
    // so its place is printed along with the mark that stands for it.
    std::string empty_at = "None";
    for (const auto& region : text.regions) {
        if (region.start >= region.end) {
            empty_at = fmt::format("Some({})", region.start);
            break;
        }
    }
    const std::string tick =
        geometry.empty_take_marks.empty()
            ? "None"
            : fmt::format("Some({}px)", report::Number{geometry.empty_take_marks.front().left()});
    report::line("ladder", "the empty alternative is at byte {} · its tick is at {}", empty_at,
                 tick);
}

// The char offset where the take holding "silvered" ends.
uint64_t trailing_edge(const DocumentView& view) {
    // find gives a byte position, which is what the regions use. The result is turned into
    // characters because the caret is placed by them: a take ending at byte 18 after one two-byte
    // letter gives 17.
    const auto& text = *view.shown();
    const size_t at = text.text.find(kSilvered);
    if (at == std::string::npos) penloft::fatal("the fixture says the phrase");
    for (const auto& region : text.regions) {
        if (region.start <= at && at < region.end) return text.char_of_byte(region.end);
    }
    penloft::fatal("the phrase is inside a variant");
}

}  // namespace

// Cuts each block by the regions that cross it. A block at 0..20 with a region at 5..9 gives 5
// plain, 4 variant, 11 plain. The lengths of a block's runs add up to the block's own, in bytes.
// Regions are expected in order of their start.
std::vector<std::vector<KindRun>> block_runs(const shared::DocumentText& text,
                                             const std::optional<core::Ulid>& ghost) {
    std::vector<std::vector<KindRun>> blocks;
    for (const auto& block : text.blocks) {
        std::vector<KindRun> runs;
        uint64_t at = block.start;
        for (const auto& region : text.regions) {
            // A region that runs over a block's edge is clipped, so each block counts just its own
            // share.
            const uint64_t start = std::max(region.start, block.start);
            const uint64_t end = std::min(region.end, block.end);
            // Passes over regions outside the block, empty ones, and those starting inside a
            // stretch already counted. After 5..9, a region at 7..12 is skipped, so no byte is
            // counted twice.
            if (start >= end || start < at) continue;
            if (start > at) runs.push_back({start - at, RunKind::Plain});
            // With no ghost given the comparison is false for each region, and all of them come
            // out as variants. Neighbouring regions stay separate runs.
            runs.push_back({end - start, region.alt == ghost ? RunKind::Ghost : RunKind::Variant});
            at = end;
        }
        if (at < block.end) runs.push_back({block.end - at, RunKind::Plain});
        // Pushed even when the block is empty, so that an index into the result is also the
        // block's index.
        blocks.push_back(std::move(runs));
    }
    return blocks;
}

// Prints a list such as [(5, Plain), (4, Variant)], and [] for an empty block.
std::string runs_text(const std::vector<KindRun>& runs) {
    std::vector<std::string> pieces;
    for (const KindRun& run : runs)
        pieces.push_back(fmt::format("({}, {})", run.length, kind_name(run.kind)));
    return fmt::format("[{}]", fmt::join(pieces, ", "));
}

ui::Task<void> run(Run the_run) {
    // The parameter is held by value in the coroutine, so this reference and the lambdas that
    // capture it stay good across the waits.
    const Run& r = the_run;
    // The process id keeps two tours that share a folder from writing over each other's file.
    const fs::path path = r.folder / ("penloft-palette-" + std::to_string(r.pid) + ".penloft.json");
    if (const auto failed = write_palette(path)) {
        report::line("ladder", "could not write the palette: {}", *failed);
        co_return;
    }
    // Called by hand on the exits that follow a successful write; a new early return has to call
    // it too. A file that can't be removed is left without a word.
    const auto remove_palette = [&] {
        std::error_code ignored;
        fs::remove(path, ignored);
    };
    if (r.app.is_alive()) {
        (void)r.app.update_window(r.window, [&](ui::Window& window, ui::App& app) {
            r.shell.update(app, [&](app::shell::Shell& shell, auto& cx) {
                shell.open_in_place(path, window, cx);
            });
        });
    }
    co_await pacing::settle(r.pace, r.window, r.app);
    // Taken after the opening has settled, so it is the view the shell holds for the palette.
    const auto view = r.shell.read(r.app.app()).document_view();
    if (!co_await pacing::until_laid_out(view, r.window, r.app)) {
        report::line("ladder", "the canvas has not been drawn");
        remove_palette();
        co_return;
    }
    // Reads the view afresh at each use, so no reference into it is carried over a wait.
    const auto shown = [&]() -> const DocumentView& { return view.read(r.app.app()); };

    const core::Ulid quiet = canvas::find_phrase(shown(), kQuiet).second;
    // The caret goes into the other variant before the runs are taken, so that the pointer is the
    // one thing that changes between `before` and the hover.
    canvas::caret_to_phrase_early(view, r.app.app(), kSilvered);
    co_await pacing::settle(r.pace, r.window, r.app);
    const auto before = drawn_runs(shown());
    const ui::Point hover = canvas::phrase_span(shown(), kQuiet);
    input::move_pointer(r.window, r.app, hover.x, hover.y);
    co_await pacing::settle(r.pace, r.window, r.app);
    // The same point is sent again once the first move has settled, and the rest of 900 ms is
    // counted from this one.
    input::move_pointer(r.window, r.app, hover.x, hover.y);
    co_await r.app.foreground().timer(kHoverWait);
    co_await pacing::settle(r.pace, r.window, r.app);
    print_hover(shown(), before, quiet);
    co_await pacing::shot(
        "the ink ladder: variants in the accent \u2014 one in a heading, one under the pointer and "
        "drawn no differently for it \u2014 a selection, and the tick where an alternative says "
        "nothing",
        r.shots, r.app);

    // Takes the pointer off the prose, so that the hover doesn't colour the caret pictures.
    input::move_pointer(r.window, r.app, 0, 0);
    const uint64_t edge = trailing_edge(shown());
    // The caret is set one character past the edge and walked back with the left key: with the
    // edge at 18 it goes to 19 and then 18. Arriving by the key is the point, since the next step
    // places it at the same offset directly.
    canvas::caret_to(view, r.app.app(), edge + 1);
    input::press(r.window, r.app, "left");
    co_await pacing::settle(r.pace, r.window, r.app);
    canvas::caret_report(shown(), "edge");
    co_await pacing::shot(
        "the caret at a take's trailing edge, inside the take and drawn in the take's own ink",
        r.shots, r.app);

    // Nothing has been typed since, so `edge` still holds. The caret is placed by a call and not a
    // key, with any marked text and remembered column cleared first, and the document is given the
    // keyboard.
    if (r.app.is_alive()) {
        (void)r.app.update_window(r.window, [&](ui::Window& window, ui::App& app) {
            view.update(app, [&](DocumentView& placed, ui::Context<DocumentView>& cx) {
                placed.clear_marked_range();
                placed.clear_goal_x();
                placed.move_caret_to(edge, true, false, false, cx);
                placed.focus_handle().focus(window.focus());
            });
        });
    }
    co_await pacing::settle(r.pace, r.window, r.app);
    canvas::caret_report(shown(), "out");
    co_await pacing::shot("the same offset, the caret after the take and drawn in the reader's ink",
                          r.shots, r.app);

    const auto [silvered_at, silvered] = canvas::find_phrase(shown(), kSilvered);
    input::move_pointer(r.window, r.app, 0, 0);
    // The list is asked for with the caret at the phrase's start, inside its variant. Each key is
    // left to settle, so that the list is there before "down" moves in it.
    canvas::caret_to(view, r.app.app(), silvered_at);
    co_await pacing::settle(r.pace, r.window, r.app);
    input::press(r.window, r.app, "ctrl-space");
    co_await pacing::settle(r.pace, r.window, r.app);
    input::press(r.window, r.app, "down");
    co_await pacing::settle(r.pace, r.window, r.app);
    {
        // The braces end this reference before the next wait.
        const DocumentView& listed = shown();
        const bool over = listed.popup() && listed.popup()->alternative == silvered;
        // Read from the drawn geometry and not from the list, so it tells whether the ghost
        // reached the canvas. Without it the line falls back to the document's own text, marked
        // "(no ghost)".
        const bool ghost_drawn = listed.geometry_cell()->previewed_alternative == silvered;
        const std::string canvas_reads =
            ghost_drawn ? text_of_variant(*listed.main_text(), silvered)
                        : "(no ghost) " + text_of_variant(*listed.shown(), silvered);
        report::line("ladder",
                     "the list is over the variant: {} · the canvas reads {} · the document still "
                     "says {} · runs {}",
                     over, report::quoted(canvas_reads),
                     report::quoted(text_of_variant(*listed.shown(), silvered)),
                     caret_block_summary(listed));
    }
    co_await pacing::shot("an alternative ghosted into the prose, on the ladder", r.shots, r.app);
    // Closes the list and lets the window settle before the file under the open document is
    // removed.
    input::press(r.window, r.app, "escape");
    co_await pacing::settle(r.pace, r.window, r.app);
    remove_palette();
}

}  // namespace penloft::app::tour::the_ink_ladder
