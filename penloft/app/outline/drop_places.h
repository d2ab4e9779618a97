// Where a carried outline row may land: the rows that move with it, the drop places worked out
// when a drag starts, and which place the pointer chooses. Rows are 33 px apart; gap k is the
// top edge of shown row k and gap n lies below the last of n shown rows. Pure functions; main
// thread, like the pane.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "penloft/app/outline/rows.h"
#include "penloft/core/model/blocks.h"
#include "penloft/core/model/ulid.h"

namespace penloft::app::outline {

inline constexpr float kRowPitch = 33;

// The left edge of a row's indent, and of a drop line, at `depth`.
inline float indent_x(uint64_t depth) { return 8 + 24 * static_cast<float>(depth); }

struct DropPlace {
    // The carried run is moved before this node; none puts it at the end of the document.
    std::optional<core::Ulid> anchor;
    // The shown row at whose top the line stands; none below the last shown row.
    std::optional<SharedText> row;
    uint64_t depth = 0;
    // The list level a carried item, or a carried list's first item, takes: 1 to 9.
    std::optional<uint8_t> level;
    bool operator==(const DropPlace&) const = default;
};

enum class ListClass : uint8_t { Item, List, Block, Other };

struct ListContext {
    ListClass kind = ListClass::Other;
    uint8_t level = 0;
    bool operator==(const ListContext&) const = default;
};

// What a move of the row's block takes along; none for choice points and takes.
std::optional<core::ExtentKind> block_kind(const OutlineEntry& row);
// An item's own level; a list's first item's level when an item follows it; blocks for
// headings and paragraphs.
ListContext list_context(const Rows& rows, size_t position);
// The row and every row under it; the only item of a list brings its list row first.
std::vector<SharedText> carried_ids(const RowsView& view, size_t position);
// Every place the row may be dropped at, in row order; none for rows that cannot be carried.
std::vector<DropPlace> drop_places(const RowsView& view, std::string_view carried_id);

// The gap a place's line stands at among `shown`; none when its row is not shown.
std::optional<size_t> place_gap(const DropPlace& place, std::span<const SharedText> shown);

struct Target {
    size_t place = 0;
    size_t gap = 0;
};
// The place nearest the pointer: `y` is the pointer's height from the top of the list's
// content (pointer y − list top − scroll, where scroll is 0 at the top and negative below), `x`
// where the carried row's indent would stand. Nearest gap first, then the side of the gap the
// pointer's half-row lies on, then the nearest indent; the first of equals wins.
std::optional<Target> choose_place(std::span<const DropPlace> places,
                                   std::span<const SharedText> shown, float y, float x);

}  // namespace penloft::app::outline
