// Inputs kept from fuzzing the map state decoder (a value in the value codec, then the state
// part): each decodes or fails with a DecodeError, the seeds decode, and what decodes is whole
// and reads back the same.

#include <gtest/gtest.h>

#include "fuzz_inputs.h"
#include "map_state_test_support.h"
#include "vorn/common/value_codec.h"
#include "vorn/state/map/map_state_codec.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

TEST(MapStateFuzzInputs, DecodeOrFailAndReadBack) {
    const size_t files =
        testing::for_each_fuzz_input("map_state", [](const testing::FuzzInput& input) {
            ByteReader in(input.bytes);
            const auto value = decode_value(in);
            ASSERT_TRUE(value);
            const ByteSpan state_part = in.rest();
            const auto state = decode_map_state(map_test::kMapIdx, *value, state_part);
            if (input.seed) {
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
                if (input.seed) {
                    EXPECT_EQ(encoded, Bytes(state_part.begin(), state_part.end()));
                }
            }
        });
    EXPECT_GE(files, 3u);
}

}  // namespace
}  // namespace vorn
