// CounterState: the current value of one counter container, the exact sum of every increment
// it received, rounded when read. Its stored bytes are a value part of 8 bytes, the value as a
// little-endian IEEE double (an empty value part reads as 0.0), and an empty state part. Used only
// by the thread that holds the document state's lock; the codec functions keep no state.
#pragma once

#include "vorn/common/bytes.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/exact_sum.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"

namespace vorn {

class CounterState {
public:
    explicit CounterState(ContainerIdx idx, ExactSum sum = {}) : idx_(idx), sum_(std::move(sum)) {}
    // A state read from bytes: its value alone, negative zero included, which no sum of
    // increments from a new counter reaches.
    CounterState(ContainerIdx idx, double value);

    ContainerIdx idx() const { return idx_; }
    double value() const { return negative_zero_ ? -0.0 : sum_.value(); }
    const ExactSum& sum() const { return sum_; }
    // A Double.
    VornValue get_value() const { return VornValue::from_double(value()); }
    // The whole state as a diff from a new counter: the amount that brings 0.0 to the value.
    const ExactSum& to_diff() const { return sum_; }

    // An increment from a diff of checkout or import; reporting it, the diff is the amount.
    void apply_diff(const ExactSum& amount) {
        negative_zero_ = false;
        sum_.add(amount);
    }
    ExactSum apply_diff_and_convert(ExactSum amount) {
        apply_diff(amount);
        return amount;
    }
    // An increment of the open transaction; it detaches no child container.
    void apply_local_op(double amount) { apply_diff(amount); }
    // Takes `sum` as the exact sum behind the value, where it rounds to the value bit for bit
    // (a state read from bytes holds its value alone); else keeps the state as it is.
    void restore_sum(ExactSum sum);

    // The values bit for bit, so that a state holding NaN equals its decoded bytes; the
    // container index is not compared, nor the exact sums behind the values.
    friend bool operator==(const CounterState& a, const CounterState& b);

private:
    ContainerIdx idx_;
    ExactSum sum_;
    // Read as -0.0 until the first increment.
    bool negative_zero_ = false;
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
