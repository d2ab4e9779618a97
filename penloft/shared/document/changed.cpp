/*
 * Decides whether an open document differs from the one stored. is_modified compares the whole
 * documents and remembers the answer for one version. has_changes goes through the session's edit
 * log instead, checking only nodes touched since its last call and keeping the ids of those that
 * differ in tracked_. When the log does not reach back to the tracked revision it falls back on
 * is_modified and starts tracking anew.
 */
#include <algorithm>

#include "penloft/shared/document/open_document.h"

namespace penloft::shared::document {

namespace {

// Follows child indexes down from the root, so an empty path is the root itself. Null when a step
// leads out of the tree.
const core::DocNode* node_at(const core::DocNode& root, const std::vector<size_t>& path) {
    const core::DocNode* current = &root;
    for (const size_t index : path) {
        const auto* children = current->children();
        if (children == nullptr || index >= children->size()) return nullptr;
        current = &(*children)[index];
    }
    return current;
}

// The path of every text node under `root`, by id.
std::unordered_map<core::Ulid, std::vector<size_t>, core::UlidHash> text_paths(const core::DocNode& root) {
    std::unordered_map<core::Ulid, std::vector<size_t>, core::UlidHash> paths;
    std::vector<size_t> path;
    const auto walk = [&](const auto& self, const core::DocNode& node) -> void {
        // The path is copied at this point; the walk goes on changing the one vector, pushing
        // before each child and popping after it.
        if (node.get<core::TextNode>() != nullptr) paths.emplace(node.id(), path);
        const auto* children = node.children();
        if (children == nullptr) return;
        for (size_t index = 0; index < children->size(); ++index) {
            path.push_back(index);
            self(self, (*children)[index]);
            path.pop_back();
        }
    };
    walk(walk, root);
    return paths;
}

// Missing from both maps counts as the same; missing from only one is a difference.
template <class Map>
bool same_entry(const Map& a, const Map& b, const core::Ulid& id) {
    const auto in_a = a.find(id);
    const auto in_b = b.find(id);
    if (in_a == a.end() || in_b == b.end()) return (in_a == a.end()) == (in_b == b.end());
    return in_a->second == in_b->second;
}

}  // namespace

bool OpenDocument::is_modified(const core::Document& current, const vorn::Frontiers& version) {
    // The version alone is the key, so `current` must be the document at that version.
    if (memo_ && memo_->version == version) return memo_->modified;
    const bool modified = differs_from_start(current);
    memo_ = Memo{version, modified};
    return modified;
}

bool OpenDocument::differs_from_start(const core::Document& current) {
    if (import_source_) return true;
    // Counts full comparisons only; remembered answers and imported documents do not add to it.
    ++comparison_count_;
    const core::Document& stored = stored_.document;
    // Configurations of equal size agree both ways when one agrees with the other.
    return !(current.root == stored.root && current.configuration == stored.configuration &&
             current.comments == stored.comments && current.anchors == stored.anchors &&
             current.marks == stored.marks);
}

bool OpenDocument::has_changes(const core::Session& session) {
    const uint64_t revision = session.revision();
    const core::Document& current = session.document();
    // The log must hold every edit from the tracked revision to the present one, and a tracked
    // revision ahead of the session's is no use either.
    const bool logged = tracked_ && !import_source_ && tracked_->revision >= session.edit_log_base() &&
                        tracked_->revision <= revision &&
                        revision - session.edit_log_base() <= session.edit_log().size();
    if (!logged) {
        const bool modified = is_modified(current, session.peer().doc().state_frontiers());
        // Equal now, so every later difference is one of the nodes edits touch.
        tracked_ = Tracked{revision, modified ? std::nullopt : std::optional<std::set<core::Ulid>>(std::in_place)};
        return modified;
    }
    if (tracked_->revision != revision && tracked_->changed) {
        // Made once, at the first need, and then reused for the stored document.
        if (!stored_paths_) stored_paths_ = text_paths(stored_.document.root);
        const auto& log = session.edit_log();
        std::set<core::Ulid> touched;
        // Entry i leads from revision base + i to the next: with base 100, tracked 103 and now
        // 105, entries 3 and 4 are read. The set checks a node edited many times only once.
        for (size_t i = tracked_->revision - session.edit_log_base(); i < revision - session.edit_log_base(); ++i)
            touched.insert(log[i].node);
        const core::Document& stored = stored_.document;
        for (const core::Ulid& id : touched) {
            const auto live_path = session.node_path(id);
            const auto stored_path = stored_paths_->find(id);
            const core::DocNode* live = live_path ? node_at(current.root, *live_path) : nullptr;
            const core::DocNode* kept =
                stored_path != stored_paths_->end() ? node_at(stored.root, stored_path->second) : nullptr;
            // A node gone from either tree counts as changed. One edited back to its stored
            // content, marks and anchors leaves the set again.
            const bool same = live != nullptr && kept != nullptr && *live == *kept &&
                              same_entry(current.marks, stored.marks, id) &&
                              same_entry(current.anchors, stored.anchors, id);
            if (same) {
                tracked_->changed->erase(id);
            } else {
                tracked_->changed->insert(id);
            }
        }
    }
    tracked_->revision = revision;
    // Without a set the full comparison found a difference but not its nodes, so the answer stays
    // true while the log can be followed.
    return !tracked_->changed || !tracked_->changed->empty();
}

}  // namespace penloft::shared::document
