// The stretch of the shown text that belongs to an outline entry, for the outline pane's
// context menu: with the entries nested under it, or its block alone, or from its own text
// on. Offsets are the projection's. Pure functions; any thread.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "penloft/core/model/projection.h"
#include "penloft/core/model/ulid.h"
#include "penloft/shared/outline/entries.h"
#include "penloft/shared/outline/entry.h"

namespace penloft::shared::outline {

// None when the entry is not found or its start is not shown. An end that is not shown falls
// back to the end of the shown text.
using TextRange = std::optional<core::OffsetRange>;

// From the entry's block to the block of the next entry no deeper than it.
TextRange range_with_children(std::span<const OutlineEntry> entries, const IdLookup& by_id,
                              const core::Projection& projection, std::string_view id);
// The same for the innermost entry covering the node.
TextRange range_with_children_of_node(std::span<const OutlineEntry> entries,
                                      const NodeLookup& by_node, const core::Projection& projection,
                                      const core::Ulid& node);
// From the entry's block to the next heading, paragraph or item.
TextRange block_range_of_node(std::span<const OutlineEntry> entries, const NodeLookup& by_node,
                              const core::Projection& projection, const core::Ulid& node);
// From the entry's own node (a shown text or choice point) to the next heading, paragraph or
// item.
TextRange text_range_of_node(std::span<const OutlineEntry> entries, const NodeLookup& by_node,
                             const core::Projection& projection, const core::Ulid& node);

}  // namespace penloft::shared::outline
