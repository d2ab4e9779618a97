#include "vorn/oplog/oplog.h"

#include <algorithm>

#include "vorn/common/fatal.h"

namespace vorn {

namespace {

// Read from the index's kind bits, without decoding the kind.
bool is_text(ContainerIdx idx) {
    static const uint32_t text_kind =
        ContainerIdx::from_type_and_slot(ContainerType::Text, 0).to_u32();
    return (idx.to_u32() >> ContainerIdx::kSlotBits) == (text_kind >> ContainerIdx::kSlotBits);
}

}  // namespace

OpLog::OpLog(std::shared_ptr<SharedArena> arena, DocConfig config)
    : arena_(std::move(arena)),
      config_(std::move(config)),
      op_count_(std::make_shared<std::atomic<int64_t>>(0)),
      change_store_(arena_, config_.change_merge_interval),
      dag_(std::make_unique<VornDag>(change_store_)),
      history_cache_(std::make_unique<HistoryCache>(change_store_)) {}

void OpLog::store_op_count() {
    op_count_->store(dag_->op_count());
}

void OpLog::insert_new_change(Change change, bool from_local) {
    insert(change, from_local, false);
}

void OpLog::insert_local_change(Change& change) {
    insert(change, true, true);
}

void OpLog::insert(Change& change, bool from_local, bool children_linked) {
    if (!from_local && !dag_->follows_own_history(change)) return;
    dag_->handle_new_change(change, from_local);
    // The usual local change edits text alone: the history cache keeps none of its ops and,
    // as the text handler's ops insert no values, it names no child container.
    const bool text_only =
        from_local && std::all_of(change.ops.begin(), change.ops.end(),
                                  [](const Op& op) { return is_text(op.container); });
    if (!text_only) {
        if (HistoryCache::keeps_any_op_of(change)) {
            std::lock_guard lock(history_mutex_);
            history_cache_->record_new_change(change);
        }
        if (!children_linked) {
            for (const Op& op : change.ops) {
                if (from_local && op.container.get_type() == ContainerType::Text) continue;
                arena_->for_each_op_child(op.content, [&](const ContainerID& child) {
                    const ContainerIdx idx = arena_->register_container(child);
                    arena_->set_parent(idx, op.container);
                });
            }
        }
    }
    const ID last = change.id_last();
    const Lamport next_lamport =
        change.lamport + static_cast<Lamport>(last.counter - change.id.counter) + 1;
    const int64_t stored_time = change_store_.insert_change_taking(
        change, true, from_local, import_undo_ ? &import_undo_->block_journal : nullptr);
    if (from_local) local_tip_ = LocalTip{last, next_lamport, stored_time};
    store_op_count();
}

Result<TxnStartPoint, VornError> OpLog::txn_start_point(PeerID peer, const Frontiers& frontiers,
                                                        bool check_same_peer) {
    TxnStartPoint out;
    const std::optional<ID> at = frontiers.as_single();
    const bool at_local_tip = at && local_tip_ && *at == local_tip_->last;
    // The graph's only head being the peer's op, no later op of the peer can be in the graph:
    // it would follow that op. The renewal after a local commit starts there.
    if (at_local_tip && at->peer == peer && dag_->frontiers().as_single() == at) {
        out.next_counter = at->counter + 1;
    } else {
        out.next_counter = dag_->vv().get_or_zero(peer);
    }
    if (at_local_tip) {
        out.next_lamport = local_tip_->next_lamport;
        out.base_time = local_tip_->base_time;
    } else {
        frontiers.for_each([&](const ID id) {
            const DagNodeRef node = dag_->get_node(id);
            if (!node) fatal("the state's frontiers should be in the dag");
            if (id.counter < node->cnt) fatal("assertion failed: id.counter >= x.cnt");
            out.next_lamport = std::max(out.next_lamport, node->lamport_of(id.counter) + 1);
        });
        out.base_time = change_store_.max_timestamp_at(frontiers);
    }
    if (check_same_peer && out.next_counter != 0) {
        int64_t last = -1;
        for (const ID id : frontiers.ids()) {
            const auto vv = dag_->vv_after_id(id);
            if (!vv) return std::unexpected(VornError::FrontiersNotFound{id});
            last = std::max<int64_t>(last, int64_t{vv->get(peer).value_or(0)} - 1);
        }
        if (last + 1 != out.next_counter)
            return std::unexpected(VornError::ConcurrentOpsWithSamePeerID{
                peer, static_cast<Counter>(last), out.next_counter});
    }
    return out;
}

bool OpLog::apply_local_op(ID start, uint64_t len, Lamport lamport, const Frontiers& deps) {
    // A peer that committed here has ops: the usual case needs no lookup.
    const bool first_of_peer = (!local_tip_ || local_tip_->last.peer != start.peer) &&
                               dag_->vv().get_or_zero(start.peer) <= 0;
    dag_->apply_local_op(start, len, lamport, deps);
    op_count_->fetch_add(static_cast<int64_t>(len));
    return first_of_peer;
}

void OpLog::discard_local_ops() {
    dag_->discard_local_ops();
    store_op_count();
}

Result<StoredOpKinds, VornError> OpLog::load_oplog_section(kv::SharedBytes bytes) {
    local_tip_.reset();
    ChangeStoreImportInfo info = TRY(change_store_.import_all(std::move(bytes)));
    if (!dag_->vv().empty()) fatal("assertion failed: self.vv.is_empty()");
    dag_->set_version_from_store(info.vv, info.frontiers);
    if (info.start_version) {
        auto& [start_vv, start_frontiers] = *info.start_version;
        Frontiers root_deps;
        if (!start_frontiers.empty()) {
            // Only a damaged blob names a shallow root that is not one node's first ID. One
            // outside the stored counters is refused before the lookup, which would load towards
            // it past the peer's first stored block.
            const auto root = start_frontiers.as_single();
            const bool stored = root && root->counter >= start_vv.get_or_zero(root->peer) &&
                                root->counter < info.vv.get_or_zero(root->peer);
            const DagNodeRef node = stored ? dag_->get_node(*root) : nullptr;
            if (!node || node->cnt != root->counter)
                return std::unexpected(VornError::DecodeDataCorruptionError{});
            root_deps = node->deps;
        }
        dag_->set_shallow_root(std::move(start_frontiers), std::move(root_deps),
                               ImVersionVector::from_vv(start_vv));
    }
    store_op_count();
    return std::move(info.op_kinds);
}

}  // namespace vorn
