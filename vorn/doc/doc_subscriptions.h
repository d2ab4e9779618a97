// Subscribing to a document: its change events in public form (the whole document, or one
// container with everything below it), the before-commit and first-commit notices, the update
// blob of each local commit and the changes of its peer id. Releasing the returned handle ends
// the subscription; handles may outlive the document. Any thread. Callbacks run on the thread
// whose operation made the event: a commit's events and update blobs with no document lock held;
// before-commit notices, an import's or a checkout's events and the peer changes a checkout
// makes while that thread holds the transaction slot. Every callback may read the document; one
// run under the slot has its edits refused (TransactionError).
#pragma once

#include <functional>

#include "vorn/common/container_id.h"
#include "vorn/common/ids.h"
#include "vorn/doc/commit_notices.h"
#include "vorn/doc/doc_event.h"
#include "vorn/doc/subscription.h"
#include "vorn/doc/vorn_doc.h"

namespace vorn {

using DocEventCallback = std::function<void(const event::DocEvent&)>;

// Every event of the document from now on, without a target. Turns the state's event
// recording on, so commits made before the call are never delivered.
Subscription subscribe_document_events(const VornDoc& doc, DocEventCallback callback);
// The changes of `id` and of every container below it, with `id` as the target; delivered
// before the whole-document subscribers of the same event.
Subscription subscribe_container(const VornDoc& doc, const ContainerID& id,
                                 DocEventCallback callback);

// The callbacks below answer whether to stay subscribed.

// The summary of each change about to be recorded; the payload's modifier may replace its
// message and timestamp.
Subscription subscribe_before_commit(const VornDoc& doc,
                                     std::function<bool(const PreCommitPayload&)> callback);
// The document's peer, once, before the first commit holding its ops.
Subscription subscribe_first_commit_from_peer(const VornDoc& doc,
                                              std::function<bool(const PeerID&)> callback);
// Each local commit as an updates blob (mode 4), in commit order: importing them in that order
// into another document brings it the same changes. Commits made before the call are not sent.
Subscription subscribe_local_update(const VornDoc& doc, std::function<bool(const Bytes&)> callback);
// The new peer and the counter it goes on from, whenever the peer id is renewed.
Subscription subscribe_peer_changes(const VornDoc& doc, std::function<bool(const ID&)> callback);

}  // namespace vorn
