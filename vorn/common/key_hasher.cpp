/*
 * Folds a byte string of any length into one 64-bit word by xoring its bytes into two seeded lanes
 * and multiplying these together, with the length xored in last.
 */
#include "vorn/common/key_hasher.h"

#include <cstring>

namespace vorn {

namespace {

constexpr uint64_t kSeed0 = 0x243f6a8885a308d3ULL;
constexpr uint64_t kSeed1 = 0x13198a2e03707344ULL;
constexpr uint64_t kZeroGuard = 0xa4093822299f31d0ULL;

uint64_t mix(uint64_t a, uint64_t c) {
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * c;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

uint64_t load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;  // little-endian host
}

uint64_t load32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

uint64_t compress_bytes(ByteSpan bytes) {
    const uint8_t* b = bytes.data();
    const size_t n = bytes.size();
    uint64_t s0 = kSeed0;
    uint64_t s1 = kSeed1;
    if (n <= 16) {
        // Below 16 bytes the two loads overlap instead of padding: for 12 bytes they cover 0..7
        // and 4..11.
        if (n >= 8) {
            s0 ^= load64(b);
            s1 ^= load64(b + n - 8);
        } else if (n >= 4) {
            s0 ^= load32(b);
            s1 ^= load32(b + n - 4);
        } else if (n >= 1) {
            s0 ^= b[0];
            s1 ^= static_cast<uint64_t>(b[n - 1]) * 256 + b[n / 2];
        }
    } else {
        // Leaves the last 1 to 16 bytes to the tail, which reads a full 16 and may overlap: with
        // 20 bytes, one round takes 0..15 and the tail 4..19.
        for (size_t o = 0; o < n - 16; o += 16) {
            const uint64_t t = mix(s0 ^ load64(b + o), kZeroGuard ^ load64(b + o + 8));
            s0 = s1;
            s1 = t;
        }
        s0 ^= load64(b + n - 16);
        s1 ^= load64(b + n - 8);
    }
    return mix(s0, s1) ^ n;
}

}  // namespace vorn
