// ListState: the current content of one list container: its values in order, each with the id
// of the insert that made it, and where each child container sits. Up to 4 items live in a
// plain vector, more in a B-tree counting items; the form follows the length by itself. Used
// only by the thread that holds the document state's lock.
//
// Positions are item indexes. Callers check them first (handlers before they make ops, remote
// diffs through check_diff); a position past the list is a broken precondition.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "vorn/btree/btree.h"
#include "vorn/common/arena.h"
#include "vorn/common/bytes.h"
#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/debug.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/local_op.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"
#include "vorn/delta/list_delta.h"
#include "vorn/delta/seq_delta.h"

namespace vorn {

struct ListStateItem {
    // A container reference is a child container of the list.
    VornValue value;
    IdFull id;
    bool operator==(const ListStateItem&) const = default;
};

// Elem { v: I64(1), id: IdFull { ... } }
void debug_fmt(DebugOut& out, const ListStateItem& item);

// How a list changed, as events report it. Child containers stay container references until
// there are handlers to stand for them.
using ListEventDiff = ListDeltaRope<VornValue>;

// One item per leaf; a node caches the number of items below it.
struct ListItemTrait {
    using Elem = ListStateItem;
    using Cache = int64_t;
    static Cache leaf_cache(const Elem&) { return 1; }
    static Cache combine(std::span<const Cache> children);
    static uint64_t length(const Elem&) { return 1; }
};

class ListState {
public:
    // The most items the vector form holds.
    static constexpr size_t kMaxSmallItems = 4;

    // Empty, in the vector form.
    explicit ListState(ContainerIdx idx);

    ContainerIdx idx() const { return idx_; }
    size_t len() const;
    // Whether the items are in the B-tree form.
    bool is_tree_form() const { return std::holds_alternative<TreeForm>(form_); }

    // --- Reads ---

    // The value at `index`, or nullptr past the end. Valid until the state changes.
    const VornValue* get(size_t index) const;
    // The item at `index` with its id, or nullptr past the end. Valid until the state changes.
    const ListStateItem* item_at(size_t index) const;
    // Calls `visit` (const ListStateItem&) for every item in list order.
    template <class Visit>
    void for_each_item(Visit&& visit) const;
    std::vector<VornValue> to_vec() const;
    // The position of the item holding that child container.
    std::optional<size_t> get_child_index(const ContainerID& id) const;
    // The first position whose id has this peer and counter; the lamport is not compared.
    std::optional<size_t> find_index_of_id(PeerID peer, Counter counter) const;

    // --- Edits ---

    // Inserts before `pos`; pos may equal the length.
    void insert(size_t pos, VornValue value, IdFull id);
    // Value k goes to pos + k with counter and lamport raised by k.
    void insert_batch(size_t pos, std::vector<VornValue> values, IdFull id);
    // Removes [start, end). When `removed` is given, the child containers among the removed
    // items are appended to it in list order. An empty range does nothing.
    void delete_range(size_t start, size_t end, std::vector<ContainerID>* removed);
    VornValue remove(size_t index);

    // --- Diffs and ops ---

    // Whether `diff` fits a list of this length, changing nothing. A misfit is the Unknown
    // error "list diff retains <p> items but state only has <n>", "list diff inserts at <p>
    // but state only has <n>" or "list diff deletes <d> at <p> but state only has <n>", with
    // the place it was raised appended.
    [[nodiscard]] Result<void, VornError> check_diff(const Delta& diff) const;
    // Applies a diff that passed check_diff; inserted ranges are read from the arena's
    // values, a missing one being a fatal error.
    void apply_diff(const Delta& diff, SharedArena& arena);
    // The same, reporting the change: inserts in runs of at most 8 values. Each child
    // container inserted is registered in the arena.
    ListEventDiff apply_diff_and_convert(const Delta& diff, SharedArena& arena);
    // The whole list as inserts into an empty one, children registered as above.
    ListEventDiff to_diff(SharedArena& arena) const;
    // An op of the open transaction: an insert of values (`id` naming its first value) or a
    // delete span, whose child containers removed from the list are returned. Any other
    // content is a fatal error.
    std::vector<ContainerID> apply_local_op(const LocalOpContent& content, IdFull id);

    // Verifies the form, the tree and the child table against the items; a fault is a fatal
    // error. For tests.
    void check() const;

    // The same items in the same order; the container index is not compared.
    friend bool operator==(const ListState& a, const ListState& b);

private:
    friend Result<ListState, VornError> decode_list_state(const VornValue& list,
                                                          ByteSpan state_part, ContainerIdx idx);

    struct SmallForm {
        std::vector<ListStateItem> items;
        HashMap<ContainerID, uint64_t> child_positions;
    };
    struct TreeForm {
        BTree<ListItemTrait> tree;
        HashMap<ContainerID, LeafIndex> child_leaves;
    };

    // A state holding `items` in the form their number calls for.
    static ListState from_items(ContainerIdx idx, std::vector<ListStateItem> items);
    static void rebuild_child_positions(SmallForm& small);
    static TreeForm make_tree(std::vector<ListStateItem> items);
    static LeafIndex leaf_at(const TreeForm& form, size_t index);
    void to_small_if_short();

    ContainerIdx idx_;
    std::variant<SmallForm, TreeForm> form_;
};

template <class Visit>
void ListState::for_each_item(Visit&& visit) const {
    if (const auto* small = std::get_if<SmallForm>(&form_)) {
        for (const ListStateItem& item : small->items)
            visit(item);
    } else {
        for (const ListStateItem& item : std::get<TreeForm>(form_).tree)
            visit(item);
    }
}

}  // namespace vorn
