// Blocks of a sequence and plans for moving them. Inside a seq, paragraphs, headings and list
// items are stretches of children separated by runs of markers; these functions cut a seq's
// children into such blocks, find the stretch a move takes along, and plan the move (which runs
// move along, which markers are inserted or deleted, how list items are re-indented). Plans are
// data: nothing here edits a tree. Pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "penloft/core/model/doc_node.h"
#include "penloft/core/model/ulid.h"
#include "penloft/core/session/errors.h"

namespace penloft::core {

// Child indexes [start, end).
struct ChildRange {
    size_t start = 0;
    size_t end = 0;
    bool empty() const { return start == end; }
    bool contains(size_t index) const { return start <= index && index < end; }
    bool operator==(const ChildRange&) const = default;
};

enum class ListKind : uint8_t { None, Unordered, Ordered };

struct Block {
    // The run of markers in front of the content; absent only for a first block that starts
    // with content.
    std::optional<ChildRange> run;
    // The children up to the next marker; empty for a run that ends the sequence.
    ChildRange content;
    bool has_section = false;
    // The smallest level of the run's sections; meaningful with `has_section`.
    uint8_t section_level = 0;
    // None when the run holds a section or no item; else the first item's ordered flag.
    ListKind list = ListKind::None;
    // The first item's depth; meaningful when `list` is not None.
    uint8_t item_depth = 0;
    // The run is exactly one line break: the block goes on from the previous one.
    bool single_break = false;
    bool heading_or_item = false;

    // The run's start when there is a run, else the content's.
    size_t first_child() const { return run ? run->start : content.start; }
    bool operator==(const Block&) const = default;
};

// What a move takes along with the block that holds the node.
enum class ExtentKind : uint8_t {
    // The block alone.
    Block = 0,
    // A heading with every block up to the next heading of the same or a higher rank.
    Section = 1,
    // A list item with its deeper items and the line-break continuations among them.
    Item = 2,
    // A list item with the following items deeper or alike in depth and numbering.
    List = 3,
};

struct BlockExtent {
    size_t first_block = 0;
    size_t last_block = 0;
    // From the first block's first child to the last block's content end.
    ChildRange children;
    bool operator==(const BlockExtent&) const = default;
};

// The first and last marker of a run.
struct MarkerRun {
    Ulid first;
    Ulid last;
    bool operator==(const MarkerRun&) const = default;
};

// Carried out in this order: `lead_run` moved in front of `first_content`; `first`..`last`
// moved before `destination` (the end without one); `own_run_behind` moved before
// `destination`; a para marker inserted before `paragraph_before`; `remove` deleted.
struct BlockMovePlan {
    std::optional<MarkerRun> lead_run;
    Ulid first;
    Ulid last;
    std::optional<Ulid> destination;
    std::optional<MarkerRun> own_run_behind;
    std::optional<Ulid> paragraph_before;
    Ulid first_content;
    std::vector<Ulid> remove;
    bool operator==(const BlockMovePlan&) const = default;
};

// Re-indenting one moved list item.
struct ItemChange {
    Ulid marker;
    bool ordered = false;
    uint8_t depth = 0;
    bool operator==(const ItemChange&) const = default;
};

// A marker found in a subtree, with the outermost alt on the way to it.
struct MarkerInside {
    Ulid marker;
    std::optional<Ulid> outermost_alt;
    bool operator==(const MarkerInside&) const = default;
};

// None when `seq` is not a seq.
std::optional<std::vector<Block>> sequence_blocks(const DocNode& seq);
// The stretch of blocks a move of the node's block takes along. Fails when no block holds the
// node, or when a child of the stretch hides a marker in a nested seq or a take.
[[nodiscard]] std::expected<BlockExtent, MoveError> block_extent(std::span<const Block> blocks,
                                                                 std::span<const DocNode> children,
                                                                 const Ulid& node, ExtentKind kind);
// sequence_blocks and block_extent together; `NoBlock` when `seq` is not a seq.
[[nodiscard]] std::expected<BlockExtent, MoveError> extent_in_sequence(const DocNode& seq,
                                                                       const Ulid& node,
                                                                       ExtentKind kind);
// The first content child of the block holding the node; none when there is no such block or
// it has no content.
std::optional<Ulid> block_start_node(const DocNode& seq, const Ulid& node);
// The plan that moves the node's stretch before the block holding `destination` (the end
// without one); none when the stretch is already there. A plain paragraph run never ends up
// at the start of the sequence, and a run separates the moved stretch from what follows it.
[[nodiscard]] std::expected<std::optional<BlockMovePlan>, MoveError> plan_block_move(
    const DocNode& seq, const Ulid& node, ExtentKind kind, const std::optional<Ulid>& destination);
// The re-indenting of the items of a list-item move to `depth` (the item's own without one),
// taking the numbering of the items around the destination.
[[nodiscard]] std::expected<std::vector<ItemChange>, MoveError> plan_item_move(
    const DocNode& seq, const Ulid& node, ExtentKind kind, const std::optional<Ulid>& destination,
    std::optional<uint8_t> depth);
// The first marker of the subtree, depth first through every take of every alt.
std::optional<MarkerInside> first_marker_in(const DocNode& node);

}  // namespace penloft::core
