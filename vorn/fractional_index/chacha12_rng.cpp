/*
 * Produces a repeatable stream of 32-bit words from a seed. The key and a running block counter
 * form the input of chacha_block, refill stores four result blocks in the buffer, and next_u32
 * hands them out word by word. The state advances with every draw, so the order of calls decides
 * which value each caller gets.
 */
#include "vorn/fractional_index/chacha12_rng.h"

#include <algorithm>
#include <bit>

namespace vorn {

namespace detail {

namespace {

// "expand 32-byte k"
constexpr std::array<uint32_t, 4> kSigma = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};

void quarter_round(std::array<uint32_t, 16>& s, int a, int b, int c, int d) {
    s[a] += s[b];
    s[d] = std::rotl(s[d] ^ s[a], 16);
    s[c] += s[d];
    s[b] = std::rotl(s[b] ^ s[c], 12);
    s[a] += s[b];
    s[d] = std::rotl(s[d] ^ s[a], 8);
    s[c] += s[d];
    s[b] = std::rotl(s[b] ^ s[c], 7);
}

}  // namespace

std::array<uint32_t, 16> chacha_block(const std::array<uint32_t, 16>& input, int double_rounds) {
    std::array<uint32_t, 16> s = input;
    for (int r = 0; r < double_rounds; ++r) {
        // The first four calls mix the columns of the 4x4 state, the next four its diagonals;
        // together they make one double round.
        quarter_round(s, 0, 4, 8, 12);
        quarter_round(s, 1, 5, 9, 13);
        quarter_round(s, 2, 6, 10, 14);
        quarter_round(s, 3, 7, 11, 15);
        quarter_round(s, 0, 5, 10, 15);
        quarter_round(s, 1, 6, 11, 12);
        quarter_round(s, 2, 7, 8, 13);
        quarter_round(s, 3, 4, 9, 14);
    }
    // Adding the input back keeps the rounds from simply being run backwards from the output.
    for (size_t i = 0; i < 16; ++i)
        s[i] += input[i];
    return s;
}

}  // namespace detail

namespace {

// Two rounds each, hence 12.
constexpr int kDoubleRounds = 6;

// Advances `state` on each call, so successive calls yield the successive words of a seed.
uint64_t splitmix64(uint64_t& state) {
    state += 0x9e3779b97f4a7c15ULL;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

}  // namespace

ChaCha12Rng::ChaCha12Rng(const Seed& seed) {
    for (size_t i = 0; i < key_.size(); ++i) {
        key_[i] = uint32_t(seed[4 * i]) | uint32_t(seed[4 * i + 1]) << 8 |
                  uint32_t(seed[4 * i + 2]) << 16 | uint32_t(seed[4 * i + 3]) << 24;
    }
}

ChaCha12Rng ChaCha12Rng::seed_from_u64(uint64_t seed) {
    Seed bytes{};
    uint64_t state = seed;
    for (size_t word = 0; word < 4; ++word) {
        const uint64_t x = splitmix64(state);
        for (size_t k = 0; k < 8; ++k)
            bytes[8 * word + k] = uint8_t(x >> (8 * k));
    }
    return ChaCha12Rng(bytes);
}

uint32_t ChaCha12Rng::next_u32() {
    // The index starts at kBufferWords, so the first draw computes the first buffer.
    if (index_ == kBufferWords) refill();
    return buffer_[index_++];
}

void ChaCha12Rng::refill() {
    std::array<uint32_t, 16> input{};
    std::copy(detail::kSigma.begin(), detail::kSigma.end(), input.begin());
    std::copy(key_.begin(), key_.end(), input.begin() + 4);
    for (size_t block = 0; block < kBufferWords / 16; ++block) {
        // The counter's low half goes in word 12 and its high half in word 13; words 14 and 15
        // stay zero. It runs on across refills: the first buffer uses blocks 0 to 3, the second 4
        // to 7.
        input[12] = uint32_t(block_counter_);
        input[13] = uint32_t(block_counter_ >> 32);
        const auto out = detail::chacha_block(input, kDoubleRounds);
        std::copy(out.begin(), out.end(), buffer_.begin() + 16 * block);
        ++block_counter_;
    }
    index_ = 0;
}

}  // namespace vorn
