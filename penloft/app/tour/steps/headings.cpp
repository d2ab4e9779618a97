/*
 * Changes paragraphs into headings and back, by key and by typed hashes, and prints after the
 * settled changes what the caret's block has become. The level comes from the editing session,
 * while the space above the heading is measured on the blocks the canvas has laid out, so a
 * reading belongs after a settle. The parts share one document and rely on undo to restore it,
 * since a caret offset computed at the start is used again near the end.
 */
#include "penloft/app/tour/steps/headings.h"

#include <algorithm>

#include <fmt/format.h>

#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/letter.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/canvas/prepared_column.h"
#include "penloft/core/fatal.h"
#include "ui/core/app.h"

namespace penloft::app::tour::headings {
namespace {

using letter::View;

struct HeadingKey {
    const char* chord;
    const char* label;
};

// The order matters, as a key acts on the level the one before it left: 1, then 2, 3, back to 2,
// then a paragraph.
constexpr HeadingKey kHeadingKeys[] = {
    {"ctrl-cmd-1", "\u2303\u23181"}, {"ctrl-cmd-]", "\u2303\u2318]"},
    {"ctrl-cmd-]", "\u2303\u2318]"}, {"ctrl-cmd-[", "\u2303\u2318["},
    {"ctrl-cmd-0", "\u2303\u23180"},
};

// Types "## " at the caret as one piece of typing, inside the window.
void type_hashes(const Run& r) {
    if (!r.app.is_alive()) return;
    (void)r.app.update_window(r.window, [&](ui::Window&, ui::App& cx) {
        letter::view_entity(r).update(cx, [](View& view, ui::Context<View>& vcx) {
            view.type_text(std::nullopt, "## ", vcx);
        });
    });
}

}  // namespace

std::string heading_text(std::optional<uint8_t> level, std::span<const penloft::canvas::BlockLayout> drawn,
                         float body_size, float body_row) {
    if (!level) return "a paragraph, at the body size";
    penloft::canvas::ElementStyle body;
    body.font_size = body_size;
    body.line_height = body_row;
    const auto [size, row] = penloft::canvas::heading_metrics(*level, body);
    for (size_t index = 0; index < drawn.size(); ++index) {
        if (drawn[index].kind != 1 || drawn[index].level != *level) continue;
        // For the first block the air is its own top. Otherwise it is the gap below the block
        // above: a top of 100 with three 20px rows ends at 160, so a heading at 184 has 24px. A
        // block without lines counts as one row.
        float air = drawn[index].top;
        if (index > 0) {
            const auto& above = drawn[index - 1];
            const size_t rows = std::max<size_t>(above.shape.lines.size(), 1);
            air -= above.top + above.shape.line_height * static_cast<float>(rows);
        }
        return fmt::format("heading {} · {}px type on {}px rows · {:>3.0}px of air above it",
                           *level, size, row, report::Number{air});
    }
    return fmt::format("heading {} · the canvas has not drawn it", *level);
}

void print_heading(const Run& run, std::string_view label) {
    const View& view = letter::view_of(run);
    report::line(label, "{}",
                 heading_text(view.session().heading_level_at_caret(),
                              view.geometry_cell()->main_blocks(), view.style().font_size,
                              view.style().line_height));
}

ui::Task<void> run(Run the_run) {
    const Run& r = the_run;
    const auto& shown = *letter::view_of(r).shown();
    if (shown.blocks.size() < 3) penloft::fatal("the orchard holds three paragraphs");
    const uint64_t third = shown.blocks[2].start;
    // Converting to a character and back must give the same byte; otherwise the offset lies inside
    // a character and the caret position would be wrong.
    if (shown.byte_of_char(shown.char_of_byte(third)) != third)
        penloft::fatal("the orchard's third paragraph starts on a character");
    // One character into the paragraph, so p - 1 is its start. A plain number, it stays usable
    // after the edits once they are undone.
    const uint64_t p = shown.char_of_byte(third) + 1;
    co_await letter::caret_to(r, p);

    for (const HeadingKey& key : kHeadingKeys) {
        co_await letter::press(r, key.chord);
        print_heading(r, key.label);
    }
    // One undo for each entry of the key table, so the two must change together. The presses go in
    // without a settle between them, and the one after covers all five.
    for (int undo = 0; undo < 5; ++undo) input::press(r.window, r.app, "secondary-z");
    co_await pacing::settle(r.pace, r.window, r.app);
    print_heading(r, "undo");

    if (r.app.is_alive())
        canvas::caret_to(letter::view_entity(r), r.app.app(),
                         letter::plain_paragraph_start(letter::view_of(r)));
    type_hashes(r);
    co_await pacing::settle(r.pace, r.window, r.app);
    print_heading(r, "##");
    canvas::caret_report(letter::view_of(r), "##");
    co_await letter::press(r, "secondary-z");
    print_heading(r, "undo");
    canvas::caret_report(letter::view_of(r), "undo");
    co_await letter::press(r, "secondary-z");
    canvas::caret_report(letter::view_of(r), "undo");

    // The hashes go in at the very start of the third paragraph, not at p, where one character
    // would stand before them.
    if (r.app.is_alive()) canvas::caret_to(letter::view_entity(r), r.app.app(), p - 1);
    type_hashes(r);
    co_await pacing::settle(r.pace, r.window, r.app);
    print_heading(r, "##");
    canvas::caret_report(letter::view_of(r), "##");
    co_await letter::press(r, "secondary-z");
    canvas::caret_report(letter::view_of(r), "undo");
    // The first undo leaves the typed "## " as text; the second takes it out, so that the letter
    // the later steps read is the one this step found.
    co_await letter::press(r, "secondary-z");
}

}  // namespace penloft::app::tour::headings
