// Inputs kept for the fuzzing of versions named by outside bytes, replayed through the harness
// itself: negative counters, unknown peers and ends past the history among them. Each is
// answered without stopping the program and leaves the document as it was.
#include <gtest/gtest.h>

#include "fuzz_inputs.h"
// The import harness's entry point is in this executable too.
#define LLVMFuzzerTestOneInput version_fuzz_one_input
#include "tools/fuzz/version_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

TEST(VersionFuzzInputs, AnsweredWithoutStopping) {
    testing::for_each_fuzz_input("version", [](const testing::FuzzInput& input) {
        EXPECT_EQ(version_fuzz_one_input(input.bytes.data(), input.bytes.size()), 0);
    });
}

}  // namespace
}  // namespace vorn
