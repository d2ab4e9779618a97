#include "vorn/doc/shallow_export.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "vorn/common/debug.h"
#include "vorn/common/fatal.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/snapshot_export.h"
#include "vorn/doc/trimmed_history_replay.h"
#include "vorn/encoding/half_style.h"
#include "vorn/encoding/redact_dead_styles.h"
#include "vorn/encoding/shallow_root.h"
#include "vorn/state/locked_kv.h"
#include "vorn/state/store/container_wrapper.h"
#include "vorn/state/store/shallow_root_store.h"

namespace vorn {

namespace {

using KeySet = std::set<kv::SharedBytes>;

std::unexpected<VornEncodeError> converted(VornError error) {
    return std::unexpected(encode_error_from_vorn_error(std::move(error)));
}

kv::SharedBytes frontiers_entry(const Frontiers& start) {
    return kv::SharedBytes(encode_frontiers(start));
}

// What the export knows once the op log section is cut.
struct Plan {
    Frontiers start;
    Frontiers latest;
    Frontiers before;
    kv::SharedBytes oplog_section;
    uint64_t kept = 0;
    uint64_t trimmed = 0;
    // Some peer's last op is a style's start, whose end the document does not hold.
    bool half_style = false;
};

// A stored latest state goes with the history when replaying it would be long; a text state
// holds no style start without its end, so a latest version inside a style is replayed.
bool stores_latest_state(const Plan& plan) {
    return plan.kept > kShallowStateThreshold && !plan.half_style;
}

uint64_t positive(Counter counter) {
    return counter > 0 ? static_cast<uint64_t>(counter) : 0;
}

// Every container in the store's wrapper table goes into the key set, except one created by an
// op at the root itself: only the root's state says whether it is alive.
void add_loaded_containers(DocState& state, const Frontiers& start, KeySet& keys) {
    InnerStore& inner = state.store().inner();
    for (uint32_t slot = 0; slot < inner.slot_count(); ++slot) {
        const ContainerWrapper* wrapper =
            inner.slot(ContainerIdx::from_type_and_slot(ContainerType::Map, slot));
        if (!wrapper) continue;
        const ContainerIdx idx = ContainerIdx::from_type_and_slot(wrapper->kind(), slot);
        const std::optional<ContainerID> id = state.arena().idx_to_id(idx);
        if (!id) fatal("called `Option::unwrap()` on a `None` value");
        if (id->is_normal() && start.contains(id->id())) continue;
        keys.insert(kv::SharedBytes(id->to_bytes()));
    }
}

// The latest state's entries that differ from the root's and are in the key set; none when
// the plan replays the kept history. The state's lock is held by the caller.
Result<std::optional<kv::SharedKvStore>, VornEncodeError> latest_state_store(
    DocState& state, const Plan& plan, const kv::SharedKvStore& root_kv, KeySet& keys) {
    if (!stores_latest_state(plan)) return std::nullopt;
    if (Result<AliveContainers, VornError> alive = state.prepare_snapshot_state(); !alive)
        return converted(std::move(alive).error());
    state.store().inner().encode();
    (void)lock_kv_export_all(state.store().inner().kv());
    state.store().inner().load_all();
    add_loaded_containers(state, plan.start, keys);
    kv::SharedKvStore latest = clone_kv_store_locked(state.store().inner().kv());
    lock_kv_remove_same(latest, root_kv);
    lock_kv_retain_keys(latest, keys);
    return latest;
}

Result<FastSnapshot, VornEncodeError> finish_shallow_sections(
    kv::SharedBytes oplog_section, const Frontiers& start, const kv::SharedKvStore& root_kv,
    const std::optional<kv::SharedKvStore>& latest_kv, const KeySet& keys) {
    lock_kv_retain_keys(root_kv, keys);
    TRY(redact_dead_style_values(root_kv, latest_kv));
    FastSnapshot out;
    out.oplog = std::move(oplog_section);
    if (latest_kv) out.state = lock_kv_export_all(*latest_kv);
    lock_kv_set(root_kv, as_bytes(InnerStore::kFrontiersKey), frontiers_entry(start));
    out.shallow_root_state = lock_kv_export_all(root_kv);
    return out;
}

// The root's state of `state`, which shows the root; its lock is held by the caller.
struct RootState {
    KeySet keys;
    kv::SharedKvStore kv;
};

// A tree node deleted before the root may be moved back by a change after it, and then shows
// its map as it was: the stored containers that hang below a live tree through deleted nodes
// are kept beside the live ones. Their recorded parents link them, whatever their depth.
Result<void, VornEncodeError> add_deleted_tree_nodes(const kv::SharedKvStore& kv,
                                                     std::span<const ContainerIdx> alive,
                                                     const SharedArena& arena, KeySet& keys) {
    KeySet trees;
    for (const ContainerIdx idx : alive)
        if (const std::optional<ContainerID> id = arena.idx_to_id(idx))
            if (id->container_type() == ContainerType::Tree)
                trees.insert(kv::SharedBytes(id->to_bytes()));
    std::vector<std::pair<kv::SharedBytes, kv::SharedBytes>> dead;  // key, recorded parent
    for (const kv::KvPair& entry : lock_kv_entries(kv)) {
        if (keys.contains(entry.first) ||
            std::ranges::equal(entry.first.span(), as_bytes(InnerStore::kFrontiersKey)))
            continue;
        Result<ContainerWrapper, VornError> wrapper = ContainerWrapper::new_from_bytes(entry.second);
        if (!wrapper) return converted(std::move(wrapper).error());
        if (wrapper->parent())
            dead.emplace_back(entry.first, kv::SharedBytes(wrapper->parent()->to_bytes()));
    }
    KeySet kept;
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [key, parent] : dead) {
            if (kept.contains(key) || (!trees.contains(parent) && !kept.contains(parent))) continue;
            kept.insert(key);
            grew = true;
        }
    }
    keys.insert(kept.begin(), kept.end());
    return {};
}

