/*
 * Writes one prefixed line to stderr and aborts, so no destructors run.
 */
#include "ui/core/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace ui {

void fatal(std::string_view message) {
    std::fprintf(stderr, "ui: %.*s\n", static_cast<int>(message.size()), message.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace ui
