// Socket: the client of one channel on the sharing server, an entity on the main thread. It
// numbers every message it sends, remembers which replies it waits for, and shows its connection
// state to its observers. Its driver task keeps a connection open: on each one it joins the
// channel, sends a heartbeat every 30 s and pumps frames both ways until the connection ends;
// then it resets the socket, waits a growing back-off and connects again. Replies go to their
// waiters; the join reply and the server's messages on the channel go out as events.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>

#include "penloft/app/sharing/frame_queue.h"
#include "penloft/app/sharing/frames.h"
#include "penloft/app/sharing/sharing_server.h"
#include "ui/core/app.h"
#include "ui/core/oneshot.h"

namespace penloft::app::sharing {

enum class SocketState : uint8_t { Closed, Connecting, Joining, Joined };
// "waiting to connect", "connecting", "joining", "joined".
std::string_view state_text(SocketState state);

struct ChannelReply {
    std::string status;
    // An empty object when the server sent none.
    Payload response;
};
// Resolves with the reply, or as cancelled ("the sender was dropped") when the socket resets.
using ReplyWaiter = ui::OneshotReceiver<ChannelReply>;

// The reply to the pending join, whatever its status.
struct JoinReply {
    std::string status;
    Payload response;
};
// A message from the server on the socket's topic that is no reply and no close or error.
struct ServerMessage {
    std::string event;
    Payload payload;
};
// The first failed connection attempt since the socket was made or last joined; the socket goes
// on trying.
struct Unreachable {
    std::string address;
};
using SocketEvent = std::variant<JoinReply, ServerMessage, Unreachable>;

inline constexpr std::chrono::seconds heartbeat_interval{30};
// The wait after the attempt-th failed attempt in a row: 250 ms doubling, at most 15 s.
std::chrono::milliseconds backoff_delay(uint32_t attempt);

class Socket : public ui::EventEmitter<SocketEvent> {
public:
    // A socket on `topic` that reaches the server named by the SharingServer global (or the
    // default endpoint), in state Connecting, with its driver started.
    static ui::Entity<Socket> open(std::string topic, ui::App& app);

    SocketState state() const { return state_; }
    const std::string& topic() const { return topic_; }
    const Json& join_payload() const { return join_payload_; }

    // Sends the message when joined; drops it otherwise.
    void push(std::string event, Payload payload);
    // Sends the message and gives the waiter for its reply when joined; none otherwise, nothing
    // sent.
    std::optional<ReplyWaiter> request(std::string event, Payload payload);
    // Taken at the next join.
    void set_join_payload(Json payload) { join_payload_ = std::move(payload); }
    // Ends the connection: the sender goes, every waiter is cancelled, the state is Closed.
    void reset(ui::Context<Socket>& cx);

    // --- The driver's steps ---
    void start_attempt(ui::Context<Socket>& cx);
    void attempt_failed(const std::string& address, ui::Context<Socket>& cx);
    void join(FrameSender sender, ui::Context<Socket>& cx);
    // Resets instead when the last heartbeat is still unanswered.
    void send_heartbeat(ui::Context<Socket>& cx);
    // Decodes and routes one frame from the server; frames that do not decode are dropped.
    void route(const Frame& frame, ui::Context<Socket>& cx);
    // Whether a join has lasted since this was last asked: the server took it and then answered
    // a heartbeat on it. A join the server drops at once does not count.
    bool take_lasting_join() { return std::exchange(join_lasted_, false); }

    Socket(std::string topic, ui::Task<void> driver)
        : topic_(std::move(topic)), driver_(std::move(driver)) {}

private:
    std::string next_ref();
    // Queues the message's frame; false when it cannot be encoded.
    bool send(OutgoingMessage message);
    void set_state(SocketState state, ui::Context<Socket>& cx);

    std::optional<FrameSender> sender_;
    std::string topic_;
    std::optional<std::string> join_ref_;
    std::optional<std::string> pending_join_ref_;
    std::optional<std::string> pending_heartbeat_ref_;
    Json join_payload_;
    std::unordered_map<std::string, ui::OneshotSender<ChannelReply>> replies_;
    uint64_t ref_counter_ = 0;
    SocketState state_ = SocketState::Connecting;
    bool join_lasted_ = false;
    bool unreachable_told_ = false;
    // Last: dropping the socket cancels the driver before the rest goes.
    ui::Task<void> driver_;
};

}  // namespace penloft::app::sharing
