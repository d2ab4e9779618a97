// What every container handler shares: the attached form naming a document's container, the
// detached form holding content behind its own mutex, and the way edits reach the transaction.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/common/errors.h"
#include "vorn/common/key_hasher.h"
#include "vorn/common/result.h"
#include "vorn/common/value.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/transaction.h"
#include "vorn/doc/vorn_doc.h"

namespace vorn {

struct AttachedHandler {
    ContainerID id;
    VornDoc doc;
    ContainerIdx idx;
};

// The content of a detached container; `attached` names the container it was last copied to.
template <class T>
struct DetachedState {
    std::mutex mutex;
    std::optional<AttachedHandler> attached;
    T value;
};

class ValueOrHandler;
class Handler;
using DetachedMap = HashMap<std::string, ValueOrHandler>;
using DetachedList = std::vector<ValueOrHandler>;

// The id a detached handler reports: no real peer uses the all-ones peer.
ContainerID detached_placeholder_id(ContainerType type);

// Runs `edit` with the document's open transaction, opening the automatic one when none is
// open; AutoCommitNotStarted when the document is detached without detached editing.
// TransactionError on a thread that holds the transaction slot already (a callback run inside
// a commit, import or checkout), which waiting for the slot would never end.
template <class F>
auto with_txn(const VornDoc& doc, F&& edit) -> decltype(edit(std::declval<Transaction&>())) {
    TRY(refuse_slot_holder(doc, "edit"));
    while (true) {
        auto slot = doc->txn->lock();
        if (*slot) return edit(**slot);
        if (doc->detached.load() && !doc->config.detached_editing->load())
            return std::unexpected(VornError::AutoCommitNotStarted{});
        slot.release();
        start_auto_commit_txn(doc);
    }
}

// Held while a detached container takes in a child, so that the check that the child does not
// hold the container, and the insert, happen as one step.
std::mutex& detached_links_mutex();

// OutOfBound whose info names the failing check.
VornError out_of_bound(uint64_t pos, uint64_t len, const char* where);

// Refuses a value holding a container reference at any depth (ArgErr).
[[nodiscard]] Result<void, VornError> check_value_has_no_container(const VornValue& value);

}  // namespace vorn
