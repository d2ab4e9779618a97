// EventObserver: the document's delivery of its events. Routes each container change of an
// event to the subscribers of that container and of every container above it, then hands the
// whole event to the whole-document subscribers. Shared by the document and its after-commit
// step; any thread may emit. An event emitted while one of its targets is being delivered on
// the same thread is queued and delivered when that delivery ends.
#pragma once

#include <compare>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

#include "vorn/common/arena.h"
#include "vorn/common/container_id.h"
#include "vorn/common/container_idx.h"
#include "vorn/doc/subscriber_registry.h"
#include "vorn/state/doc/state_event.h"

namespace vorn {

// Whom a document-event subscription listens to: the whole document, or one container with
// everything below it. The whole document orders before every container.
class SubscriptionTarget {
public:
    static SubscriptionTarget root() { return SubscriptionTarget(std::nullopt); }
    static SubscriptionTarget container(ContainerIdx idx) { return SubscriptionTarget(idx); }

    bool is_root() const { return !container_.has_value(); }
    std::optional<ContainerIdx> container_idx() const { return container_; }

    friend auto operator<=>(const SubscriptionTarget&, const SubscriptionTarget&) = default;
    friend bool operator==(const SubscriptionTarget&, const SubscriptionTarget&) = default;

private:
    explicit SubscriptionTarget(std::optional<ContainerIdx> container) : container_(container) {}
    std::optional<ContainerIdx> container_;
};

// What a document-event callback receives; it borrows everything for the call only.
struct SubscriberEvent {
    // The subscribed container; none for whole-document subscribers.
    const std::optional<ContainerID>& target;
    // The changes meant for this subscriber, in event order: for a container, its own and
    // those of the containers below it; for the whole document, all of them.
    std::span<const ContainerChange* const> diffs;
    // The whole event, for its origin, trigger and versions.
    const StateEvent& event;
};

class EventObserver {
public:
    // Every subscriber is kept whatever it does.
    using Callback = std::function<void(const SubscriberEvent&)>;
    using Registry = SubscriberRegistry<SubscriptionTarget, Callback>;

    // The arena names the containers of the events and knows their parents.
    explicit EventObserver(std::shared_ptr<SharedArena> arena);
    EventObserver(const EventObserver&) = delete;
    EventObserver& operator=(const EventObserver&) = delete;

    InsertedSubscriber insert(SubscriptionTarget target, Callback callback) {
        return registry_->insert(target, std::move(callback));
    }
    Subscription subscribe(SubscriptionTarget target, Callback callback) {
        return registry_->subscribe(target, std::move(callback));
    }

    // Delivers the event, then the events queued meanwhile, oldest first; or, when this
    // thread is delivering one of the event's targets further up, queues it for that delivery.
    void emit(StateEvent event);

private:
    enum class QueueEnd { Front, Back };
    // False when the event had to be queued (at `requeue_at`) instead.
    bool emit_events(StateEvent& event, QueueEnd requeue_at);

    std::shared_ptr<SharedArena> arena_;
    std::shared_ptr<Registry> registry_ = Registry::create();
    std::mutex queue_mutex_;
    std::deque<StateEvent> queue_;
};

}  // namespace vorn
