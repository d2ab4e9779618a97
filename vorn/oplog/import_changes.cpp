// The importer's merge of decoded changes into the op log: what can be applied is applied,
// the rest waits in the pending changes for what it misses.
#include "vorn/oplog/oplog.h"
#include "vorn/oplog/named_ids_check.h"

namespace vorn {

namespace {

// The state store keys each container by its binary id, and a block-table key holds at most
// 65,535 bytes: a root whose name makes a longer id could be imported but never exported.
constexpr size_t kMaxStoredKeyLen = 65535;

bool fits_store_key(const ContainerID& id) {
    return id.is_normal() || id.to_bytes().size() <= kMaxStoredKeyLen;
}

bool containers_fit_store_keys(const SharedArena& arena, const std::vector<Change>& changes) {
    bool fits = true;
    for (const Change& change : changes) {
        for (const Op& op : change.ops) {
            const auto id = arena.idx_to_id(op.container);
            if (id && !fits_store_key(*id)) return false;
            arena.for_each_op_child(op.content, [&](const ContainerID& child) {
                fits = fits && fits_store_key(child);
            });
            if (!fits) return false;
        }
    }
    return true;
}

int64_t end_counter(const Change& change) {
    return int64_t{change.id.counter} + static_cast<int64_t>(change.atom_len());
}

// Every change counted as applied entered the op log; one that did not follow its own peer's
// history was left out and leaves its peer's version short.
bool takes_applied(const VersionVector& vv, const VersionRange& applied) {
    for (const auto& [peer, span] : applied)
        if (vv.get_or_zero(peer) < span.end) return false;
    return true;
}

}  // namespace

ImportChangesResult import_changes_into_oplog(OpLog& oplog, std::vector<Change> changes) {
    ImportChangesResult out;
    std::vector<ID> latest_ids;
    std::vector<Change> waiting;
    bool trimmed = false;
    VornDag& dag = oplog.dag();

    for (Change& change : changes) {
        // A change without ops carries nothing and would only leave an empty node behind.
        if (change.ops.empty()) continue;
        if (dag.vv().get_or_zero(change.id.peer) >= end_counter(change)) continue;
        if (dag.is_before_shallow_root(change.deps)) {
            trimmed = true;
            continue;
        }
        latest_ids.push_back(change.id_last_clamped());
        // A change after a gap in its peer's counters waits for the gap, whatever its deps say.
        const bool continues = dag.vv().get_or_zero(change.id.peer) >= change.id.counter;
        const auto lamport =
            continues ? dag.next_lamport_after(change.deps) : std::optional<Lamport>();
        if (!lamport) {
            waiting.push_back(std::move(change));
            continue;
        }
        change.lamport = *lamport;
        std::optional<Change> rest = oplog.trim_known_prefix(std::move(change));
        if (!rest) continue;
        widen_span(out.applied, rest->id.peer, rest->id.counter,
                   static_cast<Counter>(end_counter(*rest)));
        oplog.insert_new_change(std::move(*rest), false);
    }

    PendingChanges::try_apply(oplog, std::move(latest_ids), out.applied);

    std::vector<ID> noted;
    std::vector<IdSpan> pending_spans;
    for (Change& change : waiting) {
        const ChangeReadiness readiness = PendingChanges::change_readiness(dag.vv(), change);
        switch (readiness.kind) {
            case ChangeReadiness::Kind::AlreadyKnown:
                break;
            case ChangeReadiness::Kind::Ready:
                noted.push_back(change.id_last_clamped());
                PendingChanges::apply_change(oplog, std::move(change), out.applied);
                break;
            case ChangeReadiness::Kind::WaitingFor:
                pending_spans.push_back(
                    {change.id.peer,
                     {change.id.counter, static_cast<Counter>(end_counter(change))}});
                PendingChanges::insert_waiting(oplog, readiness.waiting_for, std::move(change));
                break;
        }
    }
    if (!noted.empty()) PendingChanges::try_apply(oplog, std::move(noted), out.applied);

    for (const IdSpan& span : pending_spans) {
        const Counter start = std::max(span.counter.start, dag.vv().get_or_zero(span.peer));
        if (start >= span.counter.end) continue;
        if (!out.pending) out.pending.emplace();
        widen_span(*out.pending, span.peer, start, span.counter.end);
    }
    out.depends_on_trimmed_history = trimmed;
    return out;
}

Result<ImportChangesResult, VornError> import_changes_with_rollback(
    OpLog& oplog, std::vector<Change> changes, ArenaLengths marks,
    const ApplyImportedState& apply_state) {
    if (!containers_fit_store_keys(*oplog.arena(), changes)) {
        oplog.arena()->truncate_to(marks);
        return std::unexpected(VornError::DecodeDataCorruptionError{});
    }
    // A journal that an outer import opened is that import's to end.
    const bool own_journal = oplog.import_undo() == nullptr;
    if (own_journal) oplog.begin_import(std::move(marks));
    ImportChangesResult result = import_changes_into_oplog(oplog, std::move(changes));
    if (!takes_applied(oplog.vv(), result.applied) ||
        !ops_name_earlier_ids(oplog, result.applied)) {
        if (own_journal) oplog.rollback_import();
        return std::unexpected(VornError::DecodeDataCorruptionError{});
    }
    if (auto applied = apply_state(result); !applied) {
        if (own_journal) oplog.rollback_import();
        return std::unexpected(std::move(applied).error());
    }
    if (own_journal) oplog.commit_import();
    return result;
}

}  // namespace vorn
