// PendingChanges: imported changes that arrived before a change they depend on, filed under
// the ID they wait for. Applying a change releases every list waiting for an ID of its peer up
// to its last counter. Part of the op log; its operations run under the op log's lock.
#pragma once

#include <cstddef>
#include <map>
#include <vector>

#include "vorn/common/ids.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/version.h"
#include "vorn/encoding/version_ops.h"
#include "vorn/oplog/change.h"

namespace vorn {

class OpLog;

// Widens the peer's span to cover [start, end) too, or inserts it.
void widen_span(VersionRange& spans, PeerID peer, Counter start, Counter end);

// Whether an imported change can enter the op log now.
struct ChangeReadiness {
    enum class Kind : uint8_t { AlreadyKnown, Ready, WaitingFor };
    Kind kind = Kind::Ready;
    ID waiting_for;  // WaitingFor only
    bool operator==(const ChangeReadiness&) const = default;
};

class PendingChanges {
public:
    using WaitingLists = HashMap<PeerID, std::map<Counter, std::vector<Change>>>;

    const WaitingLists& waiting_lists() const { return waiting_lists_; }
    WaitingLists& waiting_lists() { return waiting_lists_; }
    bool empty() const { return waiting_lists_.empty(); }
    // The number of waiting changes.
    size_t size() const;

    // Against the op log's version vector.
    static ChangeReadiness change_readiness(const VersionVector& vv, const Change& change);
    // Files the change under the ID it waits for.
    static void insert_waiting(OpLog& oplog, ID awaited, Change change);
    // Puts the part of a ready change that the op log lacks into it and widens `applied`.
    static void apply_change(OpLog& oplog, Change change, VersionRange& applied);
    // Applies every waiting change that the IDs (the last IDs of changes just applied, taken
    // as a stack) make ready, directly or through the changes they release.
    static void try_apply(OpLog& oplog, std::vector<ID> ids, VersionRange& applied);

private:
    WaitingLists waiting_lists_;
};

}  // namespace vorn
