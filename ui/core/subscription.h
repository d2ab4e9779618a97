// Subscription: what subscribing, observing and registering a handler give back. The delivery
// lasts as long as the handle: dropping it ends the delivery, even from inside a callback.
// Main thread only.
#pragma once

#include <functional>
#include <utility>

namespace ui {

class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::move_only_function<void()> end) : end_(std::move(end)) {}
    Subscription(Subscription&& other) noexcept : end_(std::exchange(other.end_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            end_now();
            end_ = std::exchange(other.end_, nullptr);
        }
        return *this;
    }
    ~Subscription() { end_now(); }

    // Keeps the delivery going for as long as its source lives.
    void detach() && { end_ = nullptr; }

private:
    void end_now() {
        if (end_) std::exchange(end_, nullptr)();
    }

    std::move_only_function<void()> end_;
};

}  // namespace ui
