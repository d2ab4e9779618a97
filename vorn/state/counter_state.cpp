/*
 * Moves a counter's value between its double and its stored 8 bytes, and puts an exact sum behind
 * a value read that way. Equality and restore_sum compare bit patterns, so 0.0 and -0.0 differ.
 */
#include "vorn/state/counter_state.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace vorn {

// -0.0 == 0.0 holds, so only the sign bit tells the two zeros apart.
CounterState::CounterState(ContainerIdx idx, double value)
    : idx_(idx), sum_(value), negative_zero_(value == 0.0 && std::signbit(value)) {}

bool operator==(const CounterState& a, const CounterState& b) {
    return std::bit_cast<uint64_t>(a.value()) == std::bit_cast<uint64_t>(b.value());
}

void CounterState::restore_sum(ExactSum sum) {
    if (std::bit_cast<uint64_t>(sum.value()) == std::bit_cast<uint64_t>(value())) {
        sum_ = std::move(sum);
        // The sum now yields the value's exact bits itself, so the flag has nothing left to add.
        negative_zero_ = false;
    }
}

void encode_counter_state(const CounterState& state, Bytes& out) {
    const auto bits = std::bit_cast<uint64_t>(state.value());
    // Lowest byte first: 1.5 has the bits 0x3FF8000000000000 and is stored as six zero bytes, then
    // F8, 3F.
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

Result<double, VornError> decode_counter_value(ByteSpan value_part) {
    if (value_part.empty()) return 0.0;
    if (value_part.size() != 8) {
        return std::unexpected<VornError>(VornError::DecodeError{"Decode counter value failed"});
    }
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i)
        bits |= uint64_t{value_part[i]} << (8 * i);
    return std::bit_cast<double>(bits);
}

Result<CounterState, VornError> decode_counter_state(ContainerIdx idx, double value,
                                                     ByteSpan state_part) {
    if (!state_part.empty()) {
        return std::unexpected<VornError>(VornError::DecodeError{"Decode counter state failed"});
    }
    return CounterState(idx, value);
}

}  // namespace vorn
