// Arbitrary bytes decoded as a tree state. What decodes must be whole (every node indexed
// under its parent, the value and diff buildable), and must encode and decode again to the
// same state and value: a decoded state may never hold something the encoder stops on.
#include <cstdlib>

#include "vorn/state/tree/tree_state_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto idx = vorn::ContainerIdx::from_type_and_slot(vorn::ContainerType::Tree, 0);
    const auto state = vorn::decode_tree_state(vorn::ByteSpan(data, size), idx, 1);
    if (!state) {
        if (!state.error().get<vorn::VornError::DecodeError>()) std::abort();
        return 0;
    }
    for (const vorn::TreeID id : state->node_ids()) {
        const vorn::TreeNodeEntry* entry = state->get_node(id);
        const vorn::SiblingList* siblings = state->children(entry->parent);
        if (!siblings || !siblings->index_of(id)) std::abort();
    }
    const vorn::VornValue value = state->get_value();
    if (state->to_diff().diff.size() != state->alive_nodes_breadth_first().size()) std::abort();
    const auto again = vorn::decode_tree_state(vorn::encode_tree_state(*state), idx, 1);
    if (!again || !(*again == *state) || !(again->get_value() == value)) std::abort();
    return 0;
}
