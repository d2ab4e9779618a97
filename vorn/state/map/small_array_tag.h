// A map's few children or entries sit in a heap array of one to four whose address keeps, in
// its low bits, what the holder needs to read it back: bit 0 says the word holds a boxed larger
// form instead, bits 1 and 2 the array's length less one, bit 3 is the holder's own flag.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn::small_array_tag {

inline constexpr uintptr_t kBoxedBit = 1;
inline constexpr uintptr_t kFlagBit = 8;
inline constexpr uintptr_t kTagBits = 15;
inline constexpr size_t kMaxLen = 4;
// The tags take the four low bits of the array's address.
static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= 16);

// The length of the array `raw` holds: none for zero.
constexpr size_t size_of(uintptr_t raw) { return raw == 0 ? 0 : ((raw >> 1) & 3) + 1; }

// The word for an array of `size` (1 to kMaxLen) at `array`, with the holder's flag if `flag`.
inline uintptr_t tagged(const void* array, size_t size, bool flag) {
    return reinterpret_cast<uintptr_t>(array) | ((size - 1) << 1) | (flag ? kFlagBit : 0);
}

template <class T>
T* array_of(uintptr_t raw) {
    return reinterpret_cast<T*>(raw & ~kTagBits);
}

}  // namespace vorn::small_array_tag
