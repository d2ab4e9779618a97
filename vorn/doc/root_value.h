// When a root counts as holding nothing: the whole value and the checks of imported documents
// leave such roots out, as any op naming a root creates it, even one still waiting for its deps.
#pragma once

#include "vorn/common/value.h"

namespace vorn {

// An empty text, list or map, a zero counter, or the Null of a kind this build does not know.
bool holds_nothing(const VornValue& root_value);

}  // namespace vorn
