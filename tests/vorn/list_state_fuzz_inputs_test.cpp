// Inputs kept from fuzzing the list state decoder: each decodes or fails with a DecodeError,
// the seeds decode, and what decodes is whole and reads back the same.

#include <gtest/gtest.h>

#include "fuzz_inputs.h"
#include "list_state_test_support.h"
#include "vorn/state/list/list_state_codec.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

TEST(ListStateFuzzInputs, DecodeOrFailAndReadBack) {
    const size_t files =
        testing::for_each_fuzz_input("list_state", [](const testing::FuzzInput& input) {
            const auto value = decode_list_value_items(input.bytes);
            EXPECT_TRUE(value || !input.seed);
            if (!value) return;
            const auto state = decode_list_state(value->list, value->rest, list_test::kListIdx);
            EXPECT_TRUE(state || !input.seed);
            if (!state) {
                EXPECT_NE(state.error().get<VornError::DecodeError>(), nullptr);
                return;
            }
            state->check();
            Bytes again;
            encode_list_state(*state, again);
            // The encoder wrote the seeds, so they read back byte for byte.
            if (input.seed) {
                EXPECT_EQ(again, input.bytes);
            }
            const auto value_again = decode_list_value_items(again);
            ASSERT_TRUE(value_again);
            const auto state_again =
                decode_list_state(value_again->list, value_again->rest, list_test::kListIdx);
            ASSERT_TRUE(state_again);
            EXPECT_EQ(*state_again, *state);
        });
    EXPECT_GE(files, 3u);
}

}  // namespace
}  // namespace vorn
