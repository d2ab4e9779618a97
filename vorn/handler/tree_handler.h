// TreeHandler: the handler of a movable tree: creating, moving and deleting nodes, reading the
// hierarchy, and each node's meta map. An attached tree orders children by position keys made
// here; a detached one keeps plain ordered children lists behind its own mutex. Any thread;
// the locking rules of every handler apply.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "vorn/common/debug.h"
#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"
#include "vorn/fractional_index/fractional_index.h"
#include "vorn/handler/handler_core.h"
#include "vorn/handler/text_delta.h"
#include "vorn/state/map/map_entry_ref.h"
#include "vorn/state/tree/sibling_list.h"
#include "vorn/state/tree/tree_parent.h"
#include "vorn/state/tree/tree_state.h"

namespace vorn {

class MapHandler;
class SharedArena;
struct DetachedTreeState;
class DocState;

// One node of hierarchy_under, with its whole subtree.
struct TreeNodeWithChildren {
    TreeID id;
    TreeParent parent;
    FractionalIndex position;
    size_t index = 0;
    std::vector<TreeNodeWithChildren> children;
    bool operator==(const TreeNodeWithChildren&) const = default;
};

// Reads a node's meta map entries under the document's lock: the entries are borrowed for the
// call alone, and the reader must not call into the document.
using MetaReader = std::function<void(TreeID node, std::span<const MapEntryRef> meta)>;

// Reads of the texts a walk's nodes hold, lent with their meta entries under the lock the walk
// holds, so that a reader of many texts takes no lock and builds no handler per text.
class HeldTexts {
public:
    // The text's runs as TextHandler::to_delta reads them, changing nothing; none for a
    // container that is not a text or that the document holds no state for.
    std::vector<TextDelta> to_delta(const ContainerID& text) const;

private:
    friend class TreeHandler;
    HeldTexts(DocState& state, const SharedArena& arena) : state_(state), arena_(arena) {}

    DocState& state_;
    const SharedArena& arena_;
};

// As MetaReader, with the texts at hand; the same borrowing rules hold.
using NodeWithTextsReader =
    std::function<void(TreeID node, std::span<const MapEntryRef> meta, const HeldTexts& texts)>;

class TreeHandler {
public:
    explicit TreeHandler(AttachedHandler attached);
    // An empty tree whose nodes take the all-ones peer and counters from 0.
    static TreeHandler new_detached();

    bool is_attached() const { return std::holds_alternative<AttachedHandler>(inner_); }
    ContainerID id() const;
    // MisuseDetachedContainer ("inner_state") when detached.
    [[nodiscard]] Result<const AttachedHandler*, VornError> inner_state() const;

    // --- Edits ---

    // A new node at `index` among the parent's children. InvalidParent for Deleted and
    // Unexist; IndexOutOfBound past the end.
    [[nodiscard]] Result<TreeID, VornError> create_at(const TreeParent& parent, size_t index) const;
    // A new node after the parent's last child.
    [[nodiscard]] Result<TreeID, VornError> create_under(const TreeParent& parent) const;
    // `count` new nodes at `index` onwards, in order, with the keys placing them one by one,
    // middle first, would give them, in one transaction: what a reader of a long document
    // writes. Errors as create_at, before any node is made.
    [[nodiscard]] Result<std::vector<TreeID>, VornError> create_children(const TreeParent& parent,
                                                                         size_t index,
                                                                         size_t count) const;
    // The same, each new node with its attribute map, as meta_map gives it.
    [[nodiscard]] Result<std::vector<std::pair<TreeID, MapHandler>>, VornError>
    create_children_with_meta(const TreeParent& parent, size_t index, size_t count) const;
    // The new node takes the transaction's peer and next counter as its id.
    [[nodiscard]] Result<TreeID, VornError> create_with_txn(Transaction& txn,
                                                            const TreeParent& parent,
                                                            size_t index) const;
    // Moving a node to the index it has under its own parent records nothing. A destination
    // that is the node or below it is CyclicMoveError; a deleted or unknown node
    // TreeNodeDeletedOrNotExist; Unexist InvalidParent.
    [[nodiscard]] Result<void, VornError> move_to(TreeID target, const TreeParent& parent,
                                                  size_t index) const;
    [[nodiscard]] Result<void, VornError> move_to_end(TreeID target,
                                                      const TreeParent& parent) const;
    // Next to a sibling: TreeNodeNotExist for an unknown sibling, TreeNodeDeletedOrNotExist
    // for a deleted one.
    [[nodiscard]] Result<void, VornError> move_before(TreeID target, TreeID sibling) const;
    [[nodiscard]] Result<void, VornError> move_after(TreeID target, TreeID sibling) const;
    [[nodiscard]] Result<void, VornError> move_with_txn(Transaction& txn, TreeID target,
                                                        const TreeParent& parent,
                                                        size_t index) const;
    // An attached node goes, with its subtree, under Deleted, where it stays readable; a
    // detached one is gone with its subtree.
    [[nodiscard]] Result<void, VornError> delete_node(TreeID target) const;

    // --- Reads ---

