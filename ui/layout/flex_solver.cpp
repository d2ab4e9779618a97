/*
 * Sizes and lays out a tree of boxes by recursion: a container measures its children, fixes their
 * sizes, then lays each one out at that size. Measuring only returns a size and can be answered
 * from a cache; laying out runs the same code with perform set and records results in the tree.
 * Childless nodes may ask a measuring callback, while the others collect, size, align and place
 * their items in a fixed order. Nested containers share two scratch stacks, so each call has to
 * give back its range on return.
 */
#include "ui/layout/flex_solver.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "ui/layout/box_model.h"
#include "ui/layout/flex_alignment.h"

namespace ui::layout_detail {
namespace {

Size to_size(const std::array<float, 2>& axes) {
    return {axes[0], axes[1]};
}

// Gives the container's range of a scratch stack back when its solving ends.
template <class T>
class StackMark {
public:
    explicit StackMark(std::vector<T>& stack) : stack_(stack), size_(stack.size()) {}
    // Containers solved further down have given back their ranges by now, so this drops only the
    // owner's entries. Shrinking keeps the capacity for the next container.
    ~StackMark() { stack_.resize(size_); }
    StackMark(const StackMark&) = delete;
    StackMark& operator=(const StackMark&) = delete;
    size_t begin() const { return size_; }

private:
    std::vector<T>& stack_;
    size_t size_;
};

// Grows or shrinks the items of one line toward the container's inner main size,
// freezing those that their limits stop, until the free space is spent.
void resolve_flexible_lengths(std::span<FlexItem> line, float inner_main, float gap_total,
                              int main) {
    float hypothetical_sum = gap_total;
    for (const FlexItem& item : line)
        hypothetical_sum += item.hypothetical_main + item.margin_sum(main);
    // One direction holds for the whole line and is chosen from the clamped sizes, not from the
    // bases.
    const bool growing = hypothetical_sum < inner_main;

    for (FlexItem& item : line) {
        item.target_main = item.hypothetical_main;
        const float factor = growing ? item.style->flex_grow : item.style->flex_shrink;
        // An item whose limit already holds it back in the chosen direction cannot flex: when
        // growing, a basis of 120 cut to a maximum of 100 stays at 100.
        item.frozen = factor == 0 || (growing && item.flex_basis > item.hypothetical_main) ||
                      (!growing && item.flex_basis < item.hypothetical_main);
    }
    auto free_space = [&] {
        float used = gap_total;
        for (const FlexItem& item : line)
            used += (item.frozen ? item.target_main : item.flex_basis) + item.margin_sum(main);
        return inner_main - used;
    };
    // Taken after the first freezing and kept for all rounds, because factors that sum to less
    // than 1 claim a share of this amount.
    const float initial_free = free_space();

    for (;;) {
        float factor_sum = 0;
        float scaled_shrink_sum = 0;
        for (const FlexItem& item : line) {
            if (item.frozen) continue;
            factor_sum += growing ? item.style->flex_grow : item.style->flex_shrink;
            // Shrinking is weighted by the basis without padding and borders, so large items give
            // up more. Bases of 200 and 100 with equal factors and 60 too much lose 40 and 20.
            scaled_shrink_sum += item.style->flex_shrink *
                                 std::max(0.0f, item.flex_basis - item.padding_border[main]);
        }
        if (std::all_of(line.begin(), line.end(), [](const FlexItem& i) { return i.frozen; }))
            break;

        float remaining = free_space();
        // A lone item with flex_grow 0.5 and 100 free takes only 50, not all of it.
        if (factor_sum < 1 && std::abs(initial_free * factor_sum) < std::abs(remaining))
            remaining = initial_free * factor_sum;

        float total_violation = 0;
        for (FlexItem& item : line) {
            if (item.frozen) continue;
            float target = item.flex_basis;
            if (growing && factor_sum > 0) {
                target += remaining * item.style->flex_grow / factor_sum;
            } else if (!growing && scaled_shrink_sum > 0) {
                const float scaled = item.style->flex_shrink *
                                     std::max(0.0f, item.flex_basis - item.padding_border[main]);
                target += remaining * scaled / scaled_shrink_sum;
            }
            const float clamped = clamp_between(target, item.min_size[main], item.max_size[main]);
            // Positive when the minimum pushed the item up, negative when the maximum cut it down.
            item.violation = clamped - target;
            item.target_main = clamped;
            total_violation += item.violation;
        }
        bool froze = false;
        for (FlexItem& item : line) {
            if (item.frozen) continue;
            // Freezing only the side that outweighs the other leaves the rest free to take up the
            // difference. Two equal growers from 0 in 200, the first with a maximum of 50, both
            // aim for 100; the total is -50, so the first freezes and the second gets 150 in the
            // next round.
            if (total_violation == 0 || (total_violation > 0 && item.violation > 0) ||
                (total_violation < 0 && item.violation < 0))
                item.frozen = froze = true;
        }
        // Sums that overflow to infinity leave no violation to freeze by; stop rather than spin.
        if (!froze)
            for (FlexItem& item : line)
                item.frozen = true;
    }
}

}  // namespace

FlexSolver::FlexSolver(LayoutTree& tree, FlexScratch& scratch, uint32_t computation)
    : tree_(tree), scratch_(scratch), computation_(computation) {
    // Every container's items are its children and the containers being solved at once form
    // one chain of ancestors, so no stack outgrows the tree: references into them stay valid.
    scratch_.items.reserve(tree_.nodes.size());
    // A line holds at least one item, apart from the single empty line of a container with no
    // in-flow children. That container still has a child, as compute_flex is entered only with
    // children, so the node count bounds the lines too.
    scratch_.lines.reserve(tree_.nodes.size());
}

// Stores the node's size but not its position, which the caller writes afterwards.
Size FlexSolver::layout(uint32_t id, const Query& query) {
    const Size size = compute(id, query, true);
    Node& node = tree_.nodes[id];
    node.size = size;
    node.laid_out_in = computation_;
    return size;
}

Size FlexSolver::measure(uint32_t id, const Query& query) {
    return compute(id, query, false);
}

Size FlexSolver::compute(uint32_t id, const Query& asked, bool perform) {
    // A known size makes the space around it moot: one question, one cached answer.
    Query query = asked;
    for (int axis = 0; axis < 2; ++axis)
        if (query.known[axis]) query.available[axis] = AvailableSpace::definite(*query.known[axis]);
    Node& node = tree_.nodes[id];
    if (node.style.display == Display::None) {
        if (perform) hide_subtree(id);
        return {};
    }
    // A layout pass skips the cache in both directions, because a stored size would leave the
    // positions below this node unwritten.
    if (!perform) {
        if (auto known = tree_.answers.find(node.sizes, query, computation_)) return *known;
    }
    const Size size =
        node.child_count == 0 ? compute_leaf(id, query, perform) : compute_flex(id, query, perform);
    if (!perform) tree_.answers.add(tree_.nodes[id].sizes, query, size, computation_);
    return size;
}

// Clears the whole subtree, so that no geometry from an earlier layout stays on hidden nodes.
void FlexSolver::hide_subtree(uint32_t id) {
    Node& node = tree_.nodes[id];
    node.position = {};
    node.size = {};
    node.content = {};
    node.laid_out_in = computation_;
    for (uint32_t i = 0; i < node.child_count; ++i)
        hide_subtree(tree_.child_ids[node.first_child + i]);
}

// Works in content-box sizes: the caller takes off padding and borders before and adds them after.
// The callback's answers have a cache of their own beside the per-node one, so a layout pass can
// reuse what measuring found.
Size FlexSolver::call_measure(uint32_t measured, const Query& content_query) {
    MeasuredLeaf& leaf = tree_.measured[measured];
    if (auto known = tree_.answers.find(leaf.answers, content_query, computation_)) return *known;
    const Size answer =
        leaf.measure(KnownDimensions{content_query.known[0], content_query.known[1]},
                     content_query.available[0], content_query.available[1]);
    // A callback's slip (no number, a negative size) must not spread through the frame.
    auto sane = [](float v) { return std::isfinite(v) && v > 0 ? v : 0.0f; };
    const Size size{sane(answer.width), sane(answer.height)};
    tree_.answers.add(tree_.measured[measured].answers, content_query, size, computation_);
    return size;
}

Size FlexSolver::compute_leaf(uint32_t id, const Query& query, bool perform) {
    const Node& node = tree_.nodes[id];
    BoxModel box = BoxModel::of(node.style, query.parent);
    // This must come before the known sizes are set, since it clears both axes and would drop
    // them.
    if (query.content_only) box.drop_style_size();
    for (int axis = 0; axis < 2; ++axis)
        if (query.known[axis]) box.size[axis] = query.known[axis];
    box.fill_by_ratio(node.style.aspect_ratio);

    std::array<float, 2> content = box.padding_border_sum;
    // When both axes are settled the callback could not change the size, so it is not asked.
    if (node.measured != kNoIndex && !(box.size[0] && box.size[1])) {
        Query inner;
        for (int axis = 0; axis < 2; ++axis) {
            if (box.size[axis])
                inner.known[axis] = std::max(0.0f, *box.size[axis] - box.padding_border_sum[axis]);
            // The maximum is a border-box size and bounds the space as well: 300 available, a
            // maximum of 200 and 20 of padding offer the content 180.
            inner.available[axis] = inner_space(query.available[axis], box.padding_border_sum[axis],
                                                box.max_size[axis]);
        }
        const Size measured = call_measure(node.measured, inner);
        content = {measured.width + box.padding_border_sum[0],
                   measured.height + box.padding_border_sum[1]};
    }
    std::array<float, 2> size{};
    // Settled sizes stand as they are; only a size found from the content still has to meet the
    // limits.
    for (int axis = 0; axis < 2; ++axis)
        size[axis] = box.size[axis] ? *box.size[axis] : box.clamp(axis, content[axis]);
    if (perform) tree_.nodes[id].content = to_size(content);
    return to_size(size);
}

// Runs the solver's steps, each of which reads what the one before wrote: bases and minimums,
// lines, flexed main sizes, cross sizes, alignment and, in a layout pass, placement.
Size FlexSolver::compute_flex(uint32_t id, const Query& query, bool perform) {
    const Node& node = tree_.nodes[id];
    Container c;
    c.style = &node.style;
    c.main = node.style.main_axis();
    c.cross = 1 - c.main;
    c.reverse = node.style.is_reverse();
    c.single_line = node.style.wrap == FlexWrap::NoWrap;
    c.box = BoxModel::of(node.style, query.parent);
    if (query.content_only) c.box.drop_style_size();
    for (int axis = 0; axis < 2; ++axis)
        if (query.known[axis]) c.box.size[axis] = query.known[axis];
    c.box.fill_by_ratio(node.style.aspect_ratio);
    // A measuring pass can stop here, as the children cannot alter a size fixed on both axes. A
    // layout pass goes on, because they still need their places.
    if (!perform && c.box.size[0] && c.box.size[1]) return {*c.box.size[0], *c.box.size[1]};

    for (int axis = 0; axis < 2; ++axis) {
        const float pb = c.box.padding_border_sum[axis];
        if (c.box.size[axis]) {
            // inner stays unset on an axis sized by its content, which is how later steps tell the
            // two cases apart.
            c.inner[axis] = std::max(0.0f, *c.box.size[axis] - pb);
            c.available[axis] = AvailableSpace::definite(*c.inner[axis]);
        } else {
            c.available[axis] = inner_space(query.available[axis], pb, c.box.max_size[axis]);
        }
        c.gap[axis] = std::max(0.0f, node.style.gap[axis].resolve_or_zero(c.inner[axis]));
    }
    const int main = c.main;
    const int cross = c.cross;

    // The mark must be taken before collect_items pushes, or the items would outlive this call and
    // mix with the parent's.
    StackMark item_mark(scratch_.items);
    collect_items(id, c, perform);
    const std::span<FlexItem> items(scratch_.items.data() + item_mark.begin(),
                                    scratch_.items.size() - item_mark.begin());
    for (FlexItem& item : items)
        size_item_main(item, c);

    StackMark line_mark(scratch_.lines);
    break_lines(items, c);
    const std::span<FlexLine> lines(scratch_.lines.data() + line_mark.begin(),
                                    scratch_.lines.size() - line_mark.begin());

    // A container sized by its content gets its main size here, before flexing, so that items grow
    // or shrink to fit that result.
    const float inner_main = c.inner[main] ? *c.inner[main] : content_main_size(items, lines, c);
    for (const FlexLine& line : lines) {
        const auto line_items = items.subspan(line.begin, line.end - line.begin);
        const float gap_total =
            line_items.empty() ? 0.0f : c.gap[main] * static_cast<float>(line_items.size() - 1);
        resolve_flexible_lengths(line_items, inner_main, gap_total, main);
    }
    // Cross sizes wait for the flexed main sizes: a text's height depends on the width it ends up
    // with.
    for (FlexItem& item : items)
        size_item_cross(item, c);
    const float inner_cross = size_lines(items, lines, c);
    align_main(items, lines, c, inner_main);
    align_cross(items, lines, c, inner_cross);

    std::array<float, 2> inner_used{};
    inner_used[main] = inner_main;
    inner_used[cross] = inner_cross;
    const Size size{inner_used[0] + c.box.padding_border_sum[0],
                    inner_used[1] + c.box.padding_border_sum[1]};
    if (!perform) return size;

    // content_extent reads the positions of in-flow and absolute children alike, so both must be
    // placed before it runs.
    place_items(items, c, inner_used);
    place_absolute_children(id, c, size, inner_used);
    tree_.nodes[id].content = content_extent(id, c);
    return size;
}

}  // namespace ui::layout_detail
