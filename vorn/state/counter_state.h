// CounterState: the current value of one counter container, the sum of every increment it
// received. Its stored bytes are a value part of 8 bytes, the value as a little-endian IEEE
// double (an empty value part reads as 0.0), and an empty state part. Used only by the thread
// that holds the document state's lock; the codec functions keep no state.
#pragma once

#include "vorn/common/bytes.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"

namespace vorn {

class CounterState {
public:
    explicit CounterState(ContainerIdx idx, double value = 0.0) : idx_(idx), value_(value) {}

    ContainerIdx idx() const { return idx_; }
    double value() const { return value_; }
    // A Double.
    VornValue get_value() const { return VornValue::from_double(value_); }
    // The whole state as a diff from a new counter: the amount that brings 0.0 to the value.
    double to_diff() const { return value_; }

    // An increment from a diff of checkout or import; reporting it, the diff is the amount.
    void apply_diff(double amount) { value_ += amount; }
    double apply_diff_and_convert(double amount) {
        value_ += amount;
        return amount;
    }
    // An increment of the open transaction; it detaches no child container.
    void apply_local_op(double amount) { value_ += amount; }

    // The values bit for bit, so that a state holding NaN equals its decoded bytes; the
    // container index is not compared.
    friend bool operator==(const CounterState& a, const CounterState& b);

private:
    ContainerIdx idx_;
    double value_;
};

// Appends the value part; the state part is empty.
void encode_counter_state(const CounterState& state, Bytes& out);
// Reads the value part, which runs to the end of the entry: 8 bytes, or none for 0.0. Any
// other length is the DecodeError "Decode counter value failed".
[[nodiscard]] Result<double, VornError> decode_counter_value(ByteSpan value_part);
// The state from its decoded value; a state part that is not empty is the DecodeError
// "Decode counter state failed".
[[nodiscard]] Result<CounterState, VornError> decode_counter_state(ContainerIdx idx, double value,
                                                                   ByteSpan state_part);

}  // namespace vorn
