/*
 * Answers the layout's question for a size by wrapping the prepared columns at the offered width.
 * Columns are first rebuilt if their source or width changed, then shaping near the view and
 * placing alternate for up to three rounds, because exact heights shift which blocks are near.
 * Only then is the scroll offset corrected, and the stack panels are hung on the final placement.
 * Shapes, keys and placements stay in ElementLayout from pass to pass, so a pass with nothing new
 * to shape skips the work on the main and second columns.
 */
#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_set>

#include "penloft/canvas/diagnostics.h"
#include "penloft/canvas/document/element/shape_pass.h"
#include "ui/text/text_system.h"

namespace penloft::canvas {
namespace {

// Blocks from the first whose bottom reaches `top` − vh to before the first below top + 2 vh.
std::pair<size_t, size_t> shaping_window(const PlacedBlocks& placed, float top, float vh) {
    const auto& blocks = placed.blocks;
    // Both searches rely on blocks running from top to bottom. With top 1000 and vh 800 the window
    // spans 200 to 2600, one view height above the visible part and one below it. The result is
    // half open.
    const auto first = std::partition_point(blocks.begin(), blocks.end(),
                                            [&](const BlockLayout& b) { return b.bottom() < top - vh; });
    // Searching onward from first keeps the range from ending before it begins.
    const auto last = std::partition_point(first, blocks.end(),
                                           [&](const BlockLayout& b) { return b.top <= top + 2 * vh; });
    return {size_t(first - blocks.begin()), size_t(last - blocks.begin())};
}

std::vector<core::Ulid> ids_of(const PreparedColumn& column, std::pair<size_t, size_t> range) {
    return blocks::ids_in_range(column.shown->blocks, range.first, range.second);
}

std::vector<core::Ulid> block_ids(const PreparedColumn& column) {
    std::vector<core::Ulid> ids;
    ids.reserve(column.shown->blocks.size());
    for (const auto& block : column.shown->blocks)
        ids.push_back(block.id);
    return ids;
}

// Pinned indices that still lie in a column of `count` blocks.
std::vector<size_t> within(std::vector<size_t> indices, size_t count) {
    // shape_blocks ends in fatal on an index past its column, so the list is cut beforehand: {0,
    // 4, 9} with a count of 5 leaves {0, 4}.
    std::erase_if(indices, [&](size_t i) { return i >= count; });
    return indices;
}

// Drops each cached shape whose key no column or panel holds. It has to run after new keys are
// entered, or their shapes would go at once. The panels counted are those of the previous pass, as
// shape_pass shapes panels last; this keeps their entries for the coming shape_panel calls.
void prune_cache(ShapeCache& cache, const ElementLayout& state) {
    std::unordered_set<ShapeKey, ShapeKeyHash> live;
    for (const auto& [block, key] : state.main.keys)
        live.insert(key);
    if (state.second) {
        for (const auto& [block, key] : state.second->keys)
            live.insert(key);
    }
    for (const auto& panel : state.stack_panels)
        live.insert(panel.keys.begin(), panel.keys.end());
    std::erase_if(cache.entries, [&](const auto& entry) { return !live.contains(entry.first); });
}

// Unlike the main and second columns, a panel is tried exactly in full, without a window, on each
// pass that has a stack. Only the shape cache carries work over between passes.
StackPanelLayout shape_panel(const PreparedColumn& column, const ShapeInputs& inputs,
                             float column_width, ElementLayout& state) {
    StackPanelLayout panel;
    panel.exact = ExactShapes(column.size());
    std::vector<BlockShape> shapes;
    for (size_t b = 0; b < column.size(); ++b) {
        const ShapeKey key = column.shape_key(b, inputs.style, column_width);
        auto exact = column.exact_shape(b, key, column_width, inputs.style, *inputs.shape_cache,
                                        *inputs.text_system);
        if (!exact) {
            report_failure("paint", ui::message(exact.error()));
            // The estimate fills the slot of the refused block, so that shapes stays parallel to
            // the column's blocks for the placement. No key is recorded and the exact entry stays
            // empty.
            shapes.push_back(estimated_shape(column, b, column_width, state.advance_cache, *inputs.text_system));
            continue;
        }
        BlockShape shape = BlockShape::from_shape(*exact, column.fonts[b].line_height);
        shape.left = column.indents[b];
        shapes.push_back(std::move(shape));
        panel.keys.push_back(key);
        panel.exact.set(b, *exact);
    }
    panel.placed = std::make_shared<const PlacedBlocks>(blocks::place(column.shown->blocks, shapes, {}));
    panel.source = column.pieces;
    return panel;
}

// Works on existing columns and leaves their placement alone, so the caller has to place them
// afterwards.
void shape_pinned(ElementLayout& state, const ShapeInputs& inputs, float column_width) {
    const auto start = std::chrono::steady_clock::now();
    ui::TextSystem& text = *inputs.text_system;
    auto counts = state.main.shape_blocks(*state.main_prepared,
                                          within(inputs.main_pinned, state.main.exact.size()),
                                          column_width, inputs.style, *inputs.shape_cache, text);
    if (state.second) {
        const auto more = state.second->shape_blocks(
            *state.second_prepared, within(inputs.second_pinned, state.second->exact.size()),
            column_width, inputs.style, *inputs.shape_cache, text);
        counts.keys += more.keys;
        counts.shaped += more.shaped;
    }
    // keys counts blocks keyed for the first time, shaped counts successes. A block refused
    // earlier keeps its key, so a later success gives keys 0 and shaped 1; both must be zero
    // before reporting and pruning can be skipped.
    if (counts.keys == 0 && counts.shaped == 0) return;
    state.shaped_total += counts.keys;
    report_timing("shape", counts.shaped, start);
    prune_cache(*inputs.shape_cache, state);
}

}  // namespace

ColumnGeometry column_geometry(float width, bool two_columns, float measure) {
    ColumnGeometry g;
    if (two_columns) {
        // Each band gives up 64 for margins of at least 32 a side. Width 1600 with measure 600
        // gives bands of 800, columns of 600 and margins of 100; width 1200 gives bands of 600,
        // columns of 536 and margins of 32.
        g.band_width = width / 2;
        // A band of 64 or less would leave no positive width to wrap at, so the column takes the
        // full measure instead.
        g.column_width = g.band_width - 64 > 0 ? std::min(g.band_width - 64, measure) : measure;
        g.column_margin = std::max((g.band_width - g.column_width) / 2, 32.0f);
        g.element_width = width;
    } else {
        // A single column is its own band and the element is no wider than it: width 900 with
        // measure 600 answers 600, and width 0 also answers 600.
        g.column_width = width > 0 ? std::min(width, measure) : measure;
        g.band_width = g.column_width;
        g.column_margin = 0;
        g.element_width = g.column_width;
    }
    return g;
}

ui::Size shape_pass(const ShapeInputs& inputs, ui::KnownDimensions known, ui::AvailableSpace available) {
    ElementLayout& state = *inputs.layout;
    const float measure = inputs.style.measure();
    // The width is taken from the first source that has one: the known width, a definite offer,
    // the width of the last pass, the style's measure. Falling back to the last width keeps an
    // indefinite query from wrapping the text anew.
    float w = measure;
    if (known.width) {
        w = *known.width;
    } else if (available.kind == ui::AvailableSpace::Kind::Definite) {
        w = available.pixels;
    } else if (*inputs.last_width) {
        w = **inputs.last_width;
    }
    // NaN would be kept in last_width and spread into the two-column geometry. Zero makes
    // column_geometry choose the measure for the column width.
    if (std::isnan(w)) w = 0;
    *inputs.last_width = w;

    const bool two = state.second_prepared != nullptr || !state.stack_columns.empty();
    const ColumnGeometry g = column_geometry(w, two, measure);
    state.band_width = g.band_width;
    state.column_width = g.column_width;
    state.column_margin = g.column_margin;
    if (!state.main_prepared) return {g.element_width, 2 * inputs.style.line_height};

    ui::TextSystem& text = *inputs.text_system;
    // Columns are compared by identity and the width exactly, so a repeated query with the same
    // inputs skips the rebuild. Opening a stack alone can trigger it, since two bands may narrow
    // the column.
    if (!(state.main_shaped_from == state.main_prepared &&
          state.second_shaped_from == state.second_prepared && state.shaped_width == g.column_width)) {
        // Has to be read before shaped_width is overwritten below. Without a column shaped earlier
        // there is nothing to keep, whatever the width.
        const bool same_width = state.main_shaped_from && state.shaped_width == g.column_width;
        // A reuse map links one old column to one new one, so it is taken out as it is used. Left
        // in place, it would be applied again to blocks that already have their new indices.
        const ReuseMap main_reuse = std::exchange(state.main_reuse, {});
        const ReuseMap second_reuse = std::exchange(state.second_reuse, {});
        if (state.second_prepared) {
            state.second = ShapedColumn::rebuild(*state.second_prepared,
                                                 state.second ? std::move(*state.second) : ShapedColumn{},
                                                 second_reuse, same_width, g.column_width,
                                                 state.advance_cache, text);
        } else {
            // Dropping the column also drops its keys, so the next prune_cache no longer counts
            // them as live.
            state.second.reset();
        }
        state.main = ShapedColumn::rebuild(*state.main_prepared, std::move(state.main), main_reuse,
                                           same_width, g.column_width, state.advance_cache, text);
        state.main_shaped_from = state.main_prepared;
        state.second_shaped_from = state.second_prepared;
        state.shaped_width = g.column_width;
        // The blocks the caret and the other marks stand in are shaped before the first
        // placement: an edited block is among them, so that the frame after a key places the
        // column once rather than again after shaping it.
        shape_pinned(state, inputs, g.column_width);
        state.place_columns();
    }

    // The scroll offset is negative when scrolled down: an offset of -1200 puts the view's top at
    // 1200 in the column.
    const float top = -inputs.scroll.offset().y;
    const float vh = inputs.viewport_height;
    // Placed blocks are const, so a new placement comes as a new object. This reference serves
    // only to choose the anchor; the steps after place_columns read state.main.placed again.
    const auto& main_blocks = state.main.placed->blocks;
    std::optional<size_t> anchor;
    float anchor_top = 0;
    if (!main_blocks.empty()) {
        const auto found = std::partition_point(main_blocks.begin(), main_blocks.end(),
                                                [&](const BlockLayout& b) { return b.bottom() < top; });
        // If the view lies below the last block, the search ends past the list and the last block
        // becomes the anchor.
        anchor = std::min<size_t>(size_t(found - main_blocks.begin()), main_blocks.size() - 1);
        anchor_top = main_blocks[*anchor].top;
    }

    const auto main_pinned = within(inputs.main_pinned, state.main.exact.size());
    const auto second_pinned =
        state.second ? within(inputs.second_pinned, state.second->exact.size()) : std::vector<size_t>{};
    // Exact blocks that turn out shorter than estimated pull further ones into the window, so the
    // window is taken again after each placement. Three rounds bound the work of one pass.
    for (int iteration = 0; iteration < 3; ++iteration) {
        const auto main_window = shaping_window(*state.main.placed, top, vh);
        std::vector<size_t> main_list, second_list;
        if (!state.second) {
            main_list = merge_indices(main_window.first, main_window.second, main_pinned, {});
        } else {
            const auto second_window = shaping_window(*state.second->placed, top, vh);
            const auto main_ids = block_ids(*state.main_prepared);
            const auto second_ids = block_ids(*state.second_prepared);
            // A block is also shaped when the block with its id lies in the other column's window,
            // even if it is outside its own.
            main_list = merge_indices(main_window.first, main_window.second,
                                      blocks_with_ids(main_ids, ids_of(*state.second_prepared, second_window)),
                                      main_pinned);
            second_list = merge_indices(second_window.first, second_window.second,
                                        blocks_with_ids(second_ids, ids_of(*state.main_prepared, main_window)),
                                        second_pinned);
        }
        // The usual way out: when nothing near the view is estimated, the first round ends here
        // without placing again.
        if (state.main.all_exact(main_list) && (!state.second || state.second->all_exact(second_list))) {
            break;
        }
        const auto start = std::chrono::steady_clock::now();
        auto counts = state.main.shape_blocks(*state.main_prepared, main_list, g.column_width,
                                              inputs.style, *inputs.shape_cache, text);
        if (state.second) {
            const auto more = state.second->shape_blocks(*state.second_prepared, second_list, g.column_width,
                                                         inputs.style, *inputs.shape_cache, text);
            counts.keys += more.keys;
            counts.shaped += more.shaped;
        }
        state.shaped_total += counts.keys;
        report_timing("shape", counts.shaped, start);
        prune_cache(*inputs.shape_cache, state);
        const auto place_start = std::chrono::steady_clock::now();
        state.place_columns();
        report_timing("stack", state.main.placed->blocks.size(), place_start);
        // Nothing shaped means that the text system refused what was left; another round would
        // only try and report the same blocks again.
        if (counts.shaped == 0) break;
    }

    if (anchor && *anchor < state.main.placed->blocks.size()) {
        // If the anchor's top moves from 1000 to 940, d is -60 and an offset of -1010 becomes
        // -950, so the block stays 10 above the view's top. Shifts up to half a pixel are let
        // pass, and the cap at 0 keeps the view from going above the start.
        const float d = state.main.placed->blocks[*anchor].top - anchor_top;
        if (std::abs(d) > 0.5f) {
            ui::ScrollHandle handle = inputs.scroll;
            ui::Point offset = handle.offset();
            offset.y = std::min(offset.y - d, 0.0f);
            handle.set_offset(offset);
        }
    }

    float panels_bottom = 0;
    if (state.stack_columns.empty()) {
        state.stack_panels.clear();
    } else {
        // The 32 taken off here returns in content_top, so the first panel's text starts level
        // with the anchor's line. For an anchor at 500 the panel starts at 468 and its content at
        // 500; without an anchor the content starts at 0.
        float y = -32;
        if (inputs.stack_anchor_start && !state.main.placed->blocks.empty()) {
            y = blocks::caret_point(state.main.placed->blocks, *inputs.stack_anchor_start, true).y - 8 - 24;
        }
        std::vector<StackPanelLayout> panels;
        for (size_t i = 0; i < state.stack_columns.size(); ++i) {
            StackPanelLayout panel = shape_panel(*state.stack_columns[i], inputs, g.column_width, state);
            // Panels after the first have 1 more for a separator. A first panel at 468 with 100 of
            // text is 144 high, so the second starts at 612 and its content at 645.
            const float sep = i == 0 ? 0 : 1;
            panel.top = y;
            panel.content_top = y + sep + 32;
            panel.height = panel.placed->height + sep + 44;
            y += panel.height;
            panels.push_back(std::move(panel));
        }
        state.stack_panels = std::move(panels);
        panels_bottom = y;
    }

    float content = state.main.placed->height;
    if (state.second) content = std::max(content, state.second->placed->height);
    content = std::max(content, panels_bottom);
    const float lh = inputs.style.line_height;
    // Empty text still counts as one line, and another line follows the content: with a line
    // height of 24 and an inset of 10, no content gives 58.
    const float height = std::max(content, lh) + lh + inputs.end_inset;
    state.content_height = height;
    return {g.element_width, height};
}

}  // namespace penloft::canvas
