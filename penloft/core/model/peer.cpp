#include "penloft/core/model/attributes.h"
#include "penloft/core/model/peer.h"

#include <algorithm>
#include <limits>

#include "penloft/core/fatal.h"
#include "penloft/core/model/comment_writer.h"
#include "penloft/core/model/node_writer.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/import.h"
#include "vorn/state/richtext/style_config.h"

namespace penloft::core {

namespace {

constexpr std::string_view comments_name = "comments";

vorn::StyleConfigMap mark_styles() {
    using vorn::ExpandType;
    vorn::StyleConfigMap config;
    config.insert(vorn::InternalString("comment"), ExpandType::None);
    for (const Mark mark : all_marks) config.insert(vorn::InternalString(style_key(mark)), ExpandType::After);
    return config;
}

struct TreeCount {
    size_t nodes = 0;
    size_t texts = 0;
};

// Walked without recursion, as the tree may be deeper than the writer accepts.
TreeCount count_tree(const DocNode& root) {
    TreeCount count;
    std::vector<const DocNode*> pending{&root};
    while (!pending.empty()) {
        const DocNode* node = pending.back();
        pending.pop_back();
        ++count.nodes;
        if (node->get<TextNode>()) ++count.texts;
        if (const auto* children = node->children())
            for (const DocNode& child : *children) pending.push_back(&child);
    }
    return count;
}

// A peer's engine document before its tree is registered: empty, so that a snapshot fills it
// whole instead of being replayed change by change.
vorn::VornDoc unregistered_doc(vorn::PeerID peer_id) {
    vorn::VornDoc doc = vorn::VornDoc::new_doc();
    vorn::start_auto_commit_txn(doc);
    if (peer_id == std::numeric_limits<vorn::PeerID>::max() || !doc.set_peer_id(peer_id)) {
        fatal("a fresh doc accepts a peer id");
    }
    doc.config_text_style(mark_styles());
    return doc;
}

}  // namespace

Peer Peer::create(vorn::PeerID peer_id) {
    Peer peer(unregistered_doc(peer_id));
    peer.tree().enable_fractional_index(0);
    return peer;
}

Result<Peer> Peer::open(vorn::ByteSpan bytes, vorn::PeerID peer_id) {
    Peer loaded(unregistered_doc(peer_id));
    if (loaded.import(bytes)) {
        loaded.tree().enable_fractional_index(0);
        loaded.watch_note_holders();
        return loaded;
    }
    // A snapshot whose stored state is refused may still hold a sound history, which an import
    // change by change reads without the state.
    Peer replayed = create(peer_id);
    TRY(replayed.import(bytes));
    replayed.watch_note_holders();
    return replayed;
}

Result<Peer> Peer::from_document(const Document& document, vorn::PeerID peer_id) {
    Peer peer = create(peer_id);
    // Nobody listens to a peer before it is handed out: its first change needs no events.
    if (!vorn::mute_open_txn(peer.doc_)) fatal("a fresh peer's transaction mutes");
    // Each node writes its attribute map, and each text its text; the comments' map is made
    // here or by the first text edit, which looks at it: room for it spares the first key a
    // regrowth of tables as large as the document.
    const TreeCount count = count_tree(document.root);
    vorn::reserve_containers(peer.doc_, count.nodes + count.texts + 1);
    std::vector<IndexedNode> nodes;
    nodes.reserve(count.nodes);
    auto written = [&]() -> Result<void> {
        TRY(write_doc_node(peer.tree(), vorn::TreeParent::root(), 0, document.root,
                           document.configuration, document.anchors, document.marks, &nodes));
        for (const auto& [id, comment] : document.comments) {
            TRY(write_comment(peer.comments(), id, comment));
        }
        return {};
    }();
    if (!written) return std::unexpected(std::move(written).error());
    peer.commit();
    peer.rebuild_index(nodes);
    peer.watch_note_holders();
    return peer;
}

vorn::TreeHandler Peer::tree() const { return vorn::get_tree(doc_, tree_name); }

vorn::MapHandler Peer::comments() const { return vorn::get_map(doc_, comments_name); }

Result<void> Peer::import(vorn::ByteSpan bytes) {
    auto imported = vorn::import(doc_, bytes);
    if (!imported) return std::unexpected(Error(std::move(imported).error()));
    repair_after_import();
    return {};
}

void Peer::repair_after_import() {
    repair_wraps();
    repair_moves();
    const auto placed = place_restored_nodes();
    if (!placed) {
        abandon_edit();
    } else if (*placed) {
        vorn::commit_with(doc_, vorn::set_commit_origin({}, repair_origin));
        // A break put back where a move its delete had not seen took it may stand for the lines
        // whose tail an undo gave back.
        if (!follow_tails_moved_apart()) abandon_edit();
    }
}

vorn::VersionVector Peer::version_vector() const { return doc_.oplog_vv(); }

void Peer::commit() { vorn::commit_now(doc_); }

// The edit failed half-way: none of it may reach the next commit.
void Peer::abandon_edit() {
    if (!vorn::discard_open_txn(doc_)) fatal("a peer discards its own edit");
    index_.invalidate();
}

Result<vorn::TreeID> Peer::find_node(const Ulid& id) {
    if (auto node = node_by_ulid(id)) return *node;
    return std::unexpected(Error::NoSuchNode{id});
}

std::vector<vorn::ID> frontiers_ids(const vorn::Frontiers& frontiers) {
    std::vector<vorn::ID> ids = frontiers.ids();
    std::stable_sort(ids.begin(), ids.end(), [](const vorn::ID& a, const vorn::ID& b) {
        return a.peer != b.peer ? a.peer < b.peer : a.counter < b.counter;
    });
    return ids;
}

bool frontiers_dominate(const vorn::Frontiers& a, const vorn::Frontiers& b) {
    if (a == b) return false;
    const std::vector<vorn::ID> heads = a.ids();
    bool all = true;
    b.for_each([&](const vorn::ID& id) {
        all = all && std::any_of(heads.begin(), heads.end(), [&](const vorn::ID& head) {
                  return head.peer == id.peer && head.counter >= id.counter;
              });
    });
    return all;
}

}  // namespace penloft::core
