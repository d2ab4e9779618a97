/*
 * Opens a list fixture and prints its geometry and outline, then edits its closing and opening
 * paragraphs, printing the caret's block after the changes. Positions are read from the frame
 * geometry that paint recorded, so the run settles between a change and the report on it.
 * drawn_for gathers what was painted for one block, and both print_blocks and caret_marker build
 * on it. The edits are cumulative: each one starts from the document the previous one left.
 */
#include "penloft/app/tour/steps/list_items.h"

#include <array>
#include <filesystem>
#include <limits>
#include <string_view>

#include "penloft/app/outline/outline.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/canvas.h"
#include "penloft/app/tour/files.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/outline.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/app/tour/shell.h"
#include "penloft/canvas/actions/actions.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/shared/fixture/samples.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour::list_items {
namespace {

using penloft::canvas::document::DocumentView;

// Stands in for the x of text that was not painted, so the report line keeps its column.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Chord {
    std::string_view chord;
    std::string_view label;
};

// ⇧⌘7 twice: a numbered item, then back to a paragraph.
constexpr std::array<Chord, 5> kChords{{
    {"secondary-*", "\u21e7\u23188"},
    {"tab", "tab"},
    {"shift-tab", "\u21e7tab"},
    {"secondary-&", "\u21e7\u23187"},
    {"secondary-&", "\u21e7\u23187"},
}};

// Returns the first `count` UTF-8 characters without splitting one. Continuation bytes (10xxxxxx)
// are passed over, and the scan stops at the lead byte of the character after the last one wanted.
// With the bytes C3 A9 61 ("éa") and a count of 1, it counts byte 0, passes byte 1 and stops at
// byte 2, so both bytes of "é" are kept. Shorter text comes back whole.
std::string opening_chars(std::string_view text, size_t count) {
    size_t at = 0;
    for (size_t seen = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && seen++ == count) break;
    }
    return std::string(text.substr(0, at));
}

// `marker` points into the geometry handed to drawn_for and must not outlive it; `glyphs` is a
// copy. Both stay empty when paint recorded nothing for the block.
struct Drawn {
    const penloft::canvas::MarkerRecord* marker = nullptr;
    std::optional<ui::Bounds> glyphs;
};

// What paint drew for block `index` of the main column.
Drawn drawn_for(const penloft::canvas::FrameGeometry& geometry, size_t index) {
    Drawn drawn;
    for (const auto& marker : geometry.painted.markers) {
        if (marker.block == index) {
            drawn.marker = &marker;
            break;
        }
    }
    for (size_t at = 0; at < geometry.painted.blocks.size(); ++at) {
        // The two painted lists run in parallel: a rectangle belongs to the block whose index
        // stands at the same place. The size test guards against a shorter list of rectangles.
        if (geometry.painted.blocks[at] == index && at < geometry.painted.text_rects.size()) {
            drawn.glyphs = geometry.painted.text_rects[at];
            break;
        }
    }
    return drawn;
}

void print_blocks(const DocumentView& view) {
    const auto& geometry = *view.geometry_cell();
    // Subtracted from the painted positions below, so the printed x does not depend on where the
    // main area sits in the window.
    const float left = geometry.main_area.origin.x;
    const auto blocks = geometry.main_blocks();
    const std::string& text = view.shown()->text;
    for (size_t index = 0; index < blocks.size(); ++index) {
        const auto& block = blocks[index];
        const Drawn drawn = drawn_for(geometry, index);
        // The blank form keeps the columns aligned: " at x " and two five-wide numbers around ".."
        // take 6 + 5 + 2 + 5 = 18 places, the width of the padding after the dash.
        const std::string marker =
            drawn.marker ? fmt::format("{:>3} at x {:5.1}..{:5.1}", drawn.marker->text.view(),
                                       report::Number{drawn.marker->bounds.left() - left},
                                       report::Number{drawn.marker->bounds.right() - left})
                         : fmt::format("{:>3}{:18}", "-", "");
        const float glyphs = drawn.glyphs ? drawn.glyphs->left() - left : kNaN;
        std::string second_row;
        // A row's start counts from its block, so block.start is added to get a place in the whole
        // text. The x of the second row shows whether it lines up with the first row's text.
        if (block.shape.lines.size() > 1) {
            const ui::Point at = penloft::canvas::blocks::caret_point(
                blocks, block.start + block.shape.lines[1].start, true);
            second_row = fmt::format(", row 2 at x {:5.1}", report::Number{at.x});
        }
        const std::string_view whole =
            std::string_view(text).substr(block.start, block.end - block.start);
        report::line("list", "{} · text at x {:5.1}{} · {}", marker, report::Number{glyphs},
                     second_row, report::quoted(opening_chars(whole, 24)));
    }
}

