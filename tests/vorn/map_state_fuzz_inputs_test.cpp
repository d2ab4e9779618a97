// Inputs kept from fuzzing the map state decoder (a value in the value codec, then the state
// part): each decodes or fails with a DecodeError, the seeds decode, and what decodes is whole
// and reads back the same.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "map_state_test_support.h"
#include "vorn/common/value_codec.h"
#include "vorn/state/map/map_state_codec.h"

namespace vorn {
namespace {

TEST(MapStateFuzzInputs, DecodeOrFailAndReadBack) {
    const auto dir = std::filesystem::path(PENLOFT_TEST_DATA) / "fuzz" / "map_state";
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream file(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ByteReader in(bytes);
        const auto value = decode_value(in);
        ASSERT_TRUE(value);
        const ByteSpan state_part = in.rest();
        const auto state = decode_map_state(map_test::kMapIdx, *value, state_part);
        const bool seed = entry.path().filename().string().starts_with("seed-");
        if (seed) {
            EXPECT_TRUE(state.has_value());
        }
        if (!state) {
            EXPECT_NE(state.error().get<VornError::DecodeError>(), nullptr);
        } else {
            map_test::expect_consistent(*state);
            Bytes encoded;
            state->encode_snapshot(encoded);
            const auto again = decode_map_state(map_test::kMapIdx, state->get_value(), encoded);
            ASSERT_TRUE(again);
            EXPECT_EQ(*again, *state);
            // The encoder wrote the seeds, so their state parts read back byte for byte.
            if (seed) {
                EXPECT_EQ(encoded, Bytes(state_part.begin(), state_part.end()));
            }
        }
        ++files;
    }
    EXPECT_GE(files, 3u);
}

}  // namespace
}  // namespace vorn
