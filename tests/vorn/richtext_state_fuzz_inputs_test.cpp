// Inputs kept from fuzzing the rich-text state's bytes: each reads or fails with an error, and
// what reads builds and writes back to the same bytes from both forms.
#include <gtest/gtest.h>

#include "fuzz_inputs.h"
#include "vorn/state/richtext/richtext_state_codec.h"

namespace vorn::richtext {
namespace PENLOFT_FILE_LOCAL {

Bytes encode(const LazyRichtextState& state) {
    Bytes out;
    encode_richtext_state(state, out);
    return out;
}

TEST(RichtextStateFuzzInputs, ReadOrFailAndRoundTrip) {
    vorn::testing::for_each_fuzz_input("richtext_state", [](const vorn::testing::FuzzInput& input) {
        auto value = decode_text_value(input.bytes);
        auto decoded = value ? decode_richtext_state(value->text, value->rest)
                             : Result<LazyRichtextState, VornError>(std::unexpected(value.error()));
        if (input.seed) {
            ASSERT_TRUE(decoded.has_value()) << debug(decoded.error());
            EXPECT_EQ(encode(*decoded), input.bytes);
        }
        if (!decoded) return;
        const Bytes unbuilt = encode(*decoded);
        decoded->get().check();
        EXPECT_EQ(encode(*decoded), unbuilt);
    });
}

}  // namespace
}  // namespace vorn::richtext
