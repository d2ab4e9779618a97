// Arbitrary bytes decoded as a list container's entry: the value part, then the state part.
// What decodes must be whole (form, tree and child table agreeing with the items) and must
// encode and decode again to the same state.
#include <cstdlib>

#include "vorn/state/list/list_state_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto idx = vorn::ContainerIdx::from_type_and_slot(vorn::ContainerType::List, 0);
    const auto value = vorn::decode_list_value_items(vorn::ByteSpan(data, size));
    if (!value) return 0;
    const auto state = vorn::decode_list_state(value->list, value->rest, idx);
    if (!state) {
        if (!state.error().get<vorn::VornError::DecodeError>()) std::abort();
        return 0;
    }
    state->check();
    vorn::Bytes bytes;
    vorn::encode_list_state(*state, bytes);
    const auto again_value = vorn::decode_list_value_items(bytes);
    if (!again_value) std::abort();
    const auto again = vorn::decode_list_state(again_value->list, again_value->rest, idx);
    if (!again || !(*again == *state)) std::abort();
    return 0;
}
