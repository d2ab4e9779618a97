// Arbitrary bytes read as a movable-list container's stored state (value part, then state
// part): the read succeeds or fails with a DecodeError. A state that reads is whole (every
// invariant holds, its value and diff build), and it writes bytes that read back to the same
// state.
#include <cstdlib>

#include "vorn/state/movable_list/movable_list_state_codec.h"

namespace {

using namespace vorn;

const ContainerIdx kIdx = ContainerIdx::from_type_and_slot(ContainerType::MovableList, 0);

Result<MovableListState, VornError> decode(ByteSpan bytes) {
    const DecodedListValue value = TRY(decode_movable_list_value(bytes));
    return decode_movable_list_state(kIdx, value.list, value.rest);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto state = decode(ByteSpan(data, size));
    if (!state) {
        if (!state.error().get<VornError::DecodeError>()) std::abort();
        return 0;
    }
    state->check();
    const std::vector<VornValue> values = state->iter_values();
    if (state->to_diff().data_len() != values.size()) std::abort();
    Bytes bytes;
    encode_movable_list_state(*state, bytes);
    const auto again = decode(bytes);
    // Bytes are not compared: the value codec writes a map's entries in its table's order.
    if (!again || !(*again == *state) || !(again->iter_values() == values)) std::abort();
    return 0;
}
