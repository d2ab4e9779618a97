// Decoding the whole states of many loaded containers at once, as a load does to check every
// entry. The entries are independent of each other, so a large batch is spread over a few
// threads.
#pragma once

#include <memory>
#include <span>

#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/result.h"
#include "vorn/doc/config.h"

namespace vorn {

class ContainerWrapper;

struct HeldContainer {
    ContainerWrapper* wrapper;
    ContainerIdx idx;
};

// decode_container_state for each container, the wrappers all distinct and touched by nothing
// else meanwhile. Every one is decoded whatever the others do; the error returned is that of
// the first container in `held` that fails.
[[nodiscard]] Result<void, VornError> decode_container_states(
    std::span<const HeldContainer> held, const std::shared_ptr<StyleConfigCell>& text_styles,
    PeerID peer);

}  // namespace vorn
