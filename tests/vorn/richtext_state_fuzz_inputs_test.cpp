// Inputs kept from fuzzing the rich-text state's bytes: each reads or fails with an error, and
// what reads builds and writes back to the same bytes from both forms.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "vorn/state/richtext/richtext_state_codec.h"

namespace vorn::richtext {
namespace {

Bytes encode(const LazyRichtextState& state) {
    Bytes out;
    encode_richtext_state(state, out);
    return out;
}

TEST(RichtextStateFuzzInputs, ReadOrFailAndRoundTrip) {
    const auto dir = std::filesystem::path(PENLOFT_TEST_DATA) / "fuzz" / "richtext_state";
    ASSERT_TRUE(std::filesystem::is_directory(dir));
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        std::ifstream in(entry.path(), std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ++files;
        auto value = decode_text_value(bytes);
        auto decoded = value ? decode_richtext_state(value->text, value->rest)
                             : Result<LazyRichtextState, VornError>(std::unexpected(value.error()));
        if (entry.path().filename().string().starts_with("seed-")) {
            ASSERT_TRUE(decoded.has_value()) << debug(decoded.error());
            EXPECT_EQ(encode(*decoded), bytes);
        }
        if (!decoded) continue;
        const Bytes unbuilt = encode(*decoded);
        decoded->get().check();
        EXPECT_EQ(encode(*decoded), unbuilt);
    }
    EXPECT_GT(files, 0u);
}

}  // namespace
}  // namespace vorn::richtext
