// A channel server for tests, on 127.0.0.1 at a port of the system's choosing. It serves
// "/penloft/websocket?vsn=2.0.0": it answers heartbeats and joins (with a catch-up page), takes
// pushed edits once per key and numbers them, answers "updates:fetch" page by page, sends every
// edit as a binary "update:<seq>", and relays carets and "cursor_gone". Knobs make it refuse
// joins or pushes, leave heartbeats unanswered, close, hang up on every connection, page a
// catch-up without end, or send damaged frames. Runs on the test's Qt event loop.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QWebSocket;
class QWebSocketServer;

namespace penloft::app::sharing::testing {

class ChannelServer {
public:
    ChannelServer();
    ~ChannelServer();
    ChannelServer(const ChannelServer&) = delete;
    ChannelServer& operator=(const ChannelServer&) = delete;

    uint16_t port() const;
    std::string address() const;

    // Edits per page of a catch-up.
    size_t page_size = 100;
    std::optional<std::string> refuse_joins;
    std::optional<std::string> refuse_pushes;
    bool answer_heartbeats = true;
    // Every connection is closed as soon as it is made.
    bool hang_up_at_once = false;
    // Every page says more follow, whatever the server holds.
    bool endless_catch_up = false;

    size_t edits() const { return edits_.size(); }
    size_t clients() const { return clients_.size(); }
    size_t joins() const { return joins_; }
    size_t fetches() const { return fetches_; }
    // Every client's connection closes.
    void close_all();
    // Sent as they are to every client.
    void send_text_to_all(const std::string& text);
    void send_binary_to_all(const std::string& bytes);
    // Takes `bytes` as an edit pushed by a writer elsewhere and sends it to every joined client.
    void add_edit(const std::string& bytes);
    // Sends `bytes` to every joined client as edit number `seq`, without keeping it.
    void send_edit_numbered(uint64_t seq, const std::string& bytes);

private:
    struct Client {
        std::string name;
        std::string topic;
    };

    void on_connection();
    void on_text(QWebSocket* socket, const std::string& text);
    void on_binary(QWebSocket* socket, const std::string& bytes);
    void on_gone(QWebSocket* socket);
    void reply(QWebSocket* socket, const std::string& join_ref, const std::string& ref,
               const std::string& topic, const std::string& status, const std::string& response);
    // Answers a join or fetch from `since` with one page, then sends that page's edits.
    void send_page(QWebSocket* socket, const std::string& join_ref, const std::string& ref,
                   const std::string& topic, uint64_t since);
    void send_edit(QWebSocket* socket, const std::string& topic, uint64_t seq);
    void broadcast(QWebSocket* socket, const std::string& topic, const std::string& event,
                   const std::string& payload);

    std::unique_ptr<QWebSocketServer> server_;
    std::map<QWebSocket*, Client> clients_;
    std::vector<std::string> edits_;
    std::set<std::string> keys_;
    size_t joins_ = 0;
    size_t fetches_ = 0;
    size_t next_client_ = 1;
};

}  // namespace penloft::app::sharing::testing
