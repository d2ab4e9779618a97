/*
 * Delivers a state event to the subscribers of each changed container and its ancestors, then to
 * those of the whole document. emit tries its own event and then drains the queue. emit_events
 * either delivers an event completely or, when one of its targets is already being served on this
 * thread, queues it for the outer delivery to send. The queue's mutex is never held while
 * callbacks run, so a callback may cause further events.
 */
#include "vorn/doc/event_observer.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "vorn/common/fatal.h"

namespace vorn {

EventObserver::EventObserver(std::shared_ptr<SharedArena> arena) : arena_(std::move(arena)) {}

void EventObserver::emit(StateEvent event) {
    // A blocked event is already in the queue, and the outer emit on this thread reaches its drain
    // loop once its callbacks return.
    if (!emit_events(event, QueueEnd::Back)) return;
    for (;;) {
        std::optional<StateEvent> next;
        {
            std::lock_guard lock(queue_mutex_);
            if (queue_.empty()) return;
            next.emplace(std::move(queue_.front()));
            queue_.pop_front();
        }
        // An event that an outer delivery on this thread still blocks goes back where it
        // was, and that delivery's own drain takes it: taking it again here would never end.
        if (!emit_events(*next, QueueEnd::Front)) return;
    }
}

bool EventObserver::emit_events(StateEvent& event, QueueEnd requeue_at) {
    // Holds pointers into event.changes, so the event must stay in place until delivery ends; the
    // blocked path moves it but returns without using them again. The map's order makes containers
    // receive their changes by index, not by depth.
    std::map<ContainerIdx, std::vector<const ContainerChange*>> routed;
    std::vector<ContainerIdx> climbed;
    for (const ContainerChange& change : event.changes) {
        climbed.clear();
        // Starts at the changed container itself, so a change to a text inside a map reaches
        // subscribers of the text and of the map.
        for (std::optional<ContainerIdx> at = change.idx; at.has_value();
             at = arena_->get_parent(*at)) {
            // Parent links read from a damaged document may loop.
            if (std::ranges::find(climbed, *at) != climbed.end()) break;
            climbed.push_back(*at);
            if (registry_->contains_key(SubscriptionTarget::container(*at))) {
                routed[*at].push_back(&change);
            }
        }
    }

    // One busy target holds back the whole event. Serving the free ones now would deliver to them
    // twice when the event is taken from the queue.
    bool blocked = registry_->emitting_on_current_thread(SubscriptionTarget::root()) ||
                   std::ranges::any_of(routed, [&](const auto& entry) {
                       return registry_->emitting_on_current_thread(
                           SubscriptionTarget::container(entry.first));
                   });
    if (blocked) {
        std::lock_guard lock(queue_mutex_);
        if (requeue_at == QueueEnd::Front) {
            queue_.push_front(std::move(event));
        } else {
            queue_.push_back(std::move(event));
        }
        return false;
    }

    auto deliver = [&](SubscriptionTarget key, const SubscriberEvent& view) {
        // Returning true keeps the callback registered; a document event callback has no say in
        // ending its subscription.
        auto delivered = registry_->retain(key, [&](const Callback& callback) {
            callback(view);
            return true;
        });
        // Ruled out above: no target of this event is being delivered on this thread.
        if (!delivered) fatal("called `Result::unwrap()` on an `Err` value");
    };
    for (const auto& [idx, diffs] : routed) {
        std::optional<ContainerID> target = arena_->idx_to_id(idx);
        if (!target) fatal("called `Option::unwrap()` on a `None` value");
        deliver(SubscriptionTarget::container(idx), SubscriberEvent{target, diffs, event});
    }
    // Whole-document subscribers get the full list in its original order, including changes that
    // no container subscriber received.
    std::vector<const ContainerChange*> all;
    all.reserve(event.changes.size());
    for (const ContainerChange& change : event.changes)
        all.push_back(&change);
    const std::optional<ContainerID> no_target;
    deliver(SubscriptionTarget::root(), SubscriberEvent{no_target, all, event});
    return true;
}

}  // namespace vorn
