/*
 * Implements the sharing transport over QWebSocket. qt_connect checks the address, opens a socket
 * and waits for its first connected or error signal, then hands the connected socket to a
 * QtConnection. From there Qt's signals go through arrive into an inbox, the poke callback tells
 * the owner that something came, and the owner takes items out with poll. The end of the
 * connection travels through the same inbox, behind the frames received before it.
 */
#include "penloft/app/sharing/qt_transport.h"

#include <QAbstractSocket>
#include <QUrl>
#include <QWebSocket>

#include <deque>

#include "penloft/app/sharing/endpoint.h"
#include "ui/core/oneshot.h"

namespace penloft::app::sharing {

namespace {

class QtConnection final : public Connection {
public:
    // The handlers capture `this`, so the destructor cuts them off before the members go. An error
    // and a disconnect may both be signalled for one failure; arrive keeps whichever comes first.
    explicit QtConnection(std::unique_ptr<QWebSocket> socket) : socket_(std::move(socket)) {
        QObject::connect(socket_.get(), &QWebSocket::textMessageReceived,
                         [this](const QString& text) {
                             const QByteArray utf8 = text.toUtf8();
                             arrive(Frame{FrameKind::Text, std::string(utf8.data(), utf8.size())});
                         });
        QObject::connect(socket_.get(), &QWebSocket::binaryMessageReceived,
                         [this](const QByteArray& bytes) {
                             arrive(Frame{FrameKind::Binary, std::string(bytes.data(), bytes.size())});
                         });
        QObject::connect(socket_.get(), &QWebSocket::disconnected,
                         [this] { arrive(ConnectionEnded{"the server closed the connection"}); });
        QObject::connect(socket_.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), [this] {
            arrive(ConnectionEnded{socket_->errorString().toStdString()});
        });
    }
    ~QtConnection() override {
        // Dropped without a closing handshake of its own; the signals must not reach this.
        socket_->disconnect();
        socket_->abort();
    }

    std::expected<void, std::string> send(const Frame& frame) override {
        // ended_ is tested as well as the socket's own state, so nothing is sent once the end has
        // been queued.
        if (ended_ || !socket_->isValid()) return std::unexpected(std::string("the connection is closed"));
        const qint64 sent =
            frame.kind == FrameKind::Text
                ? socket_->sendTextMessage(QString::fromUtf8(frame.bytes.data(),
                                                             static_cast<qsizetype>(frame.bytes.size())))
                : socket_->sendBinaryMessage(
                      QByteArray(frame.bytes.data(), static_cast<qsizetype>(frame.bytes.size())));
        // The negative case is tested first, because -1 cast to size_t would pass for a huge
        // count. A partial send counts as a failure.
        if (sent < 0 || static_cast<size_t>(sent) < frame.bytes.size()) {
            return std::unexpected(socket_->errorString().toStdString());
        }
        socket_->flush();
        return {};
    }

    // Nothing returned means nothing is waiting now, not that the connection has ended: that is an
    // item of its own, ConnectionEnded.
    std::optional<Incoming> poll() override {
        if (inbox_.empty()) return std::nullopt;
        Incoming item = std::move(inbox_.front());
        inbox_.pop_front();
        return item;
    }

    void on_incoming(std::function<void()> poke) override {
        poke_ = std::move(poke);
        // Items may have been queued before a callback was set. They get one poke however many
        // there are, so the callback's owner has to poll until the inbox is empty.
        if (!inbox_.empty() && poke_) poke_();
    }

private:
    // Once a ConnectionEnded is queued, later items are dropped, which makes it the last one. The
    // item is stored before the poke so that a poll from inside the callback finds it.
    void arrive(Incoming item) {
        if (ended_) return;
        ended_ = std::holds_alternative<ConnectionEnded>(item);
        inbox_.push_back(std::move(item));
        if (poke_) poke_();
    }

    std::unique_ptr<QWebSocket> socket_;
    std::deque<Incoming> inbox_;
    std::function<void()> poke_;
    bool ended_ = false;
};

// Splits failures to reach or keep the host, reported as Io, from the rest, such as a failed TLS
// handshake, reported as Websocket.
bool is_network_error(QAbstractSocket::SocketError error) {
    switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
        case QAbstractSocket::HostNotFoundError:
        case QAbstractSocket::NetworkError:
        case QAbstractSocket::SocketTimeoutError:
        case QAbstractSocket::RemoteHostClosedError:
            return true;
        default:
            return false;
    }
}

}  // namespace

ui::Task<ConnectResult> qt_connect(std::string address) {
    auto endpoint = parse_endpoint(address);
    if (!endpoint) co_return std::unexpected(TransportError{TransportError::Kind::BadAddress, address});
    auto socket = std::make_unique<QWebSocket>();
    // A message may be spread over several frames, so the message and the single frame are each
    // limited.
    socket->setMaxAllowedIncomingMessageSize(max_incoming_message);
    socket->setMaxAllowedIncomingFrameSize(max_incoming_message);
    // Either signal may come first, and both may come; the first one settles the attempt.
    using Outcome = std::optional<TransportError>;
    auto [sender, receiver] = ui::oneshot<Outcome>();
    // Both handlers need the one sender, so they share it.
    auto settle = std::make_shared<ui::OneshotSender<Outcome>>(std::move(sender));
    QObject::connect(socket.get(), &QWebSocket::connected, [settle] { settle->send(std::nullopt); });
    QObject::connect(socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                     [settle, raw = socket.get()](QAbstractSocket::SocketError error) {
                         settle->send(TransportError{is_network_error(error)
                                                         ? TransportError::Kind::Io
                                                         : TransportError::Kind::Websocket,
                                                     raw->errorString().toStdString()});
                     });
    // Opened only after the handlers are in place, so that neither outcome can be missed.
    socket->open(QUrl(QString::fromStdString(address)));
    auto outcome = co_await receiver.receive();
    // Removes the two settling handlers before the socket changes hands; QtConnection then makes
    // its own connections.
    socket->disconnect();
    // Two layers of optional: an empty outer one means the sender went away unsettled, an empty
    // inner one means connected, and a filled inner one holds the error.
    if (!outcome) co_return std::unexpected(TransportError{TransportError::Kind::Io, "abandoned"});
    if (*outcome) {
        socket->abort();
        co_return std::unexpected(std::move(**outcome));
    }
    co_return std::make_unique<QtConnection>(std::move(socket));
}

}  // namespace penloft::app::sharing
