#include "penloft/core/session/state_changes.h"

#include <algorithm>
#include <variant>

#include "vorn/doc/doc_subscriptions.h"

namespace penloft::core {

namespace {

// Past this many changes, reading the whole document again costs less than placing each.
constexpr size_t changes_patched_at_most = 64;

void add_once(std::vector<vorn::TreeID>& nodes, vorn::TreeID node) {
    if (std::ranges::find(nodes, node) == nodes.end()) nodes.push_back(node);
}

// A node's meta map hangs under the tree by the node's id; its text under "text" in that map.
void take(ChangedState& seen, const vorn::event::ContainerDiffView& change) {
    const auto path = change.path;
    if (const auto* tree = std::get_if<vorn::event::TreeChange>(&change.diff)) {
        const auto& items = tree->get().diff;
        seen.tree.insert(seen.tree.end(), items.begin(), items.end());
        return;
    }
    if (std::holds_alternative<vorn::event::MapDelta>(change.diff) && !path.empty()) {
        if (const auto node = path.back().key.as_tree_node()) {
            add_once(seen.metas, *node);
            return;
        }
    }
    if (std::holds_alternative<std::vector<vorn::TextDelta>>(change.diff) && path.size() >= 2) {
        const vorn::InternalString* key = path.back().key.as_map_key();
        const auto node = path[path.size() - 2].key.as_tree_node();
        if (key && *key == "text" && node) {
            add_once(seen.texts, *node);
            return;
        }
    }
    seen.other = true;
}

}  // namespace

StateChanges::StateChanges(const vorn::VornDoc& doc) : seen_(std::make_shared<ChangedState>()) {
    subscription_ = vorn::subscribe_document_events(
        doc, [seen = seen_](const vorn::event::DocEvent& event) {
            for (const vorn::event::ContainerDiffView& change : event.container_diffs) {
                if (seen->other) return;
                take(*seen, change);
                if (seen->tree.size() + seen->metas.size() + seen->texts.size() >
                    changes_patched_at_most)
                    seen->other = true;
            }
        });
}

void StateChanges::clear() {
    *seen_ = ChangedState{};
}

}  // namespace penloft::core
