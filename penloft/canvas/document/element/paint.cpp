/*
 * Draws one frame from the geometry that prepaint left in the shared frame and the shapes held in
 * the layout state. Background fills go first, then the text and list markers of each column, then
 * spelling waves, underlines and carets. What was really drawn is written back into the frame,
 * which the mouse handler registered at the end also reads. Prepaint must therefore have filled
 * the frame before paint runs.
 */
#include <algorithm>

#include "penloft/canvas/diagnostics.h"
#include "penloft/canvas/document/element/document_element.h"
#include "penloft/canvas/document/element/visible_text.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::canvas {
namespace {

void fill(ui::Window& window, ui::Bounds bounds, ui::Hsla colour) {
    window.scene_builder().paint_quad(ui::Quad{.bounds = bounds,
                                               .mask = {},
                                               .background = colour,
                                               .border_color = {},
                                               .border_widths = {},
                                               .border_style = ui::BorderStyle::Solid,
                                               .corner_radii = {}});
}

void fill_all(ui::Window& window, const std::vector<ui::Bounds>& rects, ui::Hsla colour) {
    for (const auto& rect : rects)
        fill(window, rect, colour);
}

// Baseline and wave offset below a line's top for an exact shape.
struct LineMetrics {
    float baseline = 0;
    float wave = 0;
    float descent = 0;
};

LineMetrics metrics_of(const WrappedText& shape, float line_height) {
    const float a = shape.ascent();
    const float d = shape.descent();
    // Centres ascent plus descent within the line height. With a height of 24, ascent 12 and
    // descent 4, there are 4 units spare above and below, so the baseline is at 16 and the wave at
    // 19.4.
    const float b = (line_height + a - d) / 2;
    return {b, b + 0.85f * d, d};
}

// Per visual line, the part of [start, end) (block-relative) on it, in column coordinates.
std::vector<ui::Bounds> line_rects(const BlockLayout& block, uint64_t start, uint64_t end) {
    std::vector<ui::Bounds> rects;
    if (!block.shape.shape) return rects;
    const TextShape& text = *block.shape.shape;
    // Offsets here count from the block's start, so the limit is the block's length; a longer
    // range is cut there instead of asking the shape for positions past its text.
    end = std::min<uint64_t>(end, block.end - block.start);
    for (size_t k = 0; k < block.shape.lines.size(); ++k) {
        const auto& line = block.shape.lines[k];
        const uint64_t s = std::max<uint64_t>(line.start, start);
        const uint64_t e = std::min<uint64_t>(line.end, end);
        if (s >= e) continue;
        // Subtracting the x of the line's first index makes each wrapped line begin at the block's
        // left edge again.
        const float xl = text.x_for_index(line.start);
        rects.push_back({{block.shape.left + text.x_for_index(s) - xl,
                          block.top + float(k) * block.shape.line_height},
                         {text.x_for_index(e) - text.x_for_index(s), block.shape.line_height}});
    }
    return rects;
}

}  // namespace

