// Patching the cached document from what the engine reported changed since it was read: the
// tree's moves placed one by one, the nodes whose attributes or texts changed read alone. The
// cost follows the changes, not the document; whatever cannot be placed exactly sends the
// session back to a whole read.
#include <algorithm>

#include "penloft/core/model/attributes.h"
#include "penloft/core/model/node_reader.h"
#include "penloft/core/model/text_runs.h"
#include "penloft/core/model/tree_queries.h"
#include "penloft/core/session/session.h"
#include "penloft/core/session/state_changes.h"

namespace penloft::core {

namespace {

// An alt keeps one label per take, or none at all when no take is labelled.
void insert_child(DocNode& parent, size_t index, DocNode child,
                  const std::optional<std::string>& label) {
    auto& children = *parent.children();
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
    auto* alt = parent.get<AltNode>();
    if (!alt) return;
    if (alt->labels.empty() && !label) return;
    if (alt->labels.empty()) alt->labels.assign(children.size() - 1, std::nullopt);
    alt->labels.insert(alt->labels.begin() + static_cast<std::ptrdiff_t>(index), label);
}

DocNode erase_child(DocNode& parent, size_t index) {
    auto& children = *parent.children();
    DocNode child = std::move(children[index]);
    children.erase(children.begin() + static_cast<std::ptrdiff_t>(index));
    if (auto* alt = parent.get<AltNode>(); alt && !alt->labels.empty()) {
        alt->labels.erase(alt->labels.begin() + static_cast<std::ptrdiff_t>(index));
        if (std::ranges::none_of(alt->labels, [](const auto& label) { return label.has_value(); }))
            alt->labels.clear();
    }
    return child;
}

void ids_in(const DocNode& node, std::vector<const DocNode*>& out) {
    out.push_back(&node);
    if (const auto* children = node.children()) {
        for (const DocNode& child : *children)
            ids_in(child, out);
    }
}

}  // namespace

bool Session::patch_changed_state() {
    const ChangedState& changed = state_changes_->seen();
    // Ops still in the open transaction changed the state without an event yet.
    if (changed.other || changed.empty() || peer_.doc().pending_txn_len() > 0) return false;
    const vorn::TreeHandler nodes = peer_.tree();

    const auto ulid_of = [&](vorn::TreeID node) -> std::optional<Ulid> {
        const auto meta = nodes.meta_map(node);
        return meta ? read_ulid_attribute(*meta) : std::nullopt;
    };
    const auto find = [&](const Ulid& id) -> DocNode* {
        const auto path = node_path(id);
        if (!path) return nullptr;
        DocNode* current = &document_.root;
        for (const size_t index : *path)
            current = &(*current->children())[index];
        return current;
    };
    // The document's top node hangs under the tree's root, which no node of it stands for.
    const auto parent_node = [&](const vorn::TreeParent& parent) -> DocNode* {
        const auto node = parent.as_node();
        const auto id = node ? ulid_of(*node) : std::nullopt;
        DocNode* found = id ? find(*id) : nullptr;
        return found && found->children() ? found : nullptr;
    };
    const auto label_of = [&](vorn::TreeID node) {
        const auto meta = nodes.meta_map(node);
        return meta ? read_string_attribute(*meta, "label") : std::nullopt;
    };
    // A node's text, marks and anchors; anchors naming no comment are settled too, so that a
    // comment whose entry comes later finds them.
    const auto read_alone = [&](vorn::TreeID node) -> std::optional<DocNode> {
        MarksMap marks;
        AnchorsMap anchors;
        auto read = read_node_alone(peer_, node, marks, &anchors);
        if (!read) return std::nullopt;
        const Ulid id = read->id();
        const auto now = anchors.find(id);
        comment_upkeep_.set_anchors(
            document_, id,
            now == anchors.end() ? std::vector<CommentAnchor>() : std::move(now->second));
        const auto ranges = marks.find(id);
        set_node_marks(document_.marks, id,
                       ranges == marks.end() ? std::vector<MarkRange>() : std::move(ranges->second));
        return std::move(*read);
    };

    std::vector<vorn::TreeID> parents;
    std::vector<vorn::TreeID> alts;
    // The children of the top node whose layout changed; the others keep their projected
    // entries. A change of the top node itself lays everything out anew.
    UlidSet relaid;
    bool relay_all = false;
    const auto relay = [&](const Ulid& id) {
        const auto path = node_path(id);
        if (!path || path->empty()) {
            relay_all = true;
            return;
        }
        relaid.insert((*document_.root.children())[path->front()].id());
    };
    // A node placed into or taken out of the top node is laid out anew in any case.
    const auto relay_child = [&](const DocNode& parent, const Ulid& child) {
        if (&parent == &document_.root) {
            relaid.insert(child);
        } else {
            relay(parent.id());
        }
    };
    const auto touch = [&](const vorn::TreeParent& parent, const DocNode& node) {
        const auto tree_node = *parent.as_node();
        if (std::ranges::find(parents, tree_node) == parents.end()) parents.push_back(tree_node);
        if (node.get<AltNode>() && std::ranges::find(alts, tree_node) == alts.end())
            alts.push_back(tree_node);
    };
    for (const vorn::TreeDiffItem& item : changed.tree) {
        using Action = vorn::TreeDiffAction;
        const auto& action = item.action;
        std::optional<DocNode> placed;
        if (const auto* moved = action.get<Action::Move>()) {
            DocNode* from = parent_node(moved->old_parent);
            if (!from || moved->old_index >= from->children()->size()) return false;
            if ((*from->children())[moved->old_index].id() != ulid_of(item.target)) return false;
            touch(moved->old_parent, *from);
            relay_child(*from, (*from->children())[moved->old_index].id());
            placed = erase_child(*from, moved->old_index);
        } else if (const auto* removed = action.get<Action::Delete>()) {
            DocNode* from = parent_node(removed->old_parent);
            if (!from || removed->old_index >= from->children()->size()) return false;
            touch(removed->old_parent, *from);
            relay_child(*from, (*from->children())[removed->old_index].id());
            const DocNode gone = erase_child(*from, removed->old_index);
            std::vector<const DocNode*> subtree;
            ids_in(gone, subtree);
            for (const DocNode* node : subtree) {
                comment_upkeep_.set_anchors(document_, node->id(), {});
                document_.marks.erase(node->id());
                document_.configuration.erase(node->id());
            }
            continue;
        }
        const auto* created = action.get<Action::Create>();
        const auto* moved = action.get<Action::Move>();
        const vorn::TreeParent& parent = created ? created->parent : moved->parent;
        const size_t index = created ? created->index : moved->index;
        if (created) {
            placed = read_alone(item.target);
            if (!placed) return false;
        }
        DocNode* into = parent_node(parent);
        if (!into || index > into->children()->size()) return false;
        touch(parent, *into);
        relay_child(*into, placed->id());
        if (placed->get<AltNode>()) alts.push_back(item.target);
        // A node brought back out of a deleted one comes with its children, which no event of
        // their own tells: its count of children shows whether they came as events.
        if (created && placed->children() && std::ranges::find(parents, item.target) == parents.end())
            parents.push_back(item.target);
        insert_child(*into, index, std::move(*placed), label_of(item.target));
    }

    // A meta map that changed only in what the node is not read by (a repair's note, say)
    // leaves its layout as it was.
    bool metas_relaid = false;
    for (const vorn::TreeID node : changed.metas) {
        const auto deleted = nodes.is_node_deleted(node);
        if (!deleted) return false;
        if (*deleted) continue;
        const auto id = ulid_of(node);
        DocNode* cached = id ? find(*id) : nullptr;
        const auto read = cached ? read_alone(node) : std::nullopt;
        if (!read || read->variant().index() != cached->variant().index()) return false;
        const auto* read_marker = read->get<MarkerNode>();
        const auto* read_text = read->get<TextNode>();
        const bool as_laid =
            (read_marker && read_marker->marker == cached->get<MarkerNode>()->marker) ||
            (read_text && read_text->text == cached->get<TextNode>()->text);
        if (!as_laid) {
            relay(*id);
            metas_relaid = true;
        }
        if (const auto* marker = read_marker) {
            cached->get<MarkerNode>()->marker = marker->marker;
        } else if (const auto* text = read_text) {
            cached->get<TextNode>()->text = text->text;
        } else if (const auto* alt = read->get<AltNode>()) {
            cached->get<AltNode>()->name = alt->name;
            alts.push_back(node);
        }
        // A take's label lies in its own meta map and is kept by its alt.
        const auto parent = nodes.parent_of(node);
        const auto parent_id = parent && parent->as_node() ? ulid_of(*parent->as_node()) : std::nullopt;
        DocNode* holder = parent_id ? find(*parent_id) : nullptr;
        if (auto* alt = holder ? holder->get<AltNode>() : nullptr) {
            const auto at = std::ranges::find_if(
                alt->children, [&](const DocNode& child) { return child.id() == *id; });
            if (at == alt->children.end()) return false;
            const auto index = static_cast<size_t>(at - alt->children.begin());
            DocNode take = erase_child(*holder, index);
            insert_child(*holder, index, std::move(take), label_of(node));
        }
    }

    // Made non-const by Session::projection; copied when a view holds it.
    std::shared_ptr<Projection> shown;
    if (projection_cache_) {
        std::shared_ptr<const Projection> shared = std::move(projection_cache_);
        shown = shared.use_count() == 1 ? std::const_pointer_cast<Projection>(std::move(shared))
                                        : std::make_shared<Projection>(*shared);
    }
    projection_cache_.reset();
    // Texts alone keep the projection's runs: only their lengths change.
    const bool lengths_only = !changed.other && changed.tree.empty() && !metas_relaid;
    for (const vorn::TreeID node : changed.texts) {
        const auto deleted = nodes.is_node_deleted(node);
        if (!deleted) return false;
        if (*deleted) continue;
        const auto id = ulid_of(node);
        DocNode* cached = id ? find(*id) : nullptr;
        auto* text = cached ? cached->get<TextNode>() : nullptr;
        const auto read = text ? read_alone(node) : std::nullopt;
        if (!read || !read->get<TextNode>()) return false;
        const uint64_t old_length = text->text.char_count();
        text->text = read->get<TextNode>()->text;
        if (!lengths_only) {
            relay(*id);
        } else if (shown && !shown->adjust_text_length(*id, old_length, text->text.char_count())) {
            shown.reset();
        }
    }

    for (const vorn::TreeID node : alts) {
        const auto id = ulid_of(node);
        DocNode* cached = id ? find(*id) : nullptr;
        const auto* alt = cached ? cached->get<AltNode>() : nullptr;
        if (!alt) continue;
        const auto meta = nodes.meta_map(node);
        const auto active = meta ? read_string_attribute(*meta, "active") : std::nullopt;
        const auto take = active ? Ulid::parse(*active) : std::unexpected(std::string_view());
        relay(*id);
        if (take && std::ranges::any_of(alt->children,
                                        [&](const DocNode& child) { return child.id() == *take; })) {
            document_.configuration[*id] = *take;
        } else {
            document_.configuration.erase(*id);
        }
    }

    for (const Ulid& comment : changed.comments)
        comment_upkeep_.touch(comment);
    if (!comment_upkeep_.settle(document_, peer_)) return false;

    // Every parent the tree changed holds what the engine lists, in number.
    for (const vorn::TreeID node : parents) {
        const auto deleted = nodes.is_node_deleted(node);
        if (!deleted) return false;
        if (*deleted) continue;
        const auto id = ulid_of(node);
        const DocNode* cached = id ? find(*id) : nullptr;
        const auto count = nodes.children_num(vorn::TreeParent::node(node));
        if (!cached || !count || *count != cached->children()->size()) return false;
    }
    if (shown && !lengths_only) {
        shown = relay_all ? nullptr
                          : std::make_shared<Projection>(Projection::relaid(
                                *shown, document_.root, document_.configuration, relaid));
    }
    projection_cache_ = std::move(shown);
    return true;
}

}  // namespace penloft::core
