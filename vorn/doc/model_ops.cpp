/*
 * Wraps the commit and root lookup calls so that the transaction lock a commit hands back is
 * released here and does not reach the caller. The lookups turn a missing root into an empty
 * optional.
 */
#include "vorn/doc/model_ops.h"

#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"

namespace vorn {

namespace {

std::optional<Handler> try_get_root(const VornDoc& doc, std::string_view root_name,
                                    ContainerType type) {
    ContainerID id = ContainerID::new_root(root_name, type);
    // Tested before ensure_root_state, so asking for a root the document does not have makes no
    // state for it.
    if (!has_container(doc, id)) return std::nullopt;
    ensure_root_state(doc, id);
    return Handler::new_attached(id, doc);
}

}  // namespace

std::optional<CommitOptions> commit_now(const VornDoc& doc) {
    CommitOptions options;
    // Asks the commit itself to renew, so no separate renewal follows as in commit_and_renew.
    options.immediate_renew = true;
    CommitOutcome outcome = commit_internal(doc, std::move(options), false);
    if (outcome.txn_lock) outcome.txn_lock->release();
    return std::move(outcome.carried);
}

void commit_and_renew(const VornDoc& doc) {
    CommitOutcome outcome = commit_internal(doc, CommitOptions{}, true);
    if (!outcome.txn_lock) fatal("the commit should hand back the transaction lock");
    // Released before the renewal, so another thread may take the slot between the two steps.
    outcome.txn_lock->release();
    renew_auto_commit_txn(doc, std::move(outcome.carried));
}

std::optional<TreeHandler> try_get_tree(const VornDoc& doc, std::string_view root_name) {
    std::optional<Handler> handler = try_get_root(doc, root_name, ContainerType::Tree);
    if (!handler || !handler->as_tree()) return std::nullopt;
    return *handler->as_tree();
}

std::optional<MapHandler> try_get_map(const VornDoc& doc, std::string_view root_name) {
    std::optional<Handler> handler = try_get_root(doc, root_name, ContainerType::Map);
    if (!handler || !handler->as_map()) return std::nullopt;
    return *handler->as_map();
}

}  // namespace vorn
