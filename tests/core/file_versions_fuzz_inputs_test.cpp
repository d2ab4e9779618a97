// Inputs kept for the fuzzing of the versions a document file names, replayed through the
// harness itself: negative counters in the Head's detached version, in a step's version and in
// a legacy history's "at", beside held versions. Each file opens, shows its history and goes to
// its steps without stopping the program.
#include <gtest/gtest.h>

#include "tests/vorn/fuzz_inputs.h"
// The harness's entry point under a name of its own in this executable.
#define LLVMFuzzerTestOneInput file_versions_fuzz_one_input
#include "tools/fuzz/file_versions_fuzz.cpp"
#undef LLVMFuzzerTestOneInput

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

TEST(FileVersionsFuzzInputs, OpenWithoutStopping) {
    vorn::testing::for_each_fuzz_input("file_versions", [](const vorn::testing::FuzzInput& input) {
        EXPECT_EQ(file_versions_fuzz_one_input(input.bytes.data(), input.bytes.size()), 0);
    });
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::core
