// The document state's side of a local op, and the reads handlers make without decoding whole
// states: lengths, existence, reachability and emptiness.
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"
#include "vorn/state/doc/doc_state.h"
#include "vorn/state/locked_kv.h"
#include "vorn/state/tree/tree_state.h"

namespace vorn {

namespace {

// The containers an op links to its target: stored or set values, inserted values, and the
// attribute map of the node a tree op names.
std::vector<ContainerID> linked_children(const LocalOpContent& content) {
    // An op kind that matches none of the typed cases below adds nothing, so the result may be
    // empty.
    std::vector<ContainerID> out;
    const auto add = [&](const VornValue& value) {
        if (value.kind() == VornValue::Kind::Container) out.push_back(value.as_container());
    };
    std::visit(Overloaded{
                   [&](const MapSet& set) {
                       // A map set with no value adds no child.
                       if (set.value) add(*set.value);
                   },
                   [&](const LocalOpContent::Insert& insert) {
                       for (const VornValue& value : insert.values)
                           add(value);
                   },
                   [&](const ListOpContent::Set& set) { add(*set.value); },
                   [&](const TreeOpRef& op) {
                       // A node's attribute map takes its ID from the node itself: a node created
                       // by peer 5 at counter 12 has the normal Map container with peer 5 and
                       // counter 12.
                       out.push_back(ContainerID::normal(op->target.peer, op->target.counter,
                                                         ContainerType::Map));
                   },
                   [](const auto&) {},
               },
               content.variant());
    return out;
}

}  // namespace

// Children are registered, linked to the op's container and given store entries before the
// container's own state takes the op. The container is also noted as changed first, so it stays
// noted even if its state then rejects the op.
Result<void, VornError> DocState::apply_local_op(const LocalOpContent& raw, const Op& op,
                                                 IdFull id) {
    // Typing and deleting text carry no values, so no child container to register.
    const bool text_edit = std::holds_alternative<LocalOpContent::InsertText>(raw.variant()) ||
                           std::holds_alternative<ListOpContent::Delete>(raw.variant());
    if (!text_edit) {
        for (const ContainerID& child : linked_children(raw)) {
            const ContainerIdx idx = arena_->register_container(child);
            arena_->set_parent(idx, op.container);
        }
        std::vector<ContainerID> created;
        // The IDs are gathered first and the store entries made afterwards, once the arena's walk
        // over the op has ended.
        arena_->for_each_op_child(op.content,
                                  [&](const ContainerID& child) { created.push_back(child); });
        for (const ContainerID& child : created)
            store_->ensure_container(child);
    }

    ContainerState* state = TRY(store_->with_state_mut(op.container));
    note_txn_change(op.container);
    const std::vector<ContainerID> deleted_children = TRY(state->apply_local_op(raw, op, id));
    // Losing a child may make a recorded "not dead" answer wrong for that child and for whatever
    // is nested in it, so the false entries go. Entries already marked dead stay.
    if (!deleted_children.empty())
        std::erase_if(dead_containers_cache_, [](const auto& entry) { return !entry.second; });
    return {};
}

// Places a whole run of new nodes in one step. False means the container is not a tree or its
// state declined the run, and is returned before any attribute map is registered or any change
// noted. When `metas` is not null it receives the attribute maps' indexes in the order of the run.
Result<bool, VornError> DocState::apply_local_tree_run(ContainerIdx tree, const TreeParent& parent,
                                                      std::span<const NewTreeChild> run,
                                                      std::vector<ContainerIdx>* metas) {
    ContainerState* state = TRY(store_->with_state_mut(tree));
    TreeState* nodes = state->get<TreeState>();
    if (!nodes || !nodes->takes_new_run(parent, run)) return false;
    for (const NewTreeChild& child : run) {
        const ContainerID meta = ContainerID::normal(child.target.peer, child.target.counter,
                                                     ContainerType::Map);
        const ContainerIdx meta_idx = arena_->register_container(meta);
        arena_->set_parent(meta_idx, tree);
        store_->ensure_container(meta);
        if (metas) metas->push_back(meta_idx);
    }
    note_txn_change(tree);
    nodes->place_new_run(parent, run);
    return true;
}

void DocState::note_txn_change(ContainerIdx container) {
    if (!in_txn_) return;
    if (txn_start_) {
        const std::optional<ContainerID> id = arena_->idx_to_id(container);
        // A container with the transaction's peer and a counter at or past its start was created
        // inside the transaction. With a start counter of 10, container 12 of the same peer is
        // skipped and container 9 is recorded.
        if (id && id->is_normal() && id->peer() == txn_start_->peer &&
            id->counter() >= txn_start_->counter) {
            return;
        }
    }
    // A typing run changes one container op after op: no hashing to find it again.
    if (txn_changed_containers_.size() == 1) {
        const auto only = txn_changed_containers_.begin();
        if (*only == container) {
            // The entry may be left over from the previous transaction; clearing the flag makes it
            // count for this one.
            txn_changed_kept_ = false;
            return;
        }
        if (txn_changed_kept_) {
            // Placed as a new entry would be: the set's order stays a new one's.
            auto kept = txn_changed_containers_.extract(only);
            kept.value() = container;
            txn_changed_containers_.insert(std::move(kept));
            txn_changed_kept_ = false;
            return;
        }
    }
    // A leftover is handled above in both cases, so it cannot end up beside a new entry and pass
    // for a change of this transaction.
    txn_changed_containers_.insert(container);
    txn_changed_kept_ = false;
}

// A single entry stays in the set, flagged as a leftover, so that the next transaction can reuse
// it. Reads have to go through txn_changed_containers(), which shows a flagged set as empty.
void DocState::clear_txn_changed_containers() {
    if (txn_changed_containers_.size() == 1) {
        txn_changed_kept_ = true;
    } else {
        txn_changed_containers_.clear();
    }
}

const HashSet<ContainerIdx>& DocState::txn_changed_containers() const {
    static const HashSet<ContainerIdx> none;
    return txn_changed_kept_ ? none : txn_changed_containers_;
}

uint64_t DocState::list_len_of(ContainerIdx idx) {
    ContainerWrapper* wrapper = store_->inner().get_mut(idx);
    if (!wrapper) return 0;
    const uint64_t len = wrapper->list_len(idx, peer_->load());
    store_->inner().record_access(idx);
    return len;
}

uint64_t DocState::text_len_of(ContainerIdx idx, richtext::PosUnit unit) {
    using richtext::PosUnit;
    // Entity lengths come from the built richtext state, and asking for one on a container that is
    // not text is fatal. In the other units the wrapper answers, and a container without one has
    // length 0.
    if (unit == PosUnit::Entity) {
        RichtextState* text = state_mut(idx).get<RichtextState>();
        if (!text) fatal("called `Option::unwrap()` on a `None` value");
        return text->built().len(PosUnit::Entity);
    }
    ContainerWrapper* wrapper = store_->inner().get_mut(idx);
    if (!wrapper) return 0;
    const PeerID peer = peer_->load();
    std::optional<uint64_t> len;
    switch (unit) {
        case PosUnit::Bytes:
            len = wrapper->text_len_utf8(idx, peer);
            break;
        case PosUnit::Utf16:
            len = wrapper->text_len_utf16(idx, peer);
            break;
        default:
            len = wrapper->text_len_unicode(idx, peer);
            break;
    }
    store_->inner().record_access(idx);
    return len.value_or(0);
}

// A plain root always exists. A normal container exists if the arena has a nonzero depth for it or
// the store holds it, and a mergeable one if the store holds it or its chain of parents is alive.
bool DocState::container_exists(const ContainerID& id) {
    if (id.is_normal()) {
        if (std::optional<ContainerIdx> idx = arena_->id_to_idx(id)) {
            if (arena_->get_depth(*idx) != 0) return true;
        }
        return store_->inner().contains_id(id);
    }
    if (!id.is_mergeable()) return true;
    return store_->inner().contains_id(id) || is_container_alive(id);
}

bool DocState::is_container_alive(const ContainerID& id) {
    if (id.is_root() && !id.is_mergeable()) return true;
    if (!arena_->id_to_idx(id)) {
        // Answering here keeps an unknown normal ID from being registered by a mere question. The
        // call cannot recurse without end, because container_exists comes back here only for
        // mergeable IDs.
        if (id.is_normal() && !container_exists(id)) return false;
        arena_->register_container(id);
    }
    std::optional<ContainerIdx> current = arena_->id_to_idx(id);
    if (!current) fatal("called `Option::unwrap()` on a `None` value");
    while (true) {
        std::optional<ContainerID> current_id = arena_->idx_to_id(*current);
        if (!current_id) fatal("called `Option::unwrap()` on a `None` value");
        std::optional<ContainerIdx> parent = arena_->get_parent(*current);
        // The walk has to end at a plain root; a normal or mergeable container with no parent is
        // cut off.
        if (!parent) return current_id->is_root() && !current_id->is_mergeable();
        // A recorded parent link is not enough, since the parent's current state must still hold
        // the child. For a text in a map in a root, the text is looked up in the map, then the map
        // in the root.
        if (!child_position(*parent, *current_id)) return false;
        current = parent;
    }
}

bool DocState::is_empty() {
    if (in_txn_) return false;
    if (!arena_->is_empty() || arena_->lengths().container_count != 0) return false;
    if (store_->shallow_root_store()) return false;
    if (!lock_kv_is_empty(store_->inner().kv())) return false;
    InnerStore& inner = store_->inner();
    // Slots are scanned by number, so the Map type only serves to form an index.
    for (uint32_t slot = 0; slot < inner.slot_count(); ++slot) {
        const ContainerWrapper* wrapper =
            inner.slot(ContainerIdx::from_type_and_slot(ContainerType::Map, slot));
        if (!wrapper) continue;
        const ContainerState* state = wrapper->state();
        // A wrapper whose state is not decoded counts as content, which avoids decoding it just to
        // answer.
        if (!state || !state->is_empty()) return false;
    }
    return true;
}

}  // namespace vorn
