/*
 * Listens on a local socket and turns each connection into at most one handler call. Bytes gather
 * in the socket until a NUL ends the message, which is then decoded, answered and handed to the
 * handler. The server owns the sockets it accepts, and the listener owns the server, so their
 * callbacks can use the listener directly.
 */
#include "penloft/app/single_instance/listener.h"

#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

namespace penloft::app::single_instance {

namespace {

// A message longer than any path is no request.
constexpr qsizetype max_message = 64 * 1024;

// Waits up to a second for a live program to accept; a socket file left behind refuses the
// connection.
bool someone_listens(const QString& name) {
    QLocalSocket probe;
    probe.connectToServer(name);
    return probe.waitForConnected(1000);
}

}  // namespace

Listener::Listener(Handler handler)
    : handler_(std::move(handler)), server_(std::make_unique<QLocalServer>()) {}

Listener::~Listener() = default;

std::unique_ptr<Listener> Listener::listen(const std::string& name, Handler handler) {
    const QString server_name = QString::fromStdString(name);
    std::unique_ptr<Listener> listener(new Listener(std::move(handler)));
    QLocalServer& server = *listener->server_;
    // Only this user's programs hand requests over.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    if (!server.listen(server_name)) {
        // The name is left from a program that ended without closing it, or is another's.
        if (server.serverError() != QAbstractSocket::AddressInUseError ||
            someone_listens(server_name))
            return nullptr;
        // Reached just when the address is in use and nobody answered, so a live program's socket
        // is not removed.
        QLocalServer::removeServer(server_name);
        if (!server.listen(server_name)) return nullptr;
    }
    QObject::connect(&server, &QLocalServer::newConnection,
                     [raw = listener.get()] { raw->take_connection(); });
    return listener;
}

void Listener::take_connection() {
    // One signal can stand for several waiting connections, so all are taken until none is left.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            // Peeking leaves an unfinished message in the socket for the next signal. The extra
            // byte tells a full buffer from an overlong one: 65,536 bytes without a NUL still
            // wait, 65,537 are cut off.
            const QByteArray received = socket->peek(max_message + 1);
            const qsizetype end = received.indexOf('\0');
            if (end < 0) {
                if (received.size() > max_message) socket->abort();
                return;
            }
            socket->read(end + 1);
            const auto request = decode(std::string_view(received.constData(), static_cast<size_t>(end)));
            if (!request) {
                socket->abort();
                return;
            }
            // Answered before the handler runs, so the later start does not wait while the request
            // is carried out.
            socket->write(taken_answer.data(), static_cast<qint64>(taken_answer.size()));
            socket->flush();
            socket->disconnectFromServer();
            handler_(*request);
        });
    }
}

}  // namespace penloft::app::single_instance
