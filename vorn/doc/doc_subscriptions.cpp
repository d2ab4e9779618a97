/*
 * Connects callbacks to the registries kept in the document's record. The two event subscriptions
 * share subscribe_events, which wraps the callback so that each engine event is converted first,
 * and which makes the state record. The other four need no conversion and pass their callback
 * straight to a registry, under one key because there is nothing to select by.
 */
#include "vorn/doc/doc_subscriptions.h"
#include "vorn/doc/document_record.h"

#include <memory>
#include <utility>

namespace vorn {

namespace {

Subscription subscribe_events(const VornDoc& doc, SubscriptionTarget target,
                              DocEventCallback callback) {
    // Weakly: the observer belongs to the document, and a strong reference would keep it alive.
    EventObserver::Callback deliver = [record = std::weak_ptr<DocumentRecord>(doc.record()),
                                       callback = std::move(callback)](const SubscriberEvent& e) {
        // The strong reference lasts for the whole callback, so handlers inside the event keep a
        // live document. Once the record is gone the event is dropped.
        std::shared_ptr<DocumentRecord> live = record.lock();
        if (!live) return;
        callback(event::to_public_event(e, VornDoc(std::move(live))));
    };
    // Held until the function returns, so no other thread can change the state between the start
    // of recording and the moment the subscriber is enabled.
    auto state = doc->state->lock();
    state->start_recording();
    InsertedSubscriber inserted = doc->observer->insert(target, std::move(deliver));
    inserted.enable();
    return std::move(inserted.subscription);
}

}  // namespace

Subscription subscribe_document_events(const VornDoc& doc, DocEventCallback callback) {
    return subscribe_events(doc, SubscriptionTarget::root(), std::move(callback));
}

Subscription subscribe_container(const VornDoc& doc, const ContainerID& id,
                                 DocEventCallback callback) {
    // The observer matches targets by arena index while climbing from a changed container to its
    // parents, so the id is turned into its index first.
    const ContainerIdx idx = doc->arena->register_container(id);
    return subscribe_events(doc, SubscriptionTarget::container(idx), std::move(callback));
}

Subscription subscribe_before_commit(const VornDoc& doc,
                                     std::function<bool(const PreCommitPayload&)> callback) {
    return doc->before_commit->subscribe(SingleKey{}, std::move(callback));
}

Subscription subscribe_first_commit_from_peer(const VornDoc& doc,
                                              std::function<bool(const PeerID&)> callback) {
    return doc->first_commit_of_peer->subscribe(SingleKey{}, std::move(callback));
}

Subscription subscribe_local_update(const VornDoc& doc,
                                    std::function<bool(const Bytes&)> callback) {
    return doc->local_updates->subscribe(SingleKey{}, std::move(callback));
}

Subscription subscribe_peer_changes(const VornDoc& doc, std::function<bool(const ID&)> callback) {
    return doc->peer_changes->subscribe(SingleKey{}, std::move(callback));
}

}  // namespace vorn
