/*
 * Stores each integer as its difference from the one before, run-length encoded, and rebuilds the
 * values by summing the differences.
 */
#include "vorn/columnar/delta_rle.h"

namespace vorn::columnar {

void DeltaRleEncoder::push_wide(i128 value) {
    // Both sides hold at most 64 significant bits, so the difference cannot overflow.
    rle_.push(value - previous_);
    previous_ = value;
}

Bytes DeltaRleEncoder::finish() && {
    return std::move(rle_).finish();
}

template <DeltaElement T>
ColumnarResult<std::optional<T>> DeltaRleDecoder<T>::add(
    ColumnarResult<std::optional<i128>> delta) {
    const std::optional<i128> d = TRY(std::move(delta));
    if (!d) return std::nullopt;
    i128 sum;
    if (__builtin_add_overflow(sum_, *d, &sum)) {
        // The addition overflows only when both operands have the same sign, so the sign of the
        // difference picks the bound.
        constexpr i128 max = static_cast<i128>(~u128(0) >> 1);
        sum = *d > 0 ? max : -max - 1;
    }
    // Stored before narrowing, so a sum outside T's range still counts towards the next one.
    sum_ = sum;
    return TRY(narrow_from_i128<T>(sum_));
}

template class DeltaRleDecoder<uint64_t>;
template class DeltaRleDecoder<int64_t>;
template class DeltaRleDecoder<uint32_t>;
template class DeltaRleDecoder<int32_t>;

}  // namespace vorn::columnar
