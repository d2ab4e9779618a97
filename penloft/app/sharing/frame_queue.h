// The socket's outgoing queue: unbounded, one sender (kept by the socket) and one receiver (the
// driver of the current connection). Dropping the sender ends the queue once it is drained,
// which ends the connection; a sender whose receiver is gone is told so. A new queue is made for
// every connection. Main thread only.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "penloft/app/sharing/frames.h"
#include "penloft/app/sharing/wakeup.h"

namespace penloft::app::sharing {

namespace detail {
struct FrameQueueState {
    std::deque<Frame> frames;
    bool sender_alive = true;
    bool receiver_alive = true;
    std::weak_ptr<Wakeup> wakeup;
    void poke() {
        if (auto woken = wakeup.lock()) woken->poke();
    }
};
}  // namespace detail

class FrameSender {
public:
    explicit FrameSender(std::shared_ptr<detail::FrameQueueState> state) : state_(std::move(state)) {}
    FrameSender(FrameSender&&) noexcept = default;
    FrameSender& operator=(FrameSender&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    ~FrameSender() { close(); }

    // Queues `frame` and wakes the receiver; false, keeping nothing, once the receiver is gone.
    bool send(Frame frame) {
        if (!state_->receiver_alive) return false;
        state_->frames.push_back(std::move(frame));
        state_->poke();
        return true;
    }

private:
    void close() {
        if (auto state = std::exchange(state_, nullptr)) {
            state->sender_alive = false;
            state->poke();
        }
    }

    std::shared_ptr<detail::FrameQueueState> state_;
};

struct QueueEnded {};

class FrameReceiver {
public:
    FrameReceiver(std::shared_ptr<detail::FrameQueueState> state) : state_(std::move(state)) {}
    FrameReceiver(FrameReceiver&&) noexcept = default;
    FrameReceiver& operator=(FrameReceiver&&) noexcept = default;
    ~FrameReceiver() {
        if (state_) state_->receiver_alive = false;
    }

    // The next frame, the queue's end, or none while the sender holds on with nothing queued.
    std::optional<std::variant<Frame, QueueEnded>> try_receive() {
        if (!state_->frames.empty()) {
            Frame frame = std::move(state_->frames.front());
            state_->frames.pop_front();
            return frame;
        }
        if (!state_->sender_alive) return QueueEnded{};
        return std::nullopt;
    }

private:
    std::shared_ptr<detail::FrameQueueState> state_;
};

// A queue whose sender and receiver poke `wakeup` when something arrives for the receiver.
inline std::pair<FrameSender, FrameReceiver> frame_queue(const std::shared_ptr<Wakeup>& wakeup) {
    auto state = std::make_shared<detail::FrameQueueState>();
    state->wakeup = wakeup;
    return {FrameSender(state), FrameReceiver(state)};
}

}  // namespace penloft::app::sharing
