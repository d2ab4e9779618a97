/*
 * Gives typed access to the alternative a ChildKey holds and prints keys and path steps for
 * debugging.
 */
#include "vorn/state/doc/state_event.h"

#include "vorn/common/overloaded.h"

namespace vorn {

// Empty for a map key or a tree node, which keeps index 0 distinct from no index.
std::optional<uint64_t> ChildKey::as_seq_index() const {
    if (const uint64_t* index = std::get_if<uint64_t>(&value_)) return *index;
    return std::nullopt;
}

std::optional<TreeID> ChildKey::as_tree_node() const {
    if (const TreeID* node = std::get_if<TreeID>(&value_)) return *node;
    return std::nullopt;
}

void debug_fmt(DebugOut& out, const ChildKey& key) {
    // There is no catch-all case, so a new alternative that none of these accepts fails to
    // compile.
    std::visit(Overloaded{
                   [&](const InternalString& k) { DebugTuple(out, "Key").field(k).finish(); },
                   [&](uint64_t index) { DebugTuple(out, "Seq").field(index).finish(); },
                   [&](TreeID node) { DebugTuple(out, "Node").field(node).finish(); },
               },
               key.variant());
}

void debug_fmt(DebugOut& out, const PathStep& step) {
    DebugStruct(out, "PathStep").field("container", step.container).field("key", step.key).finish();
}

}  // namespace vorn
