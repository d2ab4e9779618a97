/*
 * Builds the shared decoding error and hashes bytes with seeded 32-bit xxHash.
 */
#include "vorn/kv_store/coding.h"

#include <xxhash.h>

namespace vorn::kv {

VornError invalid_bytes() {
    return VornError::DecodeError{"Invalid bytes"};
}

uint32_t checksum(ByteSpan bytes) {
    return XXH32(bytes.data(), bytes.size(), kChecksumSeed);
}

}  // namespace vorn::kv
