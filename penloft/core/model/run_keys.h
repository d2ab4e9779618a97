// Position keys for a run of siblings that one writer moves into a gap. They share a prefix
// naming the writer, so that another writer's run moved into the same gap at once lies wholly
// before or after it, never between its nodes. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "vorn/common/ids.h"
#include "vorn/fractional_index/fractional_index.h"

namespace penloft::core {

// `count` ascending keys between `lower` and `upper` (either may be missing), made from the
// writer's peer id; none when the neighbours leave no room for them, for more than a tag
// numbers, or when the keys would grow past a bound: then the tree's own keys serve.
std::optional<std::vector<vorn::FractionalIndex>> writer_run_keys(
    const std::optional<vorn::FractionalIndex>& lower,
    const std::optional<vorn::FractionalIndex>& upper, vorn::PeerID writer, size_t count);

}  // namespace penloft::core
