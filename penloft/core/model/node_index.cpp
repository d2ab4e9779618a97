/*
 * Answers which live tree node carries a ULID and which ULID belongs to the node holding a text
 * container, without walking the tree for each question. Document events only note touched nodes
 * in a shared `Touched`; the next `catch_up` empties it and reads those nodes again. Three hash
 * tables hold slot numbers and find their keys in one set of records, so a record must be filled
 * before its slot enters a table and stay unchanged until it has left. The `Peer` queries catch up
 * first, check a hit against the document, and believe a miss only when the index is current.
 */
#include "penloft/core/model/node_index.h"

#include <algorithm>
#include <variant>

#include "penloft/core/fatal.h"
#include "penloft/core/model/attributes.h"
#include "penloft/core/model/peer.h"
#include "vorn/doc/doc_subscriptions.h"

namespace penloft::core {

namespace {

// Past this many touched nodes, one pass over the whole tree costs less than each alone.
constexpr size_t touched_followed_at_most = 4096;

}  // namespace

// The counter alone is enough because the peer is the node's own: for a node of peer 7, a text
// made by peer 7 at counter 13 is kept as 13, while one made by peer 9 becomes `other_form` and
// needs its whole id kept elsewhere.
TextRef TextRef::of(vorn::TreeID node, const std::optional<vorn::ContainerID>& text) {
    if (!text) return {};
    if (!text->is_normal() || text->container_type() != vorn::ContainerType::Text ||
        text->peer() != node.peer || text->counter() < 0)
        return TextRef(other_form);
    return TextRef(text->counter());
}

TextRef::Kind TextRef::kind() const {
    if (held_ == none) return Kind::None;
    return held_ == other_form ? Kind::OtherForm : Kind::Normal;
}

// Both markers are negative, so one test covers them. An empty result therefore does not prove
// that the node has no text; `text_of` tells the two apart.
std::optional<vorn::ContainerID> TextRef::normal(vorn::TreeID node) const {
    if (held_ < 0) return std::nullopt;
    return vorn::ContainerID::normal({node.peer, held_}, vorn::ContainerType::Text);
}

// `at` fails on a missing key, so a record marked `OtherForm` needs its entry in `other_texts` for
// as long as a table may hash it.
std::optional<vorn::ContainerID> NodeIndex::Records::text_of(const IndexedNode& record) const {
    if (record.text.kind() == TextRef::Kind::OtherForm) return other_texts.at(record.node());
    return record.text.normal(record.node());
}

// A slot hashes exactly as the node it stands for, which lets a lookup by bare id reach it without
// making a record first.
size_t NodeIndex::ByNode::operator()(Slot slot) const { return (*this)((*records)[slot].node()); }
size_t NodeIndex::ByNode::operator()(const vorn::TreeID& node) const {
    return vorn::KeyHash{}(node);
}
// Comparing slot numbers is enough, since `keep_entry` looks the node up before making a slot and
// so a node never has two.
bool NodeIndex::ByNode::operator()(Slot a, Slot b) const { return a.at == b.at; }
bool NodeIndex::ByNode::operator()(Slot a, const vorn::TreeID& node) const {
    return (*records)[a].node() == node;
}

size_t NodeIndex::ByUlid::operator()(Slot slot) const { return (*this)((*records)[slot].id); }
size_t NodeIndex::ByUlid::operator()(const Ulid& id) const { return UlidHash{}(id); }
// Slots of different nodes are equal here when their ULIDs are, so inserting a second holder is
// refused; `add` detects shared ULIDs by that.
bool NodeIndex::ByUlid::operator()(Slot a, Slot b) const {
    return (*records)[a].id == (*records)[b].id;
}
bool NodeIndex::ByUlid::operator()(Slot a, const Ulid& id) const {
    return (*records)[a].id == id;
}

// Only slots whose record holds a text are ever in this table.
size_t NodeIndex::ByText::operator()(Slot slot) const {
    return (*this)(*records->text_of((*records)[slot]));
}
size_t NodeIndex::ByText::operator()(const vorn::ContainerID& text) const {
    return vorn::KeyHash{}(text);
}
bool NodeIndex::ByText::operator()(Slot a, Slot b) const {
    return records->text_of((*records)[a]) == records->text_of((*records)[b]);
}
bool NodeIndex::ByText::operator()(Slot a, const vorn::ContainerID& text) const {
    return records->text_of((*records)[a]) == text;
}

// Members are initialised in the order they are declared, so `records_` must stay declared before
// the tables that copy its raw pointer.
NodeIndex::NodeIndex()
    : touched_(std::make_shared<Touched>()),
      records_(std::make_unique<Records>()),
      entries_(0, ByNode{records_.get()}, ByNode{records_.get()}),
      by_ulid_(0, ByUlid{records_.get()}, ByUlid{records_.get()}),
      by_container_(0, ByText{records_.get()}, ByText{records_.get()}) {}

void NodeIndex::listen(const vorn::VornDoc& doc) {
    // The callback owns a share of `touched_` and never sees the index itself, so it stays valid
    // if the index moves. In return, the lists must be emptied in place: a new `Touched` behind
    // the pointer would no longer receive events.
    subscription_ = vorn::subscribe_document_events(
        doc, [touched = touched_](const vorn::event::DocEvent& event) {
            for (const vorn::event::ContainerDiffView& change : event.container_diffs) {
                if (touched->lost) return;
                if (const auto* tree = std::get_if<vorn::event::TreeChange>(&change.diff)) {
                    for (const vorn::TreeDiffItem& item : tree->get().diff) {
                        // A move between live places keeps every node of the subtree live.
                        if (!item.action.get<vorn::TreeDiffAction::Move>())
                            touched->subtrees.push_back(item.target);
                    }
                } else if (std::holds_alternative<vorn::event::MapDelta>(change.diff) &&
                           !change.path.empty()) {
                    // A node's meta map hangs under the tree by the node's id.
                    if (const auto node = change.path.back().key.as_tree_node())
                        touched->nodes.push_back(*node);
                }
                // Repeated nodes count each time, and the test runs after a whole container's
                // diff: 4096 entries are still followed, 4097 are not.
                if (touched->subtrees.size() + touched->nodes.size() > touched_followed_at_most)
                    touched->lost = true;
            }
        });
}

void NodeIndex::clear() {
    entries_.clear();
    by_ulid_.clear();
    other_holders_.clear();
    by_container_.clear();
    records_->slots.clear();
    records_->free.clear();
    records_->other_texts.clear();
}

// A node already present keeps its record, and the given id and text are ignored. To change them,
// the node must be forgotten first, as `read` does.
std::pair<NodeIndex::Slot, bool> NodeIndex::keep_entry(
    vorn::TreeID node, const Ulid& id, const std::optional<vorn::ContainerID>& text) {
    if (const auto kept = entries_.find(node); kept != entries_.end()) return {*kept, false};
    Records& records = *records_;
    const IndexedNode record{node, id, TextRef::of(node, text)};
    Slot slot;
    if (records.free.empty()) {
        // The next slot number is the current size, so this keeps the cast below from wrapping
        // onto a slot in use.
        if (records.slots.size() > UINT32_MAX) fatal("a node index holds fewer than 2^32 nodes");
        slot.at = static_cast<uint32_t>(records.slots.size());
        records.slots.push_back(record);
    } else {
        slot.at = records.free.back();
        records.free.pop_back();
        // `forget` took this slot out of the tables before freeing it, so overwriting the record
        // changes no key under them.
        records.slots[slot.at] = record;
    }
    if (record.text.kind() == TextRef::Kind::OtherForm) records.other_texts.insert_or_assign(node, *text);
    entries_.insert(slot);
    return {slot, true};
}

void NodeIndex::add_text(Slot slot) {
    // `ByText` dereferences the text without a check, so a node without one must stay out.
    if ((*records_)[slot].text.kind() != TextRef::Kind::None) by_container_.insert(slot);
}

void NodeIndex::rebuild(const vorn::VornDoc& doc, const vorn::TreeHandler& tree) {
    rebuild_from(doc, tree, {});
}

void NodeIndex::rebuild_from(const vorn::VornDoc& doc, const vorn::TreeHandler& tree,
                             std::span<const IndexedNode> found) {
    // The engine records no events for a document nobody listens to, as while a file opens.
    if (!subscription_) listen(doc);
    // Changes noted so far are part of the state about to be read, so they are dropped along with
    // the old entries.
    clear();
    *touched_ = Touched{};
    built_ = true;
    records_->slots.reserve(found.size());
    entries_.reserve(found.size());
    by_ulid_.reserve(found.size());
    // Only text nodes have a container entry: where paragraphs hold their texts in nodes of
    // their own, a table sized for every node would be twice as large as it needs to be.
    by_container_.reserve(static_cast<size_t>(
        std::ranges::count_if(found, [](const IndexedNode& node) { return node.text.kind() != TextRef::Kind::None; })));
    for (const IndexedNode& node : found) {
        // Read again below, where its text's whole id is at hand.
        if (node.text.kind() == TextRef::Kind::OtherForm) continue;
        const auto [slot, made] = keep_entry(node.node(), node.id, node.text.normal(node.node()));
        // Adding a repeated node again would clash with its own ULID in `add` and report it as
        // shared.
        if (!made) continue;
        add_text(slot);
        add(slot);
    }
    // When the read found every node the tree holds, none is left to read.
    if (entries_.size() == tree.node_count()) return;
    // `read` passes over deleted nodes and those without a canonical ULID, so `entries_` may end
    // smaller than the tree.
    for (const vorn::TreeID node : tree.nodes()) {
        if (!entries_.contains(node)) read(tree, node);
    }
}

void NodeIndex::catch_up(const vorn::VornDoc& doc, const vorn::TreeHandler& tree) {
    if (!built_ || touched_->lost) {
        rebuild(doc, tree);
        return;
    }
    if (touched_->subtrees.empty() && touched_->nodes.empty()) return;
    const Touched touched = std::exchange(*touched_, Touched{});
    for (const vorn::TreeID node : touched.subtrees)
        read_subtree(tree, node);
    // A node may be listed twice or also lie in a subtree above; `read` forgets it first, so it
    // still ends with one entry.
    for (const vorn::TreeID node : touched.nodes)
        read(tree, node);
}

bool NodeIndex::is_current(const vorn::VornDoc& doc) const {
    // Pending ops have sent no events yet, so empty lists alone do not prove that nothing changed.
    return built_ && !touched_->lost && touched_->subtrees.empty() &&
           touched_->nodes.empty() && doc.pending_txn_len() == 0;
}

std::optional<vorn::TreeID> NodeIndex::node(const Ulid& id) const {
    const auto found = by_ulid_.find(id);
    return found == by_ulid_.end() ? std::nullopt : std::optional((*records_)[*found].node());
}

std::optional<Ulid> NodeIndex::node_of_text(const vorn::ContainerID& container) const {
    const auto found = by_container_.find(container);
    return found == by_container_.end() ? std::nullopt : std::optional((*records_)[*found].id);
}

// Keeps the lowest id in `by_ulid_` and the rest in `other_holders_`. If B is held and a lower A
// arrives, B joins the others and A takes its place; a higher C just joins the others.
void NodeIndex::add(Slot slot) {
    const auto [first, inserted] = by_ulid_.insert(slot);
    if (inserted) return;
    const IndexedNode& held = (*records_)[*first];
    const vorn::TreeID node = (*records_)[slot].node();
    other_holders_[held.id].push_back(std::max(held.node(), node));
    if (node < held.node()) {
        // The old slot has to go first, or the set would refuse the new one as equal.
        by_ulid_.erase(first);
        by_ulid_.insert(slot);
    }
}

// Must run while the node's record and the entries of the other holders still exist: the lookup
// compares through the record, and the next lowest holder is found through `entries_`.
void NodeIndex::remove(const Ulid& id, vorn::TreeID node) {
    const auto others = other_holders_.find(id);
    if (const auto first = by_ulid_.find(id);
        first != by_ulid_.end() && (*records_)[*first].node() == node) {
        by_ulid_.erase(first);
        if (others == other_holders_.end()) return;
        const auto lowest = std::ranges::min_element(others->second);
        by_ulid_.insert(*entries_.find(*lowest));
        others->second.erase(lowest);
    } else if (others != other_holders_.end()) {
        std::erase(others->second, node);
    }
    // `shares_ulids` only asks whether the map is empty, so an empty list must not remain.
    if (others != other_holders_.end() && others->second.empty()) other_holders_.erase(others);
}

// Takes the node out of the tables while its record can still be read, and frees the slot last. An
// unknown node is left alone, which lets `read` call this for new nodes too.
void NodeIndex::forget(vorn::TreeID node) {
    const auto entry = entries_.find(node);
    if (entry == entries_.end()) return;
    const Slot slot = *entry;
    Records& records = *records_;
    const IndexedNode& record = records[slot];
    remove(record.id, node);
    // Must come before the erase from `other_texts`, where `text_of` may have to look.
    if (const auto text = records.text_of(record)) by_container_.erase(*text);
    if (record.text.kind() == TextRef::Kind::OtherForm) records.other_texts.erase(node);
    entries_.erase(entry);
    records.free.push_back(slot.at);
}

void NodeIndex::read(const vorn::TreeHandler& tree, vorn::TreeID node) {
    // Forgetting first means that each early return below leaves the node out of the index, as a
    // deleted node should be.
    forget(node);
    const auto deleted = tree.is_node_deleted(node);
    if (!deleted || *deleted) return;
    const auto meta = tree.meta_map(node);
    if (!meta) return;
    const auto id = read_canonical_ulid_attribute(*meta);
    if (!id) return;
    std::optional<vorn::ContainerID> text;
    if (const auto handler = text_container_of(*meta)) text = handler->id();
    const Slot slot = keep_entry(node, *id, text).first;
    add_text(slot);
    add(slot);
}

// Walks with its own stack, so a deep tree cannot exhaust the call stack.
void NodeIndex::read_subtree(const vorn::TreeHandler& tree, vorn::TreeID node) {
    std::vector<vorn::TreeID> pending{node};
    while (!pending.empty()) {
        const vorn::TreeID next = pending.back();
        pending.pop_back();
        read(tree, next);
        // A deleted node keeps its children under it.
        if (const auto children = tree.children(vorn::TreeParent::node(next)))
            pending.insert(pending.end(), children->begin(), children->end());
    }
}

void Peer::rebuild_index() {
    index_.rebuild(doc_, tree());
}

void Peer::rebuild_index(std::span<const IndexedNode> found) {
    index_.rebuild_from(doc_, tree(), found);
}

bool Peer::shares_ulids() {
    index_.catch_up(doc_, tree());
    // A "no" needs a current index. While ops are pending it is not current even after a rebuild,
    // so each call then reads the whole tree.
    if (!index_.is_current(doc_)) rebuild_index();
    return index_.shares_ulids();
}

std::optional<vorn::TreeID> Peer::node_by_ulid(const Ulid& id) {
    const vorn::TreeHandler nodes = tree();
    index_.catch_up(doc_, nodes);
    // The hit may predate ops of the open transaction, so the node must still be live and carry
    // this ULID. A failed check leads to the rebuild below, as does a miss that cannot be
    // believed.
    if (const auto hit = index_.node(id)) {
        const auto deleted = nodes.is_node_deleted(*hit);
        if (deleted && !*deleted) {
            const auto meta = nodes.meta_map(*hit);
            if (meta && read_string_attribute(*meta, "ulid") == id.to_string()) return *hit;
        }
    } else if (index_.is_current(doc_)) {
        return std::nullopt;
    }
    rebuild_index();
    return index_.node(id);
}

std::optional<Ulid> Peer::node_of_text_container(const vorn::ContainerID& container) {
    index_.catch_up(doc_, tree());
    // The hit is a copied ULID, so it outlives a rebuild inside `node_by_ulid`. If A and B share a
    // ULID and B, the higher, holds the text, the lookup gives A, the text check fails, and the
    // answer comes from the rebuilt index.
    if (const auto hit = index_.node_of_text(container)) {
        if (const auto node = node_by_ulid(*hit)) {
            const auto meta = tree().meta_map(*node);
            const auto text = meta ? text_container_of(*meta) : std::nullopt;
            if (text && text->id() == container) return *hit;
        }
    } else if (index_.is_current(doc_)) {
        return std::nullopt;
    }
    rebuild_index();
    return index_.node_of_text(container);
}

// A failed lookup is passed on as it is; a node of another kind gives `WrongKind` with the kind
// found.
Result<vorn::TreeID> Peer::alt_by_ulid(const Ulid& id) {
    const vorn::TreeID node = TRY(find_node(id));
    const vorn::MapHandler meta = TRY(tree().meta_map(node));
    std::string kind = kind_or_kindless(meta);
    if (kind != "alt") return std::unexpected(Error::WrongKind{id, std::move(kind), "an alt"});
    return node;
}

}  // namespace penloft::core
