#include "vorn/oplog/named_ids_check.h"

#include <memory>
#include <optional>
#include <utility>

#include "vorn/common/key_hasher.h"
#include "vorn/common/tree_op.h"

namespace vorn {

namespace {

Lamport lamport_at(const Change& change, Counter counter) {
    return change.lamport + static_cast<Lamport>(counter - change.id.counter);
}

class NamedIds {
public:
    explicit NamedIds(OpLog& oplog) : oplog_(oplog) {}

    bool op_names_earlier_ids(const Op& op, Lamport lamport) {
        if (!container_made_earlier(op.container, lamport)) return false;
        const auto* content = op.content.get<std::shared_ptr<const TreeOp>>();
        if (!content) return true;
        const TreeOp& tree_op = **content;
        if (tree_op.kind != TreeOp::Kind::Create &&
            !node_created_earlier(tree_op.target, op.container, lamport))
            return false;
        if (tree_op.kind == TreeOp::Kind::Delete || !tree_op.parent ||
            *tree_op.parent == kDeletedTreeRoot)
            return true;
        return node_created_earlier(*tree_op.parent, op.container, lamport);
    }

private:
    // The op holding `id`, unless a trimmed history dropped it (then `trimmed`).
    std::optional<BlockOpRef> op_at(ID id, bool& trimmed) {
        trimmed = oplog_.dag().shallow_start_vv().get_or_zero(id.peer) > id.counter;
        if (trimmed) return std::nullopt;
        return oplog_.change_store().find_change_index(id);
    }

    // Whether `node` was created in `tree` at a lamport below `before`. A trimmed history
    // keeps no op before its root: a node from there is taken as it is.
    bool node_created_earlier(TreeID node, ContainerIdx tree, Lamport before) {
        bool trimmed = false;
        const std::optional<BlockOpRef> found = op_at(node.id(), trimmed);
        if (trimmed) return true;
        if (!found) return false;
        const Op& op = found->op();
        const auto* tree_op = op.content.get<std::shared_ptr<const TreeOp>>();
        return tree_op && op.container == tree && (*tree_op)->kind == TreeOp::Kind::Create &&
               (*tree_op)->target == node && lamport_at(found->change(), node.counter) < before;
    }

    // Whether the op that makes `container` (none for a root) comes below `before`. Each
    // container is looked up once: it keeps the lowest lamport that may write to it.
    bool container_made_earlier(ContainerIdx idx, Lamport before) {
        // A container's ops mostly come in runs.
        if (last_ && last_->first == idx) return last_->second <= before;
        const auto seen = made_at_.find(idx);
        if (seen != made_at_.end()) {
            last_ = *seen;
            return seen->second <= before;
        }
        const std::optional<Lamport> first = first_writable_lamport(idx);
        if (!first) return false;
        made_at_.emplace(idx, *first);
        return *first <= before;
    }

    // One above the lamport of the op that makes the container, 0 for a root or a container
    // from before a trimmed history's root; none when no op makes it.
    std::optional<Lamport> first_writable_lamport(ContainerIdx idx) {
        const std::optional<ContainerID> id = oplog_.arena()->idx_to_id(idx);
        if (!id) return std::nullopt;
        if (!id->is_normal()) return Lamport{0};
        bool trimmed = false;
        const std::optional<BlockOpRef> found = op_at(ID{id->peer(), id->counter()}, trimmed);
        if (trimmed) return Lamport{0};
        if (!found) return std::nullopt;
        bool makes = false;
        oplog_.arena()->for_each_op_child(found->op().content, [&](const ContainerID& child) {
            makes = makes || child == *id;
        });
        if (!makes) return std::nullopt;
        return lamport_at(found->change(), id->counter()) + 1;
    }

    OpLog& oplog_;
    HashMap<ContainerIdx, Lamport> made_at_;
    std::optional<std::pair<ContainerIdx, Lamport>> last_;
};

}  // namespace

bool ops_name_earlier_ids(OpLog& oplog, const VersionRange& applied) {
    NamedIds named(oplog);
    for (const auto& [peer, span] : applied) {
        Counter at = span.start;
        while (at < span.end) {
            const std::optional<BlockChangeRef> found = oplog.change_store().get_change({peer, at});
            if (!found) return false;
            const Change& change = found->change();
            for (const Op& op : change.ops) {
                if (op.counter < at || op.counter >= span.end) continue;
                if (!named.op_names_earlier_ids(op, lamport_at(change, op.counter))) return false;
            }
            at = change.ctr_end();
        }
    }
    return true;
}

}  // namespace vorn
