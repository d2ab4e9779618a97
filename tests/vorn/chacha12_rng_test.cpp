/*
 * Checks the ChaCha block function against fixed keystream blocks, then the random generator
 * against that function. Expected blocks are kept as hex and computed ones are written out as
 * bytes, so both sides compare as byte vectors. The generator's test across refills takes
 * chacha_block as its reference, so a failure in the first test should be looked at before the
 * later ones. The last test covers seeding.
 */
#include "vorn/fractional_index/chacha12_rng.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using Block = std::array<uint32_t, 16>;

constexpr std::array<uint32_t, 4> kSigma = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};

// Reads two digits at a time; a leftover odd digit is dropped, and std::stoul throws when a pair
// does not start with a hex digit.
std::vector<uint8_t> from_hex(std::string_view hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(uint8_t(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// Low byte first, so the word 0x03020100 gives the bytes 00 01 02 03 whatever the host's byte
// order.
std::vector<uint8_t> serialize(const Block& block) {
    std::vector<uint8_t> out;
    for (uint32_t w : block) {
        for (int k = 0; k < 4; ++k)
            out.push_back(uint8_t(w >> (8 * k)));
    }
    return out;
}

// Words 0 to 3 hold the constants, 4 to 11 the key and 12 to 15 the counter and nonce, whose split
// is left to the caller.
Block state(const std::array<uint32_t, 8>& key, uint32_t w12, uint32_t w13, uint32_t w14,
            uint32_t w15) {
    Block s{};
    std::copy(kSigma.begin(), kSigma.end(), s.begin());
    std::copy(key.begin(), key.end(), s.begin() + 4);
    s[12] = w12;
    s[13] = w13;
    s[14] = w14;
    s[15] = w15;
    return s;
}

// Key bytes 00 01 .. 1f as little-endian words.
constexpr std::array<uint32_t, 8> kCountingKey = {0x03020100, 0x07060504, 0x0b0a0908, 0x0f0e0d0c,
                                                  0x13121110, 0x17161514, 0x1b1a1918, 0x1f1e1d1c};

constexpr std::string_view kChaCha12ZeroKeyBlock =
    "9bf49a6a0755f953811fce125f2683d50429c3bb49e074147e0089a52eae155f"
    "0564f879d27ae3c02ce82834acfa8c793a629f2ca0de6919610be82f411326be";

TEST(ChaChaBlock, MatchesPublishedKeystreamBlocks) {
    struct Case {
        const char* name;
        Block input;
        // Counts pairs of rounds: 10 is 20 rounds and 6 is 12.
        int double_rounds;
        std::string_view expected;
    };
    const Case cases[] = {
        // Counter word 1, then a 96-bit nonce 00000009 0000004a 00000000.
        {"20 rounds, 32-bit counter and 96-bit nonce",
         state(kCountingKey, 1, 0x09000000, 0x4a000000, 0), 10,
         "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
         "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e"},
        {"20 rounds, zero key and counter", state({}, 0, 0, 0, 0), 10,
         "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
         "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586"},
        {"12 rounds, zero key and counter", state({}, 0, 0, 0, 0), 6, kChaCha12ZeroKeyBlock},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(serialize(detail::chacha_block(c.input, c.double_rounds)), from_hex(c.expected))
            << c.name;
    }
}

TEST(ChaCha12Rng, ZeroSeedStartsWithTheZeroKeyBlock) {
    ChaCha12Rng rng(ChaCha12Rng::Seed{});
    Block first{};
    for (auto& w : first)
        w = rng.next_u32();
    EXPECT_EQ(serialize(first), from_hex(kChaCha12ZeroKeyBlock));
}

// Past the first buffer of 64 words the blocks go on with counters 4, 5, ...
TEST(ChaCha12Rng, BuffersFollowTheBlockCounterAcrossRefills) {
    ChaCha12Rng::Seed seed{};
    // These bytes read as little-endian words are kCountingKey, so the test also shows that the
    // seed serves as the key unchanged.
    for (size_t i = 0; i < seed.size(); ++i)
        seed[i] = uint8_t(i);
    ChaCha12Rng rng(seed);
    // Nine blocks are 144 words, which crosses the 64-word buffer at words 64 and 128.
    for (uint32_t counter = 0; counter < 9; ++counter) {
        const Block expected = detail::chacha_block(state(kCountingKey, counter, 0, 0, 0), 6);
        for (size_t i = 0; i < 16; ++i) {
            ASSERT_EQ(rng.next_u32(), expected[i]) << "block " << counter << " word " << i;
        }
    }
}

TEST(ChaCha12Rng, OutputsAreDeterminedBySeed) {
    auto take = [](ChaCha12Rng rng) {
        // 200 words reach into a fourth buffer, so the comparisons cover refills too.
        std::vector<uint32_t> out(200);
        for (auto& w : out)
            w = rng.next_u32();
        return out;
    };
    EXPECT_EQ(take(ChaCha12Rng::seed_from_u64(0)), take(ChaCha12Rng::seed_from_u64(0)));
    EXPECT_EQ(take(ChaCha12Rng::seed_from_u64(7)), take(ChaCha12Rng::seed_from_u64(7)));
    EXPECT_NE(take(ChaCha12Rng::seed_from_u64(0)), take(ChaCha12Rng::seed_from_u64(1)));
    // Seed 0 is spread over the key, not used as the zero key.
    EXPECT_NE(take(ChaCha12Rng::seed_from_u64(0)), take(ChaCha12Rng(ChaCha12Rng::Seed{})));

    ChaCha12Rng::Seed last_byte{};
    // A change in the last of the 32 bytes alone must alter the stream.
    last_byte[31] = 1;
    EXPECT_NE(take(ChaCha12Rng(last_byte)), take(ChaCha12Rng(ChaCha12Rng::Seed{})));
}

}  // namespace
}  // namespace vorn
