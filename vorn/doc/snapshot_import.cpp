#include "vorn/doc/snapshot_import.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/doc/checkout.h"
#include "vorn/kv_store/mem_store.h"

namespace vorn {

namespace {

VornError decode_error(std::string_view text) {
    return VornError::DecodeError{std::string(text)};
}

// The document must hold nothing the snapshot could clash with.
Result<void, VornError> check_empty(const VornDoc& doc, OpLog& oplog, DocState& state) {
    const SharedArena& arena = *doc->arena;
    if (!oplog.vv().empty() || !arena.is_empty() || arena.lengths().container_count != 0)
        return std::unexpected(
            decode_error("decode_snapshot: cannot import snapshot into a non-empty doc"));
    if (state.is_in_txn()) return std::unexpected(decode_error("State is in txn"));
    if (!state.is_empty())
        return std::unexpected(decode_error("State is not empty, cannot import snapshot directly"));
    if (!state.frontiers().empty())
        return std::unexpected(
            decode_error("decode_snapshot: app state frontiers must be empty before import"));
    if (!oplog.frontiers().empty())
        return std::unexpected(
            decode_error("decode_snapshot: oplog frontiers must be empty before import"));
    return {};
}

// Subscribers hear of a loaded state as one import batch holding every container whole.
Result<void, VornError> record_loaded_state(DocState& state, const Frontiers& version,
                                            const InternalString& origin) {
    state.pre_txn(InternalString(), EventTrigger::Import);
    if (!state.recorder().recording()) return {};
    state.store().inner().load_all();
    std::vector<std::pair<ContainerIdx, ResolvedDiff>> whole = TRY(state.store().all_state_diffs());
    std::vector<CalcContainerDiff> diffs;
    diffs.reserve(whole.size());
    for (auto& [idx, diff] : whole) {
        diffs.push_back(CalcContainerDiff{
            .diff = std::move(diff), .idx = idx, .revived = false, .mode = DiffCalcMode::Import});
    }
    state.record_diff(DiffBatch{.origin = origin,
                                .new_version = version,
                                .container_diffs = std::move(diffs),
                                .trigger = EventTrigger::Import});
    return {};
}

// The state at the shallow root with the snapshot's state laid over it, into the state's store;
// returns the version the root section records under "fr", if any.
Result<std::optional<Frontiers>, VornError> fill_over_shallow_root(DocState& state,
                                                                   const FastSnapshot& snapshot) {
    const ByteSpan frontiers_key = as_bytes(InnerStore::kFrontiersKey);
    kv::MemKvStore merged;
    if (Result<void, std::string> done = merged.import_all(snapshot.shallow_root_state); !done)
        return std::unexpected(decode_error(done.error()));
    std::optional<Frontiers> root_version;
    if (const std::optional<kv::SharedBytes> stored = merged.remove(frontiers_key))
        root_version = TRY(decode_frontiers(*stored));
    if (snapshot.state) {
        if (Result<void, std::string> done = merged.import_all(*snapshot.state); !done)
            return std::unexpected(decode_error(done.error()));
        (void)merged.remove(frontiers_key);
    }
    (void)TRY(state.store().inner().decode(merged.export_all()));
    return root_version;
}

// The op log section, then the state; the first failure ends the load.
Result<void, VornError> load_sections(OpLog& oplog, DocState& state, FastSnapshot snapshot,
                                      const InternalString& origin) {
    TRY(oplog.load_oplog_section(snapshot.oplog));
    // The version the loaded state shows: the op log's with a state section (the one stored
    // with it says nothing more), else the shallow root's, else none at all.
    Frontiers version;
    if (!snapshot.shallow_root_state.empty()) {
        const std::optional<Frontiers> root_version = TRY(fill_over_shallow_root(state, snapshot));
        if (snapshot.state) {
            version = oplog.frontiers();
        } else if (root_version) {
            version = *root_version;
        } else {
            return std::unexpected(
                decode_error("decode_snapshot: shallow root frontiers are missing"));
        }
    } else if (snapshot.state) {
        (void)TRY(state.store().inner().decode(std::move(*snapshot.state)));
        version = oplog.frontiers();
    }
    TRY(record_loaded_state(state, version, origin));
    state.set_frontiers(std::move(version));
    return {};
}

// Parent lookups must go to the emptied store, not to the entries of the failed load.
void reset_state(DocState& state, SharedArena& arena) {
    state.reset_to_empty();
    arena.set_parent_resolver([kv = state.store().inner().kv()](const ContainerID& id) {
        return kv_parent_resolver(kv, id);
    });
}

}  // namespace

bool can_load_snapshot(const VornDoc& doc) {
    if (doc.is_detached()) return false;
    auto oplog = doc->op_log->lock();
    if (!oplog->vv().empty() || !oplog->pending_changes().empty()) return false;
    if (doc->arena->lengths().container_count != 0) return false;
    return doc->state->lock()->is_empty();
}

Result<ImportStatus, VornError> parse_fast_snapshot(const VornDoc& doc, ByteSpan body,
                                                    const InternalString& origin) {
    FastSnapshot snapshot = TRY(read_fast_snapshot_body(body));
    TRY(load_snapshot_state(doc, std::move(snapshot), origin));
    ImportStatus status;
    const VersionVector vv = doc->op_log->lock()->vv();
    for (const auto& [peer, counter] : vv) {
        if (counter > 0) status.success.insert_or_assign(peer, CounterSpan{0, counter});
    }
    return status;
}

Result<void, VornError> load_snapshot_state(const VornDoc& doc, FastSnapshot snapshot,
                                            const InternalString& origin) {
    DocumentRecord& record = *doc;
    const bool computes_state = !snapshot.state;
    ArenaLengths savepoint;
    {
        auto oplog = record.op_log->lock();
        auto state = record.state->lock();
        TRY(check_empty(doc, *oplog, *state));
        savepoint = record.arena->lengths();
        if (Result<void, VornError> loaded =
                load_sections(*oplog, *state, std::move(snapshot), origin);
            !loaded) {
            reset_state(*state, *record.arena);
            oplog->reset_to_empty(savepoint);
            return loaded;
        }
    }
    if (!computes_state) return {};
    record.detached.store(true);
    if (Result<void, VornError> done =
            checkout_to_latest_locked(doc, origin.as_str(), EventTrigger::Checkout);
        !done) {
        record.detached.store(false);
        reset_state(*record.state->lock(), *record.arena);
        record.op_log->lock()->reset_to_empty(savepoint);
        return done;
    }
    return {};
}

}  // namespace vorn
