// Inputs kept from fuzzing the list state decoder: each decodes or fails with a DecodeError,
// the seeds decode, and what decodes is whole and reads back the same.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "list_state_test_support.h"
#include "vorn/state/list/list_state_codec.h"

namespace vorn {
namespace {

TEST(ListStateFuzzInputs, DecodeOrFailAndReadBack) {
    const auto dir = std::filesystem::path(PENLOFT_TEST_DATA) / "fuzz" / "list_state";
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const bool seed = entry.path().filename().string().starts_with("seed-");
        ++files;
        const auto value = decode_list_value_items(bytes);
        EXPECT_TRUE(value || !seed);
        if (!value) continue;
        const auto state = decode_list_state(value->list, value->rest, list_test::kListIdx);
        EXPECT_TRUE(state || !seed);
        if (!state) {
            EXPECT_NE(state.error().get<VornError::DecodeError>(), nullptr);
            continue;
        }
        state->check();
        Bytes again;
        encode_list_state(*state, again);
        // The encoder wrote the seeds, so they read back byte for byte.
        if (seed) {
            EXPECT_EQ(again, bytes);
        }
        const auto value_again = decode_list_value_items(again);
        ASSERT_TRUE(value_again);
        const auto state_again =
            decode_list_state(value_again->list, value_again->rest, list_test::kListIdx);
        ASSERT_TRUE(state_again);
        EXPECT_EQ(*state_again, *state);
    }
    EXPECT_GE(files, 3u);
}

}  // namespace
}  // namespace vorn