std::string state_of(const DocumentView& view) {
    return list_state(view.session().list_at_caret());
}

// The char offset of "Then wait" plus 2; just 2 when it is missing or opens the text.
uint64_t closing_offset(const DocumentView& view) {
    const auto& text = *view.shown();
    const size_t at = text.text.find("Then wait");
    if (at == std::string::npos || at == 0) return 2;
    // Two characters in, the caret stands after "Th", inside the word and off the paragraph's
    // edge.
    return text.char_of_byte(at) + 2;
}

// The char offset of the first line break after "Then wait", else the text's end.
uint64_t closing_line_end(const DocumentView& view) {
    const auto& text = *view.shown();
    size_t at = text.text.find("Then wait");
    // Without the phrase the search runs from the top, so the result is the end of the first line.
    if (at == std::string::npos) at = 0;
    const size_t end = text.text.find('\n', at);
    return text.char_of_byte(end == std::string::npos ? text.text.size() : end);
}

void fold_first_list(const Run& r, bool open) {
    const auto& outline = r.shell.read(r.app.app()).outline();
    if (!outline) return;
    outline->update(r.app.app(), [&](app::outline::Outline& pane, auto& cx) {
        for (const auto& row : *pane.rows()) {
            if (!row.kind.is<shared::outline::EntryKind::List>()) continue;
            pane.set_open(row.id.view(), open, cx);
            // Returning here limits the change to the first list and stops the walk over rows that
            // set_open may have replaced.
            return;
        }
    });
}

// Guards the folding part of the step; a shell without an outline counts as having no list.
bool outline_has_list(const Run& r) {
    const auto& outline = r.shell.read(r.app.app()).outline();
    if (!outline) return false;
    for (const auto& row : *outline->read(r.app.app()).rows()) {
        if (row.kind.is<shared::outline::EntryKind::List>()) return true;
    }
    return false;
}

}  // namespace

std::string list_state(const std::optional<core::MarkerKind>& kind) {
    // A marker of another type is reported as a paragraph too, just like no marker.
    if (!kind || kind->type != core::MarkerKind::Type::Item) return "a paragraph";
    return fmt::format("a {} item at depth {}", kind->ordered ? "numbered" : "bulleted",
                       kind->depth);
}

std::string caret_marker(const DocumentView& view) {
    const auto& text = *view.shown();
    const uint64_t offset = view.caret_offset();
    // An offset at or past the last character becomes the text's byte length, so byte_of_char is
    // asked only about characters that exist.
    const uint64_t byte = offset >= text.char_of_byte(text.text.size()) ? text.text.size()
                                                                       : text.byte_of_char(offset);
    const auto& geometry = *view.geometry_cell();
    const auto blocks = geometry.main_blocks();
    std::optional<size_t> holder;
    for (size_t index = 0; index < blocks.size(); ++index) {
        // Both ends count as inside, so a caret after a block's last character still finds it.
        // With blocks 0..5 and 6..9, byte 5 is in the first and byte 6 in the second; if two
        // blocks shared a byte, the earlier would win.
        if (blocks[index].start <= byte && byte <= blocks[index].end) {
            holder = index;
            break;
        }
    }
    if (!holder) return "the caret is in no block";
    const float left = geometry.main_area.origin.x;
    const Drawn drawn = drawn_for(geometry, *holder);
    const std::string marker =
        drawn.marker ? fmt::format("{} at x {:.1}..{:.1}", drawn.marker->text.view(),
                                   report::Number{drawn.marker->bounds.left() - left},
                                   report::Number{drawn.marker->bounds.right() - left})
                     : "no marker";
    const std::string glyphs =
        drawn.glyphs ? fmt::format("glyphs at x {:.1}..{:.1}",
                                   report::Number{drawn.glyphs->left() - left},
                                   report::Number{drawn.glyphs->right() - left})
                     : "glyphs not painted";
    // Reports the middle of the drawn caret: one 2 wide whose left edge is 10 from the layout's
    // edge gives 11.
    const std::string caret =
        geometry.caret_drawn
            ? fmt::format("caret at x {:.1}",
                          report::Number{geometry.caret_drawn->origin.x +
                                         geometry.caret_drawn->size.width / 2 - left})
            : "no caret";
    return fmt::format("{} · {} · {}", marker, glyphs, caret);
}

