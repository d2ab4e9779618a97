// Bytes from elsewhere enter only when the document stays readable: no import can be taken back
// once the state holds it. The engine shows what the bytes do before applying them, and only
// the nodes they place or write attributes of are read, as the whole document's read would read
// them; a change at the top of the tree changes which nodes are read at all, and is tried on a
// copy of the whole document instead.
#include <algorithm>
#include <vector>

#include "penloft/core/fatal.h"
#include "penloft/core/model/clock.h"
#include "penloft/core/model/peer.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"
#include "vorn/doc/import_preview.h"

namespace penloft::core {

namespace {

using vorn::TreeID;
using vorn::TreeParent;

// The part of a read of the whole document that an import can change: the nodes it places,
// with everything under them, and the nodes it writes attributes of. As the read, a node is
// read when its parents up to the top are, and seqs and alts show their children, markers and
// texts not.
struct ReadCheck {
    const vorn::ImportPreview& preview;
    const vorn::ContainerID& tree;
    std::optional<Error> unreadable;
    bool needs_whole_read = false;
    // Depths once the import is applied, none for a node not read.
    vorn::HashMap<TreeID, std::optional<size_t>> depths;

    vorn::ContainerID meta_of(TreeID node) const {
        return vorn::ContainerID::normal(node.peer, node.counter, vorn::ContainerType::Map);
    }

    static bool shows_children(const std::optional<vorn::VornValue>& kind) {
        if (!kind || kind->kind() != vorn::VornValue::Kind::String) return false;
        return kind->as_string() != "marker" && kind->as_string() != "text";
    }
    bool shows_children(TreeID node) const {
        return shows_children(preview.map_value_after(meta_of(node), "kind"));
    }

    // The node's depth once the import is applied, the top node's being 0; none when the node
    // will not be read. A chain of parents longer than any tree holds counts as too deep.
    std::optional<size_t> depth_after(TreeID node) {
        constexpr size_t longest_chain = size_t{1} << 24;
        std::vector<TreeID> chain{node};
        std::optional<size_t> depth;
        TreeID upper = node;
        while (true) {
            upper = chain.back();
            chain.pop_back();
            if (const auto known = depths.find(upper); known != depths.end()) {
                depth = known->second;
                break;
            }
            const TreeParent parent = preview.parent_after(tree, upper);
            if (const auto above = parent.as_node()) {
                if (chain.size() >= longest_chain) return Error::max_depth + 1;
                chain.push_back(upper);
                chain.push_back(*above);
                continue;
            }
            if (parent == TreeParent::root()) depth = 0;
            depths.emplace(upper, depth);
            break;
        }
        for (auto below = chain.rbegin(); below != chain.rend(); ++below) {
            depth = depth && shows_children(upper)
                        ? std::optional(std::min(*depth + 1, Error::max_depth + 1))
                        : std::nullopt;
            depths.emplace(*below, depth);
            upper = *below;
        }
        return depth;
    }

    // The attributes every node is read by: a ULID that parses and a kind.
    std::optional<Error> attributes_fault(TreeID node) const {
        const auto ulid = preview.map_value_after(meta_of(node), "ulid");
        if (!ulid || ulid->kind() != vorn::VornValue::Kind::String ||
            !Ulid::parse(ulid->as_string()))
            return Error(Error::Malformed{"ulid"});
        const auto kind = preview.map_value_after(meta_of(node), "kind");
        if (!kind || kind->kind() != vorn::VornValue::Kind::String)
            return Error(Error::Malformed{"kind"});
        return std::nullopt;
    }

    // Reads `node`, at `depth`, and what it shows under it.
    std::optional<Error> subtree_fault(TreeID node, size_t depth) const {
        if (depth > Error::max_depth) return Error(Error::TooDeep{});
        if (auto fault = attributes_fault(node)) return fault;
        if (!shows_children(node)) return std::nullopt;
        for (const TreeID child : preview.children_after(tree, node)) {
            if (auto fault = subtree_fault(child, depth + 1)) return fault;
        }
        return std::nullopt;
    }

