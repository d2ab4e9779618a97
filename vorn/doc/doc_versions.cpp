/*
 * Places versions in the op log's history and moves the document between them. compare_versions is
 * the base of known_frontiers and join_versions, and go_to_version checks its target with
 * known_frontiers before checkout_for_editing changes anything. Locks are taken for single reads
 * and released in between, so an operation of several steps is not atomic as a whole.
 */
#include "vorn/doc/doc_versions.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "vorn/common/fatal.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"

namespace vorn {

namespace {

// Whether the first version compared is contained in the second. Any other order, NotFound
// included, counts as no.
bool reaches(FrontiersOrder order) {
    return order == FrontiersOrder::Less || order == FrontiersOrder::Equal;
}

}  // namespace

std::optional<Frontiers> detached_state_frontiers(const VornDoc& doc) {
    if (!doc.is_detached()) return std::nullopt;
    return doc.state_frontiers();
}

FrontiersOrder compare_versions(const VornDoc& doc, const Frontiers& a, const Frontiers& b) {
    return doc->op_log->lock()->dag().compare_frontiers(a, b);
}

std::optional<Frontiers> known_frontiers(const VornDoc& doc, const Frontiers& version) {
    bool shallow = false;
    Frontiers root;
    {
        // The lock must end with this block: compare_versions below locks the op log again on the
        // same thread.
        auto oplog = doc->op_log->lock();
        shallow = oplog->dag().is_shallow();
        if (!shallow) {
            // With the full history present, a version is known exactly when it converts to a
            // version vector.
            if (!oplog->dag().frontiers_to_vv(version)) return std::nullopt;
            return version;
        }
        root = oplog->dag().shallow_root_frontiers();
    }
    // An ID the op log lacks compares as NotFound, so this one test refuses unknown versions as
    // well as those before the start.
    if (!reaches(compare_versions(doc, root, version))) return std::nullopt;
    return version;
}

Frontiers join_versions(const VornDoc& doc, const Frontiers& a, const Frontiers& b) {
    if (reaches(compare_versions(doc, a, b))) return b;
    if (reaches(compare_versions(doc, b, a))) return a;

    // Neither version contains the other. For a = {A:5, B:2} and b = {A:3, C:7} the heads become
    // A:5, B:2, C:7; if C:7 was built on B:2, the filter below drops B:2.
    std::map<PeerID, Counter> heads;
    for (const Frontiers* version : {&a, &b}) {
        for (const ID id : version->ids()) {
            const auto [it, inserted] = heads.try_emplace(id.peer, id.counter);
            if (!inserted) it->second = std::max(it->second, id.counter);
        }
    }
    std::vector<ID> joined;
    for (const auto& [peer, counter] : heads)
        joined.push_back(ID{peer, counter});

    std::vector<ID> kept;
    for (const ID x : joined) {
        // Each peer occurs once in `joined`, so `y != x` leaves out just the head itself, which
        // would otherwise count as its own cover.
        const bool covered = std::any_of(joined.begin(), joined.end(), [&](ID y) {
            return y != x && reaches(compare_versions(doc, Frontiers(x), Frontiers(y)));
        });
        if (!covered) kept.push_back(x);
    }
    return Frontiers::from_ids(std::move(kept));
}

PeerID peer_from_ulid_bits(uint64_t low_bits) {
    return low_bits == ~uint64_t{0} ? 0 : low_bits;
}

Result<void, VornError> checkout_for_editing(const VornDoc& doc, const Frontiers& version,
                                             PeerID new_peer) {
    // Switched on before the checkout and left on if that fails. The peer comes last, so a failed
    // checkout keeps the old one.
    set_detached_editing(doc, true);
    TRY(checkout_and_emit(doc, version));
    return doc.set_peer_id(new_peer);
}

Result<void, GoToVersionError> go_to_version(const VornDoc& doc, const Frontiers& target,
                                             PeerID new_peer) {
    // Tested first so that a detached document already showing the latest version is attached
    // again instead of being left as it is by the next test.
    if (target == doc.oplog_frontiers()) {
        if (doc.is_detached()) checkout_to_latest(doc);
        return {};
    }
    if (doc.is_detached() && target == doc.state_frontiers()) return {};
    // Checked before checkout_for_editing, so an unreachable target leaves the editing mode, state
    // and peer untouched.
    const std::optional<Frontiers> known = known_frontiers(doc, target);
    if (!known) return std::unexpected(VersionUnreachable{});
    Result<void, VornError> done = checkout_for_editing(doc, *known, new_peer);
    if (!done) return std::unexpected(std::move(done.error()));
    return {};
}

Result<VornDoc, ForkError> fork_by_export(const VornDoc& doc, PeerID new_peer) {
    VornDoc fork = VornDoc::new_doc();
    // Done before automatic commit starts, while the new document has no transaction open that
    // could refuse the change.
    if (!fork.set_peer_id(new_peer)) fatal("a fresh doc accepts a peer id");
    start_auto_commit_txn(fork);
    Result<Bytes, VornEncodeError> snapshot = export_(doc, ExportMode::snapshot());
    if (!snapshot) return std::unexpected(ForkError(std::move(snapshot).error()));
    // The bytes were written here just now, from a document of this process.
    if (Result<ImportStatus, VornError> imported = import_snapshot_made_here(fork, *snapshot);
        !imported)
        return std::unexpected(ForkError(std::move(imported).error()));
    return fork;
}

void detach_if_state_behind(const VornDoc& doc) {
    // A detached document may lag behind its op log by design, so only an attached one is
    // examined.
    if (doc.is_detached()) return;
    const Frontiers state = doc.state_frontiers();
    if (state != doc.oplog_frontiers()) detach(doc);
}

}  // namespace vorn
