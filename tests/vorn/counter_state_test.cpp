// The counter state: increments from diffs and local ops, its whole-state diff and value, and
// its stored bytes.
#include "vorn/state/counter_state.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// Checks that a counter is a running sum of doubles and that it comes back unchanged from its
// stored bytes. Reading takes two steps: decode_counter_value turns the value part into a number,
// and decode_counter_state builds the state from that number and the state part, which must be
// empty.
const ContainerIdx kCounterIdx = ContainerIdx::from_type_and_slot(ContainerType::Counter, 3);

TEST(CounterState, IncrementsAddUp) {
    CounterState state(kCounterIdx);
    EXPECT_EQ(state.value(), 0.0);
    // Returns the increment and not the sum, so the second call gives 2.5 again.
    EXPECT_EQ(state.apply_diff_and_convert(2.5), 2.5);
    EXPECT_EQ(state.apply_diff_and_convert(2.5), 2.5);
    EXPECT_EQ(state.value(), 5.0);
    state.apply_diff(-1.0);
    state.apply_local_op(1.5);
    state.apply_local_op(-0.5);
    // 5.0 - 1.0 + 1.5 - 0.5 = 5.0. All these numbers are exact in binary, so no tolerance is
    // needed.
    EXPECT_EQ(state.value(), 5.0);
    EXPECT_EQ(state.get_value(), VornValue::from_double(5.0));
    // Applied to a new counter, the whole-state diff gives the same value.
    CounterState fresh(kCounterIdx);
    fresh.apply_diff(state.to_diff());
    EXPECT_EQ(fresh, state);
}

TEST(CounterState, Bytes) {
    struct Case {
        const char* name;
        double value;
        Bytes bytes;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The eight bytes of the double, lowest first: 1.5 is 0x3FF8000000000000, so F8 3F comes last.
    const Case cases[] = {
        {"zero", 0.0, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"one and a half", 1.5, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
        {"negative zero", -0.0, {0, 0, 0, 0, 0, 0, 0, 0x80}},
        {"NaN", nan, {0, 0, 0, 0, 0, 0, 0xF8, 0x7F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes out;
        encode_counter_state(CounterState(kCounterIdx, c.value), out);
        // Only the bytes tell the two zeros apart, since 0.0 == -0.0.
        EXPECT_EQ(out, c.bytes);
        const auto value = decode_counter_value(out);
        ASSERT_TRUE(value);
        const auto state = decode_counter_state(kCounterIdx, *value, {});
        ASSERT_TRUE(state);
        // NaN is unequal to itself as a double, so the NaN case needs a state comparison that does
        // not rest on plain ==.
        EXPECT_EQ(*state, CounterState(kCounterIdx, c.value));
        EXPECT_EQ(state->idx(), kCounterIdx);
    }
    // An empty value part is a counter that never moved.
    EXPECT_EQ(decode_counter_value({}), 0.0);
}

TEST(CounterState, DamagedBytesAreRefused) {
    const auto text = [](const VornError& error) {
        const auto* decode = error.get<VornError::DecodeError>();
        return decode ? decode->text : error.message();
    };
    // Lengths around the full eight bytes. Length 0 is left out because it is valid and means
    // zero.
    for (const size_t length : {1u, 4u, 7u, 9u}) {
        const Bytes bytes(length, 0);
        const auto value = decode_counter_value(bytes);
        ASSERT_FALSE(value) << length;
        EXPECT_EQ(text(value.error()), "Decode counter value failed");
    }
    // A single byte in the state part is refused, even with a good value.
    const Bytes leftover{0x00};
    const auto state = decode_counter_state(kCounterIdx, 1.0, leftover);
    ASSERT_FALSE(state);
    EXPECT_EQ(text(state.error()), "Decode counter state failed");
}

}  // namespace
}  // namespace vorn
