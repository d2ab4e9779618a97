// The version operations a document model runs on its document: reading, checking, comparing
// and joining versions, moving the document to a version to go on editing there under a fresh
// peer, and detaching it when its state lags its op log. Any thread; none may be called while
// holding one of the document's locks.
#pragma once

#include <optional>
#include <variant>

#include "vorn/common/errors.h"
#include "vorn/common/ids.h"
#include "vorn/common/result.h"
#include "vorn/common/version.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/oplog/vorn_dag.h"

namespace vorn {

// A version the op log does not reach: unknown to it, or before a shallow history's start.
struct VersionUnreachable {
    bool operator==(const VersionUnreachable&) const = default;
};
using GoToVersionError = std::variant<VersionUnreachable, VornError>;
// A fork fails in the export of the source or in the import into the copy.
using ForkError = std::variant<VornEncodeError, VornError>;

// The state's version when the document is detached; none when it is attached.
std::optional<Frontiers> detached_state_frontiers(const VornDoc& doc);
// Less: a is an ancestor of b; Greater: b of a; NotFound: the op log lacks an ID of either.
FrontiersOrder compare_versions(const VornDoc& doc, const Frontiers& a, const Frontiers& b);
// The version when the op log holds it and, in a shallow history, it lies at or after the
// start; else none.
std::optional<Frontiers> known_frontiers(const VornDoc& doc, const Frontiers& version);
// A version both reach: the later one when they are ordered, else the heads of both, one per
// peer with the larger counter, without the heads that another kept head includes.
Frontiers join_versions(const VornDoc& doc, const Frontiers& a, const Frontiers& b);

// The peer id made of a ULID's low 64 bits: the reserved all-ones value becomes 0.
PeerID peer_from_ulid_bits(uint64_t low_bits);

// Detached editing on, a checkout at `version` with its events, then `new_peer` as the
// document's peer. TransactionError when automatic commit is off and a transaction is open:
// the checkout has happened then, the peer stays.
[[nodiscard]] Result<void, VornError> checkout_for_editing(const VornDoc& doc,
                                                           const Frontiers& version,
                                                           PeerID new_peer);
// The latest version re-attaches the document; the version a detached document already shows
// changes nothing; any other known version is checked out for editing under `new_peer`.
[[nodiscard]] Result<void, GoToVersionError> go_to_version(const VornDoc& doc,
                                                           const Frontiers& target,
                                                           PeerID new_peer);
// A new document with automatic commit on and `new_peer` (not the reserved value: fatal),
// holding a copy of the source's whole history and state through a full snapshot. Later edits
// of either do not reach the other; a failure leaves the source as it was.
[[nodiscard]] Result<VornDoc, ForkError> fork_by_export(const VornDoc& doc, PeerID new_peer);
// Detaches an attached document whose state is not at the op log's latest version.
void detach_if_state_behind(const VornDoc& doc);

}  // namespace vorn
