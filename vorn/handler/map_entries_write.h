// A new map's entries written in one pass, as a document written into a fresh tree makes them:
// one taking of the locks for all of them instead of one per entry.
#pragma once

#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"

namespace vorn {

class Handler;
class MapHandler;

// An entry to write: a value, or a new empty child container of the type.
struct MapEntryWrite {
    std::string_view key;
    std::variant<VornValue, ContainerType> value;
};

// Writes the entries into `map` in turn: the ops, hints and state that insert and
// insert_container leave called for each, an equal value recording nothing. The new children
// come back attached, in order. MisuseDetachedContainer when the map is detached.
[[nodiscard]] Result<std::vector<Handler>, VornError> insert_all(
    const MapHandler& map, std::span<const MapEntryWrite> entries);

}  // namespace vorn
