// The websocket transport against the test's channel server on the loopback address.
#include "penloft/app/sharing/qt_transport.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include "channel_server.h"
#include "live_loop.h"
#include "ui/core/app.h"

namespace penloft::app::sharing {
namespace PENLOFT_FILE_LOCAL {

using namespace std::chrono_literals;

// Drives qt_connect and the Connection it yields against real sockets, under a dispatcher the test
// steps by hand. The fixture's connect() spawns the call as a foreground task and pumps events
// until an outcome lands in a local optional. The tests then check either the error inside the
// outcome or the items drawn from poll(). A wait that depends on the network goes through
// testing::run_until, while the address check must settle on the dispatcher alone.
class QtTransportTest : public ::testing::Test {
protected:
    // Connects and waits for the outcome.
    std::optional<ConnectResult> connect(std::string address) {
        std::optional<ConnectResult> outcome;
        // The task writes to outcome by reference, so outcome is declared first: locals are
        // destroyed in reverse order, and the task goes before what it writes to.
        auto task = app.foreground().spawn([&, address]() -> ui::Task<void> {
            outcome.emplace(co_await qt_connect(address));
        });
        // The result of run_until is not looked at here. An outcome that never came shows as an
        // empty optional, so callers assert the optional before they look into it.
        testing::run_until(dispatcher, [&] { return outcome.has_value(); });
        return outcome;
    }

    // Declared first, so the Qt application is there before the dispatcher and the app and is
    // destroyed after both.
    testing::QtApplicationScope qt;
    ui::ManualDispatcher dispatcher;
    ui::App app{dispatcher, 1};
};

TEST_F(QtTransportTest, RefusesAddressesThatAreNotPlainWebsockets) {
    for (std::string address : {"wss://127.0.0.1:4000/penloft/websocket?vsn=2.0.0",
                                "http://127.0.0.1:4000/", "not an address", "ws://"}) {
        SCOPED_TRACE(address);
        std::optional<ConnectResult> outcome;
        auto task = app.foreground().spawn([&, address]() -> ui::Task<void> {
            outcome.emplace(co_await qt_connect(address));
        });
        // Settled without any network event.
        dispatcher.run_until_idle();
        // Two layers are checked in turn: the optional says that the task finished, the result
        // inside it says whether it connected.
        ASSERT_TRUE(outcome);
        ASSERT_FALSE(*outcome);
        EXPECT_EQ(outcome->error().kind, TransportError::Kind::BadAddress);
        EXPECT_EQ(outcome->error().detail, address);
    }
}

TEST_F(QtTransportTest, ClosedPortFailsWithIo) {
    // Listening on port 0 makes the system pick a free port. The number is read before close(),
    // since serverPort() gives 0 once the server no longer listens.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const uint16_t port = probe.serverPort();
    probe.close();
    auto outcome = connect("ws://127.0.0.1:" + std::to_string(port) + "/penloft/websocket?vsn=2.0.0");
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(*outcome);
    EXPECT_EQ(outcome->error().kind, TransportError::Kind::Io);
}

TEST_F(QtTransportTest, CarriesFramesBothWaysUntilTheServerCloses) {
    testing::ChannelServer server;
    auto outcome = connect(server.address());
    ASSERT_TRUE(outcome && *outcome);
    // The stars go through the optional, the result and the pointer held in it. The connection
    // belongs to outcome, which must outlive this reference.
    Connection& connection = ***outcome;
    int pokes = 0;
    connection.on_incoming([&] { ++pokes; });
    ASSERT_TRUE(connection.send(Frame{FrameKind::Text, R"([null,"1","phoenix","heartbeat",{}])"}));
    std::vector<Incoming> received;
    // Takes everything poll() has and is true once anything is in received. Clear received before
    // each wait, or an older item would end it at once.
    const auto next = [&] {
        while (auto item = connection.poll()) received.push_back(std::move(*item));
        return !received.empty();
    };
    ASSERT_TRUE(testing::run_until(dispatcher, next));
    EXPECT_GT(pokes, 0);
    ASSERT_TRUE(std::holds_alternative<Frame>(received[0]));
    EXPECT_EQ(std::get<Frame>(received[0]),
              (Frame{FrameKind::Text, R"([null,"1","phoenix","phx_reply",{"status":"ok","response":{}}])"}));
    received.clear();
    // The length is given because the bytes hold a zero: without it the string would stop after
    // five of the seven.
    server.send_binary_to_all(std::string("\x02\x01\x01te\x00\xff", 7));
    ASSERT_TRUE(testing::run_until(dispatcher, next));
    EXPECT_EQ(std::get<Frame>(received[0]), (Frame{FrameKind::Binary, std::string("\x02\x01\x01te\x00\xff", 7)}));
    received.clear();
    server.close_all();
    ASSERT_TRUE(testing::run_until(dispatcher, next));
    EXPECT_TRUE(std::holds_alternative<ConnectionEnded>(received.back()));
}

TEST_F(QtTransportTest, AMessagePastTheBoundEndsTheConnectionUnread) {
    testing::ChannelServer server;
    for (const FrameKind kind : {FrameKind::Binary, FrameKind::Text}) {
        auto outcome = connect(server.address());
        ASSERT_TRUE(outcome && *outcome);
        Connection& connection = ***outcome;
        std::vector<Incoming> received;
        // Waits for the end, not for the first item, so a frame delivered ahead of it would still
        // be caught by the check below.
        const auto ended = [&] {
            while (auto item = connection.poll()) received.push_back(std::move(*item));
            return !received.empty() && std::holds_alternative<ConnectionEnded>(received.back());
        };
        // One byte past the limit. The filler is ASCII, so the size is the same when it goes out
        // as text.
        const std::string huge(max_incoming_message + 1, '[');
        if (kind == FrameKind::Binary) {
            server.send_binary_to_all(huge);
        } else {
            server.send_text_to_all(huge);
        }
        ASSERT_TRUE(testing::run_until(dispatcher, ended));
        for (const auto& item : received) EXPECT_FALSE(std::holds_alternative<Frame>(item));
    }
}

TEST_F(QtTransportTest, ServerRefusesOtherPaths) {
    testing::ChannelServer server;
    auto outcome = connect("ws://127.0.0.1:" + std::to_string(server.port()) + "/other");
    ASSERT_TRUE(outcome);
    if (!*outcome) return;  // refused during the handshake
    Connection& connection = ***outcome;
    std::optional<Incoming> item;
    // poll() hands an item over once, so the predicate keeps it in item for the check that
    // follows.
    ASSERT_TRUE(testing::run_until(dispatcher, [&] { return (item = connection.poll()).has_value(); }));
    EXPECT_TRUE(std::holds_alternative<ConnectionEnded>(*item));
}

}  // namespace
}  // namespace penloft::app::sharing
