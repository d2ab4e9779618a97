// How a diff reads a text as the state at its source version holds it, where the op log walk
// alone does not name that text's atoms.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "vorn/common/container_idx.h"
#include "vorn/state/richtext/richtext_elem.h"

namespace vorn {

// The element holding entity index `pos` of the text in the source state; none past its end
// or when that state holds no such text.
using SourceTextElemAt =
    std::function<std::optional<richtext::ElemAt>(ContainerIdx idx, uint64_t pos)>;

}  // namespace vorn
