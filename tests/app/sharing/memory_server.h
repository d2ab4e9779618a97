// An in-memory stand-in for the sharing server behind the transport, for tests under the manual
// dispatcher: each connection attempt is recorded with its virtual time and either refused (a
// closed port) or given a line on which the test reads the client's frames and answers.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <vector>

#include "penloft/app/sharing/transport.h"
#include "ui/core/platform_dispatcher.h"

namespace penloft::app::sharing::testing {

struct MemoryLine {
    std::vector<Frame> received;
    std::deque<Incoming> to_client;
    std::function<void()> poke;
    bool dropped_by_client = false;

    void send(Incoming item) {
        to_client.push_back(std::move(item));
        if (poke) poke();
    }
    void send_text(std::string text) { send(Frame{FrameKind::Text, std::move(text)}); }
    void close() { send(ConnectionEnded{"closed"}); }
};

class MemoryConnection final : public Connection {
public:
    explicit MemoryConnection(std::shared_ptr<MemoryLine> line) : line_(std::move(line)) {}
    ~MemoryConnection() override { line_->dropped_by_client = true; }

    std::expected<void, std::string> send(const Frame& frame) override {
        line_->received.push_back(frame);
        return {};
    }
    std::optional<Incoming> poll() override {
        if (line_->to_client.empty()) return std::nullopt;
        Incoming item = std::move(line_->to_client.front());
        line_->to_client.pop_front();
        return item;
    }
    void on_incoming(std::function<void()> poke) override { line_->poke = std::move(poke); }

private:
    std::shared_ptr<MemoryLine> line_;
};

struct MemoryServer {
    explicit MemoryServer(ui::PlatformDispatcher& dispatcher) : dispatcher(dispatcher) {}

    ui::PlatformDispatcher& dispatcher;
    bool refusing = false;
    std::vector<ui::PlatformDispatcher::Clock::time_point> attempts;
    std::vector<std::shared_ptr<MemoryLine>> lines;

    MemoryLine& line() { return *lines.back(); }

    static ui::Task<ConnectResult> connect(std::shared_ptr<MemoryServer> server) {
        server->attempts.push_back(server->dispatcher.now());
        if (server->refusing) {
            co_return std::unexpected(TransportError{TransportError::Kind::Io, "refused"});
        }
        server->lines.push_back(std::make_shared<MemoryLine>());
        co_return std::make_unique<MemoryConnection>(server->lines.back());
    }
    static Connector connector(std::shared_ptr<MemoryServer> server) {
        return [server](std::string) { return connect(server); };
    }
};

}  // namespace penloft::app::sharing::testing
