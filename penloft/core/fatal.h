// Broken invariants of Penloft's own layers end the process with their fixed sentence, as the
// engine's do.
#pragma once

#include "vorn/common/fatal.h"

namespace penloft {
using vorn::fatal;
}  // namespace penloft