Result<RootState, VornEncodeError> root_state_of(DocState& state) {
    Result<AliveContainers, VornError> alive = state.prepare_snapshot_state();
    if (!alive) return converted(std::move(alive).error());
    if (has_unknown_container(**alive)) return std::unexpected(VornEncodeError::UnknownContainer{});
    RootState out;
    out.keys = container_key_set(state.arena(), **alive);
    state.store().inner().encode();
    out.kv = clone_kv_store_locked(state.store().inner().kv());
    TRY(add_deleted_tree_nodes(out.kv, **alive, state.arena(), out.keys));
    return out;
}

// The document is already shallow at exactly this root and shows its latest version: the root
// state is the stored one. Both locks are held by the caller.
Result<FastSnapshot, VornEncodeError> reuse_root(DocState& state, ShallowRootStore& root,
                                                 const Plan& plan) {
    kv::SharedKvStore root_kv;
    {
        std::lock_guard lock(root.mutex);
        root_kv = clone_kv_store_locked(root.store.inner().kv());
    }
    std::optional<kv::SharedKvStore> latest_kv;
    if (stores_latest_state(plan)) {
        KeySet keys;
        for (const kv::KvPair& entry : lock_kv_entries(root_kv)) {
            Result<ContainerID, VornError> id = ContainerID::from_bytes(entry.first.span());
            if (!id) return converted(std::move(id).error());
            if (id->container_type().is_unknown())
                return std::unexpected(VornEncodeError::UnknownContainer{});
            keys.insert(entry.first);
        }
        latest_kv = TRY(latest_state_store(state, plan, root_kv, keys));
    }
    const bool redacted = TRY(redact_dead_style_values(root_kv, latest_kv));
    FastSnapshot out;
    out.oplog = plan.oplog_section;
    if (redacted) {
        lock_kv_set(root_kv, as_bytes(InnerStore::kFrontiersKey), frontiers_entry(plan.start));
        out.shallow_root_state = lock_kv_export_all(root_kv);
    } else {
        out.shallow_root_state = root.bytes;
    }
    if (latest_kv) out.state = lock_kv_export_all(*latest_kv);
    return out;
}

// The sections of a shallow snapshot whose root state is `root`, the state now at its latest.
Result<FastSnapshot, VornEncodeError> finish_from_root(const VornDoc& doc, const Plan& plan,
                                                       RootState& root) {
    std::optional<kv::SharedKvStore> latest_kv;
    {
        auto state = doc->state->lock();
        latest_kv = TRY(latest_state_store(*state, plan, root.kv, root.keys));
    }
    return finish_shallow_sections(plan.oplog_section, plan.start, root.kv, latest_kv, root.keys);
}