    // TreeNodeNotExist for a node the tree never held; a deleted node's map comes back too.
    [[nodiscard]] Result<MapHandler, VornError> meta_map(TreeID target) const;
    // Calls `read` with the node's meta map entries as MapHandler::get reads them, child
    // containers as Container values; errors as meta_map. Attached trees only.
    [[nodiscard]] Result<void, VornError> read_node_meta(TreeID target,
                                                         const MetaReader& read) const;
    std::optional<TreeParent> parent_of(TreeID target) const;
    // None when the parent never had a children list.
    std::optional<std::vector<TreeID>> children(const TreeParent& parent) const;
    // Calls `read` for each of the same children in order, in one walk under one lock, with the
    // meta entries read_node_meta gives and the texts lent; false when the parent never had a
    // children list. Attached trees only.
    bool read_children_with_texts(const TreeParent& parent, const NodeWithTextsReader& read) const;
    std::optional<size_t> children_num(const TreeParent& parent) const;
    // The parent's child at `index`; none past the end and when the parent never had a
    // children list. Costs no listing of the siblings.
    std::optional<TreeID> child_at(const TreeParent& parent, size_t index) const;
    // The parent's children that ops `counters` of `peer` created, in their order there. Costs
    // the span's committed ops (its counters while they are uncommitted), or the siblings when
    // those are fewer, and no listing of them.
    std::vector<TreeID> children_created_by(const TreeParent& parent, PeerID peer,
                                            CounterSpan counters) const;
    // None for an unknown node and one directly under Deleted.
    std::optional<size_t> index_among_siblings(TreeID target) const;
    bool is_child_of(TreeID target, const TreeParent& parent) const;
    // Whether the node or an ancestor hangs under Deleted; TreeNodeNotExist for an unknown
    // node.
    [[nodiscard]] Result<bool, VornError> is_node_deleted(TreeID target) const;
    bool is_node_missing(TreeID target) const;
    // Every node held, deleted ones of an attached tree included; no fixed order.
    std::vector<TreeID> nodes() const;
    // How many nodes() lists, without listing them.
    size_t node_count() const;
    // Attached trees only.
    std::vector<TreeNodeWithChildren> hierarchy_under(const TreeParent& parent) const;
    // A detached tree's nodes all report the default key.
    std::optional<FractionalIndex> get_position(TreeID target) const;
    // The op that last placed a live node (its creation, until it moves); attached trees only.
    std::optional<ID> last_move_of(TreeID target) const;
    // The op that put a node directly under Deleted; none for any other node. Attached trees only.
    std::optional<ID> deletion_of(TreeID target) const;
    // How many of the parent's children sort before `position`; attached trees only.
    std::optional<size_t> get_index_by_position(const TreeParent& parent,
                                                const NodePosition& position) const;
    bool is_fractional_index_enabled() const { return true; }
    // The number of random bytes after each new key's terminator; a detached tree has no keys.
    void enable_fractional_index(uint8_t jitter) const;
    // The key that puts `target` at `index` among the parent's other children (the target's
    // own entry there is skipped). Attached trees only; draws jitter bytes.
    ChildPositions generate_position(TreeID target, const TreeParent& parent, size_t index) const;
    // Keys for `count` new children at `index`, as TreeState::generate_run_positions makes
    // them. Attached trees only.
    std::optional<std::vector<FractionalIndex>> generate_run_positions(const TreeParent& parent,
                                                                       size_t index,
                                                                       size_t count) const;

    // Attached: a list of node maps with their meta maps' deep values. Detached: records
    // {"id", "parent", "meta", "index"}, breadth first from the top.
    VornValue get_deep_value() const;

    // --- Replaying diffs (attached trees only, next_tree_id aside) ---

    // The id the next created node will get. AutoCommitNotStarted when the document refuses
    // edits.
    [[nodiscard]] Result<TreeID, VornError> next_tree_id() const;
    [[nodiscard]] Result<IdLp, VornError> next_idlp() const;
    // Places a live node at a key; false when it is there already.
    [[nodiscard]] Result<bool, VornError> move_at_position(TreeID target, const TreeParent& parent,
                                                           const FractionalIndex& position) const;
    // Makes the node appear under the parent at the key: moved when live, created again when
    // missing or deleted. False when it hangs there already or the parent is deleted.
    [[nodiscard]] Result<bool, VornError> create_at_position(TreeID target,
                                                             const TreeParent& parent,
                                                             const FractionalIndex& position) const;

    // Copies every node, in order, with its meta map, into the new, empty tree `target`.
    [[nodiscard]] Result<TreeHandler, VornError> attach(Transaction& txn,
                                                        const AttachedHandler& target) const;

    // The meta maps of this detached tree's nodes (none when attached).
    std::vector<Handler> detached_children() const;
    // Its detached content's identity, or null when attached.
    const void* detached_state() const;

    friend void debug_fmt(DebugOut& out, const TreeHandler& handler);

private:
    using State = DetachedTreeState;
    explicit TreeHandler(std::shared_ptr<State> state);

    const AttachedHandler& attached() const;
    // create_children; when given, `metas` gets the attribute maps the engine registered for
    // a run it took at once, and is left empty otherwise.
    Result<std::vector<TreeID>, VornError> create_run(const TreeParent& parent, size_t index,
                                                      size_t count,
                                                      std::vector<ContainerIdx>* metas) const;
    Result<TreeID, VornError> record_create(Transaction& txn, TreeID target,
                                            const TreeParent& parent, size_t index,
                                            FractionalIndex position) const;
    Result<void, VornError> record_move(Transaction& txn, TreeID target, const TreeParent& parent,
                                        size_t index, FractionalIndex position,
                                        size_t old_index) const;
    // Re-keys the siblings that follow a node placed by a re-keying list.
    Result<void, VornError> record_rekeyed(
        Transaction& txn, const TreeParent& parent, size_t index,
        const std::vector<std::pair<TreeID, FractionalIndex>>& keys) const;

    std::variant<AttachedHandler, std::shared_ptr<State>> inner_;
};

}  // namespace vorn
