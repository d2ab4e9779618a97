// A one-shot channel: one value passed once from a sender, on any thread, to a receiver that a
// task on the main thread awaits. A receiver whose sender is dropped without sending learns so
// ("the sender was dropped"). Sender and receiver may each be moved to and dropped on any
// thread; awaiting happens inside a Task on the main thread.
#pragma once

#include <coroutine>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

#include "ui/core/task.h"

namespace ui {

class ChannelError {
public:
    enum class Kind : uint8_t { SenderDropped };

    explicit ChannelError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    std::string_view message() const {
        switch (kind_) {
            case Kind::SenderDropped:
                return "the sender was dropped";
        }
        return "the sender was dropped";
    }
    bool operator==(const ChannelError&) const = default;

private:
    Kind kind_;
};

namespace detail {

template <class T>
struct OneshotState {
    std::mutex mutex;
    std::optional<T> value;
    bool sender_gone = false;
    bool receiver_gone = false;
    std::function<void()> wake_receiver;

    // Called with the mutex held; answers the waker to call once it is released.
    std::function<void()> take_waker() { return std::exchange(wake_receiver, nullptr); }
};

}  // namespace detail

template <class T>
class OneshotSender {
public:
    explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> state)
        : state_(std::move(state)) {}
    OneshotSender(OneshotSender&&) noexcept = default;
    OneshotSender& operator=(OneshotSender&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~OneshotSender() { close(); }

    // Hands `value` to the receiver; answers false, keeping nothing, when the receiver is gone.
    // The sender is spent afterwards.
    bool send(T value) {
        auto state = std::exchange(state_, nullptr);
        if (!state) return false;
        std::function<void()> wake;
        {
            std::lock_guard lock(state->mutex);
            if (state->receiver_gone) return false;
            state->value.emplace(std::move(value));
            state->sender_gone = true;
            wake = state->take_waker();
        }
        if (wake) wake();
        return true;
    }

private:
    void close() {
        auto state = std::exchange(state_, nullptr);
        if (!state) return;
        std::function<void()> wake;
        {
            std::lock_guard lock(state->mutex);
            state->sender_gone = true;
            wake = state->take_waker();
        }
        if (wake) wake();
    }

    std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver {
public:
    using Result = std::expected<T, ChannelError>;

    explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> state)
        : state_(std::move(state)) {}
    OneshotReceiver(OneshotReceiver&&) noexcept = default;
    OneshotReceiver& operator=(OneshotReceiver&&) noexcept = default;
    ~OneshotReceiver() {
        if (!state_) return;
        std::lock_guard lock(state_->mutex);
        state_->receiver_gone = true;
        state_->wake_receiver = nullptr;
    }

    // The value or the sender's drop when either has happened; none while the sender still
    // holds on.
    std::optional<Result> try_receive() {
        std::lock_guard lock(state_->mutex);
        return ready_result(*state_);
    }

    // Awaited inside a task (`co_await receiver.receive()`): answers the value, or the
    // sender's drop, once either has happened.
    class Receive {
    public:
        explicit Receive(std::shared_ptr<detail::OneshotState<T>> state)
            : state_(std::move(state)) {}
        bool await_ready() {
            std::lock_guard lock(state_->mutex);
            return state_->value || state_->sender_gone;
        }
        template <detail::TaskPromise P>
        bool await_suspend(std::coroutine_handle<P> awaiter) {
            auto wake = awaiter.promise().core().waker();
            std::lock_guard lock(state_->mutex);
            if (state_->value || state_->sender_gone) return false;
            state_->wake_receiver = std::move(wake);
            return true;
        }
        Result await_resume() {
            std::lock_guard lock(state_->mutex);
            return *ready_result(*state_);
        }

    private:
        std::shared_ptr<detail::OneshotState<T>> state_;
    };
    Receive receive() { return Receive(state_); }

private:
    static std::optional<Result> ready_result(detail::OneshotState<T>& state) {
        if (state.value) return Result(std::move(*std::exchange(state.value, std::nullopt)));
        if (state.sender_gone) {
            return Result(std::unexpected(ChannelError(ChannelError::Kind::SenderDropped)));
        }
        return std::nullopt;
    }

    std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
    auto state = std::make_shared<detail::OneshotState<T>>();
    return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

}  // namespace ui
