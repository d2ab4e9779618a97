/*
 * Ends a subscription at most once: the step leaves the slot under its lock, and whoever took it
 * runs it afterwards, unlocked.
 */
#include "vorn/doc/subscription.h"

#include <utility>

namespace vorn {

std::optional<std::function<void()>> UnsubscribeSlot::take() {
    std::lock_guard lock(mutex_);
    // A moved-from optional stays engaged, so the exchange is what marks the step as taken.
    return std::exchange(step_, std::nullopt);
}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        release();
        slot_ = std::exchange(other.slot_, {});
    }
    return *this;
}

void Subscription::release() {
    std::shared_ptr<UnsubscribeSlot> slot = std::exchange(slot_, {}).lock();
    if (!slot) return;
    std::optional<std::function<void()>> step = slot->take();
    slot.reset();
    if (step) (*step)();
}

void debug_fmt(DebugOut& out, const CannotEmitEventDueToRecursiveCall&) {
    out.write("CannotEmitEventDueToRecursiveCall");
}

}  // namespace vorn
