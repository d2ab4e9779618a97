#include "vorn/diff_calc/list_element_owner.h"

#include <mutex>

#include "vorn/state/movable_list/movable_list_state.h"
#include "vorn/state/store/shallow_root_store.h"

namespace vorn {

namespace {

bool root_list_holds(OpLog& oplog, ContainerIdx list, IdLp elem) {
    std::lock_guard history(oplog.history_mutex());
    const std::shared_ptr<ShallowRootStore>& root = oplog.history_cache().shallow_root();
    if (!root) return false;
    std::lock_guard lock(root->mutex);
    InnerStore& inner = root->store.inner();
    inner.load_all();
    const ContainerWrapper* wrapper = inner.slot(list);
    if (!wrapper || wrapper->kind() != ContainerType::MovableList) return false;
    ContainerState* state = root->state_for_diff(list);
    const MovableListState* movable = state ? state->get<MovableListState>() : nullptr;
    return movable && movable->get_element(elem);
}

}  // namespace

bool list_has_element(OpLog& oplog, ContainerIdx list, IdLp elem, const VersionVector& vv) {
    {
        std::lock_guard lock(oplog.history_mutex());
        if (!oplog.history_cache().movable_list_element_made(elem, vv)) return false;
    }
    ChangeStore& store = oplog.change_store();
    if (const std::optional<ID> created = store.get_change_for_lamport(elem.peer, elem.lamport)) {
        if (const std::optional<BlockOpRef> op_ref = store.find_change_index(*created)) {
            const Op& op = op_ref->op();
            const ListOpContent* content = op.content.get<ListOpContent>();
            if (content && content->get<ListOpContent::Insert>()) return op.container == list;
        }
    }
    return root_list_holds(oplog, list, elem);
}

}  // namespace vorn
