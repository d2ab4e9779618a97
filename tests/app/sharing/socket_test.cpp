// The socket and its driver under the manual dispatcher's clock, against an in-memory server.
#include "penloft/app/sharing/socket.h"

#include <gtest/gtest.h>

#include "memory_server.h"
#include "penloft/app/sharing/since_seq.h"
#include "ui/core/manual_dispatcher.h"

namespace penloft::app::sharing {
namespace PENLOFT_FILE_LOCAL {

using namespace std::chrono_literals;
using testing::MemoryServer;

// Follows one Socket through connecting, joining, heartbeats, requests and resets. The
// MemoryServer records each connection attempt and keeps a line for each accepted connection, on
// which tests read what was sent and play the server's answers by hand. Time is the dispatcher's
// manual clock, so waits can be measured exactly. Frames are JSON arrays of join ref, ref, topic,
// event and payload, and the refs count on across connections, which is why tests can name the
// next one in advance.
constexpr std::string_view topic = "penloft:plf_01j9zq3x7k8m2n4p6r8t0v2w4y";

class SocketTest : public ::testing::Test {
protected:
    // Socket::open is given only a topic and the app, so the server has to be set as a global
    // before any test opens a socket.
    SocketTest() {
        app.set_global(SharingServer{std::string("ws://127.0.0.1:4000/"), MemoryServer::connector(server)});
    }

    // Subscribes before the dispatcher runs, so that events of the first attempt are not missed.
    // On return the attempt has been made and, if the server accepted it, the join has been sent.
    ui::Entity<Socket> open() {
        auto socket = Socket::open(std::string(topic), app);
        events = app.subscribe<SocketEvent>(socket, [this](const ui::Entity<Socket>&,
                                                           const SocketEvent& event, ui::App&) {
            seen.push_back(event);
        });
        dispatcher.run_until_idle();
        return socket;
    }
    SocketState state(const ui::Entity<Socket>& socket) { return socket.read(app).state(); }
    // Looks at the server's current line only: after a reconnect the list starts over with the new
    // join.
    std::vector<std::string> sent_texts() {
        std::vector<std::string> out;
        for (const auto& frame : server->line().received) out.push_back(frame.bytes);
        return out;
    }
    void reply(std::string text) {
        server->line().send_text(std::move(text));
        dispatcher.run_until_idle();
    }
    // The join carries one number as both its join ref and its ref, so the reply repeats ref
    // twice. It must be the number of the join last sent.
    void accept_join(std::string_view ref) {
        reply("[\"" + std::string(ref) + "\",\"" + std::string(ref) + "\",\"" + std::string(topic) +
              R"(","phx_reply",{"status":"ok","response":{}}])");
    }

    ui::ManualDispatcher dispatcher;
    ui::App app{dispatcher, 1};
    std::shared_ptr<MemoryServer> server = std::make_shared<MemoryServer>(dispatcher);
    ui::Subscription events;
    std::vector<SocketEvent> seen;
};

TEST_F(SocketTest, FirstConnectionJoinsWithRefOne) {
    auto socket = open();
    // With no payload set, the join asks for everything from sequence 0.
    EXPECT_EQ(sent_texts(), std::vector<std::string>{
                                R"(["1","1","penloft:plf_01j9zq3x7k8m2n4p6r8t0v2w4y","phx_join",{"since_seq":0}])"});
    EXPECT_EQ(state(socket), SocketState::Joining);
    accept_join("1");
    EXPECT_EQ(state(socket), SocketState::Joined);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<JoinReply>(seen[0]).status, "ok");
}

TEST_F(SocketTest, BacksOffAgainstAClosedPort) {
    server->refusing = true;
    auto socket = open();
    const auto start = dispatcher.now();
    // 400 steps of 125 ms make 50 s. The eight waits below add up to 45.75 s, so the ninth attempt
    // falls inside the loop and the tenth, 15 s later, does not.
    for (int step = 0; step < 400; ++step) {
        dispatcher.advance_clock(125ms);
        // Between attempts the socket waits closed.
        if (server->attempts.size() < 9) {
            EXPECT_TRUE(state(socket) == SocketState::Closed || state(socket) == SocketState::Connecting);
        }
    }
    ASSERT_GE(server->attempts.size(), 9u);
    // The first attempt is made without any wait.
    EXPECT_EQ(server->attempts[0], start);
    std::vector<std::chrono::milliseconds> waits;
    for (size_t i = 1; i < 9; ++i) {
        waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(server->attempts[i] -
                                                                              server->attempts[i - 1]));
    }
    // The wait doubles from 250 ms to 8 s and then stays at 15 s.
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{250ms, 500ms, 1s, 2s, 4s, 8s, 15s, 15s}));
    EXPECT_EQ(state(socket), SocketState::Closed);
    // Only the first failure is told.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<Unreachable>(seen[0]).address, "ws://127.0.0.1:4000/");
}

