/*
 * Lays out and paints a document as one centred column of at most 65 average characters, scrolled
 * inside its bounds. Reading::build splits each block into pieces and segments, layout turns them
 * into runs, shapes and positions, and paint draws that result and records it in state.last_paint.
 * The layout given to paint must come from the reading still in the state, since paint looks up
 * blocks of both by the same index. Each layout rewrites the state's shape cache, so only shapes
 * in use stay there.
 */
#include "penloft/canvas/reading/reading.h"

#include <algorithm>

#include "penloft/canvas/diagnostics.h"
#include "penloft/canvas/font.h"
#include "penloft/canvas/list_marker.h"
#include "penloft/canvas/shape_key.h"
#include "penloft/shared/alternatives/segments.h"
#include "ui/text/text_system.h"
#include "ui/window/window.h"

namespace penloft::canvas::reading {
namespace {

struct BlockLook {
    float font_size = 0;
    float line_height = 0;
    float weight = 400;
};

BlockLook look_of(const shared::TextBlock& block, const ElementStyle& style) {
    // Kind 1 takes the heading sizes. A heading past level 3 has the body's size but still weighs
    // 700.
    if (blocks::kind_of(block) != 1) return {style.font_size, style.line_height, 400};
    const auto [size, line_height] = heading_metrics(block.section_level, style);
    return {size, line_height, 700};
}

float depth_of(const shared::TextBlock& block) {
    // The order matches block_indent: the block's own label first, then a carried one.
    if (block.label.kind != shared::ListKind::None) return block.label.depth;
    if (block.carried.kind != shared::ListKind::None) return block.carried.depth;
    return 0;
}

std::string_view block_text(const shared::DocumentText& shown, const shared::TextBlock& block) {
    // The view points into shown.text and must not outlive it.
    return std::string_view(shown.text).substr(block.start, block.end - block.start);
}

}  // namespace

std::shared_ptr<const Reading> Reading::build(std::shared_ptr<const shared::DocumentText> shown) {
    auto reading = std::make_shared<Reading>();
    marks::MarkCursor cursor(shown->spans);
    for (const auto& block : shown->blocks) {
        // No take is previewed in a reading, hence the false and the default id.
        reading->pieces.push_back(shared::alternatives::segments(block.start, block.end,
                                                                 shown->regions, false, core::Ulid{}));
        reading->segments.push_back(cursor.segments(block.start, block.end));
    }
    // Moved after the loop, which still reads through it.
    reading->shown = std::move(shown);
    return reading;
}

// Cuts the block at each piece and segment edge, as PreparedColumn::text_runs does: one piece of 8
// over segments of 3 and 5 gives runs of 3 and 5. The result is empty without a text or past the
// last block.
std::vector<ui::TextRun> block_runs(const Reading& reading, size_t index, const ElementStyle& style) {
    if (!reading.shown || index >= reading.shown->blocks.size()) return {};
    const auto& block = reading.shown->blocks[index];
    const BlockLook look = look_of(block, style);
    const ui::Font base = font_with_weight(style, look.weight);
    const Palette& palette = style.palette;
    const auto& pieces = reading.pieces[index];
    auto segments = reading.segments[index];
    // A block without marks gets one plain segment over its whole length, so the walk below needs
    // no separate case.
    if (segments.empty()) segments.push_back({block.end - block.start, 0});

    std::vector<ui::TextRun> runs;
    size_t p = 0, s = 0;
    uint64_t piece_left = pieces.empty() ? 0 : pieces[0].length;
    uint64_t segment_left = segments[0].len;
    while (p < pieces.size() && s < segments.size()) {
        const uint64_t step = std::min(piece_left, segment_left);
        // In an empty block both remainders are 0, and one run of length 0 is made to carry its
        // font; runs.empty() keeps it to one.
        if (step > 0 || (piece_left == 0 && segment_left == 0 && runs.empty())) {
            const auto bits = segments[s].marks;
            ui::TextRun run;
            run.len = step;
            run.font = base;
            if (bits & marks::kStrong) run.font.weight = 700;
            if (bits & marks::kEmphasis) run.font.style = ui::FontStyle::Italic;
            switch (pieces[p].kind) {
            case PieceKind::Inside: run.color = palette.accent; break;
            case PieceKind::Highlighted: run.color = tint(palette.ink, palette.faded_alpha); break;
            case PieceKind::Outside: run.color = tint(palette.ink, palette.text_alpha); break;
            }
            if (bits & marks::kUnderline) run.underline = ui::UnderlineStyle{};
            if (bits & marks::kDeleted) run.strikethrough = ui::StrikethroughStyle{};
            runs.push_back(std::move(run));
        }
        piece_left -= step;
        segment_left -= step;
        const bool piece_done = piece_left == 0;
        const bool segment_done = segment_left == 0;
        // The index moves first and is tested before the read, so the last piece's end reads
        // nothing.
        if (piece_done && ++p < pieces.size()) piece_left = pieces[p].length;
        if (segment_done && ++s < segments.size()) segment_left = segments[s].len;
    }
    return runs;
}

ReadingLayout layout(ReadingState& state, ui::Bounds bounds, ui::TextSystem& text_system) {
    ReadingLayout result;
    if (!state.reading || !state.reading->shown) {
        state.cache.entries.clear();
        return result;
    }
    const ElementStyle& style = state.style;
    const auto& shown = *state.reading->shown;
    const float p = style.line_height;
    const float measure = 65 * style.advance_ratio * style.font_size;
    // Leaves a line height on each side. With a measure of 520 and a line height of 24, bounds of
    // 600 give 520, bounds of 300 give 252, and bounds of 40 give 1 instead of a negative width.
    const float w = std::min(measure, std::max(bounds.size.width - 2 * p, 1.0f));
    result.wrap = w;

    // Collects the shapes this pass uses and then replaces the cache, so shapes of former widths
    // or texts are let go.
    decltype(state.cache.entries) used;
    std::vector<BlockShape> shapes;
    for (size_t i = 0; i < shown.blocks.size(); ++i) {
        const auto& block = shown.blocks[i];
        const BlockLook look = look_of(block, style);
        const float indent = depth_of(block) * 3 * style.advance_ratio * style.font_size;
        // A deep list keeps at least a quarter of the column: at 520 an indent of 48 leaves 472,
        // while one of 480 is held to 130.
        const float wrap = std::max(w - indent, w / 4);
        const auto runs = block_runs(*state.reading, i, style);
        const auto text = block_text(shown, block);
        const ShapeKey key = shape_key(text, wrap, look.font_size, runs);
        std::shared_ptr<const WrappedText> shape;
        if (auto found = state.cache.entries.find(key); found != state.cache.entries.end()) {
            shape = found->second;
        } else {
            ++state.cache.shapings;
            auto lines = text_system.shape_text(text, look.font_size, runs, wrap);
            if (lines && !lines->empty()) {
                shape = std::make_shared<const WrappedText>(std::move(lines->back()));
            } else {
                // A refused text is reported and an empty shape is put in its place. It is stored
                // under the same key, so the next layout finds it and does not report again.
                if (!lines) report_failure("paint", ui::message(lines.error()));
                auto empty = text_system.shape_text("", look.font_size, {}, wrap);
                if (!empty || empty->empty()) continue;
                shape = std::make_shared<const WrappedText>(std::move(empty->back()));
            }
        }
        used.insert_or_assign(key, shape);
        BlockShape block_shape = BlockShape::from_shape(shape, look.line_height);
        block_shape.left = indent;
        shapes.push_back(std::move(block_shape));
        result.shapes.push_back(std::move(shape));
    }
    state.cache.entries = std::move(used);
    result.placed = blocks::place(shown.blocks, shapes, {});
    // Centres the column but keeps the margin: 600 wide with a column of 520 gives 40, and 300
    // with 252 gives 24.
    result.left = std::max((bounds.size.width - w) / 2, p);
    result.content_height = 2 * p + result.placed.height;
    const float most = std::max(result.content_height - bounds.size.height, 0.0f);
    // Only the result is clamped; state.scroll keeps its value. Content of 1000 in a height of 600
    // allows 0 to 400, so a scroll of 900 becomes 400.
    result.scroll = std::clamp(state.scroll, 0.0f, most);
    return result;
}

void paint(ReadingState& state, const ReadingLayout& layout, ui::Bounds bounds, ui::Window& window) {
    ReadingPaint record;
    if (!state.reading || !state.reading->shown) {
        // The empty record replaces the former one, so last_paint does not go on describing a
        // reading that is gone.
        state.last_paint = std::move(record);
        return;
    }
    record.drawn = true;
    record.bounds = bounds;
    record.content_height = layout.content_height;
    const ElementStyle& style = state.style;
    const auto& shown = *state.reading->shown;
    const float p = style.line_height;
    const ui::Point origin{bounds.origin.x + layout.left, bounds.origin.y + p - layout.scroll};
    const ui::Hsla marker_colour = tint(style.palette.ink, style.palette.text_alpha);
    window.with_content_mask(ui::ContentMask{bounds}, [&] {
        const auto& placed = layout.placed.blocks;
        for (size_t i = 0; i < placed.size(); ++i) {
            const auto& block = placed[i];
            // Recorded before the visibility test, so blocks out of view have rows too. The tops
            // count from the content's start and do not move with the scroll.
            record.rows.push_back({shown.blocks[i].id, p + block.top, std::max(block.own_height(), block.aligned_height)});
            const float top = origin.y + block.top;
            const float bottom = top + std::max(block.own_height(), block.aligned_height);
            // Blocks wholly out of view are skipped; one that just touches an edge is still drawn.
            if (top > bounds.bottom() || bottom < bounds.top()) continue;
            const ui::Point text_origin{origin.x + block.shape.left, top};
            const auto& shape = layout.shapes[i];
            const std::string_view text = block_text(shown, shown.blocks[i]);
            record.texts.push_back({shared::SharedText(text), text_origin, shape->line().layout().font_size});
            shape->line().paint(text_origin, block.shape.line_height, window.scene_builder());
            record.painted.push_back(i);
            const float natural = shape->natural_width();
            // As wide as the text where it is narrower than its shape: 80 of 520 gives 80, while a
            // longer wrapped text takes the shape's width.
            record.rects.push_back({text_origin,
                                    {std::min(natural, shape->width()),
                                     float(block.shape.lines.size()) * block.shape.line_height}});
            const auto& source = shown.blocks[i];
            // A carried label indents its block but draws no marker.
            if (source.label.kind == shared::ListKind::None) continue;
            const auto marker = list_marker_text(
                {source.label.number, source.label.depth, source.label.kind == shared::ListKind::Numbered});
            const BlockLook look = look_of(source, style);
            const MarkerStyle marker_style{font_with_weight(style, look.weight), look.font_size,
                                           look.line_height};
            // The marker ends one average character before the text, so longer numbers grow to the
            // left.
            const float right = text_origin.x - style.advance_ratio * style.font_size;
            const auto marker_bounds = paint_marker(marker_colour, marker, marker_style, window, right, top);
            record.markers.push_back({marker, i, marker_bounds});
        }
    });
    state.last_paint = std::move(record);
}

}  // namespace penloft::canvas::reading
