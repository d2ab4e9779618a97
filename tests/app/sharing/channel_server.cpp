/*
 * Plays the server side of a channel over WebSocket, keeping its state in memory. A connection
 * becomes a client when it is accepted and counts as joined once its topic is set; only joined
 * clients get edits. Text messages carry heartbeats, joins and fetches, while binary ones carry
 * pushed edits and carets. Edits sit in one list shared by all topics, and an edit's number is its
 * place in that list counted from 1. Signal handlers change the client map, so code that closes
 * sockets must not walk the map while doing so.
 */
#include "channel_server.h"

#include <algorithm>
#include <limits>

#include <QHostAddress>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include "penloft/core/format/json_value.h"
#include "penloft/core/format/json_writer.h"

namespace penloft::app::sharing::testing {

namespace PENLOFT_FILE_LOCAL {

using core::format::JsonValue;

std::string json_quoted(const std::string& text) {
    std::string out;
    core::format::append_json_string(out, text);
    return out;
}

// Answers null both for a missing name and for a value that is not an object, so callers need not
// check the payload first.
const JsonValue* member_of(const JsonValue& object, std::string_view name) {
    if (object.kind != JsonValue::Kind::Object) return nullptr;
    for (const auto& [key, value] : object.members()) {
        if (key == name) return &value;
    }
    return nullptr;
}

uint64_t since_of(const JsonValue& payload) {
    const JsonValue* since = member_of(payload, "since_seq");
    // A missing, negative or non-numeric since_seq reads as 0, which asks for everything from the
    // first edit.
    return since && since->kind == JsonValue::Kind::UInt ? since->unsigned_integer : 0;
}

void send_text(QWebSocket* socket, const std::string& text) {
    socket->sendTextMessage(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void send_binary(QWebSocket* socket, const std::string& bytes) {
    socket->sendBinaryMessage(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

// A binary push: its kind, the lengths of topic and event, then the three as they are.
std::string edit_frame(const std::string& topic, uint64_t seq, const std::string& bytes) {
    // For topic "doc" and seq 7 the event is "update:7", so the frame starts with the bytes 2, 3,
    // 8 and goes on with "docupdate:7" and the edit. Each length has one byte, so topic and event
    // must stay below 256 bytes.
    const std::string event = "update:" + std::to_string(seq);
    std::string frame{char(2), char(topic.size()), char(event.size())};
    return frame + topic + event + bytes;
}

}  // namespace

ChannelServer::ChannelServer()
    : server_(std::make_unique<QWebSocketServer>(QStringLiteral("channel"),
                                                 QWebSocketServer::NonSecureMode)) {
    // Port 0 lets the system pick a free port, so tests can run side by side; port() gives the one
    // it chose.
    server_->listen(QHostAddress::LocalHost, 0);
    QObject::connect(server_.get(), &QWebSocketServer::newConnection, [this] { on_connection(); });
}

ChannelServer::~ChannelServer() {
    // The signals are cut before the sockets are aborted. Otherwise an abort could call on_gone,
    // which erases from clients_ during this very loop.
    server_->disconnect();
    for (auto& [socket, client] : clients_) {
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
    server_->close();
}

uint16_t ChannelServer::port() const {
    return server_->serverPort();
}

std::string ChannelServer::address() const {
    return "ws://127.0.0.1:" + std::to_string(port()) + "/penloft/websocket?vsn=2.0.0";
}

void ChannelServer::on_connection() {
    while (QWebSocket* socket = server_->nextPendingConnection()) {
        const QUrl url = socket->requestUrl();
        if (url.path() != "/penloft/websocket" || QUrlQuery(url).queryItemValue("vsn") != "2.0.0") {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Such a connection never enters clients_, so it is not counted and uses up no client
        // name.
        if (hang_up_at_once) {
            socket->close();
            socket->deleteLater();
            continue;
        }
        clients_.emplace(socket, Client{"c" + std::to_string(next_client_++), {}});
        QObject::connect(socket, &QWebSocket::textMessageReceived, [this, socket](const QString& text) {
            on_text(socket, text.toStdString());
        });
        QObject::connect(socket, &QWebSocket::binaryMessageReceived,
                         [this, socket](const QByteArray& bytes) {
                             on_binary(socket, std::string(bytes.data(), bytes.size()));
                         });
        QObject::connect(socket, &QWebSocket::disconnected, [this, socket] { on_gone(socket); });
    }
}

void ChannelServer::on_gone(QWebSocket* socket) {
    auto found = clients_.find(socket);
    if (found == clients_.end()) return;
    // Copied because the entry is erased before its name and topic are used. Erasing first also
    // keeps the notice from going to the socket that has just closed.
    const Client gone = found->second;
    clients_.erase(found);
    // This runs inside the socket's own signal, so the socket may be deleted only once control is
    // back in the event loop.
    socket->deleteLater();
    if (gone.topic.empty()) return;
    for (auto& [other, client] : clients_) {
        if (client.topic != gone.topic) continue;
        send_text(other, "[null,null," + json_quoted(gone.topic) + ",\"cursor_gone\",{\"sender\":" +
                             json_quoted(gone.name) + "}]");
    }
}

void ChannelServer::reply(QWebSocket* socket, const std::string& join_ref, const std::string& ref,
                          const std::string& topic, const std::string& status,
                          const std::string& response) {
    // An empty join_ref goes out as null, the counterpart of on_text, which reads null as empty.
    // `response` goes in unquoted and must already be JSON.
    send_text(socket, "[" + (join_ref.empty() ? std::string("null") : json_quoted(join_ref)) + "," +
                          json_quoted(ref) + "," + json_quoted(topic) + ",\"phx_reply\",{\"status\":" +
                          json_quoted(status) + ",\"response\":" + response + "}]");
}

void ChannelServer::send_page(QWebSocket* socket, const std::string& join_ref, const std::string& ref,
                              const std::string& topic, uint64_t since) {
    const uint64_t held = edits_.size();
    // Half the largest number leaves room for from + page_size to be added without overflow, while
    // still lying far beyond any page a test will reach.
    const uint64_t max = endless_catch_up ? std::numeric_limits<uint64_t>::max() / 2 : held;
    // A client that claims more than the server holds is brought back to the end and gets an empty
    // page. With 250 edits, pages of 100 and since 100, the reply says to_seq 200 and more true,
    // and edits 101 to 200 follow; since 200 gives 250 and more false.
    const uint64_t from = std::min(since, max);
    const uint64_t to = std::min<uint64_t>(max, from + page_size);
    reply(socket, join_ref, ref, topic, "ok",
          "{\"max_seq\":" + std::to_string(max) + ",\"since_seq\":" + std::to_string(from) +
              ",\"to_seq\":" + std::to_string(to) + ",\"more\":" + (to < max ? "true" : "false") + "}");
    // An endless catch-up promises numbers past the stored edits, so sending stops at what is
    // held.
    for (uint64_t seq = from + 1; seq <= std::min(to, held); ++seq) send_edit(socket, topic, seq);
}

void ChannelServer::send_edit(QWebSocket* socket, const std::string& topic, uint64_t seq) {
    send_binary(socket, edit_frame(topic, seq, edits_[seq - 1]));
}

void ChannelServer::send_edit_numbered(uint64_t seq, const std::string& bytes) {
    for (auto& [socket, client] : clients_) {
        // The number goes out unchecked, so a test can make gaps, repeats or numbers from the
        // future.
        if (!client.topic.empty()) send_binary(socket, edit_frame(client.topic, seq, bytes));
    }
}

void ChannelServer::broadcast(QWebSocket* from, const std::string& topic, const std::string& event,
                              const std::string& payload) {
    std::string frame{char(2), char(topic.size()), char(event.size())};
    frame += topic + event + payload;
    for (auto& [socket, client] : clients_) {
        // The sender is left out here, unlike with edits, which go back to their writer too.
        if (socket != from && client.topic == topic) send_binary(socket, frame);
    }
}

void ChannelServer::on_text(QWebSocket* socket, const std::string& text) {
    auto parsed = core::format::parse_json(text, core::format::RepeatedKeys::LaterWins);
    // A message is an array of join_ref, ref, topic, event and payload. Anything else is dropped
    // without a reply.
    if (!parsed || parsed->kind != JsonValue::Kind::Array || parsed->items().size() != 5) return;
    const auto& items = parsed->items();
    const auto text_of = [](const JsonValue& value) {
        return value.kind == JsonValue::Kind::String ? value.string() : std::string();
    };
    const std::string join_ref = text_of(items[0]);
    const std::string ref = text_of(items[1]);
    const std::string topic = text_of(items[2]);
    const std::string event = text_of(items[3]);
    if (topic == "phoenix" && event == "heartbeat") {
        if (answer_heartbeats) reply(socket, "", ref, topic, "ok", "{}");
    } else if (event == "phx_join") {
        // Counted before the refusal, so joins() includes refused attempts. A refused client gets
        // no topic from this join.
        ++joins_;
        if (refuse_joins) {
            reply(socket, join_ref, ref, topic, "error", "{\"reason\":" + json_quoted(*refuse_joins) + "}");
            return;
        }
        // The topic is set before the page goes out. Both happen in one handler, so no new edit
        // can fall between the catch-up and the live edits.
        clients_[socket].topic = topic;
        send_page(socket, join_ref, ref, topic, since_of(items[4]));
    } else if (event == "updates:fetch") {
        ++fetches_;
        send_page(socket, join_ref, ref, topic, since_of(items[4]));
    }
}

void ChannelServer::on_binary(QWebSocket* socket, const std::string& bytes) {
    if (bytes.size() < 5 || bytes[0] != 0) return;
    size_t lengths[4];
    size_t at = 5;
    // Through uint8_t because char may be signed: a length of 200 would otherwise turn negative
    // and then into a huge size_t.
    for (size_t i = 0; i < 4; ++i) lengths[i] = static_cast<uint8_t>(bytes[1 + i]);
    std::string fields[4];
    for (size_t i = 0; i < 4; ++i) {
        // A frame whose lengths run past its end is dropped whole, before anything is stored.
        if (at + lengths[i] > bytes.size()) return;
        fields[i] = bytes.substr(at, lengths[i]);
        at += lengths[i];
    }
    const auto& [join_ref, ref, topic, event] = fields;
    const std::string payload = bytes.substr(at);
    if (event.starts_with("update:push:")) {
        if (refuse_pushes) {
            reply(socket, join_ref, ref, topic, "error", "{\"reason\":" + json_quoted(*refuse_pushes) + "}");
            return;
        }
        // "update:push:" is 12 characters long; the rest is the writer's key.
        const std::string key = event.substr(12);
        // A repeated key is answered with ok but stored and sent no second time, so a writer that
        // missed the reply can push again. A refused push returns earlier and leaves its key
        // unused.
        if (keys_.insert(key).second) {
            edits_.push_back(payload);
            const uint64_t seq = edits_.size();
            reply(socket, join_ref, ref, topic, "ok", "{}");
            // The writer gets its own edit back as well, after the reply, and learns the edit's
            // number from it.
            for (auto& [other, client] : clients_) {
                if (client.topic == topic) send_edit(other, topic, seq);
            }
        } else {
            reply(socket, join_ref, ref, topic, "ok", "{}");
        }
    } else if (event == "cursor") {
        broadcast(socket, topic, "cursor:" + clients_[socket].name, payload);
    }
}

void ChannelServer::close_all() {
    // Closing may call on_gone, which erases from clients_, so the sockets are gathered first and
    // closed in a second loop.
    std::vector<QWebSocket*> sockets;
    for (auto& [socket, client] : clients_) sockets.push_back(socket);
    for (QWebSocket* socket : sockets) socket->close();
}

void ChannelServer::send_text_to_all(const std::string& text) {
    for (auto& [socket, client] : clients_) send_text(socket, text);
}

void ChannelServer::send_binary_to_all(const std::string& bytes) {
    for (auto& [socket, client] : clients_) send_binary(socket, bytes);
}

void ChannelServer::add_edit(const std::string& bytes) {
    // No key is recorded, so this edit takes the next number without ever counting as a repeat.
    edits_.push_back(bytes);
    for (auto& [socket, client] : clients_) {
        if (!client.topic.empty()) send_edit(socket, client.topic, edits_.size());
    }
}

}  // namespace penloft::app::sharing::testing