TEST_F(SocketTest, UnansweredHeartbeatResetsAtTheNextTick) {
    auto socket = open();
    accept_join("1");
    dispatcher.advance_clock(30s);
    EXPECT_EQ(sent_texts().back(), R"([null,"2","phoenix","heartbeat",{}])");
    // The heartbeat sent at 30 s, ref 2, has no reply by the tick at 60 s, so that tick drops the
    // connection where it would have sent another.
    dispatcher.advance_clock(30s);
    EXPECT_EQ(state(socket), SocketState::Closed);
    EXPECT_TRUE(server->line().dropped_by_client);
    const auto reset_at = dispatcher.now();
    // A payload set while the socket is closed is the one the next join carries.
    socket.update(app, [](Socket& s, ui::Context<Socket>&) { s.set_join_payload(since_seq_payload(7)); });
    dispatcher.advance_clock(250ms);
    ASSERT_EQ(server->lines.size(), 2u);
    EXPECT_EQ(server->attempts.back() - reset_at, 250ms);
    // The ref goes on from the heartbeat's 2 to 3 on the new connection.
    EXPECT_EQ(sent_texts(), std::vector<std::string>{
                                R"(["3","3","penloft:plf_01j9zq3x7k8m2n4p6r8t0v2w4y","phx_join",{"since_seq":7}])"});
}

TEST_F(SocketTest, AnsweredHeartbeatOnlyClearsThePendingOne) {
    auto socket = open();
    accept_join("1");
    dispatcher.advance_clock(30s);
    // The status is an error on purpose: a reply to the pending ref is enough, whatever it says.
    reply(R"([null,"2","phoenix","phx_reply",{"status":"error"}])");
    dispatcher.advance_clock(30s);
    EXPECT_EQ(state(socket), SocketState::Joined);
    EXPECT_EQ(sent_texts().back(), R"([null,"3","phoenix","heartbeat",{}])");
}

TEST_F(SocketTest, RefusedJoinResetsAndBacksOff) {
    auto socket = open();
    const auto refuse = [&](std::string_view ref) {
        reply("[\"" + std::string(ref) + "\",\"" + std::string(ref) + "\",\"" + std::string(topic) +
              R"(","phx_reply",{"status":"error","response":{"reason":"x"}}])");
    };
    // The first refusal costs a wait of 250 ms, the second 500 ms, seen below as one quiet step of
    // 250 ms and one that reconnects.
    refuse("1");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<JoinReply>(seen[0]).status, "error");
    EXPECT_EQ(state(socket), SocketState::Closed);
    dispatcher.advance_clock(250ms);
    ASSERT_EQ(server->lines.size(), 2u);
    refuse("2");
    // A server that keeps refusing is not asked again every 250 ms.
    dispatcher.advance_clock(250ms);
    EXPECT_EQ(server->lines.size(), 2u);
    dispatcher.advance_clock(250ms);
    EXPECT_EQ(server->lines.size(), 3u);
    // A join the server drops at once does not end the back-off: the next wait is longer still.
    accept_join("3");
    server->line().close();
    dispatcher.run_until_idle();
    dispatcher.advance_clock(500ms);
    EXPECT_EQ(server->lines.size(), 3u);
    dispatcher.advance_clock(500ms);
    EXPECT_EQ(server->lines.size(), 4u);
    // After a join that lasted through a heartbeat the first wait is short again.
    accept_join("4");
    dispatcher.advance_clock(30s);
    // The fourth join had ref 4, so the heartbeat sent 30 s later is ref 5. Its answer is what
    // shortens the next wait to 250 ms.
    reply(R"([null,"5","phoenix","phx_reply",{"status":"ok","response":{}}])");
    server->line().close();
    dispatcher.run_until_idle();
    dispatcher.advance_clock(250ms);
    EXPECT_EQ(server->lines.size(), 5u);
}

TEST_F(SocketTest, AServerThatTakesTheJoinAndHangsUpIsBackedOffFrom) {
    auto socket = open();
    for (int join = 0; join < 8; ++join) {
        // No connection lasts until a heartbeat, so joins are the only messages and the refs run 1
        // to 8.
        accept_join(std::to_string(join + 1));
        server->line().close();
        dispatcher.run_until_idle();
        const size_t lines = server->lines.size();
        while (server->lines.size() == lines) dispatcher.advance_clock(125ms);
    }
    std::vector<std::chrono::milliseconds> waits;
    for (size_t i = 1; i < server->attempts.size(); ++i) {
        waits.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(server->attempts[i] -
                                                                              server->attempts[i - 1]));
    }
    // The same waits as against a closed port: being joined does not by itself start the back-off
    // over.
    EXPECT_EQ(waits, (std::vector<std::chrono::milliseconds>{250ms, 500ms, 1s, 2s, 4s, 8s, 15s, 15s}));
}

