// MapEntryRef: a live entry of a map, borrowed from the map's holder until it next changes.
#pragma once

#include <string_view>

#include "vorn/common/value.h"

namespace vorn {

struct MapEntryRef {
    std::string_view key;
    const VornValue* value = nullptr;
};

}  // namespace vorn
