// Whether a rich-text state holds style anchors: the edit paths skip position conversions
// without them. Read under the lock that guards the state.
#pragma once

#include "vorn/state/richtext/richtext_state.h"

namespace vorn::richtext {

// Without anchors, entity, event and Unicode indices agree.
inline bool has_anchors(const RichtextState& state) {
    return state.len(PosUnit::Entity) != state.len(PosUnit::Unicode);
}

}  // namespace vorn::richtext