TEST_F(SocketTest, NothingIsSentUnlessJoined) {
    auto socket = open();
    socket.update(app, [](Socket& s, ui::Context<Socket>&) {
        // The join is still unanswered here. The push goes nowhere, and the request returns
        // nothing to wait on.
        s.push("cursor", vorn::Bytes{1});
        EXPECT_FALSE(s.request("updates:fetch", since_seq_payload(0)));
    });
    dispatcher.run_until_idle();
    EXPECT_EQ(server->line().received.size(), 1u);  // the join alone
}

TEST_F(SocketTest, RequestsResolveWithTheirReplyOrAsCancelled) {
    auto socket = open();
    accept_join("1");
    auto first = socket.update(app, [](Socket& s, ui::Context<Socket>&) {
        return s.request("updates:fetch", since_seq_payload(0));
    });
    auto second = socket.update(app, [](Socket& s, ui::Context<Socket>&) {
        return s.request("updates:fetch", since_seq_payload(1));
    });
    dispatcher.run_until_idle();
    ASSERT_TRUE(first && second);
    // Index 0 is the join. Requests carry its ref first and then a ref of their own, 2 for this
    // one and 3 for the second.
    EXPECT_EQ(sent_texts()[1],
              R"(["1","2","penloft:plf_01j9zq3x7k8m2n4p6r8t0v2w4y","updates:fetch",{"since_seq":0}])");
    // An unknown ref is dropped without effect.
    reply(R"(["1","99","x","phx_reply",{"status":"ok"}])");
    // The topic is not the socket's, yet the request resolves: replies are matched by ref.
    reply(R"(["1","2","x","phx_reply",{"status":"ok","response":{"a":1}}])");
    auto answered = first->try_receive();
    // The outer layer is empty while no outcome is there; the inner one is empty if the request
    // was cancelled.
    ASSERT_TRUE(answered && *answered);
    EXPECT_EQ((*answered)->status, "ok");
    EXPECT_EQ(write_json(std::get<Json>((*answered)->response)), R"({"a":1})");
    EXPECT_FALSE(second->try_receive());
    server->line().close();
    dispatcher.run_until_idle();
    auto cancelled = second->try_receive();
    ASSERT_TRUE(cancelled);
    EXPECT_FALSE(*cancelled);
    EXPECT_EQ(state(socket), SocketState::Closed);
}

TEST_F(SocketTest, RoutesServerMessagesByTopic) {
    auto socket = open();
    accept_join("1");
    // Removes the join's reply, so that only routed messages are counted.
    seen.clear();
    reply(R"([null,null,"penloft:other","cursor",{}])");
    reply(R"([null,null,"penloft:plf_01j9zq3x7k8m2n4p6r8t0v2w4y","cursor_gone",{"sender":"a"}])");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<ServerMessage>(seen[0]).event, "cursor_gone");
    EXPECT_EQ(state(socket), SocketState::Joined);
    // An error on the connection's own topic, not the document's, also closes the socket.
    reply(R"([null,null,"phoenix","phx_error",{}])");
    EXPECT_EQ(state(socket), SocketState::Closed);
}

TEST_F(SocketTest, DamagedFramesAreDroppedAndTheChannelStays) {
    auto socket = open();
    accept_join("1");
    seen.clear();
    // These range from broken JSON and invalid UTF-8 to well-formed arrays with a wrong field,
    // such as a number for the topic or a reply without a status.
    for (std::string_view damaged :
         {"", "[", "{}", R"([null,null,7,"e",{}])", R"(["1","1","t","phx_reply",{}])", "\xff\xfe",
          R"([null,null,"t",null,{}])"}) {
        reply(std::string(damaged));
    }
    // Explicit lengths keep the zero bytes, which would otherwise end the string.
    for (std::string bytes : {std::string(), std::string("\x07"), std::string("\x00\x00\x00", 3),
                              std::string("\x02\x09\x01t", 4)}) {
        server->line().send(Frame{FrameKind::Binary, bytes});
    }
    dispatcher.run_until_idle();
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(state(socket), SocketState::Joined);
}

TEST_F(SocketTest, DroppingTheSocketEndsItsConnection) {
    {
        auto socket = open();
        accept_join("1");
    }
    // The handle went with the block above; the subscription is released as well before the
    // dispatcher runs.
    events = {};
    dispatcher.run_until_idle();
    EXPECT_TRUE(server->line().dropped_by_client);
    // Longer than the longest wait of 15 s and than two heartbeat ticks, so a reconnect still
    // planned would show as a second line.
    dispatcher.advance_clock(60s);
    EXPECT_EQ(server->lines.size(), 1u);
}

}  // namespace
}  // namespace penloft::app::sharing
