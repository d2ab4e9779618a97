// An export's internal failure names where it was made.
#include <cstdlib>

#include <gtest/gtest.h>

#include "vorn/common/errors.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// Builds an encode error from a message and a source location, then compares its whole text;
// VORN_BACKTRACE is unset first because the exact match leaves no room for anything after the
// column.
TEST(ExportError, WithoutABacktraceItEndsWithTheColumn) {
    ::unsetenv("VORN_BACKTRACE");
    // Kept in a variable so the error and the expected text share one position; a second current()
    // call would give another line.
    const std::source_location here = std::source_location::current();
    const VornEncodeError error = encode_error_from_message(
        "encode_snapshot_at: shallow root frontiers are inconsistent", here);
    EXPECT_EQ(error.message(),
              fmt::format("Export failed: encode_snapshot_at: shallow root frontiers are "
                          "inconsistent at {}:{}:{}",
                          here.file_name(), here.line(), here.column()));
    ASSERT_TRUE(error.get<VornEncodeError::InternalError>());
}

}  // namespace
}  // namespace vorn
