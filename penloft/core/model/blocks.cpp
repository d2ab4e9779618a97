/*
 * Divides the children of a seq into blocks, each a run of markers and the content after it, and
 * plans moves of them without touching the tree. `sequence_blocks` makes the division, and
 * `block_extent` widens the block holding a node to the stretch that travels with it. Both
 * planners start from `locate` and `insertion_index`; one then settles which nodes and marker runs
 * move, the other which depth and ordered flag the moved items get. Blocks store child indices, so
 * they hold only for the unchanged child list they were made from.
 */
#include "penloft/core/model/blocks.h"

#include <algorithm>

#include "penloft/core/model/tree_queries.h"

namespace penloft::core {
namespace {

// Null for a child that is no marker. The pointer reaches into the node and lives no longer than
// it.
const MarkerKind* marker_of(const DocNode& node) {
    const auto* marker = node.get<MarkerNode>();
    return marker ? &marker->marker : nullptr;
}

bool is_item(const Block& block) {
    return block.list != ListKind::None;
}

// The index of the child whose subtree holds the node.
std::optional<size_t> child_holding(std::span<const DocNode> children, const Ulid& node) {
    for (size_t i = 0; i < children.size(); ++i) {
        if (find_node(children[i], node)) return i;
    }
    return std::nullopt;
}

// Blocks cover the children without gaps, so a child of the sequence lands in exactly one, through
// its run or its content.
std::optional<size_t> block_holding(std::span<const Block> blocks, size_t child) {
    for (size_t j = 0; j < blocks.size(); ++j) {
        if (blocks[j].content.contains(child) ||
            (blocks[j].run && blocks[j].run->contains(child))) {
            return j;
        }
    }
    return std::nullopt;
}

// Whether the block after `from` in a stretch of kind `kind` goes on with it.
bool continues(const Block& from, const Block& next, ExtentKind kind) {
    // A line after a lone break belongs to the item before it; a heavier run starts a paragraph of
    // its own.
    const bool continuation = !is_item(next) && next.single_break && !next.has_section;
    switch (kind) {
        case ExtentKind::Block:
            return false;
        case ExtentKind::Section:
            // A section of level 2 takes in plain blocks, items and headings of level 3, and ends
            // at the next heading of level 2 or 1.
            return !next.has_section || next.section_level > from.section_level;
        case ExtentKind::Item:
            return is_item(next) ? next.item_depth > from.item_depth : continuation;
        case ExtentKind::List:
            // A list also takes in its siblings, but an item of the same depth and the other list
            // kind starts a new list.
            if (!is_item(next)) return continuation;
            return next.item_depth > from.item_depth ||
                   (next.item_depth == from.item_depth && next.list == from.list);
    }
    return false;
}

// Asking for a section from a plain block, or for an item or list from a block that is no item,
// gives just that block.
bool extends(const Block& first, ExtentKind kind) {
    switch (kind) {
        case ExtentKind::Block:
            return false;
        case ExtentKind::Section:
            return first.has_section;
        case ExtentKind::Item:
        case ExtentKind::List:
            return is_item(first);
    }
    return false;
}

// The run must not be empty, since its last marker is read at `end - 1`.
MarkerRun run_markers(std::span<const DocNode> children, const ChildRange& run) {
    return {children[run.start].id(), children[run.end - 1].id()};
}

void append_run(std::vector<Ulid>& out, std::span<const DocNode> children, const ChildRange& run) {
    for (size_t i = run.start; i < run.end; ++i)
        out.push_back(children[i].id());
}

// The blocks of a seq and the stretch of the node.
struct Located {
    std::vector<Block> blocks;
    BlockExtent extent;
};

std::expected<Located, MoveError> locate(const DocNode& seq, const Ulid& node, ExtentKind kind) {
    auto blocks = sequence_blocks(seq);
    if (!blocks) return std::unexpected(MoveError::NoBlock{node});
    // `sequence_blocks` has succeeded, so the node is known to be a seq and its children can be
    // read unchecked.
    const auto extent = block_extent(*blocks, seq.get<SeqNode>()->children, node, kind);
    if (!extent) return std::unexpected(extent.error());
    return Located{std::move(*blocks), *extent};
}

// The first child of the block holding the destination, or the end of the sequence.
std::expected<size_t, MoveError> insertion_index(const Located& located,
                                                 std::span<const DocNode> children,
                                                 const std::optional<Ulid>& destination) {
    size_t index = children.size();
    if (destination) {
        const auto child = child_holding(children, *destination);
        const auto block = child ? block_holding(located.blocks, *child) : std::nullopt;
        if (!block) return std::unexpected(MoveError::NoBlock{*destination});
        index = located.blocks[*block].first_child();
    }
    const ChildRange& stretch = located.extent.children;
    // Only indices strictly inside are refused: for a stretch of children 2 to 5, end not
    // included, these are 3 and 4. Its own start and end pass, as places where it already stands.
    if (stretch.start < index && index < stretch.end) {
        return std::unexpected(MoveError::DestinationInBlock{});
    }
    return index;
}

}  // namespace

// Every block after the first starts with a run, because content stops only at a marker. Only the
// last block can have empty content, when markers end the sequence. The planners below count on
// both.
std::optional<std::vector<Block>> sequence_blocks(const DocNode& seq) {
    const auto* node = seq.get<SeqNode>();
    if (!node) return std::nullopt;
    const std::vector<DocNode>& children = node->children;
    std::vector<Block> blocks;
    size_t i = 0;
    while (i < children.size()) {
        Block block;
        const size_t run_start = i;
        unsigned weight = 0;
        bool has_item = false;
        for (; i < children.size(); ++i) {
            const MarkerKind* marker = marker_of(children[i]);
            if (!marker) break;
            // A break weighs 1 and any other marker 2, so two breaks weigh as much as one
            // paragraph marker, and only a run of exactly one break gives `single_break`.
            weight += marker->type == MarkerKind::Type::Break ? 1 : 2;
            if (marker->type == MarkerKind::Type::Section) {
                // With several section markers in a run the lowest level wins: 3 and 1 give 1.
                block.section_level = block.has_section
                                          ? std::min(block.section_level, marker->level)
                                          : marker->level;
                block.has_section = true;
            } else if (marker->type == MarkerKind::Type::Item && !has_item) {
                // The first item marker of a run decides the list kind and depth; later ones
                // change neither.
                has_item = true;
                block.list = marker->ordered ? ListKind::Ordered : ListKind::Unordered;
                block.item_depth = marker->depth;
            }
        }
        if (i > run_start) block.run = ChildRange{run_start, i};
        // A section marker outranks an item marker in the same run, so the block reads as a
        // heading and not as a list item.
        if (block.has_section) {
            block.list = ListKind::None;
            block.item_depth = 0;
        }
        block.single_break = weight == 1;
        block.heading_or_item = block.has_section || has_item;
        const size_t content_start = i;
        while (i < children.size() && !marker_of(children[i]))
            ++i;
        block.content = ChildRange{content_start, i};
        blocks.push_back(block);
    }
    return blocks;
}

std::optional<MarkerInside> first_marker_in(const DocNode& node) {
    if (node.get<MarkerNode>()) return MarkerInside{node.id(), std::nullopt};
    const auto* children = node.children();
    if (!children) return std::nullopt;
    for (const DocNode& child : *children) {
        if (auto found = first_marker_in(child)) {
            // Overwritten at each alt on the way back up, so the one left is the alt nearest the
            // node the search began at.
            if (node.get<AltNode>()) found->outermost_alt = node.id();
            return found;
        }
    }
    return std::nullopt;
}

std::expected<BlockExtent, MoveError> block_extent(std::span<const Block> blocks,
                                                   std::span<const DocNode> children,
                                                   const Ulid& node, ExtentKind kind) {
    const auto child = child_holding(children, node);
    const auto first = child ? block_holding(blocks, *child) : std::nullopt;
    if (!first) return std::unexpected(MoveError::NoBlock{node});
    size_t last = *first;
    if (extends(blocks[*first], kind)) {
        // Each next block is compared with the first of the stretch, not with the one before it,
        // so a deeper item does not narrow what follows.
        while (last + 1 < blocks.size() && continues(blocks[*first], blocks[last + 1], kind))
            ++last;
    }
    const ChildRange range{blocks[*first].first_child(), blocks[last].content.end};
    // Markers directly in the sequence are the blocks' own runs and may move. One nested inside
    // another child refuses the move: an alt around it is reported as a shared take, anything else
    // as a marker outside the sequence.
    for (size_t i = range.start; i < range.end; ++i) {
        if (marker_of(children[i])) continue;
        if (const auto found = first_marker_in(children[i])) {
            if (found->outermost_alt)
                return std::unexpected(MoveError::SharesTake{*found->outermost_alt});
            return std::unexpected(MoveError::MarkerOutsideSequence{found->marker});
        }
    }
    return BlockExtent{*first, last, range};
}

std::expected<BlockExtent, MoveError> extent_in_sequence(const DocNode& seq, const Ulid& node,
                                                         ExtentKind kind) {
    const auto blocks = sequence_blocks(seq);
    if (!blocks) return std::unexpected(MoveError::NoBlock{node});
    return block_extent(*blocks, seq.get<SeqNode>()->children, node, kind);
}

// Gives the first content child even when `node` lies in the block's run, and none for a run with
// no content after it.
std::optional<Ulid> block_start_node(const DocNode& seq, const Ulid& node) {
    const auto blocks = sequence_blocks(seq);
    if (!blocks) return std::nullopt;
    const std::vector<DocNode>& children = seq.get<SeqNode>()->children;
    const auto child = child_holding(children, node);
    const auto block = child ? block_holding(*blocks, *child) : std::nullopt;
    if (!block || (*blocks)[*block].content.empty()) return std::nullopt;
    return children[(*blocks)[*block].content.start].id();
}

// Besides the nodes to move, the plan says what happens to the marker runs at the seams, so that
// neighbouring blocks stay apart and no plain run is left to start the sequence. An empty optional
// means that the stretch is already in place.
std::expected<std::optional<BlockMovePlan>, MoveError> plan_block_move(
    const DocNode& seq, const Ulid& node, ExtentKind kind, const std::optional<Ulid>& destination) {
    const auto located = locate(seq, node, kind);
    if (!located) return std::unexpected(located.error());
    const std::vector<DocNode>& children = seq.get<SeqNode>()->children;
    const auto index = insertion_index(*located, children, destination);
    if (!index) return std::unexpected(index.error());
    const std::vector<Block>& blocks = located->blocks;
    const BlockExtent& extent = located->extent;
    const size_t insert_at = *index;
    if (insert_at == extent.children.start || insert_at == extent.children.end) {
        return std::optional<BlockMovePlan>{};
    }
    const Block& first_block = blocks[extent.first_block];
    // A lone run at the end of the sequence has no content to move.
    if (first_block.content.empty()) return std::unexpected(MoveError::NoBlock{node});

    const Block* next =
        extent.last_block + 1 < blocks.size() ? &blocks[extent.last_block + 1] : nullptr;
    // Once a stretch leaves the front, the next block comes first and its plain run separates
    // nothing any more. A heading's or item's run is not plain: it gives the block its kind and
    // must stay.
    const bool follow = extent.children.start == 0 && next && next->run && !next->heading_or_item;
    const bool own_run_plain = first_block.run && !first_block.heading_or_item;

    BlockMovePlan plan;
    plan.first = children[extent.children.start].id();
    plan.last = children[extent.children.end - 1].id();
    plan.first_content = children[first_block.content.start].id();
    if (insert_at < children.size()) plan.destination = children[insert_at].id();
    if (insert_at == 0) {
        if (blocks.front().run) {
            // The old first block's run will part it from the moved content, so the moved block's
            // plain run is not needed.
            if (own_run_plain) append_run(plan.remove, children, *first_block.run);
        } else if (own_run_plain) {
            // The run changes sides: in text A, paragraph marker, text B, moving B to the front
            // leaves the marker between B and A.
            plan.own_run_behind = run_markers(children, *first_block.run);
        } else {
            // The moved run makes a heading or item and has to stay in front of its content, so
            // the old first block needs a new paragraph marker.
            plan.paragraph_before = plan.destination;
        }
        // The stretch cannot start the sequence here (that move would be none), so no run
        // after it needs removing.
    } else if (!first_block.run) {
        // Only the first block can lack a run, so the stretch is leaving the front and needs a
        // marker at its new place. It takes the next block's plain run along: A, marker, B becomes
        // B, marker, A.
        if (follow) {
            plan.lead_run = run_markers(children, *next->run);
            plan.first = plan.lead_run->first;
        } else {
            // The next block's run makes a heading or item and stays with it, so a new paragraph
            // marker goes before the moved content.
            plan.paragraph_before = plan.first_content;
        }
    } else if (follow) {
        // The stretch brings its own run, so the plain one left at the front is removed.
        append_run(plan.remove, children, *next->run);
    }
    return plan;
}

// Reports only the markers whose depth or ordered flag changes, not the move itself. Without a
// `depth` the item keeps its own.
std::expected<std::vector<ItemChange>, MoveError> plan_item_move(
    const DocNode& seq, const Ulid& node, ExtentKind kind, const std::optional<Ulid>& destination,
    std::optional<uint8_t> depth) {
    const auto located = locate(seq, node, kind);
    if (!located) return std::unexpected(located.error());
    const std::vector<Block>& blocks = located->blocks;
    const BlockExtent& extent = located->extent;
    const Block& item = blocks[extent.first_block];
    if (!is_item(item)) return std::unexpected(MoveError::NotAListItem{node});
    const std::vector<DocNode>& children = seq.get<SeqNode>()->children;
    const auto index = insertion_index(*located, children, destination);
    if (!index) return std::unexpected(index.error());

    const int target = depth.value_or(item.item_depth);
    // Settled to a flag, settled to none, or unsettled (the outer optional empty).
    std::optional<std::optional<bool>> flag;
    // Looks for the list the item will join. An item at the target depth gives its flag; a
    // shallower item, a heading or a new paragraph ends the search with none. Deeper items and
    // lines after a lone break settle nothing, and the search goes on past them.
    const auto settle = [&](const Block& block) {
        if (is_item(block) && block.item_depth == target) {
            flag = std::optional(block.list == ListKind::Ordered);
        } else if (is_item(block) ? block.item_depth < target
                                  : !(block.single_break && !block.has_section)) {
            flag = std::optional<bool>{};
        }
    };
    // The moved blocks have no say in which list they join.
    const auto outside = [&](size_t j) { return j < extent.first_block || j > extent.last_block; };
    // Goes from the insertion point back to the start, nearest block first. The blocks after the
    // point are asked only if this settles nothing; a settled none counts as an answer too.
    for (size_t j = blocks.size(); j-- > 0 && !flag;) {
        if (outside(j) && blocks[j].first_child() < *index) settle(blocks[j]);
    }
    for (size_t j = 0; j < blocks.size() && !flag; ++j) {
        if (outside(j) && blocks[j].first_child() >= *index) settle(blocks[j]);
    }
    // Settled to none and unsettled now mean the same: the moved items keep their own flags.
    const std::optional<bool> destination_flag = flag.value_or(std::nullopt);

    // The whole stretch shifts by one difference, so nesting is kept: an item moved from depth 1
    // to 3 takes its child from 2 to 4.
    const int delta = target - item.item_depth;
    std::vector<ItemChange> changes;
    for (size_t i = extent.children.start; i < extent.children.end; ++i) {
        const MarkerKind* marker = marker_of(children[i]);
        if (!marker || marker->type != MarkerKind::Type::Item) continue;
        const int moved = marker->depth + delta;
        // One item past the deepest level fails the whole plan, while a depth that would fall
        // below 1 is held at 1.
        if (moved > MoveError::deepest_level) return std::unexpected(MoveError::TooDeep{});
        const auto new_depth = static_cast<uint8_t>(std::max(moved, 1));
        // Only items that land at the target depth take the joined list's flag; nested ones keep
        // theirs.
        const bool ordered =
            destination_flag && new_depth == target ? *destination_flag : marker->ordered;
        if (new_depth != marker->depth || ordered != marker->ordered) {
            changes.push_back(ItemChange{children[i].id(), ordered, new_depth});
        }
    }
    return changes;
}

}  // namespace penloft::core
