// Damaged blocks: cut at every length, bytes flipped one by one, and the inputs kept from
// fuzzing. Each gives an error or changes that encode and decode again; nothing stops the
// program. Inputs the fuzzer found are kept under tests/data/fuzz/change_block/.

#include <gtest/gtest.h>

#include "tests/vorn/change_block_test_support.h"
#include "tests/vorn/fuzz_inputs.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Decodes `bytes`; what decodes must survive another encode and decode, and agree with the
// header read alone. True when it decoded.
bool check_damaged(ByteSpan bytes) {
    const auto header = decode_block_header_bytes(bytes);
    SharedArena arena;
    const auto changes = decode_block(arena, bytes);
    if (!changes) return false;
    EXPECT_TRUE(header.has_value());
    if (!header) return true;
    EXPECT_EQ(changes->size(), header->n_changes);
    for (size_t i = 0; i < changes->size() && i < header->n_changes; ++i) {
        EXPECT_EQ((*changes)[i].id.counter, header->counters[i]);
        EXPECT_EQ((*changes)[i].ctr_end(), header->counters[i + 1]);
        EXPECT_EQ((*changes)[i].lamport, header->lamports[i]);
    }
    SharedArena other;
    const auto again = decode_block(other, encode_block(arena, *changes));
    EXPECT_TRUE(again.has_value());
    return true;
}

Bytes sample_bytes() {
    SharedArena arena;
    return encode_block(arena, SampleBlock().build(arena));
}

TEST(ChangeBlockCorruption, EveryTruncationFailsAsAShortFrame) {
    const Bytes bytes = sample_bytes();
    const VornError short_frame =
        VornError::DecodeError{"Decode block error Hit the end of buffer, expected more data"};
    for (size_t len = 0; len < bytes.size(); ++len) {
        const ByteSpan cut(bytes.data(), len);
        const auto header = decode_block_header_bytes(cut);
        ASSERT_FALSE(header.has_value()) << len;
        EXPECT_EQ(header.error(), short_frame) << len;
        SharedArena arena;
        const auto changes = decode_block(arena, cut);
        ASSERT_FALSE(changes.has_value()) << len;
        EXPECT_EQ(changes.error(), short_frame) << len;
    }
}

TEST(ChangeBlockCorruption, FlippedBytesGiveAnErrorOrAValidBlock) {
    const Bytes bytes = sample_bytes();
    size_t decoded = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        for (const uint8_t mask : {0x01, 0x10, 0x80, 0xFF}) {
            Bytes damaged = bytes;
            damaged[i] ^= mask;
            SCOPED_TRACE(::testing::Message() << "byte " << i << " ^ " << int(mask));
            decoded += check_damaged(damaged) ? 1 : 0;
        }
    }
    // Some damage (a value byte, a key's letter) leaves a valid block; most does not.
    EXPECT_GT(decoded, 0u);
    EXPECT_LT(decoded, 4 * bytes.size());
}

TEST(ChangeBlockCorruption, KeptFuzzInputs) {
    testing::for_each_fuzz_input("change_block", [](const testing::FuzzInput& input) {
        const bool ok = check_damaged(input.bytes);
        // Seeds are whole blocks; the other inputs are damaged ones.
        if (input.seed) {
            EXPECT_TRUE(ok);
        }
    });
}

}  // namespace
}  // namespace vorn
