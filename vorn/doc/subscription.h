// Subscription: the handle a subscriber gets back; releasing it ends the subscription. Also the
// pieces a registry entry shares with its handle. Any thread may release a handle, also from
// inside a callback of the registry it belongs to.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "vorn/common/debug.h"

namespace vorn {

// The one-shot step that removes an entry from its registry. The entry owns the slot and
// discards the step when it goes away; the handle only reaches it weakly, so whichever of the
// two comes first wins and the other does nothing.
class UnsubscribeSlot {
public:
    explicit UnsubscribeSlot(std::function<void()> step) : step_(std::move(step)) {}

    // Takes the step out, leaving the slot empty; nothing when it was taken already.
    std::optional<std::function<void()>> take();

private:
    std::mutex mutex_;
    std::optional<std::function<void()>> step_;
};

class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::weak_ptr<UnsubscribeSlot> slot) : slot_(std::move(slot)) {}
    Subscription(Subscription&& other) noexcept = default;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { release(); }

private:
    // Runs the unsubscribe step outside the slot's lock, so an entry destroyed by that step
    // (which locks the same slot) cannot block on it.
    void release();

    std::weak_ptr<UnsubscribeSlot> slot_;
};

// Switches on an inserted subscriber; until then emissions skip it (and keep it).
class SubscriberEnabler {
public:
    explicit SubscriberEnabler(std::shared_ptr<std::atomic<bool>> enabled)
        : enabled_(std::move(enabled)) {}
    void operator()() const { enabled_->store(true, std::memory_order_release); }

private:
    std::shared_ptr<std::atomic<bool>> enabled_;
};

// What insert hands back: the handle and the step that enables the new subscriber.
struct InsertedSubscriber {
    Subscription subscription;
    SubscriberEnabler enable;
};

// An emission over a key that the calling thread is already emitting further up its stack.
struct CannotEmitEventDueToRecursiveCall {
    bool operator==(const CannotEmitEventDueToRecursiveCall&) const = default;
};

// CannotEmitEventDueToRecursiveCall
void debug_fmt(DebugOut& out, const CannotEmitEventDueToRecursiveCall& error);

}  // namespace vorn
