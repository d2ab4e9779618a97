// NodeIndex: a peer's cache from node ULIDs to tree nodes, and from text containers to the
// nodes that hold them. Built once from the whole tree, then kept in step with the engine's
// events: the nodes a commit, import, undo or checkout touched are read again alone, so that
// its upkeep costs what changed, not the document. Never stored. Used on the peer's thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include <absl/container/flat_hash_map.h>
#include <absl/container/flat_hash_set.h>

#include "penloft/core/model/ulid.h"
#include "vorn/common/container_id.h"
#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/doc/subscription.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/handler/tree_handler.h"

namespace penloft::core {

// What a node's "text" holds, as the index keeps it: a text node's own container is a normal
// one made by the node's peer, kept as its counter; any other form, or one made by another
// peer, is only marked as there.
class TextRef {
public:
    enum class Kind : uint8_t { None, Normal, OtherForm };

    TextRef() = default;
    static TextRef of(vorn::TreeID node, const std::optional<vorn::ContainerID>& text);
    Kind kind() const;
    // The container of a Normal one of `node`; none otherwise.
    std::optional<vorn::ContainerID> normal(vorn::TreeID node) const;

private:
    // A Normal one's counter, which is never negative; the other kinds below zero, so that a
    // node's record keeps its text in four bytes.
    static constexpr vorn::Counter none = -1;
    static constexpr vorn::Counter other_form = -2;
    explicit TextRef(vorn::Counter held) : held_(held) {}

    vorn::Counter held_ = none;
};
static_assert(sizeof(TextRef) == 4);

// A live node as a read of the whole document found it, with a canonical ULID. A document of
// many small paragraphs holds one a node while its engine document is being written, and its
// index one a node for as long as it is open.
struct IndexedNode {
    IndexedNode(vorn::TreeID node, const Ulid& id, TextRef text)
        : id(id), node_peer(node.peer), node_counter(node.counter), text(text) {}
    vorn::TreeID node() const { return {node_peer, node_counter}; }

    Ulid id;
    // The node's id in its two fields, so that the text fills the room a whole id leaves.
    vorn::PeerID node_peer;
    vorn::Counter node_counter;
    TextRef text;
};
static_assert(sizeof(IndexedNode) == 32);

class NodeIndex {
public:
    // Nothing is indexed, nor listened to, until the first query builds it.
    NodeIndex();

    // Brings the index up to the state: a whole build the first time, or when the events could
    // not be followed, else only the nodes they touched. Ops of the open transaction send their
    // events when it commits.
    void catch_up(const vorn::VornDoc& doc, const vorn::TreeHandler& tree);
    // Reads every live node again, and listens to `doc` from then on.
    void rebuild(const vorn::VornDoc& doc, const vorn::TreeHandler& tree);
    // The same, taking the nodes a read of the state as it is now found instead of reading
    // them again: only the live nodes the read left out, or whose text takes another form than
    // a normal container, are read.
    void rebuild_from(const vorn::VornDoc& doc, const vorn::TreeHandler& tree,
                      std::span<const IndexedNode> found);
    // The open transaction was taken back without events: what the index read of its ops is
    // wrong, and the next catch-up builds it whole.
    void invalidate() { built_ = false; }
    // Whether a miss may be taken to mean that no live node carries the ULID: caught up, and
    // no op pending.
    bool is_current(const vorn::VornDoc& doc) const;

    // The live node carrying the accepted ULID; of two carrying one, the lowest tree id.
    std::optional<vorn::TreeID> node(const Ulid& id) const;
    std::optional<Ulid> node_of_text(const vorn::ContainerID& container) const;
    // Whether two live nodes carry one accepted ULID.
    bool shares_ulids() const { return !other_holders_.empty(); }

private:
    // What the events named since the last catch-up.
    struct Touched {
        // Nodes whose place may have changed whether they and their subtrees are live.
        std::vector<vorn::TreeID> subtrees;
        // Nodes whose attributes changed.
        std::vector<vorn::TreeID> nodes;
        // The events held more than can be followed node by node.
        bool lost = false;
    };
    // Where a live node's record sits among the records: the tables hold these and find their
    // keys in the records, so that a node costs its record once and four bytes a table, where
    // each table keeping a key and a value of its own made the index of a document of many
    // small paragraphs most of its open size.
    struct Slot {
        uint32_t at = 0;
    };
    static_assert(sizeof(Slot) == 4);
    // The records of live nodes; a vacated one waits in `free` for the next node. A text of
    // another form than a normal container is kept whole apart, in `other_texts`.
    struct Records {
        std::vector<IndexedNode> slots;
        std::vector<uint32_t> free;
        absl::flat_hash_map<vorn::TreeID, vorn::ContainerID, vorn::KeyHash> other_texts;

        const IndexedNode& operator[](Slot slot) const { return slots[slot.at]; }
        std::optional<vorn::ContainerID> text_of(const IndexedNode& record) const;
    };
    // Hashes and compares slots by their record's node, ULID or text, and each key as itself.
    struct ByNode {
        const Records* records;
        using is_transparent = void;
        size_t operator()(Slot slot) const;
        size_t operator()(const vorn::TreeID& node) const;
        bool operator()(Slot a, Slot b) const;
        bool operator()(Slot a, const vorn::TreeID& node) const;
        bool operator()(const vorn::TreeID& node, Slot a) const { return (*this)(a, node); }
    };
    struct ByUlid {
        const Records* records;
        using is_transparent = void;
        size_t operator()(Slot slot) const;
        size_t operator()(const Ulid& id) const;
        bool operator()(Slot a, Slot b) const;
        bool operator()(Slot a, const Ulid& id) const;
        bool operator()(const Ulid& id, Slot a) const { return (*this)(a, id); }
    };
    struct ByText {
        const Records* records;
        using is_transparent = void;
        size_t operator()(Slot slot) const;
        size_t operator()(const vorn::ContainerID& text) const;
        bool operator()(Slot a, Slot b) const;
        bool operator()(Slot a, const vorn::ContainerID& text) const;
        bool operator()(const vorn::ContainerID& text, Slot a) const { return (*this)(a, text); }
    };

    void listen(const vorn::VornDoc& doc);
    void remove(const Ulid& id, vorn::TreeID node);
    void forget(vorn::TreeID node);
    void read(const vorn::TreeHandler& tree, vorn::TreeID node);
    void read_subtree(const vorn::TreeHandler& tree, vorn::TreeID node);
    void clear();
    // The node's slot, its text among it, made unless the node has one; whether it was made.
    std::pair<Slot, bool> keep_entry(vorn::TreeID node, const Ulid& id,
                                     const std::optional<vorn::ContainerID>& text);
    void add(Slot slot);
    void add_text(Slot slot);

    std::shared_ptr<Touched> touched_;
    std::optional<vorn::Subscription> subscription_;
    bool built_ = false;
    // Behind a pointer, so that the tables' view of the records survives a move of the index.
    std::unique_ptr<Records> records_;
    // Every live node.
    absl::flat_hash_set<Slot, ByNode, ByNode> entries_;
    // The lowest tree id carrying each ULID; the others that carry it, rarely any, apart.
    absl::flat_hash_set<Slot, ByUlid, ByUlid> by_ulid_;
    std::unordered_map<Ulid, std::vector<vorn::TreeID>, UlidHash> other_holders_;
    // The first live node found holding each text.
    absl::flat_hash_set<Slot, ByText, ByText> by_container_;
};

}  // namespace penloft::core
