// Inputs kept from fuzzing the tree state decoder: each decodes or fails with a DecodeError,
// the seeds decode, and what decodes is whole and reads back the same.
#include <gtest/gtest.h>

#include "fuzz_inputs.h"
#include "tree_state_test_support.h"
#include "vorn/state/tree/tree_state_codec.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

TEST(TreeStateFuzzInputs, DecodeOrFailAndReadBack) {
    const size_t files =
        testing::for_each_fuzz_input("tree_state", [](const testing::FuzzInput& input) {
            const auto state = decode_tree_state(input.bytes, tree_test::kTreeIdx, 1);
            if (input.seed) {
                EXPECT_TRUE(state.has_value());
            }
            if (!state) {
                EXPECT_NE(state.error().get<VornError::DecodeError>(), nullptr);
                return;
            }
            tree_test::expect_consistent(*state);
            const auto again = decode_tree_state(encode_tree_state(*state), tree_test::kTreeIdx, 1);
            ASSERT_TRUE(again);
            EXPECT_EQ(*again, *state);
            // The encoder wrote the seeds, so they read back byte for byte.
            if (input.seed) {
                EXPECT_EQ(encode_tree_state(*again), input.bytes);
            }
        });
    EXPECT_GE(files, 3u);
}

}  // namespace
}  // namespace vorn