ui::Task<void> run(Run the_run) {
    const Run& r = the_run;
    const auto opened = co_await files::open_fixture(shared::fixture::frost_list(), "list", r);
    if (!opened) co_return;
    const auto& view = opened->view;
    // Reads the view afresh on each call, so a report after a key press does not rest on an older
    // reference.
    const auto shown = [&]() -> const DocumentView& { return view.read(r.app.app()); };
    co_await pacing::settle(r.pace, r.window, r.app);

    print_blocks(shown());
    co_await pacing::shot("a list three levels deep", r.shots, r.app);
    shell::print_outline(r.shell, "list", r.app.app());
    if (outline_has_list(r)) {
        fold_first_list(r, false);
        co_await pacing::settle(r.pace, r.window, r.app);
        shell::print_outline(r.shell, "list", r.app.app());
        // Opened again so the later edits run with the list unfolded in the outline.
        fold_first_list(r, true);
    }

    // Worked out once and reused before each chord, which holds as long as the chords leave the
    // characters ahead of it in place.
    const uint64_t offset = closing_offset(shown());
    canvas::caret_to(view, r.app.app(), offset);
    input::press(r.window, r.app, "tab");
    co_await pacing::settle(r.pace, r.window, r.app);
    if (r.app.is_alive()) {
        (void)r.app.update_window(r.window, [&](ui::Window& w, ui::App& cx) {
            const auto holder = r.shell.read(cx).keyboard_holder(w, cx);
            report::line("list", "tab in a paragraph: {}, the keyboard in {}",
                         state_of(view.read(cx)), shell::owner_name(static_cast<int>(holder)));
            // Tab may have moved the keyboard out of the text. The chords below are sent to the
            // window, so the view has to hold the focus again first.
            view.read(cx).focus_handle().focus(w.focus());
        });
    }

    for (const Chord& chord : kChords) {
        // The caret is put back, but the document is not: tab acts on whatever the first chord
        // made, and shift-tab on what tab left.
        canvas::caret_to(view, r.app.app(), offset);
        input::press(r.window, r.app, chord.chord);
        co_await pacing::settle(r.pace, r.window, r.app);
        report::line("list", "{}: {} · {}", chord.label, state_of(shown()), caret_marker(shown()));
    }

    canvas::caret_to(view, r.app.app(), closing_line_end(shown()));
    co_await pacing::settle(r.pace, r.window, r.app);
    report::line("list", "drawn as {}: {}", state_of(shown()), caret_marker(shown()));

    // Dispatched as an action instead of a key press, so the command is exercised apart from its
    // chord.
    if (r.app.is_alive()) {
        (void)r.app.update_window(r.window, [](ui::Window& w, ui::App&) {
            (void)w.dispatch_action(penloft::canvas::actions::BulletedList{});
        });
    }
    co_await pacing::settle(r.pace, r.window, r.app);
    report::line("list", "Format \u25b8 Bulleted List: {}: {}", state_of(shown()),
                 caret_marker(shown()));

    canvas::caret_to(view, r.app.app(), 0);
    // Two separate inputs, so the space arrives when the dash is already in the text. The quoted
    // opening printed below shows whether the two characters stayed there.
    canvas::type_into_view(view, r.app.app(), "-");
    canvas::type_into_view(view, r.app.app(), " ");
    co_await pacing::settle(r.pace, r.window, r.app);
    report::line("list", "`- ` before words: {}: {} · {}", state_of(shown()),
                 caret_marker(shown()), report::quoted(opening_chars(shown().shown()->text, 24)));

    std::error_code ignored;
    std::filesystem::remove(opened->path, ignored);
}

}  // namespace penloft::app::tour::list_items
