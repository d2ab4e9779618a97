// Inputs kept from fuzzing the movable-list state decoder: each decodes or fails with a
// DecodeError, the seeds decode, and what decodes is whole and reads back the same.

#include <gtest/gtest.h>

#include "fuzz_inputs.h"
#include "movable_list_state_test_support.h"
#include "vorn/state/movable_list/movable_list_state_codec.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

Result<MovableListState, VornError> decode(ByteSpan bytes) {
    const DecodedListValue value = TRY(decode_movable_list_value(bytes));
    return decode_movable_list_state(movable_test::kListIdx, value.list, value.rest);
}

TEST(MovableListFuzzInputs, DecodeOrFailAndReadBack) {
    const size_t files =
        testing::for_each_fuzz_input("movable_list_state", [](const testing::FuzzInput& input) {
            const auto state = decode(input.bytes);
            if (input.seed) {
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
                if (input.seed) {
                    EXPECT_EQ(written, input.bytes);
                }
            }
        });
    EXPECT_GE(files, 3u);
}

}  // namespace
}  // namespace vorn