// A copy of the state checked out to the root, then to the latest version unless the document
// shows that version, which the shown state then gives.
Result<FastSnapshot, VornEncodeError> by_checkout(const VornDoc& doc, const Plan& plan) {
    Result<ShownState, VornError> aside = set_shown_state_aside(doc);
    if (!aside) return converted(std::move(aside).error());
    std::optional<ShownState> shown = std::move(*aside);
    const auto built = [&]() -> Result<FastSnapshot, VornEncodeError> {
        if (Result<void, VornError> moved = check_out_copy(doc, plan.start, false);
            !moved)
            return converted(std::move(moved).error());
        RootState root;
        {
            auto state = doc->state->lock();
            root = TRY(root_state_of(*state));
        }
        if (plan.before == plan.latest) {
            put_shown_state_back(doc, std::move(*shown));
            shown.reset();
        } else if (Result<void, VornError> moved =
                       checkout_without_emitting(doc, plan.latest, false);
                   !moved) {
            return converted(std::move(moved).error());
        }
        return finish_from_root(doc, plan, root);
    }();
    if (shown) put_shown_state_back(doc, std::move(*shown));
    return built;
}

Result<FastSnapshot, VornEncodeError> by_replay(const VornDoc& doc, const Plan& plan,
                                                ByteSpan blob) {
    RootState root;
    {
        Result<VornDoc, VornError> fresh = replay_into_fresh_document(doc, blob);
        if (!fresh) return converted(std::move(fresh).error());
        auto state = (*fresh)->state->lock();
        root = TRY(root_state_of(*state));
    }
    return finish_from_root(doc, plan, root);
}

}  // namespace

Result<ShallowSections, VornEncodeError> shallow_snapshot_body(const VornDoc& doc,
                                                               const Frontiers& requested) {
    DocumentRecord& record = *doc;
    Plan plan;
    std::optional<Bytes> replay;
    {
        auto oplog = record.op_log->lock();
        VornDag& dag = oplog->dag();
        plan.start = shallow_start_of(*oplog, requested, oplog->vv());
        const std::optional<VersionVector> start_vv = dag.frontiers_to_vv(plan.start);
        if (!start_vv) {
            return std::unexpected(VornEncodeError::FrontiersNotFound{
                "export_shallow_snapshot: unreachable frontiers " + debug(plan.start)});
        }
        VersionVector trim_vv = *start_vv;
        plan.start.for_each([&](ID id) { trim_vv.set(id.peer, id.counter); });
        plan.latest = oplog->frontiers();
        plan.before = record.state->lock()->frontiers();
        plan.oplog_section =
            oplog->change_store().export_from(trim_vv, plan.start, oplog->vv(), oplog->frontiers());
        for (const auto& [peer, counter] : oplog->vv()) {
            const uint64_t a = positive(counter);
            const uint64_t b = positive(trim_vv.get_or_zero(peer));
            if (a > b) plan.kept += a - b;
        }
        for (const auto& [peer, counter] : *start_vv)
            plan.trimmed += positive(counter);
        plan.half_style = ends_inside_a_style(*oplog, oplog->vv());

        const bool at_latest = plan.before == plan.latest;
        if (at_latest && !dag.is_shallow())
            replay = trimmed_history_blob(*oplog, *start_vv, plan.kept, plan.trimmed);
        if (at_latest && plan.start == dag.shallow_root_frontiers()) {
            auto state = record.state->lock();
            if (const std::shared_ptr<ShallowRootStore> root = state->store().shallow_root_store())
                return ShallowSections{TRY(reuse_root(*state, *root, plan)), plan.start};
        }
    }

    Result<FastSnapshot, VornEncodeError> built =
        replay ? by_replay(doc, plan, *replay) : by_checkout(doc, plan);
    if (!built) return std::unexpected(std::move(built).error());
    return ShallowSections{std::move(*built), plan.start};
}

Result<void, VornEncodeError> export_shallow_snapshot(const VornDoc& doc,
                                                      const Frontiers& requested, Bytes& out) {
    const ShallowSections sections = TRY(shallow_snapshot_body(doc, requested));
    TRY(check_fast_snapshot_lengths(sections.snapshot));
    write_fast_snapshot_body(sections.snapshot, out);
    return {};
}

}  // namespace vorn
