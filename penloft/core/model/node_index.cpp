#include "penloft/core/model/node_index.h"

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {

NodeIndex NodeIndex::build(const vorn::VornDoc& doc, const vorn::TreeHandler& tree) {
    NodeIndex index;
    if (doc.pending_txn_len() == 0) index.built_at = doc.state_frontiers();
    for (const vorn::TreeID node : tree.nodes()) {
        const auto deleted = tree.is_node_deleted(node);
        if (!deleted || *deleted) continue;
        const auto meta = tree.meta_map(node);
        if (!meta) continue;
        const auto id = read_canonical_ulid_attribute(*meta);
        if (!id) continue;
        if (!index.by_ulid.try_emplace(*id, node).second) index.shares_ulids = true;
        if (const auto text = text_container_of(*meta))
            index.by_container.try_emplace(text->id(), *id);
    }
    return index;
}

bool NodeIndex::is_current(const vorn::VornDoc& doc) const {
    return doc.pending_txn_len() == 0 && built_at && *built_at == doc.state_frontiers();
}

void Peer::rebuild_index() {
    index_ = NodeIndex::build(doc_, tree());
}

bool Peer::shares_ulids() {
    if (!index_.is_current(doc_)) rebuild_index();
    return index_.shares_ulids;
}

std::optional<vorn::TreeID> Peer::node_by_ulid(const Ulid& id) {
    const vorn::TreeHandler nodes = tree();
    if (const auto hit = index_.by_ulid.find(id); hit != index_.by_ulid.end()) {
        const vorn::TreeID node = hit->second;
        const auto deleted = nodes.is_node_deleted(node);
        if (deleted && !*deleted) {
            const auto meta = nodes.meta_map(node);
            if (meta && read_string_attribute(*meta, "ulid") == id.to_string()) return node;
        }
    } else if (index_.is_current(doc_)) {
        return std::nullopt;
    }
    rebuild_index();
    const auto found = index_.by_ulid.find(id);
    return found == index_.by_ulid.end() ? std::nullopt : std::optional(found->second);
}

std::optional<Ulid> Peer::node_of_text_container(const vorn::ContainerID& container) {
    if (const auto hit = index_.by_container.find(container); hit != index_.by_container.end()) {
        const Ulid id = hit->second;
        if (const auto node = node_by_ulid(id)) {
            const auto meta = tree().meta_map(*node);
            const auto text = meta ? text_container_of(*meta) : std::nullopt;
            if (text && text->id() == container) return id;
        }
    } else if (index_.is_current(doc_)) {
        return std::nullopt;
    }
    rebuild_index();
    const auto found = index_.by_container.find(container);
    return found == index_.by_container.end() ? std::nullopt : std::optional(found->second);
}

Result<vorn::TreeID> Peer::alt_by_ulid(const Ulid& id) {
    const vorn::TreeID node = TRY(find_node(id));
    const vorn::MapHandler meta = TRY(tree().meta_map(node));
    std::string kind = kind_or_kindless(meta);
    if (kind != "alt") return std::unexpected(Error::WrongKind{id, std::move(kind), "an alt"});
    return node;
}

}  // namespace penloft::core
