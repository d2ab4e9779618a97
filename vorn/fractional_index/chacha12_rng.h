// ChaCha12Rng: the seeded pseudo-random generator that jittered position keys draw their bytes
// from. Deterministic per seed; one owner at a time (no locking), any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vorn {

namespace detail {

// One ChaCha block. `input` is the whole 16-word state (constants, key words, then counter and
// nonce words in the caller's layout); the result is the permuted state added to `input`.
std::array<uint32_t, 16> chacha_block(const std::array<uint32_t, 16>& input, int double_rounds);

}  // namespace detail

// ChaCha with 12 rounds over a 32-byte key, a 64-bit block counter (state words 12 and 13) and
// a zero nonce. Outputs come four blocks, 64 words, at a time; the next four are computed when
// the buffer is used up.
class ChaCha12Rng {
public:
    using Seed = std::array<uint8_t, 32>;
    static constexpr size_t kBufferWords = 64;

    // The seed is the key, read as eight little-endian words.
    explicit ChaCha12Rng(const Seed& seed);
    // Spreads a small number over a whole key, so that neighbouring numbers give unrelated
    // streams.
    static ChaCha12Rng seed_from_u64(uint64_t seed);

    uint32_t next_u32();

private:
    void refill();

    std::array<uint32_t, 8> key_{};
    uint64_t block_counter_ = 0;  // counter of the first block of the next buffer
    std::array<uint32_t, kBufferWords> buffer_{};
    size_t index_ = kBufferWords;  // next unread word; kBufferWords when the buffer is spent
};

}  // namespace vorn
