#include "vorn/doc/import.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "vorn/common/debug.h"
#include "vorn/common/fatal.h"
#include "vorn/diff_calc/diff_calculator.h"
#include "vorn/doc/after_commit.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/import_analysis.h"
#include "vorn/doc/import_preview.h"
#include "vorn/doc/snapshot_import.h"
#include "vorn/encoding/blob_header.h"
#include "vorn/encoding/updates_codec.h"

namespace vorn {

namespace {

VornError outdated_error() {
    return VornError::ImportUpdatesThatDependsOnOutdatedVersion{};
}

ImportStatus status_of(ImportChangesResult result) {
    return ImportStatus{std::move(result.applied), std::move(result.pending)};
}

// Whether the op log grew by exactly the hinted changes since `before`.
bool hint_still_holds(const ImportFastPathHint& hint, const VersionVector& before,
                      const VersionVector& now) {
    for (const auto& [peer, end] : hint.peer_ends) {
        if (now.get_or_zero(peer) != end) return false;
    }
    for (const auto& [peer, counter] : now) {
        const auto hinted = hint.peer_ends.find(peer);
        const Counter hinted_end = hinted == hint.peer_ends.end() ? 0 : hinted->second;
        if (counter != std::max(before.get_or_zero(peer), hinted_end)) return false;
    }
    return true;
}

// A checked import's check and whether it refused the changes.
struct CheckRun {
    const ImportCheck& check;
    bool refused = false;
};

// The version the state shows before an import, as the diff that catches it up starts from.
struct StateVersion {
    VersionVector vv;
    Frontiers frontiers;
};

// Brings the state from `from` to the op log's current version; `before_vv` is the op log's
// version before the import. With `keep_trackers` the text trackers of the last import serve
// this one and, once its diff is applied, the next.
Result<void, VornError> catch_up_state(DocumentRecord& record, OpLog& oplog,
                                       const VersionVector& before_vv, const StateVersion& from,
                                       const std::optional<ImportFastPathHint>& hint,
                                       const InternalString& origin, bool keep_trackers,
                                       CheckRun* check) {
    // Read in place unless the hint narrows them: a copy costs a history of many peers one
    // entry per peer.
    std::optional<StateVersion> hinted_from;
    std::optional<StateVersion> hinted_to;
    // New peers' plain writes into new root maps: the diff needs only their own changes.
    if (hint && hint_still_holds(*hint, before_vv, oplog.vv())) {
        hinted_from.emplace();
        VersionVector to_vv = VersionVector::collect_from(hint->peer_ends);
        Frontiers to_frontiers = oplog.dag().vv_to_frontiers(to_vv);
        hinted_to = StateVersion{std::move(to_vv), std::move(to_frontiers)};
    }
    const VersionVector& from_vv = hinted_from ? hinted_from->vv : from.vv;
    const Frontiers& from_frontiers = hinted_from ? hinted_from->frontiers : from.frontiers;
    const VersionVector& to_vv = hinted_to ? hinted_to->vv : oplog.vv();
    const Frontiers& to_frontiers = hinted_to ? hinted_to->frontiers : oplog.frontiers();
    DiffCalculator calculator(DiffCalculator::RetainMode::Once);
    // Taken out first: a failed import must not leave trackers that took its ops.
    KeptTextTrackers kept = std::exchange(*record.import_text_trackers, {});
    if (keep_trackers) calculator.adopt_text_trackers(std::move(kept));
    // The state shows `from`: text ops that reach its text, and list inserts, are checked
    // against it. Locked on the first such look-up only, and until the diff is computed, so
    // that the elements it hands out stay put.
    std::optional<VornGuard<DocState>> source_state;
    if (!hinted_from) {
        calculator.check_text_ops_against([&](ContainerIdx idx, uint64_t pos) {
            if (!source_state) source_state.emplace(record.state->lock());
            return (*source_state)->text_elem_at(idx, pos);
        });
        calculator.check_list_ops_against([&](ContainerIdx idx) {
            if (!source_state) source_state.emplace(record.state->lock());
            return (*source_state)->list_len(idx);
        });
    }
    DiffCalcResult diff = calculator.calc_diff(oplog, from_vv, from_frontiers, to_vv, to_frontiers);
    source_state.reset();
    if (diff.saw_damaged_op) return std::unexpected(VornError::DecodeDataCorruptionError{});
    if (check && !check->check(ImportPreview(record, diff.diffs))) {
        check->refused = true;
        return std::unexpected(VornError::Unknown{"the import was refused by its check"});
    }
    auto state = record.state->lock();
    TRY(state->apply_diff(
        DiffBatch{origin, oplog.frontiers(), std::move(diff.diffs), EventTrigger::Import},
        diff.mode));
    if (keep_trackers) *record.import_text_trackers = calculator.release_text_trackers();
    return {};
}

// Decodes the body and merges it into the op log, and into the state when the document is
// attached; everything goes back when any step fails.
Result<ImportStatus, VornError> import_changes(DocumentRecord& record, ParsedBlob blob,
                                               const InternalString& origin, CheckRun* check) {
    auto oplog = record.op_log->lock();
    SharedArena& arena = *record.arena;
    ArenaLengths marks = arena.lengths();
    Result<std::vector<Change>, VornError> decoded = decode_oplog(*oplog, blob.mode, blob.body);
    if (!decoded) {
        arena.truncate_to(marks);
        return std::unexpected(std::move(decoded).error());
    }
    std::vector<Change> changes = std::move(*decoded);
    if (changes.empty()) {
        // Everything was known: what decoding put into the arena serves nothing.
        arena.truncate_to(marks);
        return ImportStatus{};
    }
    const UpdatesAssessment readiness = oplog->assess_updates(changes);
    const bool detached = record.detached.load();
    if (readiness.any_outdated && (detached || !readiness.any_ready)) {
        arena.truncate_to(marks);
        return std::unexpected(outdated_error());
    }

    // Changes that need trimmed history are refused as a whole: nothing of the import stays.
    const auto refuse_outdated = [](const ImportChangesResult& result) -> Result<void, VornError> {
        if (result.depends_on_trimmed_history) return std::unexpected(outdated_error());
        return {};
    };

    if (detached) {
        // A detached state stays at its checkout; only the op log takes the changes.
        return status_of(
            TRY(import_changes_with_rollback(*oplog, std::move(changes), marks, refuse_outdated)));
    }

    if (!readiness.any_ready) {
        // Everything waits: no diff, but the roots the waiting changes write to exist.
        const std::vector<ContainerID> roots = pending_root_containers(*oplog, changes);
        ImportChangesResult result =
            TRY(import_changes_with_rollback(*oplog, std::move(changes), marks, refuse_outdated));
        if (!roots.empty()) {
            auto state = record.state->lock();
            for (const ContainerID& id : roots)
                state->store().ensure_container(id);
        }
        return status_of(std::move(result));
    }

    // The diff must start where the state stands. Attached, that is the op log's latest
    // version; should it ever not be, the diff starts from the state's own version.
    StateVersion from{oplog->vv(), oplog->frontiers()};
    const Frontiers state_frontiers = record.state->lock()->frontiers();
    std::optional<ImportFastPathHint> hint;
    std::optional<VersionVector> lagging_oplog_vv;
    if (state_frontiers != from.frontiers) {
        std::optional<VersionVector> state_vv = oplog->dag().frontiers_to_vv(state_frontiers);
        if (!state_vv) {
            arena.truncate_to(marks);
            return std::unexpected(VornError::NotFoundError{
                "Cannot find the current state version " + debug(state_frontiers)});
        }
        lagging_oplog_vv = std::exchange(from.vv, std::move(*state_vv));
        from.frontiers = state_frontiers;
    } else {
        hint = import_fast_path_hint(*oplog, changes);
    }
    if (hint) {
        auto state = record.state->lock();
        for (const ContainerID& id : hint->root_maps) {
            if (state->store().inner().contains_id(id)) {
                hint.reset();
                break;
            }
        }
    }
    OpLog& log = *oplog;
    // An outer import that opened the journal may still roll these changes back.
    const bool keep_trackers = log.import_undo() == nullptr;
    // The op log's version before the import, which `from` holds unless the state lags.
    const VersionVector& before_vv = lagging_oplog_vv ? *lagging_oplog_vv : from.vv;
    const auto apply_state = [&](const ImportChangesResult& result) -> Result<void, VornError> {
        TRY(refuse_outdated(result));
        if (log.vv() == before_vv) return {};
        return catch_up_state(record, log, before_vv, from, hint, origin, keep_trackers, check);
    };
    return status_of(
        TRY(import_changes_with_rollback(log, std::move(changes), std::move(marks), apply_state)));
}

Result<ImportStatus, VornError> import_blob(const VornDoc& doc, ByteSpan blob,
                                            std::string_view origin, CheckRun* check,
                                            SnapshotSource source) {
    const ParsedBlob parsed = TRY(parse_blob_header(blob));
    DocumentRecord& record = *doc;
    switch (parsed.mode) {
        case EncodeMode::LegacyUpdates:
            if (record.state->lock()->is_in_txn())
                return std::unexpected(VornError::ImportWhenInTxn{});
            return std::unexpected(VornError::ImportUnsupportedEncodingMode{});
        case EncodeMode::LegacySnapshot:
            return std::unexpected(VornError::ImportUnsupportedEncodingMode{});
        case EncodeMode::SnapshotBody:
            // A whole snapshot loaded at once has no diff to show a check.
            if (!check && can_load_snapshot(doc)) {
                Result<ImportStatus, VornError> loaded =
                    parse_fast_snapshot(doc, parsed.body, InternalString(origin), source);
                notify_after_commit(*record.observer, *record.state);
                return loaded;
            }
            break;
        case EncodeMode::UpdatesBody:
            break;
        case EncodeMode::Auto:
            fatal("a blob's header should have refused the mode");
    }
    Result<ImportStatus, VornError> result =
        import_changes(record, parsed, InternalString(origin), check);
    // Subscribers hear of the state that changed, with no lock of the import held.
    notify_after_commit(*record.observer, *record.state);
    return result;
}

// As the document's own import: its open transaction committed first, the next one opened after.
Result<ImportStatus, VornError> import_between_transactions(const VornDoc& doc, ByteSpan blob,
                                                            CheckRun* check,
                                                            SnapshotSource source) {
    TRY(refuse_slot_holder(doc, "import"));
    CommitOutcome outcome = commit_internal(doc, CommitOptions{}, true);
    if (!outcome.txn_lock) fatal("the commit should hand back the transaction lock");
    Result<ImportStatus, VornError> result = import_blob(doc, blob, "", check, source);
    outcome.txn_lock->release();
    renew_auto_commit_txn(doc, std::move(outcome.carried));
    return result;
}

}  // namespace

Result<ImportStatus, VornError> import_with(const VornDoc& doc, ByteSpan blob,
                                            std::string_view origin) {
    return import_blob(doc, blob, origin, nullptr, SnapshotSource::Outside);
}

Result<ImportStatus, VornError> import(const VornDoc& doc, ByteSpan blob) {
    return import_between_transactions(doc, blob, nullptr, SnapshotSource::Outside);
}

Result<ImportStatus, VornError> import_snapshot_made_here(const VornDoc& doc, ByteSpan blob) {
    return import_between_transactions(doc, blob, nullptr, SnapshotSource::MadeHereJustNow);
}

Result<std::optional<ImportStatus>, VornError> import_checked(const VornDoc& doc, ByteSpan blob,
                                                              const ImportCheck& check) {
    CheckRun run{check};
    Result<ImportStatus, VornError> result =
        import_between_transactions(doc, blob, &run, SnapshotSource::Outside);
    if (run.refused) return std::nullopt;
    if (!result) return std::unexpected(std::move(result).error());
    return std::optional(std::move(*result));
}

Result<std::vector<ContainerType>, VornError> written_container_types(const VornDoc& doc,
                                                                    ByteSpan blob) {
    const ParsedBlob parsed = TRY(parse_blob_header(blob));
    if (parsed.mode != EncodeMode::UpdatesBody && parsed.mode != EncodeMode::SnapshotBody)
        return std::unexpected(VornError::ImportUnsupportedEncodingMode{});
    DocumentRecord& record = *doc;
    auto oplog = record.op_log->lock();
    SharedArena& arena = *record.arena;
    const ArenaLengths marks = arena.lengths();
    Result<std::vector<ContainerType>, VornError> types = [&]() -> Result<std::vector<ContainerType>, VornError> {
        const std::vector<Change> decoded = TRY(decode_oplog(*oplog, parsed.mode, parsed.body));
        std::vector<ContainerType> found;
        for (const Change& change : decoded) {
            for (const Op& op : change.ops) {
                const ContainerType type = op.container.get_type();
                if (std::ranges::find(found, type) == found.end()) found.push_back(type);
            }
        }
        return found;
    }();
    // Decoding registered the changes' containers and text; nothing of them may stay, and the
    // changes that held their text are gone.
    arena.truncate_unread(marks);
    return types;
}

bool is_shallow(const VornDoc& doc) {
    return doc->op_log->lock()->dag().is_shallow();
}

}  // namespace vorn
