// The writer of the JSON document file: a Loaded as the file's pretty text, every ULID through
// the id map, checkpoint states in full or as deltas against their parent's. Never fails; any
// thread.
#pragma once

#include <string>

#include "penloft/core/format/id_map.h"
#include "penloft/core/format/json_writer.h"
#include "penloft/core/format/loaded.h"
#include "penloft/core/model/document.h"

namespace penloft::core::file {

std::string write_json(const Loaded& loaded);

// One node with its children; a text node with its entries in `anchors` and `marks` when they
// are given.
void write_node(format::JsonWriter& out, const DocNode& node, const IdMap& ids,
                const AnchorsMap* anchors, const MarksMap* marks);
// The configuration as an object ordered by id text, byte by byte.
void write_configuration(format::JsonWriter& out, const AltConfiguration& configuration,
                         const IdMap& ids);

}  // namespace penloft::core::file
