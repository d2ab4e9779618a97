#include "penloft/core/session/state_changes.h"

#include <algorithm>
#include <variant>

#include "vorn/doc/doc_subscriptions.h"

namespace penloft::core {

namespace {

// Past this many changes, reading the whole document again costs less than placing each.
constexpr size_t changes_patched_at_most = 64;

template <class T>
void add_once(std::vector<T>& items, const T& item) {
    if (std::ranges::find(items, item) == items.end()) items.push_back(item);
}

// A comment's entry hangs under the comments map by its ULID text, and so do the maps and
// lists inside it; false when the change lies elsewhere, or under a key that a reader would
// take for a comment but that is not in the one form an entry is looked up by.
bool take_comment(ChangedState& seen, const vorn::event::ContainerDiffView& change) {
    const auto path = change.path;
    static const vorn::ContainerID comments =
        vorn::ContainerID::root(vorn::InternalString("comments"), vorn::ContainerType::Map);
    if (path.empty() || path.front().container != comments) return false;
    const auto note = [&](std::string_view key) {
        const auto id = Ulid::parse(key);
        // An entry whose key is no ULID is no comment anybody reads.
        if (!id) return true;
        if (id->to_string() != key) return false;
        add_once(seen.comments, *id);
        return true;
    };
    if (path.size() >= 2) {
        const vorn::InternalString* key = path[1].key.as_map_key();
        return key && note(key->as_str());
    }
    const auto* entries = std::get_if<vorn::event::MapDelta>(&change.diff);
    if (!entries) return false;
    return std::ranges::all_of(entries->updated,
                               [&](const auto& entry) { return note(entry.first); });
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
    if (take_comment(seen, change)) return;
    seen.other = true;
}

}  // namespace

StateChanges::StateChanges(const vorn::VornDoc& doc) : seen_(std::make_shared<ChangedState>()) {
    subscription_ = vorn::subscribe_document_events(
        doc, [seen = seen_](const vorn::event::DocEvent& event) {
            for (const vorn::event::ContainerDiffView& change : event.container_diffs) {
                if (seen->other) return;
                take(*seen, change);
                if (seen->tree.size() + seen->metas.size() + seen->texts.size() +
                        seen->comments.size() >
                    changes_patched_at_most)
                    seen->other = true;
            }
        });
}

void StateChanges::clear() {
    *seen_ = ChangedState{};
}

}  // namespace penloft::core
