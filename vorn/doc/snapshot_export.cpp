#include "vorn/doc/snapshot_export.h"

#include <optional>
#include <set>
#include <string>
#include <utility>

#include "vorn/common/debug.h"
#include "vorn/common/fatal.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/shallow_export.h"
#include "vorn/encoding/half_style.h"
#include "vorn/encoding/snapshot_codec.h"
#include "vorn/encoding/updates_codec.h"
#include "vorn/state/locked_kv.h"
#include "vorn/state/store/shallow_root_store.h"

namespace vorn {

namespace {

VornEncodeError frontiers_not_found(std::string text) {
    return VornEncodeError::FrontiersNotFound{std::move(text)};
}

template <typename T>
Result<T, VornEncodeError> encode_result(Result<T, VornError> result) {
    if (!result) return std::unexpected(encode_error_from_vorn_error(std::move(result).error()));
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

// The sections of a snapshot at `version`, which the state shows; both locks held.
Result<FastSnapshot, VornEncodeError> sections_at(OpLog& oplog, DocState& state,
                                                  const Frontiers& version) {
    VornDag& dag = oplog.dag();
    // A snapshot at a version carries no state at a history's start, so a trimmed history
    // cannot be written this way.
    if (state.store().shallow_root_store()) {
        return std::unexpected(
            encode_error_from_vorn_error(VornError::NotImplemented{"fork_at on shallow docs"}));
    }
    if (state.is_in_txn())
        return std::unexpected(encode_error_from_message(
            "encode_snapshot_at: state is unexpectedly still in a transaction"));
    const std::optional<VersionVector> target_vv = dag.frontiers_to_vv(version);
    if (!target_vv) {
        return std::unexpected(frontiers_not_found("frontiers: " + debug(version) +
                                                   " when export in SnapshotAt mode"));
    }
    if (dag.is_shallow())
        return std::unexpected(encode_error_from_message(
            "encode_snapshot_at: shallow oplog is missing shallow root frontiers"));

    ChangeStore kept(oplog.arena(), oplog.config().change_merge_interval);
    for (const auto& [peer, counter] : *target_vv) {
        if (counter <= 0) continue;
        copy_changes_cut(oplog, IdSpan{peer, CounterSpan{0, counter}}, 0, counter, kept, true);
    }
    FastSnapshot snapshot;
    snapshot.oplog = kept.encode_all(*target_vv, version);
    if (ends_inside_a_style(oplog, *target_vv)) return snapshot;

    Result<AliveContainers, VornError> prepared = state.prepare_snapshot_state();
    if (!prepared)
        return std::unexpected(encode_error_from_vorn_error(std::move(prepared).error()));
    const AliveContainers alive = std::move(*prepared);
    if (has_unknown_container(*alive)) return std::unexpected(VornEncodeError::UnknownContainer{});
    std::set<kv::SharedBytes> keys = container_key_set(state.arena(), *alive);
    state.store().inner().encode();
    const kv::SharedKvStore kv = clone_kv_store_locked(state.store().inner().kv());
    // A deleted container's state goes too: the history holds its ops, and ops concurrent with
    // its deletion still land on that state when the copy catches up.
    for (const auto& [key, value] : lock_kv_entries(kv)) {
        const Result<ContainerID, VornError> id = ContainerID::from_bytes(key);
        if (id && (!id->is_normal() || target_vv->includes_id(id->id()))) keys.insert(key);
    }
    lock_kv_retain_keys(kv, keys);
    snapshot.state = lock_kv_export_all(kv);
    return snapshot;
}

// The state at `latest` from the kept entries at an earlier version, moved forwards by what
// came since; none when they do not decode or the history's way from them does not fit them.
std::optional<kv::SharedBytes> moved_from_kept(const VornDoc& doc, const DocState::EntriesAt& kept,
                                               const Frontiers& latest) {
    ShownState shown;
    shown.was_detached = doc->detached.load();
    {
        auto state = doc->state->lock();
        Result<DocState::KeptStore, VornError> aside =
            state->set_store_aside(kept.entries, kept.version);
        if (!aside) return std::nullopt;
        shown.kept = std::move(*aside);
    }
    std::optional<kv::SharedBytes> section;
    if (checkout_without_emitting(doc, latest, false))
        section = encode_state_section(*doc->state->lock());
    put_shown_state_back(doc, std::move(shown));
    return section;
}

// The state section at `latest` of a document that shows another version: from the state kept
// at an earlier latest version (see keep_latest_state), else from a copy of the shown state
// checked out there. Kept for the next export.
Result<kv::SharedBytes, VornError> latest_state_section(const VornDoc& doc,
                                                        const Frontiers& latest) {
    const std::optional<DocState::EntriesAt> kept = doc->state->lock()->kept_entries();
    if (kept && kept->version == latest) return kept->entries;
    std::optional<kv::SharedBytes> section;
    if (kept) section = moved_from_kept(doc, *kept, latest);
    if (!section) {
        ShownState shown = TRY(set_shown_state_aside(doc));
        Result<void, VornError> moved = check_out_copy(doc, latest, false);
        if (moved) section = encode_state_section(*doc->state->lock());
        put_shown_state_back(doc, std::move(shown));
        TRY(std::move(moved));
    }
    doc->state->lock()->keep_entries(DocState::EntriesAt{*section, latest});
    return std::move(*section);
}

}  // namespace

Result<void, VornEncodeError> check_frontiers_exportable(const VornDoc& doc,
                                                         const Frontiers& version) {
    auto oplog = doc->op_log->lock();
    bool known = true;
    version.for_each([&](ID id) {
        const std::optional<Counter> end = oplog->vv().get(id.peer);
        if (id.counter < 0 || !end || *end <= id.counter) known = false;
    });
    if (known && oplog->dag().is_before_shallow_root(version)) known = false;
    if (!known) return std::unexpected(frontiers_not_found(debug(version)));
    return {};
}

Result<Bytes, VornEncodeError> export_fast_snapshot(const VornDoc& doc) {
    DocumentRecord& record = *doc;
    if (!drop_pending_events(*record.state).empty())
        fatal("assertion failed: doc.drop_pending_events().is_empty()");
    const Frontiers before = record.state->lock()->frontiers();

    FastSnapshot snapshot;
    Frontiers latest;
    std::optional<Frontiers> shallow_root;
    bool half_style = false;
    {
        auto oplog = record.op_log->lock();
        auto state = record.state->lock();
        // A document loaded from a shallow snapshot is written as one again, from its root.
        if (state->store().shallow_root_store()) {
            shallow_root = oplog->dag().shallow_root_frontiers();
        } else {
            if (oplog->dag().is_shallow())
                fatal("assertion failed: a trimmed history keeps the states at its root");
            if (state->is_in_txn()) fatal("assertion failed: !state.is_in_txn()");
            snapshot.oplog = encode_oplog_section(*oplog);
            latest = oplog->frontiers();
            half_style = ends_inside_a_style(*oplog, oplog->vv());
            if (before == latest && !half_style) snapshot.state = encode_state_section(*state);
        }
    }
    if (shallow_root)
        return encode_snapshot_blob(TRY(shallow_snapshot_body(doc, *shallow_root)).snapshot);
    if (!snapshot.state && !half_style)
        snapshot.state = TRY(encode_result(latest_state_section(doc, latest)));
    return encode_snapshot_blob(snapshot);
}

Result<Bytes, VornEncodeError> export_snapshot_at(const VornDoc& doc, const Frontiers& version) {
    DocumentRecord& record = *doc;
    ShownState shown = TRY(encode_result(set_shown_state_aside(doc)));
    Result<Bytes, VornEncodeError> blob = [&]() -> Result<Bytes, VornEncodeError> {
        TRY(encode_result(check_out_copy(doc, version, true)));
        auto oplog = record.op_log->lock();
        auto state = record.state->lock();
        const Frontiers shown_version = state->frontiers();
        const FastSnapshot snapshot = TRY(sections_at(*oplog, *state, shown_version));
        return encode_snapshot_blob(snapshot);
    }();
    put_shown_state_back(doc, std::move(shown));
    return blob;
}

Result<ShownState, VornError> set_shown_state_aside(const VornDoc& doc) {
    ShownState shown;
    shown.was_detached = doc->detached.load();
    auto oplog = doc->op_log->lock();
    auto state = doc->state->lock();
    const std::optional<VersionVector> shown_vv = oplog->dag().frontiers_to_vv(state->frontiers());
    // Stored text states carry no style's start without its end: a state that holds one is
    // copied as the history's root holds it, for the checkouts to compute forwards.
    if (shown_vv && ends_inside_a_style(*oplog, *shown_vv)) {
        const std::shared_ptr<ShallowRootStore> root = state->store().shallow_root_store();
        shown.kept = TRY(root ? state->set_store_aside(root->bytes, root->frontiers)
                              : state->set_store_aside(std::nullopt, Frontiers()));
    } else {
        shown.kept = TRY(state->set_store_aside(state->encoded_entries(), state->frontiers()));
    }
    return shown;
}

Result<void, VornError> check_out_copy(const VornDoc& doc, const Frontiers& version, bool shrink) {
    Result<void, VornError> moved = checkout_without_emitting(doc, version, shrink);
    if (moved || doc->op_log->lock()->dag().is_shallow()) return moved;
    doc->state->lock()->reset_to_empty();
    return checkout_without_emitting(doc, version, shrink);
}

void put_shown_state_back(const VornDoc& doc, ShownState shown) {
    doc->state->lock()->restore_store(std::move(shown.kept));
    doc->detached.store(shown.was_detached);
    (void)drop_pending_events(*doc->state);
}

}  // namespace vorn
