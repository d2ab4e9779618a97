// The flex solver's sizing steps: items' base and hypothetical sizes, flex lines, the
// container's content size and the items' cross sizes.
#include <algorithm>

#include "ui/layout/flex_solver.h"

namespace ui::layout_detail {
namespace {

using Kind = AvailableSpace::Kind;

// Min-content and max-content requests carry no amount to subtract from, so they pass through
// unchanged.
AvailableSpace less(AvailableSpace space, float by) {
    if (space.kind != Kind::Definite) return space;
    return AvailableSpace::definite(std::max(0.0f, space.pixels - by));
}

float axis_of(Size size, int axis) {
    return axis == 0 ? size.width : size.height;
}

bool has_auto_margin(const FlexItem& item, int axis) {
    return item.margin_auto[axis][0] || item.margin_auto[axis][1];
}

}  // namespace

// Pushes the in-flow children onto the shared item stack, with fractions resolved against the
// container's inner size. The caller must have marked the stack first, and the items stay valid
// only until that mark is released.
void FlexSolver::collect_items(uint32_t id, const Container& c, bool perform) {
    const Node& node = tree_.nodes[id];
    for (uint32_t i = 0; i < node.child_count; ++i) {
        const uint32_t child_id = tree_.child_ids[node.first_child + i];
        const NodeStyle& style = tree_.nodes[child_id].style;
        if (style.display == Display::None) {
            // Only a layout pass may write to the tree, so a measuring pass just skips the hidden
            // child.
            if (perform) hide_subtree(child_id);
            continue;
        }
        // Absolute boxes take no part in sizing or lines; place_absolute_children handles them
        // once the container's size is known.
        if (style.position == Position::Absolute) continue;

        FlexItem& item = scratch_.items.emplace_back();
        item.id = child_id;
        item.style = &style;
        const BoxModel box = BoxModel::of(style, c.inner);
        item.size = box.size;
        item.min_size = box.min_size;
        item.max_size = box.max_size;
        item.padding_border = box.padding_border_sum;
        for (int axis = 0; axis < 2; ++axis) {
            for (int side = 0; side < 2; ++side) {
                const Dim margin = style.margin[axis][side];
                item.margin_auto[axis][side] = margin.is_auto();
                // Margin fractions are of the containing block's width on both axes.
                item.margin[axis][side] = margin.resolve_or_zero(c.inner[0]);
            }
        }
        item.align = style.align_self.value_or(c.style->align_items);

        // A single line of definite cross size fixes a stretched item's cross size before
        // its main size is known: a column's wrapped text is measured at the column's width.
        if (!item.size[c.cross] && c.single_line && c.inner[c.cross] &&
            item.align == AlignItems::Stretch && !has_auto_margin(item, c.cross)) {
            // In a column 200 wide with margins of 10 on both sides this gives 180. align_cross
            // later reaches the same number, as size_lines sets the line's cross size to the same
            // inner size.
            item.stretched_cross = box.clamp(c.cross, *c.inner[c.cross] - item.margin_sum(c.cross));
        }
    }
}

// Sets the flex basis, raises the main minimum and clamps the first by the second. The basis comes
// from flex_basis, else the style's main size, else the aspect ratio, else the content's
// max-content size.
void FlexSolver::size_item_main(FlexItem& item, const Container& c) {
    const int main = c.main;
    const int cross = c.cross;
    const NodeStyle& style = *item.style;
    const std::optional<float> known_cross =
        item.size[cross] ? item.size[cross] : item.stretched_cross;

    Query content;
    content.known[cross] = known_cross;
    content.available[main] = AvailableSpace::max_content();
    content.available[cross] = less(c.available[cross], item.margin_sum(cross));
    content.parent = c.inner;

    if (auto basis = style.flex_basis.resolve(c.inner[main])) {
        item.flex_basis = *basis;
    } else if (item.size[main]) {
        item.flex_basis = *item.size[main];
    } else if (style.aspect_ratio && known_cross) {
        // BoxModel::of has already applied the ratio to a cross size from the style, so this case
        // serves a stretched one: a cross size of 50 with ratio 2 gives a basis of 100 in a row
        // and 25 in a column.
        item.flex_basis =
            main == 0 ? *known_cross * *style.aspect_ratio : *known_cross / *style.aspect_ratio;
    } else {
        item.flex_basis = axis_of(measure(item.id, content), main);
    }

    // The automatic minimum: no smaller than the content, unless the item scrolls.
    // An empty box's content is its padding and borders, which the minimum holds already.
    const Node& node = tree_.nodes[item.id];
    const bool empty = node.child_count == 0 && node.measured == kNoIndex;
    if (style.min_size[main].is_auto() && !style.is_scroll_container() && !empty) {
        content.available[main] = AvailableSpace::min_content();
        // The item's own size and limits must not colour this answer; they are applied to it as
        // caps below.
        content.content_only = true;
        float content_min = axis_of(measure(item.id, content), main);
        // A set size or maximum caps the automatic minimum: content that needs 140 in an item of
        // size 100 gives a minimum of 100. The padding and borders still hold as the floor,
        // through the max with the old minimum.
        if (item.size[main]) content_min = std::min(content_min, *item.size[main]);
        content_min = std::min(content_min, item.max_size[main]);
        item.min_size[main] = std::max(item.min_size[main], content_min);
    }
    item.hypothetical_main =
        clamp_between(item.flex_basis, item.min_size[main], item.max_size[main]);
}

// Splits the items by their hypothetical main sizes, so size_item_main must have run for all of
// them. At least one line is pushed, even without items; align_cross and size_lines rely on that.
void FlexSolver::break_lines(std::span<FlexItem> items, const Container& c) {
    const auto count = static_cast<uint32_t>(items.size());
    if (c.single_line) {
        scratch_.lines.push_back({0, count, 0, 0});
        return;
    }
    const AvailableSpace space = c.available[c.main];
    // A min-content limit of 0 breaks before each item that would take the line above zero, and an
    // unbounded one keeps all on one line.
    const float limit = space.kind == Kind::Definite     ? space.pixels
                        : space.kind == Kind::MinContent ? 0.0f
                                                         : kUnbounded;
    FlexLine line{0, 0, 0, 0};
    float used = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const float outer = items[i].hypothetical_main + items[i].margin_sum(c.main);
        // The first item of a line is taken whatever its size, so an oversized item gets a line to
        // itself and no line is left empty. With a limit of 100, a gap of 10 and items of 40, 40
        // and 30, the third breaks: 90 + 10 + 30 is 130.
        if (i > line.begin && used + c.gap[c.main] + outer > limit) {
            line.end = i;
            scratch_.lines.push_back(line);
            line = {i, i, 0, 0};
            used = 0;
        }
        used += (i > line.begin ? c.gap[c.main] : 0.0f) + outer;
    }
    line.end = count;
    scratch_.lines.push_back(line);
}

