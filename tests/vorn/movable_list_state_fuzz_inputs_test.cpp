// Inputs kept from fuzzing the movable-list state decoder: each decodes or fails with a
// DecodeError, the seeds decode, and what decodes is whole and reads back the same.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "movable_list_state_test_support.h"
#include "vorn/state/movable_list/movable_list_state_codec.h"

namespace vorn {
namespace {

Result<MovableListState, VornError> decode(ByteSpan bytes) {
    const DecodedListValue value = TRY(decode_movable_list_value(bytes));
    return decode_movable_list_state(movable_test::kListIdx, value.list, value.rest);
}

TEST(MovableListFuzzInputs, DecodeOrFailAndReadBack) {
    const auto dir = std::filesystem::path(PENLOFT_TEST_DATA) / "fuzz" / "movable_list_state";
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto state = decode(bytes);
        const bool seed = entry.path().filename().string().starts_with("seed-");
        if (seed) {
            EXPECT_TRUE(state.has_value());
        }
        if (!state) {
            EXPECT_NE(state.error().get<VornError::DecodeError>(), nullptr);
        } else {
            state->check();
            Bytes written;
            encode_movable_list_state(*state, written);
            const auto again = decode(written);
            ASSERT_TRUE(again);
            EXPECT_EQ(*again, *state);
            // The encoder wrote the seeds, so they read back byte for byte.
            if (seed) {
                EXPECT_EQ(written, bytes);
            }
        }
        ++files;
    }
    EXPECT_GE(files, 3u);
}

}  // namespace
}  // namespace vorn
