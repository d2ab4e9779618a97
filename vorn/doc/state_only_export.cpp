#include "vorn/doc/state_only_export.h"

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "vorn/common/debug.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/snapshot_export.h"
#include "vorn/encoding/half_style.h"
#include "vorn/encoding/redact_dead_styles.h"
#include "vorn/encoding/shallow_root.h"
#include "vorn/encoding/snapshot_codec.h"
#include "vorn/state/locked_kv.h"
#include "vorn/state/store/container_state.h"
#include "vorn/state/store/container_wrapper.h"

namespace vorn {

namespace {

VornEncodeError unreachable(const Frontiers& frontiers) {
    return VornEncodeError::FrontiersNotFound{"export_state_only_snapshot: unreachable frontiers " +
                                              debug(frontiers)};
}

// What the state shows, in a store of its own: every changed container written first.
kv::SharedKvStore clone_state_store(DocState& state) {
    state.store().inner().encode();
    return clone_kv_store_locked(state.store().inner().kv());
}

// The state at the root with the root's version under "fr".
kv::SharedBytes root_section(const kv::SharedKvStore& root_kv, const Frontiers& start) {
    lock_kv_set(root_kv, as_bytes(InnerStore::kFrontiersKey),
                kv::SharedBytes(encode_frontiers(start)));
    return lock_kv_export_all(root_kv);
}

// A loaded state is taken as it stands, even where its history would compute another: the
// root, computed from the history, can hold a container the state does not. The loader lays
// the state section over the root, so each such container is written there empty, or the
// root's would show through.
void blank_what_the_state_lacks(ContainerStore& store, const kv::SharedKvStore& root_kv,
                                const kv::SharedKvStore& latest_kv) {
    for (const kv::KvPair& entry : lock_kv_entries(root_kv)) {
        if (lock_kv_get(latest_kv, entry.first.span())) continue;
        const Result<ContainerID, VornError> id = ContainerID::from_bytes(entry.first);
        if (!id) continue;
        const ContainerIdx idx = store.arena()->register_container(*id);
        const ContainerWrapper empty(ContainerState(idx, store.config().text_styles, store.peer()),
                                     *store.arena());
        lock_kv_set(latest_kv, entry.first.span(), empty.encode());
    }
}

struct Sections {
    // The requested version by its real heads: a head that another head's history covers
    // would stand in the loaded op log as a head of its own.
    Frontiers version;
    Frontiers start;
    kv::SharedBytes oplog;
    // The state at the version leaves a style open: the loader computes it from the root.
    bool half_style = false;
};

// The kept history, or the version that does not resolve; under the op log's lock.
Result<Sections, VornEncodeError> kept_history(OpLog& oplog, const Frontiers& requested) {
    VornDag& dag = oplog.dag();
    Sections out;
    out.version = dag.shrink_frontiers(requested).value_or(requested);
    const Frontiers& version = out.version;
    const std::optional<VersionVector> target_vv = dag.frontiers_to_vv(version);
    if (!target_vv) return std::unexpected(unreachable(version));
    out.start = shallow_start_of(oplog, version, *target_vv);
    // A version that ends on a style's start: the start, moved onto the style's end, would lie
    // past the version; it stands before the style instead, and goes back from there past the
    // version's ops that do not see it, as any start does.
    if (const std::optional<ID> root = out.start.as_single();
        root && !target_vv->includes_id(*root)) {
        out.start =
            root->counter >= 2
                ? shallow_start_of(oplog, Frontiers(ID{root->peer, root->counter - 2}), *target_vv)
                : clamp_to_shallow_root(dag, Frontiers());
    }
    const std::optional<VersionVector> start_vv = dag.frontiers_to_vv(out.start);
    if (!start_vv) return std::unexpected(unreachable(out.start));
    // The ops at the start itself stay in the kept history.
    VersionVector trim_vv = *start_vv;
    out.start.for_each([&](ID id) { trim_vv.set(id.peer, id.counter); });
    out.oplog = oplog.change_store().export_from(trim_vv, out.start, *target_vv, version);
    out.half_style = ends_inside_a_style(oplog, *target_vv);
    return out;
}

// The state sections, a copy of the state moved to the start and to the version on the way; the
// shown state is put back, before the state at the version is read when it shows that version.
Result<FastSnapshot, VornEncodeError> state_sections(const VornDoc& doc, const Sections& history,
                                                     std::optional<ShownState>& shown) {
    if (Result<void, VornError> moved = check_out_copy(doc, history.start, false);
        !moved)
        return std::unexpected(encode_error_from_vorn_error(std::move(moved).error()));
    std::set<kv::SharedBytes> keys;
    kv::SharedKvStore root_kv;
    {
        auto state = doc->state->lock();
        Result<AliveContainers, VornError> alive = state->prepare_snapshot_state();
        if (!alive) return std::unexpected(encode_error_from_vorn_error(std::move(alive).error()));
        // A container of an unknown kind cannot carry the trimmed ops that built it; from the
        // history's start none is trimmed.
        if (!history.start.empty() && has_unknown_container(**alive))
            return std::unexpected(VornEncodeError::UnknownContainer{});
        keys = container_key_set(state->arena(), **alive);
        root_kv = clone_state_store(*state);
    }
    if (history.half_style) {
        lock_kv_retain_keys(root_kv, keys);
        TRY(redact_dead_style_values(root_kv, std::nullopt));
        return FastSnapshot{history.oplog, std::nullopt, root_section(root_kv, history.start)};
    }

    if (shown->kept.version == history.version) {
        put_shown_state_back(doc, std::move(*shown));
        shown.reset();
    } else if (Result<void, VornError> moved =
                   checkout_without_emitting(doc, history.version, false);
               !moved) {
        return std::unexpected(encode_error_from_vorn_error(std::move(moved).error()));
    }
    kv::SharedKvStore latest_kv;
    {
        auto state = doc->state->lock();
        if (Result<AliveContainers, VornError> alive = state->prepare_snapshot_state(); !alive)
            return std::unexpected(encode_error_from_vorn_error(std::move(alive).error()));
        InnerStore& inner = state->store().inner();
        inner.encode();
        inner.load_all();
        // Every container the state holds at the version, but the ones the start's own ops
        // create: their entries would name a container the kept history makes anew.
        for (uint32_t slot = 0; slot < inner.slot_count(); ++slot) {
            const ContainerWrapper* wrapper =
                inner.slot(ContainerIdx::from_type_and_slot(ContainerType::Map, slot));
            if (!wrapper) continue;
            const std::optional<ContainerID> id =
                state->arena().idx_to_id(ContainerIdx::from_type_and_slot(wrapper->kind(), slot));
            if (!id) continue;
            if (id->is_normal() && history.start.contains(id->id())) continue;
            keys.insert(kv::SharedBytes(id->to_bytes()));
        }
        latest_kv = clone_state_store(*state);
        blank_what_the_state_lacks(state->store(), root_kv, latest_kv);
    }

    lock_kv_remove_same(latest_kv, root_kv);
    lock_kv_retain_keys(latest_kv, keys);
    lock_kv_retain_keys(root_kv, keys);
    TRY(redact_dead_style_values(root_kv, latest_kv));
    return FastSnapshot{history.oplog, lock_kv_export_all(latest_kv),
                        root_section(root_kv, history.start)};
}

}  // namespace

Result<void, VornEncodeError> export_state_only_snapshot(const VornDoc& doc,
                                                         const Frontiers& version, Bytes& out) {
    DocumentRecord& record = *doc;
    Sections history;
    {
        auto oplog = record.op_log->lock();
        history = TRY(kept_history(*oplog, version));
    }
    Result<ShownState, VornError> aside = set_shown_state_aside(doc);
    if (!aside) return std::unexpected(encode_error_from_vorn_error(std::move(aside).error()));
    std::optional<ShownState> shown = std::move(*aside);
    Result<FastSnapshot, VornEncodeError> snapshot = state_sections(doc, history, shown);
    if (shown) put_shown_state_back(doc, std::move(*shown));
    if (!snapshot) return std::unexpected(std::move(snapshot).error());
    TRY(check_fast_snapshot_lengths(*snapshot));
    write_fast_snapshot_body(*snapshot, out);
    return {};
}

}  // namespace vorn
