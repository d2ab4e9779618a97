/*
 * Each layout request compares the element's texts, previewed alternative and style with the key
 * of the last preparation and rebuilds the prepared columns when one of them differs. The results
 * go into the shared ElementLayout, while the pinned blocks, scroll handle and caches are captured
 * by a measure callback that runs shape_pass. Preparing has to come first, because the callback
 * reads the columns and their reuse maps from that same ElementLayout.
 */
#include <algorithm>
#include <chrono>

#include "penloft/canvas/diagnostics.h"
#include "penloft/canvas/document/element/document_element.h"
#include "penloft/canvas/document/element/shape_pass.h"
#include "ui/window/window.h"

namespace penloft::canvas {
namespace {

bool same_alternative(const std::optional<core::Ulid>& a, const std::optional<core::Ulid>& b) {
    return a == b;
}

// The last block starting at or before `offset`, else the first.
size_t block_holding(const shared::DocumentText& text, uint64_t offset) {
    const auto& blocks = text.blocks;
    // The search needs the blocks ordered by start. With starts 0, 10 and 25, offset 12 stops at
    // index 2 and gives 1. An empty list would give 0, which is no block, so pinned_blocks returns
    // before asking.
    const auto after = std::partition_point(blocks.begin(), blocks.end(),
                                            [&](const shared::TextBlock& b) { return b.start <= offset; });
    return after == blocks.begin() ? 0 : size_t(after - blocks.begin()) - 1;
}

}  // namespace

std::vector<size_t> DocumentElement::pinned_blocks(ColumnKind column) const {
    const auto& text = column == ColumnKind::Main ? shown : second;
    if (!text || text->blocks.empty()) return {};
    std::vector<size_t> pinned;
    const auto add = [&](uint64_t offset) { pinned.push_back(block_holding(*text, offset)); };
    // Caret and selection belong to the column that caret_column names; the opposite column gets
    // other_caret instead.
    if (caret_column.kind == column) {
        if (caret) add(caret->offset);
        if (selection) {
            add(selection->first);
            add(selection->second);
        }
    } else if (other_caret) {
        add(other_caret->offset);
    }
    if (column == ColumnKind::Main) {
        if (stack && stack->anchor) add(stack->anchor->first);
        for (const auto& peer : anchors)
            add(peer.byte_offset);
        if (current_match && *current_match < find_matches.size()) {
            add(find_matches[*current_match].first);
        }
        if (reveal && reveal->node) {
            // Several regions can carry the same alternative, so the loop goes on after a hit and
            // pins the starting block of each.
            for (const auto& region : text->regions) {
                if (region.alt == *reveal->node) add(region.start);
            }
        }
        for (uint64_t offset : comment_offsets)
            add(offset);
    }
    // std::unique drops only neighbouring repeats, hence the sort: marks in blocks 4, 1, 4 become
    // 1, 4.
    std::sort(pinned.begin(), pinned.end());
    pinned.erase(std::unique(pinned.begin(), pinned.end()), pinned.end());
    return pinned;
}

std::pair<ui::LayoutId, DocumentElement::RequestLayoutState> DocumentElement::request_layout(
    ui::Window& window, ui::App&) {
    if (!shown) shown = std::make_shared<const shared::DocumentText>();
    ElementLayout& state = *layout;
    LayoutKey key{previewed_alternative, style, shown, second};

    bool reprepare = false;
    bool reuse = false;
    if (!state.key || !same_alternative(state.key->previewed_alternative, previewed_alternative) ||
        !(state.key->style == style)) {
        reprepare = true;
    } else if (state.key->main != shown || state.key->second != second) {
        // Texts are compared by pointer, so a new text object counts as a change even if its words
        // are equal. Reuse is offered only here, where alternative and style still match the old
        // columns.
        reprepare = true;
        reuse = true;
    }
    if (reprepare) {
        const auto start = std::chrono::steady_clock::now();
        auto main = PreparedColumn::build(reuse ? state.main_prepared.get() : nullptr, shown,
                                          previewed_alternative, style);
        uint64_t prepared = main.prepared;
        std::optional<PreparedColumn::Built> second_built;
        if (second) {
            second_built = PreparedColumn::build(reuse ? state.second_prepared.get() : nullptr,
                                                 second, previewed_alternative, style);
            prepared += second_built->prepared;
        }
        state.prepared_total += prepared;
        report_timing("prepare", prepared, start);
        // An average advance is filed under font size and weight alone. After a style change
        // another font could find the old number there, so a rebuild without reuse empties the
        // cache.
        if (!reuse) state.advance_cache.clear();
        // The old columns are replaced after the builds that read them. shape_pass detects the
        // change by comparing these pointers with the ones it last shaped from.
        state.main_prepared = std::move(main.column);
        state.main_reuse = std::move(main.reuse);
        state.second_prepared = second_built ? std::move(second_built->column) : nullptr;
        state.second_reuse = second_built ? std::move(second_built->reuse) : ReuseMap{};
        state.key = std::move(key);
    }

    std::vector<std::shared_ptr<const shared::DocumentText>> sources;
    if (stack) {
        for (const auto& panel : stack->panels)
            sources.push_back(panel.shown ? panel.shown : std::make_shared<const shared::DocumentText>());
    }
    // The panels' columns are rebuilt together when a text pointer, the panel order or the style
    // differs. With the stack gone, sources is empty and the old columns are cleared.
    if (sources != state.stack_sources || !state.stack_style || !(*state.stack_style == style)) {
        state.stack_columns.clear();
        for (const auto& source : sources)
            state.stack_columns.push_back(PreparedColumn::build(nullptr, source, std::nullopt, style).column);
        state.stack_sources = std::move(sources);
        state.stack_style = style;
    }

    ShapeInputs inputs;
    inputs.has_stack = stack.has_value();
    if (stack && stack->anchor) inputs.stack_anchor_start = stack->anchor->first;
    inputs.main_pinned = pinned_blocks(ColumnKind::Main);
    inputs.second_pinned = pinned_blocks(ColumnKind::Second);
    inputs.style = style;
    inputs.last_width = last_width;
    // The pointer is shared, not the contents copied: what shape_pass writes is what the caller
    // finds in the state returned below.
    inputs.layout = layout;
    inputs.scroll = scroll;
    inputs.shape_cache = shape_cache;
    const float handle_height = scroll.bounds().size.height;
    inputs.viewport_height = handle_height > 0 ? handle_height : window.viewport_size().height;
    // A raw pointer, so the window's text system has to outlive the callback.
    inputs.text_system = &window.text_system();
    inputs.end_inset = end_inset;

    ui::Style layout_style;
    layout_style.flex_shrink = 0;
    // The page's empty room below a short text takes presses too.
    layout_style.min_height = ui::Fraction{1};
    // The closure owns its inputs and passes them as const, so it can run after this function
    // returns and more than once. The available height is ignored, since the height follows from
    // width and text.
    const ui::LayoutId id = window.request_measured_layout(
        layout_style, [inputs = std::move(inputs)](ui::KnownDimensions known, ui::AvailableSpace width,
                                                   ui::AvailableSpace) {
            return shape_pass(inputs, known, width);
        });
    return {id, layout};
}

}  // namespace penloft::canvas