void DocumentElement::paint(ui::Bounds, RequestLayoutState& layout_state, PrepaintState& hitbox,
                            ui::Window& window, ui::App&) {
    const ElementStyle painting_style = style;
    const Palette& palette = painting_style.palette;
    // A copy, so that results written into the frame further down do not change the geometry this
    // pass is reading.
    const FrameGeometry geometry = *frame;
    const ElementLayout& state = *layout_state;

    if (geometry.second) fill(window, geometry.second->divider, geometry.second->divider_fill);
    if (geometry.stack) {
        fill(window, geometry.stack->divider, geometry.stack->divider_fill);
        for (const auto& panel : geometry.stack->panels) {
            if (panel.seam) fill(window, *panel.seam, geometry.stack->seam_fill);
            if (panel.current_bar) fill(window, *panel.current_bar, geometry.stack->current_fill);
        }
    }
    if (geometry.margin_bar_fill) {
        fill_all(window, geometry.margin_bars, *geometry.margin_bar_fill);
        if (geometry.second) fill_all(window, geometry.second->margin_bars, *geometry.margin_bar_fill);
    }
    const auto main_blocks = geometry.main_blocks();
    const ui::Point main_origin = geometry.main_area.origin;
    if (flash && shown) {
        // The flash level is scaled to at most 0.3 before tinting: a level of 0.5 gives 0.15, and
        // levels above 3.33 or below zero are held by the clamp.
        const ui::Hsla colour = tint(palette.ink, std::clamp(flash->second * 0.3f, 0.0f, 1.0f));
        for (const auto& span : shown->regions) {
            if (span.alt != flash->first) continue;
            // These rectangles are relative to the column, unlike the ones prepaint stored, so the
            // origin is added here.
            for (auto rect : blocks::range_rects(main_blocks, span.start, span.end)) {
                rect.origin = rect.origin + main_origin;
                fill(window, rect, colour);
            }
        }
    }
    // Highlights, find matches and the selection are painted in this order and before the text, so
    // that a later fill lies over an earlier one and the glyphs lie over them all.
    for (const auto& group : geometry.highlight_groups)
        fill_all(window, group.rects, group.fill);
    for (const auto& group : geometry.find_groups)
        fill_all(window, group.rects, group.fill);
    fill_all(window, geometry.selection_rects, tint(palette.ink, palette.selection_alpha));
    fill_all(window, geometry.empty_take_marks, tint(palette.ink, palette.dim_alpha));
    fill_all(window, geometry.take_seams, tint(palette.ink, palette.seam_alpha));

    const float vt = geometry.visible.top();
    const float vh = geometry.visible.size.height;
    PaintedColumn main_painted = paint_visible_text(
        {main_blocks, main_origin, state.main.exact}, vt, vh, window);
    // The markers take the list of blocks that the text pass returned, so this call has to follow
    // paint_visible_text.
    main_painted.markers = paint_list_markers(main_blocks, state.main_prepared.get(), main_painted.blocks,
                                              main_origin, painting_style, window);
    // Later code reads the second column's placed blocks and exact shapes without further tests,
    // and relies on this flag to show that geometry, layout and prepared text all exist.
    const bool second_painted = geometry.second && state.second && state.second_prepared;
    PaintedColumn second_column;
    std::span<const BlockLayout> second_blocks;
    ui::Point second_origin;
    if (second_painted) {
        second_blocks = geometry.second->shape_parts.placed->blocks;
        second_origin = geometry.second->area.origin;
        second_column = paint_visible_text({second_blocks, second_origin, state.second->exact}, vt, vh, window);
        second_column.markers = paint_list_markers(second_blocks, state.second_prepared.get(), second_column.blocks,
                                                   second_origin, painting_style, window);
    }
    // If the second column was not painted, its entry receives an empty PaintedColumn.
    frame->painted = main_painted;
    if (frame->second) frame->second->painted = second_column;

    if (geometry.stack) {
        // Panels are matched to their layouts by index, so the loop stops at the shorter list.
        // Prepared columns are checked separately, and a panel without one still gets its text but
        // no markers.
        const size_t n = std::min(geometry.stack->panels.size(), state.stack_panels.size());
        for (size_t k = 0; k < n; ++k) {
            const auto& panel = geometry.stack->panels[k];
            const auto panel_blocks = panel.shape_parts.placed->blocks;
            PaintedColumn painted = paint_visible_text(
                {panel_blocks, panel.text_origin, state.stack_panels[k].exact}, vt, vh, window);
            if (k < state.stack_columns.size()) {
                painted.markers = paint_list_markers(panel_blocks, state.stack_columns[k].get(), painted.blocks,
                                                     panel.text_origin, painting_style, window);
            }
            if (frame->stack && k < frame->stack->panels.size()) frame->stack->panels[k].painted = std::move(painted);
        }
    }

    // The caret's column, for the span and marked-text underlines.
    std::span<const BlockLayout> caret_blocks = main_blocks;
    ui::Point caret_origin = main_origin;
    const shared::DocumentText* caret_text = shown.get();
    // Stands in when the caret's panel has no layout at its index, so caret_exact can be
    // dereferenced without a null test. It is declared at this level because the pointer to it is
    // used after the loop.
    const ExactShapes none;
    const ExactShapes* caret_exact = &state.main.exact;
    if (caret_column.kind == ColumnKind::Stack && geometry.stack && stack) {
        for (size_t k = 0; k < geometry.stack->panels.size(); ++k) {
            const auto& panel = geometry.stack->panels[k];
            // If no panel carries the caret's take, the main column chosen above stays in force.
            if (panel.take_id != caret_column.take) continue;
            caret_blocks = panel.shape_parts.placed->blocks;
            caret_origin = panel.text_origin;
            caret_text = k < stack->panels.size() ? stack->panels[k].shown.get() : nullptr;
            caret_exact = k < state.stack_panels.size() ? &state.stack_panels[k].exact : &none;
            break;
        }
    } else if (caret_column.kind == ColumnKind::Second && second_painted && second) {
        caret_blocks = second_blocks;
        caret_origin = second_origin;
        caret_text = second.get();
        caret_exact = &state.second->exact;
    }

    // Misspelling waves.
    const auto wave_column = [&](std::span<const BlockLayout> blocks,
                                 const ExactShapes& exact,
                                 const ColumnSpelling& spelling, const PreparedColumn* prepared,
                                 ColumnKind kind, ui::Point origin) {
        std::vector<ui::Bounds> waves;
        // Without a checker or prepared text there is nothing to draw, and the empty list returned
        // is what the frame records.
        if (!checker || prepared == nullptr) return waves;
        // Blocks are positioned from the column's top, so the window band is shifted by the
        // origin. A visible top of 100 with an origin at -400 starts the search at 500.
        const auto [first, end] = visible_blocks(blocks, vt - origin.y, vt + vh - origin.y);
        const auto& spans = prepared->shown->spans;
        for (size_t i = first; i < end; ++i) {
            // Exact shapes and spelling results are separate lists that may be shorter than the
            // block list or have empty slots, so bounds are tested before each lookup. A block
            // lacking either is passed over.
            if (i >= exact.size() || !exact[i] || i >= spelling.results().size() || !spelling.results()[i]) continue;
            const BlockLayout& block = blocks[i];
            const LineMetrics m = metrics_of(*exact[i], block.shape.line_height);
            for (const auto& [rs, re] : **spelling.results()[i]) {
                const uint64_t ds = block.start + rs;
                const uint64_t de = block.start + re;
                // Leaves out a range that overlaps the word being typed in this column. Both sides
                // are document offsets with exclusive ends, so a range that merely touches the
                // word is still marked.
                if (typing_word && typing_word->column == kind && ds < typing_word->end && typing_word->start < de) continue;
                float u = m.wave;
                for (const auto& span : spans) {
                    // Stopping here relies on spans being sorted by start; in an unsorted list, a
                    // later overlapping underline would be missed.
                    if (span.start >= de) break;
                    if (span.mark == core::Mark::Underline && span.end > ds) {
                        // Lowers the wave where underlined text would otherwise collide with it.
                        // With baseline 16 and descent 4, the choices are 19.4 and 20.472, so it
                        // drops by about one unit. From a descent of roughly 8.6 upwards the first
                        // is larger and the wave stays put.
                        u = std::max(m.baseline + 0.85f * m.descent, m.baseline + 0.618f * m.descent + 2);
                    }
                }
                for (auto rect : line_rects(block, rs, re)) {
                    rect.origin = rect.origin + origin;
                    window.scene_builder().paint_underline(ui::Underline{.origin = {rect.left(), rect.top() + u},
                                                                         .width = rect.size.width,
                                                                         .thickness = 1,
                                                                         .color = palette.misspelling,
                                                                         .wavy = true,
                                                                         .mask = {}});
                    // The frame keeps the full line rectangle in window coordinates, not the thin
                    // strip the wave occupies.
                    waves.push_back(rect);
                }
            }
        }
        return waves;
    };
    frame->wave_rects = wave_column(main_blocks, state.main.exact, state.spell_state.main,
                                    state.main_prepared.get(), ColumnKind::Main, main_origin);
    if (frame->second) {
        frame->second->wave_rects = second_painted
                                        ? wave_column(second_blocks, state.second->exact, state.spell_state.second,
                                                      state.second_prepared.get(), ColumnKind::Second, second_origin)
                                        : std::vector<ui::Bounds>{};
    }

    // Dotted underline of the take at the caret.
    if (caret_span && caret_text) {
        for (const size_t i : caret_exact->indices()) {
            // Leaving the loop instead of skipping assumes that the indices come in ascending
            // order.
            if (i >= caret_blocks.size()) break;
            const auto& exact = (*caret_exact)[i];
            const BlockLayout& block = caret_blocks[i];
            const float u = metrics_of(*exact, block.shape.line_height).wave;
            for (const auto& span : caret_text->regions) {
                if (span.alt != *caret_span) continue;
                // The region is cut to this block and then made relative to it. For a block of 100
                // to 160 and a region of 140 to 200, the part 140 to 160 becomes 40 to 60.
                const uint64_t s = std::max(span.start, block.start);
                const uint64_t e = std::min(span.end, block.end);
                if (s >= e) continue;
                for (const auto& rect : line_rects(block, s - block.start, e - block.start)) {
                    // A separate two-point path for each visual line keeps the dots from running
                    // across a wrap.
                    ui::PathPrimitive path;
                    path.vertices = {{{rect.left() + caret_origin.x, rect.top() + caret_origin.y + u}, true},
                                     {{rect.right() + caret_origin.x, rect.top() + caret_origin.y + u}, false}};
                    path.color = palette.ink;
                    path.stroke_width = 1;
                    path.dash = {1, 2};
                    window.scene_builder().paint_path(std::move(path));
                }
            }
        }
    }

    if (marked_range) {
        for (const auto& block : caret_blocks) {
            for (const auto& rect : block.text_rects(marked_range->first, marked_range->second)) {
                // The bar sits at 78 percent of the line height, which is 18.72 below the top of a
                // 24 high line, and is drawn in the same column as the caret.
                fill(window, {{rect.left() + caret_origin.x, rect.top() + 0.78f * block.shape.line_height + caret_origin.y},
                              {rect.size.width, 1.5f}},
                     palette.ink);
            }
        }
    }

    std::optional<ui::Bounds> caret_drawn, second_caret_drawn;
    std::optional<ui::Hsla> caret_colour;
    // Style 0 draws neither caret, 1 uses the full colour, and other values dim the main one. The
    // second caret keeps its own fill whichever non-zero style is set. The drawn values stay empty
    // when nothing is painted, so the frame reports the outcome and not the intention.
    if (caret_style != 0) {
        ui::Hsla colour = geometry.caret_fill.value_or(palette.ink);
        if (caret_style != 1) colour = tint(colour, palette.dim_alpha);
        if (geometry.caret) {
            fill(window, *geometry.caret, colour);
            caret_drawn = geometry.caret;
            caret_colour = colour;
        }
        if (geometry.second_caret) {
            fill(window, *geometry.second_caret,
                 geometry.second_caret_fill.value_or(tint(palette.ink, palette.dim_alpha)));
            second_caret_drawn = geometry.second_caret;
        }
    }
    uint64_t boxes = 0;
    // These carets do not depend on caret_style, so they are painted and counted even when the
    // user's own caret is hidden.
    for (const auto& peer : geometry.labelled_carets) {
        fill(window, peer.rect, peer.colour);
        ++boxes;
    }
    frame->boxes_painted = boxes;
    frame->caret_drawn = caret_drawn;
    frame->caret_colour_drawn = caret_colour;
    frame->second_caret_drawn = second_caret_drawn;

    // The input handler is attached just while this element holds the focus.
    if (focus && input_handler && window.focus().focused() == focus->id()) {
        window.handle_input(*focus, input_handler);
    }
    window.set_cursor_style(ui::CursorStyle::IBeam, hitbox);
    if (callbacks.pointer_down) {
        // The handler captures the frame pointer, not the geometry copy, so a press is resolved
        // against whatever the frame holds at that moment. It does not capture the element, which
        // works because column_at_point needs no instance.
        window.on_mouse_event([pointer_down = callbacks.pointer_down, hitbox, frame_cell = frame](
                                  const ui::InputEvent& event, ui::DispatchPhase phase, ui::Window& target,
                                  ui::App& app) {
            const auto* down = std::get_if<ui::MouseDown>(&event);
            if (down == nullptr || phase != ui::DispatchPhase::Bubble || !target.is_hovered(hitbox)) return;
            const ColumnHit hit = column_at_point(*frame_cell, down->position);
            std::optional<uint64_t> offset;
            // A column without placed blocks leaves the offset empty, but the callback still runs
            // and learns which column was hit.
            if (hit.placed) offset = blocks::hit_test(hit.placed->blocks, hit.point);
            pointer_down(hit, offset, event, target, app);
        });
    }
}

}  // namespace penloft::canvas
