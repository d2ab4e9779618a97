// A document event as the document state makes it from the diffs it recorded: per container
// one composed diff with the path from its root, ordered so that a consumer can apply them
// root first. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/debug.h"
#include "vorn/common/ids.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/version.h"
#include "vorn/state/diff.h"

namespace vorn {

// Where a child sits in its parent: a map key, an index among a sequence's current elements,
// or a tree node. A root's key is its name.
class ChildKey {
public:
    using Variant = std::variant<InternalString, uint64_t, TreeID>;

    static ChildKey map_key(InternalString key) { return ChildKey(Variant(std::move(key))); }
    static ChildKey seq_index(uint64_t index) { return ChildKey(Variant(index)); }
    static ChildKey tree_node(TreeID node) { return ChildKey(Variant(node)); }

    const Variant& variant() const { return value_; }
    const InternalString* as_map_key() const { return std::get_if<InternalString>(&value_); }
    std::optional<uint64_t> as_seq_index() const;
    std::optional<TreeID> as_tree_node() const;
    bool operator==(const ChildKey&) const = default;

private:
    explicit ChildKey(Variant value) : value_(std::move(value)) {}
    Variant value_;
};

struct PathStep {
    ContainerID container;
    ChildKey key;
    bool operator==(const PathStep&) const = default;
};

struct ContainerChange {
    ContainerID container;
    // Every recorded diff of the container, composed in recording order.
    ResolvedDiff diff;
    // Root first; the last step is the container itself.
    std::vector<PathStep> path;
    ContainerIdx idx;
    // The container's type is one this version does not know.
    bool unknown_kind = false;
};

struct StateEvent {
    // Of the first recorded batch.
    InternalString origin;
    Frontiers from;
    Frontiers to;
    std::vector<ContainerChange> changes;
    // Of the first recorded batch.
    EventTrigger trigger = EventTrigger::Local;
};

// Key("a") / Seq(3) / Node(3@7)
void debug_fmt(DebugOut& out, const ChildKey& key);
// PathStep { container, key }
void debug_fmt(DebugOut& out, const PathStep& step);

}  // namespace vorn