// Gives the inner main size of a container whose own size is not definite. Under a min-content
// request it adds up smallest sizes; otherwise the longest line decides, by hypothetical sizes.
float FlexSolver::content_main_size(std::span<FlexItem> items, std::span<const FlexLine> lines,
                                    const Container& c) {
    const int main = c.main;
    float content = 0;
    if (c.available[main].kind == Kind::MinContent) {
        // Each item at its smallest: side by side on one line, else each on a line of its own.
        float sum = 0;
        for (const FlexItem& item : items) {
            float smallest = item.min_size[main];
            if (item.size[main]) {
                smallest = *item.size[main];
            } else if (item.style->min_size[main].is_auto()) {
                // This is the question size_item_main asked for the automatic minimum, so the
                // cache can answer it. It matters for scroll containers, whose minimum was not
                // raised to their content.
                Query query;
                query.known[c.cross] =
                    item.size[c.cross] ? item.size[c.cross] : item.stretched_cross;
                query.available[main] = AvailableSpace::min_content();
                query.available[c.cross] = less(c.available[c.cross], item.margin_sum(c.cross));
                query.parent = c.inner;
                query.content_only = true;
                smallest = std::max(smallest, axis_of(measure(item.id, query), main));
            }
            const float outer = clamp_between(smallest, item.min_size[main], item.max_size[main]) +
                                item.margin_sum(main);
            sum += outer;
            content = std::max(content, outer);
        }
        // Items of 30 and 50 with a gap of 10 need 90 on one line but only 50 when they may wrap.
        // The empty check keeps the unsigned size() - 1 from wrapping.
        if (c.single_line && !items.empty())
            content = sum + c.gap[main] * static_cast<float>(items.size() - 1);
    } else {
        for (const FlexLine& line : lines) {
            float used = 0;
            for (uint32_t i = line.begin; i < line.end; ++i)
                used += items[i].hypothetical_main + items[i].margin_sum(main);
            // The max with 1 gives an empty line zero gaps instead of an unsigned wrap.
            used += c.gap[main] * static_cast<float>(std::max(1u, line.end - line.begin) - 1);
            content = std::max(content, used);
        }
    }
    const float pb = c.box.padding_border_sum[main];
    // The limits are border-box sizes, so padding and borders go on before the clamp and come off
    // after it: content 50 with 20 of padding and a maximum of 60 leaves 40. The result is not
    // negative, as the minimum holds the padding and borders.
    return c.box.clamp(main, content + pb) - pb;
}

