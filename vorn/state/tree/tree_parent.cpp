/*
 * Turns an op's optional parent into a TreeParent, and gives that value its debug text and its
 * hash.
 */
#include "vorn/state/tree/tree_parent.h"

#include "vorn/common/tree_op.h"

namespace vorn {

TreeParent TreeParent::from_op_parent(const std::optional<TreeID>& parent) {
    if (!parent) return root();
    // Tested before the general case, or the deleted root would become an ordinary Node and not
    // equal deleted().
    if (*parent == kDeletedTreeRoot) return deleted();
    return node(*parent);
}

void debug_fmt(DebugOut& out, const TreeParent& parent) {
    switch (parent.kind()) {
        case TreeParent::Kind::Node:
            // The dereference holds because as_node() has a value exactly when the kind is Node.
            DebugTuple(out, "Node").field(*parent.as_node()).finish();
            return;
        case TreeParent::Kind::Root:
            out.write("Root");
            return;
        case TreeParent::Kind::Deleted:
            out.write("Deleted");
            return;
        case TreeParent::Kind::Unexist:
            out.write("Unexist");
            return;
    }
}

void hash_key(KeyHasher& h, const TreeParent& parent) {
    // The kind goes in first, as it is all that tells Root, Deleted and Unexist apart; reordering
    // the enum changes the hashes.
    h.write_u64(static_cast<uint64_t>(parent.kind()));
    if (const auto id = parent.as_node()) hash_key(h, *id);
}

}  // namespace vorn
