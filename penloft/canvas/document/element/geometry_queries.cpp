/*
 * Answers geometric questions about text columns that are already laid out: which blocks meet a
 * vertical band, which column a point belongs to, where byte ranges sit, and how far to scroll.
 * Prepaint uses the rectangle and scroll functions to fill a frame, and paint uses the point
 * lookup on a mouse press. Block positions are relative to their column, so the rectangle builders
 * add a column origin to reach window coordinates.
 */
#include <algorithm>

#include "penloft/canvas/document/element/document_element.h"

namespace penloft::canvas {

std::pair<size_t, size_t> visible_blocks(std::span<const BlockLayout> blocks, float top, float bottom) {
    // Both searches are binary, so blocks must run from top to bottom. The result is a half-open
    // index range that includes blocks just touching an edge.
    const auto first = std::partition_point(blocks.begin(), blocks.end(),
                                            [&](const BlockLayout& b) { return b.bottom() < top; });
    const auto end = std::partition_point(first, blocks.end(),
                                          [&](const BlockLayout& b) { return b.top <= bottom; });
    return {size_t(first - blocks.begin()), size_t(end - blocks.begin())};
}

ColumnHit DocumentElement::column_at_point(const FrameGeometry& frame, ui::Point point) {
    if (frame.stack && !frame.stack->panels.empty() && point.x >= frame.stack->area.left()) {
        const PanelGeometry* nearest = nullptr;
        float best = 0;
        for (const auto& panel : frame.stack->panels) {
            // Zero inside the panel, so a point in a gap or past the ends falls to the closest
            // panel, and a tie keeps the earlier one.
            const float distance = std::max(
                {panel.frame.top() - point.y, point.y - panel.frame.bottom(), 0.0f});
            if (nearest == nullptr || distance < best) {
                nearest = &panel;
                best = distance;
            }
        }
        return {{ColumnKind::Stack, nearest->take_id}, nearest->shape_parts.placed,
                point - nearest->text_origin};
    }
    // The boundary is the divider, not the text area, so a point in the margin between them gets a
    // negative x.
    if (frame.second && point.x >= frame.second->divider.left()) {
        return {{ColumnKind::Second, {}}, frame.second->shape_parts.placed, point - frame.second->area.origin};
    }
    return {{ColumnKind::Main, {}}, frame.main_shape_parts.placed, point - frame.main_area.origin};
}

void DocumentElement::range_rects(std::vector<ui::Bounds>& out, std::span<const BlockLayout> blocks,
                                  std::span<const std::optional<SharedRanges>> ranges, size_t first,
                                  size_t last, std::optional<ByteRange> excluded, ui::Point origin) {
    last = std::min(last, blocks.size());
    for (size_t i = first; i < last; ++i) {
        if (i >= ranges.size() || !ranges[i] || !*ranges[i]) continue;
        const auto& block = blocks[i];
        if (!block.shape.shape) continue;
        const TextShape& text = *block.shape.shape;
        for (const auto& [rs, re] : **ranges[i]) {
            // Ranges count from the block's start, the exclusion from the document's. In a block
            // starting at 100, range 5 to 9 becomes 105 to 109: an exclusion of 107 to 112 drops
            // it, one of 109 to 112 does not.
            if (excluded && block.start + rs < excluded->second && excluded->first < block.start + re) continue;
            const uint64_t s0 = std::max<uint64_t>(rs, 0);
            const uint64_t e0 = std::min<uint64_t>(re, block.end - block.start);
            if (s0 >= e0) continue;
            for (size_t k = 0; k < block.shape.lines.size(); ++k) {
                const auto& line = block.shape.lines[k];
                const uint64_t s = std::max<uint64_t>(line.start, s0);
                const uint64_t e = std::min<uint64_t>(line.end, e0);
                if (s >= e) continue;
                const float xl = text.x_for_index(line.start);
                const float xs = text.x_for_index(s);
                out.push_back({{origin.x + block.shape.left + xs - xl,
                                origin.y + block.top + float(k) * block.shape.line_height},
                               {text.x_for_index(e) - xs, block.shape.line_height}});
            }
        }
    }
}

void DocumentElement::margin_bar(std::vector<ui::Bounds>& out, std::span<const BlockLayout> blocks,
                                 std::span<const shared::AlternativeRegion> spans, const core::Ulid& node,
                                 ui::Point origin) {
    for (const auto& block : blocks) {
        // The bar covers the union of the matching rectangles in one block, including gaps between
        // them; a block without a match gets no bar.
        std::optional<float> top, bottom;
        for (const auto& span : spans) {
            if (span.alt != node) continue;
            for (const auto& rect : block.text_rects(span.start, span.end)) {
                top = std::min(top.value_or(rect.top()), rect.top());
                bottom = std::max(bottom.value_or(rect.bottom()), rect.bottom());
            }
        }
        if (top) out.push_back({{origin.x - 14, origin.y + *top}, {2, *bottom - *top}});
    }
}

bool DocumentElement::scroll_into_view(float top, float height, const FrameGeometry& frame,
                                       float margin, float content_height) {
    const float vt = frame.visible.top();
    const float vh = frame.visible.size.height;
    if (vh <= 0) return false;
    float shift = 0;
    if (top < vt + margin) {
        shift = vt + margin - top;
    } else if (top + height > vt + vh - margin - bottom_inset) {
        shift = -(top + height - (vt + vh - margin - bottom_inset));
    } else {
        return false;
    }
    ui::Point offset = scroll.offset();
    // Offsets run from 0 down to minus the overflow. With a 500 high view, 700 of content and an
    // offset of -180, a shift of -50 asks for -230 and is held at -200.
    const float moved = std::min(0.0f, std::max(-std::max(content_height - vh, 0.0f), offset.y + shift));
    if (moved == offset.y) return false;
    offset.y = moved;
    scroll.set_offset(offset);
    return true;
}

}  // namespace penloft::canvas