// Needs the final target_main, because both the ratio and the height of wrapped content depend on
// it. Sizes already fixed by the style or by stretching win over both.
void FlexSolver::size_item_cross(FlexItem& item, const Container& c) {
    const int main = c.main;
    const int cross = c.cross;
    if (item.size[cross]) {
        item.hypothetical_cross = *item.size[cross];
        return;
    }
    if (item.stretched_cross) {
        item.hypothetical_cross = *item.stretched_cross;
        return;
    }
    if (const auto ratio = item.style->aspect_ratio) {
        const float by_ratio = main == 0 ? item.target_main / *ratio : item.target_main * *ratio;
        item.hypothetical_cross =
            clamp_between(by_ratio, item.min_size[cross], item.max_size[cross]);
        return;
    }
    Query query;
    query.known[main] = item.target_main;
    query.available[main] = AvailableSpace::definite(item.target_main);
    query.available[cross] = less(c.available[cross], item.margin_sum(cross));
    query.parent = c.inner;
    item.hypothetical_cross = clamp_between(axis_of(measure(item.id, query), cross),
                                            item.min_size[cross], item.max_size[cross]);
}

// Sets each line's cross size and returns the container's inner cross size. For several lines the
// result may differ from their sum, and align_cross deals with the difference.
float FlexSolver::size_lines(std::span<FlexItem> items, std::span<FlexLine> lines,
                             const Container& c) {
    const int cross = c.cross;
    const float pb = c.box.padding_border_sum[cross];
    for (FlexLine& line : lines) {
        if (c.single_line && c.inner[cross]) {
            line.cross_size = *c.inner[cross];
            continue;
        }
        line.cross_size = 0;
        for (uint32_t i = line.begin; i < line.end; ++i)
            line.cross_size =
                std::max(line.cross_size, items[i].hypothetical_cross + items[i].margin_sum(cross));
        if (c.single_line) line.cross_size = c.box.clamp(cross, line.cross_size + pb) - pb;
    }
    if (c.inner[cross]) return *c.inner[cross];
    float sum = c.gap[cross] * static_cast<float>(lines.size() - 1);
    for (const FlexLine& line : lines)
        sum += line.cross_size;
    return c.box.clamp(cross, sum + pb) - pb;
}

}  // namespace ui::layout_detail
