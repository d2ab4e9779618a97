/*
 * Walks the stack of takes beside the letter from opening to closing: it steps through the takes,
 * types into a row the letter is not showing, picks that row with Select, undoes both and switches
 * to the whole letter and back. Two sources are read throughout: the view's own stack state, and
 * the geometry cell, which holds what was drawn. Texts and takes saved along the way are the
 * baselines for later comparisons, so the undos have to match the changes made. Views and geometry
 * are fetched again after each await, because a redraw may change them.
 */
#include "penloft/app/tour/steps/stack.h"

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "penloft/app/tour/input.h"
#include "penloft/app/tour/letter.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/core/fatal.h"
#include "penloft/core/model/tree_queries.h"
#include "ui/core/app.h"

namespace penloft::app::tour::stack {
namespace {

using letter::View;

// Null when the id is not in the tree or belongs to a node that is not a choice point.
const core::AltNode* fork_node(const core::Document& document, const core::Ulid& fork) {
    const auto* node = core::find_node(document.root, fork);
    return node ? node->get<core::AltNode>() : nullptr;
}

// True when a take other than the active one has no label. The labels may be fewer than the takes:
// with three takes, the first active and one label, index 1 lies past the labels and counts as
// unnamed.
bool has_candidate(const shared::AlternativeRegion& span, const core::AltNode& node) {
    for (size_t index = 0; index < span.takes.size(); ++index) {
        if (index == span.active) continue;
        if (index >= node.labels.size() || !node.labels[index]) return true;
    }
    return false;
}

// Asks the view's state, which can differ from what is drawn; the function below asks the
// geometry.
bool stack_on(const View& view, const core::Ulid& fork) {
    return view.stack() && view.stack()->alternative == fork;
}

// The pointer leads into the geometry cell, so it is used before the next await and not kept
// beyond it.
const penloft::canvas::StackGeometry* drawn_stack(const View& view) {
    const auto& stack = view.geometry_cell()->stack;
    return stack ? &*stack : nullptr;
}

const penloft::canvas::PanelGeometry* drawn_panel(const View& view, const core::Ulid& take) {
    const auto* stack = drawn_stack(view);
    if (!stack) return nullptr;
    for (const auto& panel : stack->panels) {
        if (panel.take_id == take) return &panel;
    }
    return nullptr;
}

// The 1-based place of a take among the rows; 0 when it is none or not among them.
size_t place_of(const std::optional<core::Ulid>& take, std::span<const core::Ulid> rows) {
    if (!take) return 0;
    const auto found = std::ranges::find(rows, *take);
    // Adding 1 leaves 0 free to mean "not found": the first row gives 1, the third gives 3.
    return found == rows.end() ? 0 : static_cast<size_t>(found - rows.begin()) + 1;
}

std::optional<core::Ulid> marked_row(const View& view) {
    if (!view.stack()) return std::nullopt;
    for (const auto& panel : view.stack()->panels) {
        if (panel.in_use) return panel.take;
    }
    return std::nullopt;
}

// Whether the letter's first line of the fork stands level with the first row.
bool level_with_passage(const View& view, const core::Ulid& fork) {
    // False as well when the stack or the letter has not been drawn, or when the fork is not among
    // the shown regions. The caret's height is relative to the text, so the area's origin is added
    // before it is compared, exactly, with the row's.
    const auto* stack = drawn_stack(view);
    const auto blocks = view.geometry_cell()->main_blocks();
    if (!stack || stack->panels.empty() || blocks.empty()) return false;
    const auto& shown = *view.shown();
    for (const auto& region : shown.regions) {
        if (region.alt != fork) continue;
        // A fork that starts at a wrap starts on the next line.
        const float top = view.geometry_cell()->main_area.origin.y +
                          penloft::canvas::blocks::caret_point(blocks, region.start, true).y;
        return top == stack->panels.front().text_origin.y;
    }
    return false;
}

// A quarter into the first char of the row's text, half a line down, in window px.
std::optional<ui::Point> press_point(const View& view, const core::Ulid& take) {
    const auto* panel = drawn_panel(view, take);
    if (!panel || !panel->shape_parts.placed || panel->shape_parts.placed->blocks.empty())
        return std::nullopt;
    const auto& blocks = panel->shape_parts.placed->blocks;
    const auto& first = blocks.front();
    const ui::Point start = penloft::canvas::blocks::caret_point(blocks, first.start, false);
    // Looks for the end of the first char by skipping UTF-8 continuation bytes. For "éa" from 0,
    // byte 1 is a continuation and byte 2 is not, so the char ends at 2. An empty first block
    // leaves this at its start, and the point then has no sideways shift.
    uint64_t next = first.start;
    if (const auto& source = view.stack()) {
        if (const auto* row = source->panel_of(take)) {
            const auto& text = row->text->text;
            next = std::min<uint64_t>(first.end, text.size());
            for (uint64_t at = first.start + 1; at <= first.end && at <= text.size(); ++at) {
                if (at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
                    next = at;
                    break;
                }
            }
        }
    }
    // With the char's edges at 10 and 18 and a line height of 20, the point is 12 across and 10
    // below the line's top, before the row's origin is added. A quarter keeps it in the left half
    // of the char.
    const float x1 = penloft::canvas::blocks::caret_point(blocks, next, false).x;
    return ui::Point{start.x + 0.25f * (x1 - start.x) + panel->text_origin.x,
                     start.y + 0.5f * first.shape.line_height + panel->text_origin.y};
}

// The pointer is moved to the point before the button goes down, and a frame is drawn after each
// event, so the next one meets an up-to-date layout.
ui::Task<void> click(const Run& r, ui::Point at) {
    input::move_pointer(r.window, r.app, at.x, at.y);
    pacing::draw_now(r.window, r.app);
    input::mouse_button(r.window, r.app, ui::MouseDown{ui::MouseButton::left, at, {}, 1});
    pacing::draw_now(r.window, r.app);
    input::mouse_button(r.window, r.app, ui::MouseUp{ui::MouseButton::left, at, {}, 1});
    pacing::draw_now(r.window, r.app);
    co_await pacing::settle(r.pace, r.window, r.app);
}

// Brings a point outside the visible part of the canvas to the middle of its height.
void scroll_into_view(const View& view, ui::Point at) {
    const ui::Bounds& visible = view.geometry_cell()->visible;
    const bool inside = at.x >= visible.left() && at.x < visible.right() &&
                        at.y >= visible.top() && at.y < visible.bottom();
    if (inside) return;
    const ui::Point offset = view.scroll().offset();
    const float middle = visible.origin.y + visible.size.height * 0.5f;
    // A copy of the handle shares the view's scroll position.
    ui::ScrollHandle scroll = view.scroll();
    // Offsets go negative as the canvas scrolls down. With the middle at 300, a point at 900 and
    // an offset of -100, the new offset is -700. The cap at 0 stops a point near the top from
    // pulling the canvas past its start. The sideways offset is kept.
    scroll.set_offset({offset.x, std::min(0.0f, offset.y - (at.y - middle))});
}

}  // namespace

std::optional<core::Ulid> fork_with_unnamed_take(std::span<const shared::AlternativeRegion> spans,
                                                 const core::Document& document) {
    // The first pass takes only forks with more than two takes, the second accepts the rest. With
    // a two-take fork ahead of a three-take one, both having an unnamed take, the later fork wins.
    for (const bool many : {true, false}) {
        for (const auto& span : spans) {
            const auto* node = fork_node(document, span.alt);
            if (!node || (many && span.takes.size() <= 2)) continue;
            if (has_candidate(span, *node)) return span.alt;
        }
    }
    return std::nullopt;
}

ui::Task<void> run(Run the_run) {
    const Run& r = the_run;
    const auto found = fork_with_unnamed_take(letter::view_of(r).shown()->regions,
                                              letter::view_of(r).session().document());
    // The whole step depends on such a fork, so a document without one ends the run here.
    if (!found) penloft::fatal("the orchard holds a fork with an unnamed take it is not showing");
    const core::Ulid f = *found;
    // The caret has to be inside the fork, since the chord opens the stack of the fork at the
    // caret.
    co_await letter::caret_to(r, *letter::one_past_fork_start(*letter::view_of(r).shown(), f));
    if (!co_await pacing::until_laid_out(letter::view_entity(r), r.window, r.app)) {
        report::print("drive: \u2318\\     the canvas has not been drawn");
        co_return;
    }
    // The text and the take before the stack opens: the take is compared after the cycle and after
    // the undo, the text at the very end.
    const std::string l0 = letter::view_of(r).shown()->text;
    const auto t0 = letter::letter_take(letter::view_of(r), f);
    co_await letter::press(r, "secondary-\\");
    // The takes in row order, kept for the places printed below and for the number of presses in
    // the cycle.
    std::vector<core::Ulid> r0;
    {
        const View& view = letter::view_of(r);
        const auto* stack = drawn_stack(view);
        // Counted from the view's state, while the row count printed beside it comes from the
        // drawn panels, so the line sets one against the other.
        const size_t rows = view.stack() ? view.stack()->panels.size() : 0;
        if (view.stack()) {
            for (const auto& panel : view.stack()->panels) r0.push_back(panel.take);
        }
        const auto marked = marked_row(view);
        report::print(fmt::format(
            "drive: \u2318\\     the stack is of the fork at the caret: {} · {} rows for the "
            "fork's {} takes · the first row's line is level with the passage: {} · the row "
            "marked is the letter's take: {}",
            stack_on(view, f), stack ? stack->panels.size() : 0, rows,
            level_with_passage(view, f), letter::letter_take(view, f) == marked));
    }
    co_await pacing::shot("the stack beside the letter", r.shots, r.app);

    // One press per row: with three takes, the third press should land on the starting take again.
    for (size_t press = 0; press < r0.size(); ++press) {
        co_await letter::press(r, "ctrl-alt-right");
        const View& view = letter::view_of(r);
        // 0 means that no drawn row is marked; otherwise the place counts from 1, like the
        // letter's place printed next to it.
        size_t marked = 0;
        if (const auto* stack = drawn_stack(view)) {
            for (size_t index = 0; index < stack->panels.size() && marked == 0; ++index) {
                if (stack->panels[index].current) marked = index + 1;
            }
        }
        report::print(fmt::format(
            "drive: \u2303\u2325\u2192    the letter is on take {} of {} · the stack marks row {} · "
            "the stack is still of the fork: {}",
            place_of(letter::letter_take(view, f), r0), r0.size(), marked, stack_on(view, f)));
    }
    report::print(fmt::format(
        "drive: \u2303\u2325\u2192    {} presses came round to the take it started on: {}",
        r0.size(), letter::letter_take(letter::view_of(r), f) == t0));
    // Taken after the cycle, as the text that must not change while another row is typed in.
    const std::string l1 = letter::view_of(r).shown()->text;

    std::optional<core::Ulid> row;
    if (const auto* stack = drawn_stack(letter::view_of(r))) {
        for (const auto& panel : stack->panels) {
            // An unnamed row is preferred because the Select part below skips named ones. If there
            // is none, the next loop takes the first row the letter is not showing.
            if (!panel.current && !panel.label) {
                row = panel.take_id;
                break;
            }
        }
        for (const auto& panel : stack->panels) {
            if (!row && !panel.current) row = panel.take_id;
        }
    }
    if (!row) {
        report::line("row", "the stack drew no row the letter is not showing");
        co_return;
    }
    if (const auto at = press_point(letter::view_of(r), *row))
        scroll_into_view(letter::view_of(r), *at);
    co_await pacing::settle(r.pace, r.window, r.app);
    // Worked out again because scrolling and redrawing may have moved the row since the first
    // call.
    const auto at = press_point(letter::view_of(r), *row);
    if (!at) {
        report::line("row", "the stack drew no row for the take");
        co_return;
    }
    co_await click(r, *at);
    {
        const auto& column = letter::view_of(r).column();
        report::line("row",
                     "a press in the words of a row the letter is not showing put the keyboard "
                     "there: {}",
                     column.kind == penloft::canvas::ColumnKind::Stack && column.take == *row);
    }

    const auto before = letter::view_of(r).stack_take_text(*row);
    if (r.app.is_alive()) {
        (void)r.app.update_window(r.window, [&](ui::Window&, ui::App& cx) {
            // Types straight into the view, not through key events, so the text goes wherever the
            // press above put the keyboard.
            letter::view_entity(r).update(cx, [](View& view, ui::Context<View>& vcx) {
                view.type_text(std::nullopt, "XY", vcx);
            });
        });
    }
    co_await pacing::settle(r.pace, r.window, r.app);
    {
        const View& view = letter::view_of(r);
        const auto offered = view.focused_stack_takes();
        // The row's text is printed before and after, and the letter must still equal the text
        // saved after the cycle. Select must be offered for exactly one take, the pressed one.
        report::line("type",
                     "in a row that is not the letter's: the row reads {} · it was {} · the letter "
                     "is byte-identical: {} · Select is offered on that row: {}",
                     report::quoted(view.stack_take_text(*row).value_or("")),
                     report::quoted(before.value_or("")), view.shown()->text == l1,
                     offered.size() == 1 && offered.front() == *row);
    }

    const auto* panel = drawn_panel(letter::view_of(r), *row);
    if (!panel) {
        report::line("Select", "the stack drew no row for the take");
    } else if (panel->label) {
        report::line("Select", "the row is named, and the tour aims at an unnamed one's band");
    } else {
        // A point 16 px in from the label row's left edge and halfway down: a row at y 100 with a
        // height of 24 gives y 112. It is a copy, so it outlives the panel pointer across the
        // awaits.
        const ui::Point band{panel->label_row.origin.x + 16,
                             panel->label_row.origin.y + panel->label_row.size.height * 0.5f};
        input::move_pointer(r.window, r.app, band.x, band.y);
        co_await pacing::settle(r.pace, r.window, r.app);
        co_await click(r, band);
        const View& view = letter::view_of(r);
        const bool took = letter::letter_take(view, f) == row;
        report::line("Select",
                     "the pointer on the row's Select took its take: {} · the stack is still open: "
                     "{} · it marks that row: {}",
                     took, stack_on(view, f), marked_row(view) == row);
        // Undone only if the take really changed. Otherwise this press would reach back to the
        // typed letters, which the next undo is there for.
        if (took) co_await letter::press(r, "secondary-z");
    }
    {
        const View& view = letter::view_of(r);
        report::print(fmt::format(
            "drive: \u2318Z     one press put the letter back on the take it had: {} · the stack "
            "is still open: {} · re-marked: {}",
            letter::letter_take(view, f) == t0, stack_on(view, f), marked_row(view) == t0));
    }

    // Takes back the "XY" typed into the row, which the final comparison with the first text
    // relies on.
    co_await letter::press(r, "secondary-z");
    co_await letter::press(r, "secondary-|");
    {
        const View& view = letter::view_of(r);
        report::print(fmt::format(
            "drive: \u21e7\u2318\\    switched to the whole letter on the same fork: {} · the "
            "stack is away: {}",
            view.second() && view.second()->alt == f, !drawn_stack(view)));
    }
    co_await letter::press(r, "secondary-\\");
    {
        const View& view = letter::view_of(r);
        report::print(fmt::format(
            "drive: \u2318\\     and back to the stack: {} · the whole letter is away: {}",
            stack_on(view, f), !view.geometry_cell()->second));
    }
    co_await letter::press(r, "escape");
    // Noted before the next chord, which is meant to put the stack away.
    const bool stayed = stack_on(letter::view_of(r), f);
    co_await letter::press(r, "secondary-\\");
    {
        const View& view = letter::view_of(r);
        // The stack must be gone from both the state and the drawing, and the text must equal the
        // one saved before it was opened.
        report::print(fmt::format(
            "drive: \u2318\\     esc left the stack standing: {} · \u2318\\ put it away: {} · the "
            "document is byte-identical to before the stack: {}",
            stayed, !view.stack() && !drawn_stack(view), view.shown()->text == l0));
    }
}

}  // namespace penloft::app::tour::stack
