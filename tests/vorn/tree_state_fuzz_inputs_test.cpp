// Inputs kept from fuzzing the tree state decoder: each decodes or fails with a DecodeError,
// the seeds decode, and what decodes is whole and reads back the same.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "tree_state_test_support.h"
#include "vorn/state/tree/tree_state_codec.h"

namespace vorn {
namespace {

TEST(TreeStateFuzzInputs, DecodeOrFailAndReadBack) {
    const auto dir = std::filesystem::path(PENLOFT_TEST_DATA) / "fuzz" / "tree_state";
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto state = decode_tree_state(bytes, tree_test::kTreeIdx, 1);
        const bool seed = entry.path().filename().string().starts_with("seed-");
        if (seed) {
            EXPECT_TRUE(state.has_value());
        }
        if (!state) {
            EXPECT_NE(state.error().get<VornError::DecodeError>(), nullptr);
        } else {
            tree_test::expect_consistent(*state);
            const auto again = decode_tree_state(encode_tree_state(*state), tree_test::kTreeIdx, 1);
            ASSERT_TRUE(again);
            EXPECT_EQ(*again, *state);
            // The encoder wrote the seeds, so they read back byte for byte.
            if (seed) {
                EXPECT_EQ(encode_tree_state(*again), bytes);
            }
        }
        ++files;
    }
    EXPECT_GE(files, 3u);
}

}  // namespace
}  // namespace vorn
