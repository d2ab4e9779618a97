// The transport: what turns an endpoint address into an open websocket connection carrying
// frames. The socket's driver calls the connector once per attempt and owns the connection
// until it ends. The program's connector is the Qt websocket (qt_transport.h); tests put an
// in-memory one in its place. Main thread only.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "penloft/app/sharing/frames.h"
#include "ui/core/task.h"

namespace penloft::app::sharing {

struct TransportError {
    enum class Kind : uint8_t {
        // The address does not parse, is not "ws", or has no host; carries the address.
        BadAddress,
        // Name resolution or every TCP connection failed.
        Io,
        // The websocket handshake failed.
        Websocket,
    };
    Kind kind;
    std::string detail;
};

// The receiving half's end: the server closed, or the connection failed (with the reason).
struct ConnectionEnded {
    std::string reason;
};
using Incoming = std::variant<Frame, ConnectionEnded>;

// The largest message a connection takes in: far past a long book's snapshot, yet a server that
// sends more ends the connection instead of filling memory and holding the window.
inline constexpr size_t max_incoming_message = size_t{32} << 20;

class Connection {
public:
    virtual ~Connection() = default;
    // Hands one frame to the websocket and flushes it; the error ends the connection.
    virtual std::expected<void, std::string> send(const Frame& frame) = 0;
    // The next item from the server when one has come: a frame, or the end, after which nothing
    // more comes. Control messages never show here.
    virtual std::optional<Incoming> poll() = 0;
    // `poke` is called whenever poll may have something new.
    virtual void on_incoming(std::function<void()> poke) = 0;
};

using ConnectResult = std::expected<std::unique_ptr<Connection>, TransportError>;
// Takes the address; dropping the task abandons the attempt.
using Connector = std::function<ui::Task<ConnectResult>(std::string address)>;

}  // namespace penloft::app::sharing
