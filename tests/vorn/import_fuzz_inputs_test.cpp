// Inputs kept from fuzzing the import of outside bytes into a document, replayed through the
// harness itself: each imports or fails with an error, and never stops the program.
#include <gtest/gtest.h>

#include "fuzz_inputs.h"
#include "tools/fuzz/import_fuzz.cpp"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

TEST(ImportFuzzInputs, ImportOrFailWithoutStopping) {
    testing::for_each_fuzz_input("import", [](const testing::FuzzInput& input) {
        EXPECT_EQ(LLVMFuzzerTestOneInput(input.bytes.data(), input.bytes.size()), 0);
    });
}

}  // namespace
}  // namespace vorn
