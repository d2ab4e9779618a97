/*
 * Keeps one channel open to the sharing server for as long as the Socket entity lives. socket_task
 * loops over attempts: connect, join, pump frames, reset, back off. It holds the socket weakly and
 * reaches it through update, so a failed update means the socket is gone and the task ends.
 * Outgoing frames pass through a queue that send fills and pump empties; incoming ones go from
 * pump to route, which matches them by ref to the heartbeat, the join or a waiting request.
 * Dropping the sender is how reset ends a connection.
 */
#include "penloft/app/sharing/socket.h"

#include <algorithm>

#include "penloft/app/sharing/since_seq.h"
#include "penloft/app/sharing/wakeup.h"
#include "ui/core/foreground_executor.h"

namespace penloft::app::sharing {

namespace {

ui::Task<void> heartbeat_task(ui::WeakEntity<Socket> socket, ui::AsyncApp app) {
    while (true) {
        co_await app.foreground().timer(heartbeat_interval);
        auto beat = socket.update(app.app(), [](Socket& state, ui::Context<Socket>& cx) {
            state.send_heartbeat(cx);
        });
        if (!beat) co_return;
    }
}

// Pumps frames both ways until the connection or the queue ends. False once the socket is gone.
ui::Task<bool> pump(ui::WeakEntity<Socket> socket, ui::AsyncApp app, Connection& connection,
                    FrameReceiver& outgoing, std::shared_ptr<Wakeup> wakeup) {
    while (true) {
        // Outgoing frames go first, and each pass starts here again, so the queue is emptied
        // before the next incoming frame is polled.
        if (auto out = outgoing.try_receive()) {
            if (std::holds_alternative<QueueEnded>(*out)) co_return true;
            if (!connection.send(std::get<Frame>(*out))) co_return true;
            continue;
        }
        if (auto in = connection.poll()) {
            if (std::holds_alternative<ConnectionEnded>(*in)) co_return true;
            auto routed = socket.update(app.app(), [&](Socket& state, ui::Context<Socket>& cx) {
                state.route(std::get<Frame>(*in), cx);
            });
            if (!routed) co_return false;
            continue;
        }
        co_await wakeup->wait();
    }
}

ui::Task<void> socket_task(ui::WeakEntity<Socket> socket, ui::AsyncApp app, std::string address,
                           Connector connector) {
    uint32_t attempt = 0;
    while (true) {
        auto started = socket.update(app.app(), [](Socket& state, ui::Context<Socket>& cx) {
            state.start_attempt(cx);
        });
        if (!started) co_return;
        auto connected = co_await connector(address);
        if (connected) {
            auto wakeup = std::make_shared<Wakeup>();
            auto [sender, receiver] = frame_queue(wakeup);
            Connection& connection = **connected;
            connection.on_incoming([weak = std::weak_ptr(wakeup)] {
                if (auto woken = weak.lock()) woken->poke();
            });
            // Joins before pump runs, so the join frame is the first in the new queue.
            auto joined = socket.update(app.app(), [&](Socket& state, ui::Context<Socket>& cx) {
                state.join(std::move(sender), cx);
            });
            if (!joined) co_return;
            auto heartbeat = app.foreground().spawn(
                [socket, app] { return heartbeat_task(socket, app); });
            const bool alive = co_await pump(socket, app, connection, receiver, wakeup);
            if (!alive) co_return;
            // connected lives until the end of the loop's turn, so without this the connection
            // would stay open through the back-off.
            connected->reset();
        } else {
            auto told = socket.update(app.app(), [&](Socket& state, ui::Context<Socket>& cx) {
                state.attempt_failed(address, cx);
            });
            if (!told) co_return;
        }
        // The connection, its heartbeat and its queue have gone with the scope above.
        bool lasted = false;
        auto reset = socket.update(app.app(), [&](Socket& state, ui::Context<Socket>& cx) {
            lasted = state.take_lasting_join();
            state.reset(cx);
        });
        if (!reset) co_return;
        // A server that keeps refusing the join, or takes it and hangs up, is backed off from
        // like one that is not there.
        if (lasted) attempt = 0;
        // After a lasting join the wait is 250 ms again, and the next one without such a join is
        // 500 ms.
        co_await app.foreground().timer(backoff_delay(attempt));
        ++attempt;
    }
}

}  // namespace

std::string_view state_text(SocketState state) {
    switch (state) {
        case SocketState::Closed: return "waiting to connect";
        case SocketState::Connecting: return "connecting";
        case SocketState::Joining: return "joining";
        case SocketState::Joined: return "joined";
    }
    return "waiting to connect";
}

std::chrono::milliseconds backoff_delay(uint32_t attempt) {
    // Capping the exponent at 6 keeps the shift in range for a large attempt: 0 gives 250 ms, 5
    // gives 8 s, and from 6 on the product of 16 s is cut to 15 s.
    const auto delay = std::chrono::milliseconds(250) * (1 << std::min<uint32_t>(attempt, 6));
    return std::min<std::chrono::milliseconds>(delay, std::chrono::seconds(15));
}

ui::Entity<Socket> Socket::open(std::string topic, ui::App& app) {
    const SharingServer* found = app.try_global<SharingServer>();
    SharingServer server = found ? *found : default_sharing_server();
    return app.new_entity<Socket>([&](ui::Context<Socket>& cx) {
        // The driver keeps its own copy of the address and connector, so replacing the global
        // later does not touch this socket.
        auto driver = cx.spawn([server](ui::WeakEntity<Socket> self, ui::AsyncApp async) {
            return socket_task(std::move(self), std::move(async), server.address, server.connector);
        });
        Socket socket(std::move(topic), std::move(driver));
        socket.join_payload_ = since_seq_payload(0);
        return socket;
    });
}

std::string Socket::next_ref() {
    return std::to_string(++ref_counter_);
}

// With no sender, or with a queue whose other end has gone, the frame is dropped and the answer is
// still true; callers cannot read it as proof of delivery.
bool Socket::send(OutgoingMessage message) {
    auto frame = encode_message(message);
    if (!frame) return false;
    if (sender_ && !sender_->send(std::move(*frame))) sender_.reset();
    return true;
}

void Socket::set_state(SocketState state, ui::Context<Socket>& cx) {
    if (state_ == state) return;
    state_ = state;
    cx.notify();
}

void Socket::push(std::string event, Payload payload) {
    if (state_ != SocketState::Joined) return;
    send(OutgoingMessage{join_ref_, next_ref(), topic_, std::move(event), std::move(payload)});
}

std::optional<ReplyWaiter> Socket::request(std::string event, Payload payload) {
    if (state_ != SocketState::Joined) return std::nullopt;
    std::string ref = next_ref();
    if (!send(OutgoingMessage{join_ref_, ref, topic_, std::move(event), std::move(payload)})) {
        return std::nullopt;
    }
    auto [slot, waiter] = ui::oneshot<ChannelReply>();
    // Stored only after a successful encode. If the queue had already gone, the slot waits here
    // until reset drops it and so cancels the waiter.
    replies_.insert_or_assign(std::move(ref), std::move(slot));
    return std::move(waiter);
}

// Clearing replies_ drops the slots, which cancels their waiters. ref_counter_ runs on, so refs do
// not repeat from one connection to the next, and join_lasted_ is left for the driver to read. On
// a socket that is already Closed, set_state sees no change and notifies nobody.
void Socket::reset(ui::Context<Socket>& cx) {
    sender_.reset();
    join_ref_.reset();
    pending_join_ref_.reset();
    pending_heartbeat_ref_.reset();
    replies_.clear();
    set_state(SocketState::Closed, cx);
}

void Socket::start_attempt(ui::Context<Socket>& cx) {
    set_state(SocketState::Connecting, cx);
}

void Socket::attempt_failed(const std::string& address, ui::Context<Socket>& cx) {
    // Reported once per outage: route clears the flag when a join is accepted.
    if (std::exchange(unreachable_told_, true)) return;
    cx.emit(SocketEvent(Unreachable{address}));
}

void Socket::join(FrameSender sender, ui::Context<Socket>& cx) {
    sender_.emplace(std::move(sender));
    std::string ref = next_ref();
    // The join's own ref also goes out with every later push and request on this connection; the
    // heartbeat carries none.
    join_ref_ = ref;
    pending_join_ref_ = ref;
    set_state(SocketState::Joining, cx);
    send(OutgoingMessage{join_ref_, std::move(ref), topic_, "phx_join", join_payload_});
}

void Socket::send_heartbeat(ui::Context<Socket>& cx) {
    if (pending_heartbeat_ref_) {
        reset(cx);
        return;
    }
    std::string ref = next_ref();
    pending_heartbeat_ref_ = ref;
    send(OutgoingMessage{std::nullopt, std::move(ref), "phoenix", "heartbeat",
                         Json::of_kind(Json::Kind::Object)});
}

void Socket::route(const Frame& frame, ui::Context<Socket>& cx) {
    auto decoded = decode_frame(frame);
    if (!decoded) return;
    IncomingMessage& message = *decoded;
    if (!message.ref) {
        if (message.event == "phx_close" || message.event == "phx_error") {
            reset(cx);
        } else if (message.topic == topic_) {
            cx.emit(SocketEvent(ServerMessage{std::move(message.event), std::move(message.payload)}));
        }
        return;
    }
    // message.ref is set here, so an empty pending ref never matches it.
    if (message.ref == pending_heartbeat_ref_) {
        pending_heartbeat_ref_.reset();
        if (state_ == SocketState::Joined) join_lasted_ = true;
    } else if (message.ref == pending_join_ref_) {
        pending_join_ref_.reset();
        // Worked out now, since the event text is moved into the JoinReply below.
        const bool accepted = message.event == "ok";
        if (accepted) {
            set_state(SocketState::Joined, cx);
            unreachable_told_ = false;
        }
        cx.emit(SocketEvent(JoinReply{std::move(message.event), std::move(message.payload)}));
        if (!accepted) reset(cx);
    } else if (auto slot = replies_.extract(*message.ref)) {
        // extract has removed the slot, so a second reply with this ref finds nothing and is
        // dropped.
        slot.mapped().send(ChannelReply{std::move(message.event), std::move(message.payload)});
    }
}

}  // namespace penloft::app::sharing
