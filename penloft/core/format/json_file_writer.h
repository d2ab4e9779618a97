// The writer of the JSON document file: a Loaded as the file's pretty text, every ULID through
// the id map, checkpoint states in full or as deltas against their parent's. Never fails; any
// thread.
#pragma once

#include <string>

#include "penloft/core/format/id_map.h"
#include "penloft/core/format/json_value.h"
#include "penloft/core/format/json_writer.h"
#include "penloft/core/format/loaded.h"
#include "penloft/core/model/document.h"

namespace penloft::core::file {

std::string write_json(const Loaded& loaded);

// How far below the top node a node may lie for the file to read back: the reader stops at
// its nesting limit, and a node takes two levels (its object, its children), a text node's
// marks and comment ranges two more. The model nests deeper, so a save checks first.
inline constexpr size_t deepest_json_node = (format::json_depth_limit - 4) / 2;
// Whether the document and every checkpoint state lie within `deepest_json_node`.
bool fits_json(const Loaded& loaded);

// One node with its children; a text node with its entries in `anchors` and `marks` when they
// are given.
void write_node(format::JsonWriter& out, const DocNode& node, const IdMap& ids,
                const AnchorsMap* anchors, const MarksMap* marks);
// The configuration as an object ordered by id text, byte by byte.
void write_configuration(format::JsonWriter& out, const AltConfiguration& configuration,
                         const IdMap& ids);

}  // namespace penloft::core::file
