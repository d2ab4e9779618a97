// Arbitrary bytes decoded as a map state: a value in the value codec, then the state part.
// Decoding must fail with a DecodeError or give a whole state (the child index and live count
// in step with the entries) that encodes and decodes again to the same state and bytes.
#include <cstdlib>

#include "vorn/common/value_codec.h"
#include "vorn/state/map/map_state_codec.h"

namespace {

// Every child held is indexed under a key that holds it, nothing else is indexed, and the
// live count is right.
bool whole(const vorn::MapState& state) {
    uint64_t live = 0;
    vorn::HashSet<vorn::ContainerID> children;
    for (const vorn::MapEntry& entry : state.entries()) {
        if (!entry.value.value) continue;
        ++live;
        if (entry.value.value->kind() != vorn::VornValue::Kind::Container) continue;
        const vorn::ContainerID& child = entry.value.value->as_container();
        children.insert(child);
        const vorn::InternalString* key = state.child_keys().get(child);
        if (!key) return false;
        const vorn::MapValue* holder = state.get_entry(key->as_str());
        if (!holder || holder->value != entry.value.value) return false;
    }
    return live == state.live_count() && children.size() == state.child_keys().size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vorn::ByteReader in(vorn::ByteSpan(data, size));
    const auto value = vorn::decode_value(in);
    if (!value || value->kind() != vorn::VornValue::Kind::Map) return 0;
    const auto idx = vorn::ContainerIdx::from_type_and_slot(vorn::ContainerType::Map, 0);
    const auto state = vorn::decode_map_state(idx, *value, in.rest());
    if (!state) {
        if (!state.error().get<vorn::VornError::DecodeError>()) std::abort();
        return 0;
    }
    if (!whole(*state)) std::abort();
    vorn::Bytes bytes;
    state->encode_snapshot(bytes);
    const auto again = vorn::decode_map_state(idx, state->get_value(), bytes);
    if (!again || !(*again == *state) || !whole(*again)) std::abort();
    vorn::Bytes bytes_again;
    again->encode_snapshot(bytes_again);
    if (bytes_again != bytes) std::abort();
    return 0;
}