    // Whether the import may go on; false with `unreadable` or `needs_whole_read` set.
    bool run() {
        std::vector<TreeID> placed;
        for (const vorn::TreeDeltaItem& item : preview.tree_changes(tree)) {
            if (preview.parent_before(tree, item.target) == TreeParent::root() ||
                preview.parent_after(tree, item.target) == TreeParent::root()) {
                needs_whole_read = true;
                return false;
            }
            if (item.action.get<vorn::TreeDeltaAction::Create>() ||
                item.action.get<vorn::TreeDeltaAction::Move>())
                placed.push_back(item.target);
        }
        std::ranges::sort(placed);
        // Each placed node under one not placed is read with all it shows, once.
        for (const TreeID node : placed) {
            const auto parent = preview.parent_after(tree, node).as_node();
            if (parent && std::ranges::binary_search(placed, *parent)) continue;
            const auto depth = depth_after(node);
            if (!depth) continue;
            if (auto fault = subtree_fault(node, *depth)) return refuse(std::move(*fault));
        }
        // A node that stays in place is read again when its attributes change, and with what it
        // shows when it shows its children anew.
        for (const vorn::ContainerID& map : preview.written_maps()) {
            if (!map.is_normal() || map.container_type() != vorn::ContainerType::Map) continue;
            const TreeID node{map.peer(), map.counter()};
            if (std::ranges::binary_search(placed, node)) continue;
            const auto depth = depth_after(node);
            if (!depth) continue;
            if (*depth > Error::max_depth) return refuse(Error::TooDeep{});
            if (auto fault = attributes_fault(node)) return refuse(std::move(*fault));
            if (shows_children(preview.map_value_before(map, "kind"))) continue;
            if (auto fault = subtree_fault(node, *depth)) return refuse(std::move(*fault));
        }
        return true;
    }

    bool refuse(Error error) {
        unreadable = std::move(error);
        return false;
    }
};

}  // namespace

Result<void> Peer::try_import(vorn::ByteSpan bytes) const {
    const auto written = vorn::written_container_types(doc_, bytes);
    if (!written) return std::unexpected(Error(written.error()));
    if (std::ranges::all_of(*written, [](vorn::ContainerType type) {
            return type == vorn::ContainerType::Text;
        }))
        return {};
    Peer trial = Peer::create(clock::new_peer_id());
    auto snapshot = vorn::export_(doc_, vorn::ExportMode::snapshot());
    if (!snapshot) return std::unexpected(Error(std::move(snapshot).error()));
    TRY(trial.import(*snapshot));
    TRY(trial.import(bytes));
    // As the session gathers what peers wrote apart; a joined document may still wait for
    // its content.
    TRY(trial.gather_top_sequences());
    if (auto read = trial.document(); !read && !read.error().get<Error::NoDocument>())
        return std::unexpected(std::move(read).error());
    return {};
}

Result<void> Peer::import_readable(vorn::ByteSpan bytes) {
    const auto top = tree().children(TreeParent::root());
    if (doc_.is_detached() || !top || top->empty()) {
        TRY(try_import(bytes));
        return import(bytes);
    }
    const vorn::ContainerID tree_id = tree().id();
    std::optional<Error> unreadable;
    bool needs_whole_read = false;
    const auto imported =
        vorn::import_checked(doc_, bytes, [&](const vorn::ImportPreview& preview) {
            ReadCheck check{preview, tree_id, std::nullopt, false, {}};
            const bool readable = check.run();
            unreadable = std::move(check.unreadable);
            needs_whole_read = check.needs_whole_read;
            return readable;
        });
    if (!imported) return std::unexpected(Error(imported.error()));
    if (*imported) {
        repair_after_import();
        return {};
    }
    if (unreadable) return std::unexpected(std::move(*unreadable));
    if (!needs_whole_read) fatal("a refused import names why");
    TRY(try_import(bytes));
    return import(bytes);
}

}  // namespace penloft::core
