/*
 * Checks that fatal ends the process and writes its sentence to stderr behind a "ui: " prefix.
 */
#include "ui/core/fatal.h"

#include <gtest/gtest.h>

namespace ui {
namespace PENLOFT_FILE_LOCAL {

TEST(UiFatal, EndsTheProcessWithItsSentence) {
    EXPECT_DEATH(fatal("an entity was updated inside its own update"),
                 "ui: an entity was updated inside its own update");
}

}  // namespace
}  // namespace ui
