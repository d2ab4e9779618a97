// After an edit inside one text node, the outline's texts brought up to date without building
// the outline again: the pane's rows keep their structure while the writer types. Pure over
// its arguments; main thread, like the outline pane.
#pragma once

#include <span>

#include "penloft/core/model/document.h"
#include "penloft/core/model/node_paths.h"
#include "penloft/core/model/ulid.h"
#include "penloft/shared/outline/entries.h"
#include "penloft/shared/outline/entry.h"

namespace penloft::shared::outline {

// Reads again the texts of the innermost entry covering `node` and of every entry above it,
// the only entries whose texts can hold the node's text. `entries` and `lookups` must come
// from the document before an edit that changed texts only, not markers, choice points or
// takes. `paths`, recorded from that same document's tree, spare the searches for the entries'
// nodes; recorded from another tree they give the same texts while no two nodes share a ULID.
// Returns the indices of the entries whose text or detail changed, innermost first.
std::vector<size_t> refresh_texts(std::span<OutlineEntry> entries, const Lookups& lookups,
                                  const core::NodePaths& paths, const core::Document& document,
                                  const core::Ulid& node);

}  // namespace penloft::shared::outline
