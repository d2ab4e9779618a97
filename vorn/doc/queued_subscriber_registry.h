// QueuedSubscriberRegistry: a SubscriberRegistry whose callbacks take a payload and answer
// whether to stay subscribed. A payload emitted into a key that the same thread is emitting is
// kept aside and delivered when that emission ends. Any thread may use it; hold it by
// shared_ptr where something must reach it weakly.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "vorn/doc/subscriber_registry.h"

namespace vorn {

template <class Key, class Payload>
class QueuedSubscriberRegistry {
public:
    // True keeps the subscriber, false removes it.
    using Callback = std::function<bool(const Payload&)>;
    using Registry = SubscriberRegistry<Key, Callback>;

    InsertedSubscriber insert(Key key, Callback callback) {
        return registry_->insert(std::move(key), std::move(callback));
    }
    Subscription subscribe(Key key, Callback callback) {
        return registry_->subscribe(std::move(key), std::move(callback));
    }
    bool is_empty() const { return registry_->is_empty(); }

    // Delivers `payload` to the key's subscribers now, or, called from inside an emission of
    // the same key on this thread, right after that emission. Payloads gathered during one
    // delivery follow it newest first, each to the subscribers present at its own delivery.
    void emit(const Key& key, Payload payload);

private:
    std::shared_ptr<Registry> registry_ = Registry::create();
    std::mutex waiting_mutex_;
    std::map<Key, std::vector<Payload>> waiting_;
};

template <class Key, class Payload>
void QueuedSubscriberRegistry<Key, Payload>::emit(const Key& key, Payload payload) {
    // The usual single payload needs no list.
    Payload current = std::move(payload);
    std::vector<Payload> pending;
    for (;;) {
        auto delivered = registry_->retain(
            key, [&](const Callback& callback) { return callback(std::as_const(current)); });
        if (!delivered) {
            // The emission further up this thread's stack picks it up.
            std::lock_guard lock(waiting_mutex_);
            waiting_[key].push_back(std::move(current));
        } else {
            std::lock_guard lock(waiting_mutex_);
            if (auto waited = waiting_.extract(key)) {
                for (Payload& p : waited.mapped())
                    pending.push_back(std::move(p));
            }
        }
        if (pending.empty()) return;
        current = std::move(pending.back());
        pending.pop_back();
    }
}

}  // namespace vorn
