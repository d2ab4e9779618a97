// Limits of the columnar codec that readers enforce on untrusted bytes. Constants only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vorn::columnar {

// The longest run a decoder accepts; encoders split longer runs so that they read back.
inline constexpr uint64_t kMaxRunLength = 1'000'000'000;

// The most values a whole-column read, or a table read row by row, yields. A few bytes can
// announce a billion values; this bounds what forged input can make a reader build.
inline constexpr size_t kMaxColumnValues = size_t{1} << 22;

// Room reserved ahead of reading, whatever count the input states (about 1 MiB each).
inline constexpr size_t kPresizeValues = 65'536;
inline constexpr size_t kPresizeMarkEntries = 26'214;

}  // namespace vorn::columnar
