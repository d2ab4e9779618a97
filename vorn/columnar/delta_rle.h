// Delta run-length columns: the differences between consecutive integers of up to 64 bits,
// widened to i128 and stored run-length encoded. Plain values owned by one caller.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>

#include "vorn/columnar/columnar_error.h"
#include "vorn/columnar/rle.h"

namespace vorn::columnar {

// Byte form: the RleEncoder<i128> bytes of the differences, the first difference being the
// first value itself.
//
//     [10, 11, 12, 13]  ->  01 14 | 06 02
class DeltaRleEncoder {
  public:
    // Unsigned values are zero-extended, signed ones sign-extended.
    template <std::integral T>
    requires(sizeof(T) <= 8) void push(T value) { push_wide(static_cast<i128>(value)); }
    Bytes finish() &&;

  private:
    void push_wide(i128 value);

    RleEncoder<i128> rle_;
    i128 previous_ = 0;
};

template <class T>
concept DeltaElement = std::same_as<T, uint64_t> || std::same_as<T, int64_t> ||
    std::same_as<T, uint32_t> || std::same_as<T, int32_t>;

// Yields the running sum of the differences narrowed to T; a sum outside T's range is an
// RleDecodeError. The sum saturates at the i128 bounds instead of wrapping.
template <DeltaElement T>
class DeltaRleDecoder {
  public:
    explicit DeltaRleDecoder(ByteSpan bytes) : rle_(bytes) {}

    ColumnarResult<std::optional<T>> next() { return add(rle_.next()); }
    ColumnarResult<std::optional<T>> try_next() { return add(rle_.try_next()); }

  private:
    ColumnarResult<std::optional<T>> add(ColumnarResult<std::optional<i128>> delta);

    RleDecoder<i128> rle_;
    i128 sum_ = 0;
};

extern template class DeltaRleDecoder<uint64_t>;
extern template class DeltaRleDecoder<int64_t>;
extern template class DeltaRleDecoder<uint32_t>;
extern template class DeltaRleDecoder<int32_t>;

}  // namespace vorn::columnar
