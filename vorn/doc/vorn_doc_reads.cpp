/*
 * The document's read calls and its settings. Each read locks the op log or the state, copies what
 * it needs into plain results and unlocks, so nothing returned depends on a lock. Change
 * descriptions are all built by one helper, whether for the full list or for a single id. The
 * settings are written into the configuration that the op log and the state were built with.
 */
#include <algorithm>
#include <utility>

#include "vorn/doc/document_record.h"
#include "vorn/doc/root_value.h"
#include "vorn/doc/vorn_doc.h"

namespace vorn {

// Decides by value alone: a root emptied again, or a number back at 0.0, counts the same as one
// never written. Kinds not named here, such as booleans, count as something even when false.
bool holds_nothing(const VornValue& root_value) {
    switch (root_value.kind()) {
        case VornValue::Kind::String:
            return root_value.as_string().empty();
        case VornValue::Kind::List:
            return root_value.as_list().empty();
        case VornValue::Kind::Map:
            return root_value.as_map().empty();
        case VornValue::Kind::Double:
            return root_value.as_double() == 0.0;
        case VornValue::Kind::Null:
            return true;
        default:
            return false;
    }
}

namespace {

ChangeMeta meta_of(const Change& change) {
    ChangeMeta meta;
    meta.id = change.id;
    meta.lamport = change.lamport;
    meta.len = static_cast<uint32_t>(change.atom_len());
    meta.timestamp = change.timestamp;
    if (change.message) meta.message = *change.message;
    meta.deps = change.deps;
    return meta;
}

}  // namespace

VersionVector VornDoc::state_vv() const {
    // The state's lock is released before the op log's is taken; holding both in this sequence
    // would go against the lock order.
    const Frontiers frontiers = state_frontiers();
    std::optional<VersionVector> vv = record_->op_log->lock()->dag().frontiers_to_vv(frontiers);
    // A shallow document's state may stand at its start, whose heads the graph does not hold.
    return vv ? std::move(*vv) : VersionVector{};
}

VersionVector VornDoc::oplog_vv() const {
    return record_->op_log->lock()->vv();
}

std::optional<VersionVector> VornDoc::frontiers_to_vv(const Frontiers& frontiers) const {
    return record_->op_log->lock()->dag().frontiers_to_vv(frontiers);
}

Frontiers VornDoc::vv_to_frontiers(const VersionVector& vv) const {
    auto oplog = record_->op_log->lock();
    // A vector read from outside may name ops the log lacks: they are left out.
    VersionVector held;
    for (const auto& [peer, end] : vv) {
        // Cuts each entry to what the log holds: an end of 9 where the log knows 5 becomes 5, and
        // a peer it does not know gets 0 and is dropped.
        const Counter known = std::min(end, oplog->vv().get_or_zero(peer));
        if (known > 0) held.set(peer, known);
    }
    return oplog->dag().vv_to_frontiers(held);
}

void VornDoc::config_text_style(StyleConfigMap config) const {
    record_->config.text_styles->replace(std::move(config));
}

void VornDoc::set_record_timestamp(bool record) const {
    record_->config.stamp_changes->store(record);
}

void VornDoc::set_change_merge_interval(int64_t seconds) const {
    record_->config.change_merge_interval->store(seconds);
}

VornValue VornDoc::get_deep_value() const {
    // Held over the whole loop, so all roots are read at the same version.
    auto state = record_->state->lock();
    ValueMap roots;
    for (ContainerIdx root : state->existing_root_containers()) {
        std::optional<ContainerID> id = record_->arena->idx_to_id(root);
        // Sorted out before the deep value is built, which is the costly part.
        if (!id || id->is_mergeable()) continue;
        VornValue value = state->get_deep_value_of(root);
        if (!holds_nothing(value)) roots.insert_or_assign(id->name().str(), std::move(value));
    }
    return VornValue::from_map(std::move(roots));
}

std::vector<ChangeMeta> VornDoc::changes() const {
    std::vector<ChangeMeta> out;
    record_->op_log->lock()->change_store().visit_all_changes(
        [&](const Change& change) { out.push_back(meta_of(change)); });
    // The op log is unlocked by now; the sort works on copies. Changes of different peers can
    // share a lamport, and the id then settles their order.
    std::ranges::sort(out, [](const ChangeMeta& a, const ChangeMeta& b) {
        return std::pair(a.lamport, a.id) < std::pair(b.lamport, b.id);
    });
    return out;
}

std::optional<ChangeMeta> VornDoc::change_at(ID id) const {
    auto oplog = record_->op_log->lock();
    // The reference points at a stored change, so the op log stays locked until the copy is made;
    // being declared later, it is also destroyed before the lock.
    std::optional<BlockChangeRef> found = oplog->change_store().get_change(id);
    if (!found) return std::nullopt;
    return meta_of(found->change());
}

std::vector<std::pair<ID, TreeOp>> VornDoc::tree_ops_of_change(ID id) const {
    auto oplog = record_->op_log->lock();
    std::optional<BlockChangeRef> found = oplog->change_store().get_change(id);
    std::vector<std::pair<ID, TreeOp>> ops;
    if (!found) return ops;
    const Change& change = found->change();
    for (const Op& op : change.ops) {
        // Ops of other kinds give a null pointer and are skipped, as is an empty reference. The op
        // is copied, so it outlives the lock.
        if (const auto* tree_op = op.content.get<TreeOpRef>(); tree_op && *tree_op)
            ops.emplace_back(ID{change.id.peer, op.counter}, **tree_op);
    }
    return ops;
}

}  // namespace vorn
