// Reading nodes with their meta maps in one walk, under one lock, without copying the entries:
// a reader of the whole tree would otherwise take the lock and look the node up once per node
// and per key.
#include <deque>

#include "vorn/common/fatal.h"
#include "vorn/common/mergeable.h"
#include "vorn/handler/text_state_access.h"
#include "vorn/handler/tree_detached.h"
#include "vorn/handler/tree_handler.h"
#include "vorn/state/doc/doc_state.h"
#include "vorn/state/tree/tree_state.h"

namespace vorn {

namespace {

// Borrows the node's meta map entries into `entries`; a mergeable child's marker becomes its
// reference, kept in `converted`.
void meta_entries(DocState& state, SharedArena& arena, TreeID node,
                  std::vector<MapEntryRef>& entries, std::deque<VornValue>& converted) {
    const ContainerID id = ContainerID::normal(node.peer, node.counter, ContainerType::Map);
    entries.clear();
    state.store().map_entries(arena.register_container(id), entries);
    for (MapEntryRef& entry : entries) {
        if (entry.value->kind() != VornValue::Kind::Binary) continue;
        VornValue value = child_container_id(id, entry.key, *entry.value);
        if (value.kind() == VornValue::Kind::Container)
            entry.value = &converted.emplace_back(std::move(value));
    }
}

}  // namespace

Result<void, VornError> TreeHandler::read_node_meta(TreeID target, const MetaReader& read) const {
    const AttachedHandler& tree = attached();
    if (is_node_missing(target)) return tree_error(VornTreeError::TreeNodeNotExist{target});
    auto state = tree.doc->state->lock();
    std::vector<MapEntryRef> entries;
    std::deque<VornValue> converted;
    meta_entries(*state, *tree.doc->arena, target, entries, converted);
    read(target, entries);
    return {};
}

std::vector<TextDelta> HeldTexts::to_delta(const ContainerID& text) const {
    if (text.container_type().kind() != ContainerType::Kind::Text) return {};
    const std::optional<ContainerIdx> idx = arena_.id_to_idx(text);
    if (!idx) return {};
    RichtextState* stored = text_access::stored_text(state_, *idx);
    if (!stored) return {};
    return text_access::delta_as_held(*stored);
}

namespace {

// Calls `read(state, arena, child)` for each child of the parent in order, under one lock;
// false when the parent never had a children list.
template <class Read>
bool walk_children(const AttachedHandler& tree, const TreeParent& parent, const Read& read) {
    auto state = tree.doc->state->lock();
    Result<ContainerState*, VornError> found = state->store().decoded_state_if_exists(tree.idx);
    if (!found) fatal("a stored tree state should decode");
    if (!*found) return false;
    const TreeState* tree_state = (*found)->get<TreeState>();
    if (!tree_state) fatal("a tree handler's container should hold a tree state");
    const SiblingList* list = tree_state->children(parent);
    if (!list) return false;
    for (const TreeChildElem& child : *list)
        read(*state, *tree.doc->arena, child.id);
    return true;
}

}  // namespace

bool TreeHandler::read_children_with_texts(const TreeParent& parent,
                                           const NodeWithTextsReader& read) const {
    std::vector<MapEntryRef> entries;
    std::deque<VornValue> converted;
    return walk_children(attached(), parent,
                         [&](DocState& state, SharedArena& arena, TreeID child) {
                             meta_entries(state, arena, child, entries, converted);
                             read(child, entries, HeldTexts(state, arena));
                         });
}

}  // namespace vorn
