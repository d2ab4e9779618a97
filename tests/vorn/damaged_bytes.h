// Damaged copies of well-formed bytes, for decoders that must refuse them with an error or
// read something whole, never stop the program.
#pragma once

#include <cstdint>

#include "vorn/common/bytes.h"

namespace vorn::testing {

// Calls `check` (const Bytes&) with every proper prefix of `good`, then with every copy of it
// that has one bit flipped.
template <class Check>
void for_each_damaged_copy(const Bytes& good, Check&& check) {
    for (size_t len = 0; len < good.size(); ++len)
        check(Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(len)));
    for (size_t i = 0; i < good.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes bytes = good;
            bytes[i] ^= static_cast<uint8_t>(1u << bit);
            check(bytes);
        }
    }
}

}  // namespace vorn::testing
