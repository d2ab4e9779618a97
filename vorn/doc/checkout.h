// Checkout: moving a document's state to any version of its history while the op log stays as
// it is, the detached mode this leaves the document in, and the way back to the latest version.
// Any thread. The first group requires the caller to hold the transaction slot; the second
// takes it itself, so its caller must not hold it.
#pragma once

#include <functional>
#include <string_view>

#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/result.h"
#include "vorn/common/version.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/state/diff.h"

namespace vorn {

// The origin of the events a checkout records.
inline constexpr std::string_view kCheckoutOrigin = "checkout";

// --- With the transaction slot held by the caller ---

// Moves the state to `target` (reduced to its minimal heads with `shrink`) as one batch with
// this origin and trigger. The document is detached afterwards unless the state already stood
// at the target and the target is the latest version. A refused checkout leaves the state and
// the detached flag as they were: TransactionError without the slot held or with a transaction
// still open, SwitchToVersionBeforeShallowRoot, FrontiersNotFound for a head the op log does not
// hold, NotFoundError for a version that does not convert.
[[nodiscard]] Result<void, VornError> checkout(const VornDoc& doc, const Frontiers& target,
                                               bool shrink, std::string_view origin,
                                               EventTrigger trigger);
// checkout with the checkout origin and trigger; the events stay recorded in the state.
[[nodiscard]] Result<void, VornError> checkout_without_emitting(const VornDoc& doc,
                                                                const Frontiers& target,
                                                                bool to_shrink_frontiers);
// checkout_without_emitting that moves only the containers `only` accepts: the others stay
// where they stand, so the state mixes versions until the same filter brings it back to where
// they stand. For a look at the few containers a span of ops touched.
[[nodiscard]] Result<void, VornError> checkout_containers(
    const VornDoc& doc, const Frontiers& target, const std::function<bool(ContainerIdx)>& only);
// Back to the op log's latest version, delivering the events; attached afterwards, under a new
// peer when detached editing is on.
[[nodiscard]] Result<void, VornError> checkout_to_latest_locked(const VornDoc& doc,
                                                                std::string_view origin,
                                                                EventTrigger trigger);
// Hands the events the state recorded to the observer, the open batch closed first.
void emit_checkout_events(const VornDoc& doc);

// --- Taking the transaction slot themselves ---

// Commits, checks out at `target` and delivers the events. A document left detached opens its
// next transaction only with detached editing on, and then under a new peer; a refused checkout
// leaves the mode as it was. TransactionError on a thread that holds the slot already.
[[nodiscard]] Result<void, VornError> checkout_and_emit(const VornDoc& doc,
                                                        const Frontiers& target);
// checkout_and_emit that moves the one container `container` alone, not those below it (see
// checkout_containers): a look at one text's past costs that text's history, not the
// document's. Nothing moves when the document never held the container.
[[nodiscard]] Result<void, VornError> checkout_container_and_emit(const VornDoc& doc,
                                                                  const Frontiers& target,
                                                                  const ContainerID& container);
// Commits and, when detached, returns to the latest version; then opens the next transaction.
void checkout_to_latest(const VornDoc& doc);
// The same as checkout_to_latest.
inline void attach(const VornDoc& doc) {
    checkout_to_latest(doc);
}
// Commits and marks the document detached where its state stands; the state does not move, and
// the next transaction opens only with detached editing on.
void detach(const VornDoc& doc);
// Stores the setting. Turning it on in a detached document also commits, draws a new peer and
// opens the next transaction; turning it off leaves an open transaction open.
void set_detached_editing(const VornDoc& doc, bool enable);

}  // namespace vorn
