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

// Whether the move's author had seen the insert: the move's version holds it.
bool saw_insert(VornDag& dag, ID insert, ID move) {
    if (move.peer == insert.peer) return insert.counter < move.counter;
    const DagNodeRef node = dag.get_node(move);
    return node && dag.node_vv(node).get_or_zero(insert.peer) > insert.counter;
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

std::optional<ElementPositionOp> placing_op_at(OpLog& oplog, IdLp elem, const VersionVector& vv) {
    HistoryCache& history = oplog.history_cache();
    const std::optional<ID> created =
        oplog.change_store().get_change_for_lamport(elem.peer, elem.lamport);
    // The history cache gives the latest move at or below a lamport; one its author made without
    // having seen the insert is passed over, with any other of its lamport.
    Lamport bound = UINT32_MAX;
    while (true) {
        const std::optional<ElementPositionOp> pos =
            history.movable_list_position_op_at(elem, vv, bound);
        // An element of the shallow root was there for every move the history holds.
        if (!pos || !created || (pos->peer == elem.peer && pos->lamport == elem.lamport))
            return pos;
        if (saw_insert(oplog.dag(), *created, ID{pos->peer, pos->counter})) return pos;
        if (pos->lamport == 0) return ElementPositionOp{elem.peer, elem.lamport, created->counter};
        bound = pos->lamport - 1;
    }
}

}  // namespace vorn
