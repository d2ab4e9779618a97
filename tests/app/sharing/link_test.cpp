// The share link: its edit queue, catch-up pages, server messages and notices, against the
// in-memory server under the manual dispatcher.
#include "penloft/app/sharing/link.h"

#include <gtest/gtest.h>

#include <limits>

#include "memory_server.h"
#include "ui/core/manual_dispatcher.h"

namespace penloft::app::sharing {
namespace PENLOFT_FILE_LOCAL {

using namespace std::chrono_literals;
using testing::MemoryServer;

// The id is 30 characters, so the topic built from it is 38 bytes. Its length has to fit the
// single length byte that broadcast writes.
constexpr std::string_view id = "plf_01j9zq3x7k8m2n4p6r8t0v2w4y";
const std::string topic = "penloft:" + std::string(id);

// Builds a string from byte values. Appending one char at a time keeps a zero byte, which a C
// string literal would cut at.
std::string bytes_text(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out.push_back(static_cast<char>(b));
    return out;
}

// A broadcast frame from the server on the link's topic.
Frame broadcast(std::string_view event, std::string_view payload) {
    // The header is the kind byte 2, then one byte each for the topic and event lengths, so both
    // must stay below 256. The payload has no length and runs to the end. For "update:42" the
    // header is 2, 38, 9.
    std::string bytes = bytes_text({2, static_cast<int>(topic.size()), static_cast<int>(event.size())});
    bytes += topic;
    bytes += event;
    bytes += payload;
    return Frame{FrameKind::Binary, bytes};
}

// Each test plays the server by hand: it reads what the link sent from the current line's received
// frames, answers with a raw frame, and runs the dispatcher until the link has dealt with it. Time
// moves only through advance_clock, so back-off delays are exact.
class LinkTest : public ::testing::Test {
protected:
    // On return the link has a line and has sent its join under ref 1, but nothing has answered
    // it. Tests therefore start with one received frame and no joined channel.
    LinkTest() {
        // The connector ignores the address it is given, so no socket is opened. The global has to
        // be in place before the link connects.
        app.set_global(SharingServer{std::string("ws://127.0.0.1:4000/"), MemoryServer::connector(server)});
        link = Link::connect(std::string(id), app);
        // The subscription is kept in a member for the whole test, and made before the dispatcher
        // first runs, so that events of the first connection are recorded too.
        events = app.subscribe<LinkEvent>(*link, [this](const ui::Entity<Link>&, const LinkEvent& event,
                                                        ui::App&) { seen.push_back(event); });
        dispatcher.run_until_idle();
    }

    // The line is looked up at each call and is that of the newest connection, so after a
    // reconnect the reply goes to the new one.
    void reply(std::string text) {
        server->line().send_text(std::move(text));
        dispatcher.run_until_idle();
    }
    // The join ref is fixed at "1", even when the test has joined again under another ref.
    // FetchFailuresAndCancelledFetches answers ref 6 this way after a join under ref 5, and
    // expects the answer to count.
    void reply_to(std::string_view ref, std::string_view status_and_response) {
        reply(R"(["1",")" + std::string(ref) + R"(",")" + topic + R"(","phx_reply",)" +
              std::string(status_and_response) + "]");
    }
    // A join's reply carries the same ref twice, as join ref and as message ref. The default page
    // says nothing is left to fetch, so the link goes straight on to its waiting edits.
    void accept_join(std::string_view ref, std::string_view page = R"({"max_seq":0,"since_seq":0,"to_seq":0,"more":false})") {
        reply("[\"" + std::string(ref) + "\",\"" + std::string(ref) + "\",\"" + topic +
              R"(","phx_reply",{"status":"ok","response":)" + std::string(page) + "}]");
    }
    void send_edit(vorn::Bytes bytes) {
        link->update(app, [&](Link& l, ui::Context<Link>& cx) { l.send_edit(std::move(bytes), cx); });
        dispatcher.run_until_idle();
    }
    // The reference points into a vector that grows when the client sends. Copy what is needed
    // before anything runs the dispatcher again.
    const Frame& last_sent() { return server->line().received.back(); }
    // Gives the notice texts in the order they came, since the start of the test or the last
    // seen.clear(). Other events are passed over.
    std::vector<std::string> notices() {
        std::vector<std::string> out;
        for (const auto& event : seen) {
            if (const auto* notice = std::get_if<LinkNotice>(&event)) out.push_back(notice->text);
        }
        return out;
    }
    // The push decoded as the server reads it: its ref, its event and its bytes.
    struct Push {
        std::string ref;
        std::string event;
        std::string bytes;
    };
    // A push has a longer header than a broadcast: the kind byte, then the lengths of join ref,
    // ref, topic and event. The frame must be at least those five bytes, as a failed EXPECT does
    // not stop the reading.
    static Push read_push(const Frame& frame) {
        EXPECT_EQ(frame.kind, FrameKind::Binary);
        const std::string& b = frame.bytes;
        size_t lengths[4];
        // Without the cast to unsigned, a length above 127 would turn negative where char is
        // signed, and then into a huge size_t.
        for (int i = 0; i < 4; ++i) lengths[i] = static_cast<uint8_t>(b[1 + i]);
        // With refs "1" and "2" and the 38-byte topic, the ref is at 5 + 1 = 6 and the event at 6
        // + 1 + 38 = 45. A 38-byte event then leaves the edit's bytes from 83 on.
        size_t at = 5 + lengths[0];
        Push push;
        push.ref = b.substr(at, lengths[1]);
        at += lengths[1] + lengths[2];
        push.event = b.substr(at, lengths[3]);
        push.bytes = b.substr(at + lengths[3]);
        return push;
    }

    // Declared first so that it is destroyed last: the app and the server are both built on a
    // reference to it.
    ui::ManualDispatcher dispatcher;
    ui::App app{dispatcher, 1};
    std::shared_ptr<MemoryServer> server = std::make_shared<MemoryServer>(dispatcher);
    // Optional because the link can only be made in the constructor's body, once the global is
    // set.
    std::optional<ui::Entity<Link>> link;
    ui::Subscription events;
    std::vector<LinkEvent> seen;
};

TEST_F(LinkTest, EditsQueuedBeforeTheJoinGoUpInOrderOneAtATime) {
    send_edit({1});
    send_edit({2});
    send_edit({3});
    EXPECT_EQ(link->read(app).waiting().size(), 3u);
    EXPECT_EQ(server->line().received.size(), 1u);
    accept_join("1");
    std::vector<std::string> keys;
    // The received count is the join plus the edits sent so far: 2 on the first pass, 4 on the
    // last. Each reply must release exactly one more edit.
    for (int edit = 1; edit <= 3; ++edit) {
        // One request in flight at a time.
        ASSERT_EQ(server->line().received.size(), static_cast<size_t>(1 + edit));
        Push push = read_push(last_sent());
        EXPECT_EQ(push.bytes, bytes_text({edit}));
        // "update:push:" is 12 characters and the edit's key the other 26.
        ASSERT_EQ(push.event.size(), 38u);
        EXPECT_TRUE(push.event.starts_with("update:push:"));
        keys.push_back(push.event.substr(12));
        reply_to(push.ref, R"({"status":"ok"})");
    }
    EXPECT_TRUE(link->read(app).waiting().empty());
    EXPECT_FALSE(link->read(app).sending());
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_NE(keys[1], keys[2]);
}

// The frames received are the join, then edit 1 three times under one key, then edit 2. A refusal
// must not let edit 2 past.
TEST_F(LinkTest, RefusedEditStaysFirstAndIsRetriedUnderItsKey) {
    accept_join("1");
    send_edit({1});
    Push first = read_push(last_sent());
    send_edit({2});
    reply_to(first.ref, R"({"status":"error","response":{"reason":"busy"}})");
    EXPECT_EQ(notices(), std::vector<std::string>{"the server would not take an edit: busy"});
    EXPECT_EQ(link->read(app).waiting().size(), 2u);
    // Retried on the back-off, not overtaken by the later edit.
    dispatcher.advance_clock(250ms);
    Push again = read_push(last_sent());
    EXPECT_EQ(again.event, first.event);
    EXPECT_EQ(again.bytes, first.bytes);
    reply_to(again.ref, R"({"status":"error","response":{"reason":"busy"}})");
    // The same refusal is told once.
    EXPECT_EQ(notices().size(), 1u);
    // The second refusal doubles the wait to 500 ms, so half of it brings no fourth frame and the
    // other half does.
    dispatcher.advance_clock(250ms);
    EXPECT_EQ(server->line().received.size(), 3u);
    dispatcher.advance_clock(250ms);
    Push third = read_push(last_sent());
    EXPECT_EQ(third.event, first.event);
    reply_to(third.ref, R"({"status":"ok"})");
    // The clock has not moved since the third reply: acceptance alone sends the next edit.
    Push second = read_push(last_sent());
    EXPECT_EQ(second.bytes, bytes_text({2}));
    reply_to(second.ref, R"({"status":"ok"})");
    EXPECT_TRUE(link->read(app).waiting().empty());
}

// A dropped connection is no refusal, so it gives no notice. The edit keeps its key across the
// reconnect, which marks the second push as the same edit.
TEST_F(LinkTest, EditWithoutAReplyStaysAndGoesUpAfterTheNextJoin) {
    accept_join("1");
    send_edit({9});
    Push lost = read_push(last_sent());
    server->line().close();
    dispatcher.run_until_idle();
    EXPECT_TRUE(notices().empty());
    EXPECT_EQ(link->read(app).waiting().size(), 1u);
    dispatcher.advance_clock(250ms);
    // Refs go on counting over a reconnect: the first join was 1, the lost push 2, so this join is
    // 3.
    accept_join("3");
    Push again = read_push(last_sent());
    EXPECT_EQ(again.event, lost.event);
}

TEST_F(LinkTest, ServerMessagesBecomeEvents) {
    accept_join("1");
    seen.clear();
    // An empty second half means the frame must give no event at all. Numbers reach up to the
    // largest uint64_t, one more is dropped, and a leading plus is allowed. Edits and cursors
    // count only as binary frames, cursor_gone only as text.
    const std::pair<Frame, std::optional<LinkEvent>> cases[] = {
        {broadcast("update:42", "ab"), ServerEdit{{'a', 'b'}, 42}},
        {broadcast("update:+42", ""), ServerEdit{{}, 42}},
        {broadcast("update:18446744073709551615", ""), ServerEdit{{}, 18446744073709551615ull}},
        {broadcast("update:", ""), std::nullopt},
        {broadcast("update:+", ""), std::nullopt},
        {broadcast("update:-3", ""), std::nullopt},
        {broadcast("update:4x", ""), std::nullopt},
        {broadcast("update: 4", ""), std::nullopt},
        {broadcast("update:18446744073709551616", ""), std::nullopt},
        {Frame{FrameKind::Text, R"([null,null,")" + topic + R"(","update:42",{}])"}, std::nullopt},
        {broadcast("cursor:", "c"), std::nullopt},
        {broadcast("cursor:a", "c"), RemoteCursor{"a", {'c'}}},
        {broadcast("cursor:" + std::string(65, 'n'), "c"), std::nullopt},
        {Frame{FrameKind::Text, R"([null,null,")" + topic + R"(","cursor_gone",{"sender":"a"}])"},
         RemoteCursorGone{"a"}},
        {Frame{FrameKind::Text, R"([null,null,")" + topic + R"(","cursor_gone",{"sender":1}])"},
         std::nullopt},
        {Frame{FrameKind::Text, R"([null,null,")" + topic + R"(","cursor_gone",{}])"}, std::nullopt},
        {broadcast("cursor_gone", "a"), std::nullopt},
        {broadcast("presence", "a"), std::nullopt},
    };
    for (const auto& [frame, expected] : cases) {
        SCOPED_TRACE(frame.bytes);
        seen.clear();
        server->line().send(frame);
        dispatcher.run_until_idle();
        if (!expected) {
            EXPECT_TRUE(seen.empty());
            continue;
        }
        ASSERT_EQ(seen.size(), 1u);
        // Comparing the kinds first keeps the std::get calls on the expected event from throwing.
        ASSERT_EQ(seen[0].index(), expected->index());
        if (const auto* edit = std::get_if<ServerEdit>(&seen[0])) {
            EXPECT_EQ(edit->seq, std::get<ServerEdit>(*expected).seq);
            EXPECT_EQ(edit->bytes, std::get<ServerEdit>(*expected).bytes);
        } else if (const auto* cursor = std::get_if<RemoteCursor>(&seen[0])) {
            EXPECT_EQ(cursor->sender, std::get<RemoteCursor>(*expected).sender);
            EXPECT_EQ(cursor->bytes, std::get<RemoteCursor>(*expected).bytes);
        } else {
            EXPECT_EQ(std::get<RemoteCursorGone>(seen[0]).sender,
                      std::get<RemoteCursorGone>(*expected).sender);
        }
    }
}

// The fetch asks from 5, where the join's page ended, and takes ref 2. The second page says there
// is no more, so the received count stays at two: the join and one fetch.
TEST_F(LinkTest, JoinPageFetchesWhileThereIsMore) {
    accept_join("1", R"({"max_seq":9,"since_seq":0,"to_seq":5,"more":true})");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(std::get<CatchUpPage>(seen[0]), (CatchUpPage{9, 0, 5, true}));
    EXPECT_EQ(last_sent().bytes,
              R"(["1","2",")" + topic + R"(","updates:fetch",{"since_seq":5}])");
    reply_to("2", R"({"status":"ok","response":{"max_seq":9,"since_seq":5,"to_seq":9,"more":false}})");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::get<CatchUpPage>(seen[1]), (CatchUpPage{9, 5, 9, false}));
    EXPECT_EQ(server->line().received.size(), 2u);
}

TEST_F(LinkTest, ACatchUpThatNeverEndsIsCutOff) {
    accept_join("1", R"({"max_seq":18446744073709551615,"since_seq":0,"to_seq":1,"more":true})");
    size_t fetches = 0;
    // Before each answer the line holds the join, the answered fetches and one open fetch, hence
    // fetches + 2. When the link gives up, that count no longer grows and the loop ends. The
    // second condition stops a link that never gives up at one fetch too many, which fails the
    // check below.
    for (uint64_t to = 2; server->line().received.size() == fetches + 2 && fetches <= max_catch_up_pages; ++to) {
        const std::string asked = last_sent().bytes;
        ASSERT_NE(asked.find("updates:fetch"), std::string::npos) << asked;
        ++fetches;
        // The text before the ref, ["1"," , is 6 characters long, which holds while the join ref
        // is a single digit.
        const std::string ref = asked.substr(6, asked.find('"', 6) - 6);
        // Each page moves on by one number, so the rule against pages that stand still does not
        // end the catch-up first.
        reply_to(ref, R"({"status":"ok","response":{"max_seq":18446744073709551615,"since_seq":)" +
                          std::to_string(to - 1) + R"(,"to_seq":)" + std::to_string(to) + R"(,"more":true}})");
    }
    EXPECT_EQ(fetches, max_catch_up_pages);
    EXPECT_EQ(notices(), std::vector<std::string>{"the rest of the penloft could not be fetched"});
}

// The page claims more but starts and ends at 5, so fetching from 5 could repeat forever. The link
// sends no fetch, and the single event leaves no room for a notice beside the page.
TEST_F(LinkTest, PagesThatDoNotMoveOnEndTheCatchUp) {
    accept_join("1", R"({"max_seq":9,"since_seq":5,"to_seq":5,"more":true})");
    EXPECT_EQ(seen.size(), 1u);
    EXPECT_EQ(server->line().received.size(), 1u);
}

std::string repeated(std::string_view text, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i) out += text;
    return out;
}

TEST_F(LinkTest, UnreadablePagesAndRefusalsGiveNotices) {
    // Order matters here: a refusal repeated with the same reason is told once, so the "gone" case
    // has to stand between the two that give no reason. In the last case "x" and 99 two-byte
    // characters make 199 bytes, and a hundredth would end at 201, so the cut falls before it.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"status":"ok","response":{"max_seq":-1,"since_seq":0,"to_seq":0,"more":false}})",
         "the server described the penloft in a way this app cannot read"},
        {R"({"status":"ok","response":{"max_seq":1.5,"since_seq":0,"to_seq":0,"more":false}})",
         "the server described the penloft in a way this app cannot read"},
        {R"({"status":"ok","response":{"max_seq":1,"since_seq":0,"to_seq":0}})",
         "the server described the penloft in a way this app cannot read"},
        {R"({"status":"error","response":{"reason":7}})",
         "the server would not open this penloft: for no reason it gave"},
        {R"({"status":"error","response":{"reason":"gone"}})", "the server would not open this penloft: gone"},
        {R"({"status":"error","response":{}})",
         "the server would not open this penloft: for no reason it gave"},
        // A huge reason is cut at a character's edge.
        {R"({"status":"error","response":{"reason":")" + std::string(1 << 20, 'x') + "\"}}",
         "the server would not open this penloft: " + std::string(max_reason_bytes, 'x') + "\u2026"},
        {R"({"status":"error","response":{"reason":"x)" + repeated("\u00e9", 1000) + "\"}}",
         "the server would not open this penloft: x" + repeated("\u00e9", 99) + "\u2026"},
    };
    int join = 1;
    for (const auto& [reply_body, expected] : cases) {
        SCOPED_TRACE(reply_body);
        seen.clear();
        const std::string ref = std::to_string(join);
        reply("[\"" + ref + "\",\"" + ref + "\",\"" + topic + R"(","phx_reply",)" + reply_body + "]");
        EXPECT_EQ(notices(), std::vector<std::string>{expected});
        // Leave the channel and join again for the next case.
        server->line().close();
        dispatcher.run_until_idle();
        dispatcher.advance_clock(20s);
        // Nothing but joins is sent in this test, so the number of attempts is also the ref of the
        // newest join.
        join = static_cast<int>(server->attempts.size());
    }
}

TEST_F(LinkTest, RepeatedJoinRefusalIsToldOncePerReason) {
    const auto refuse = [&](std::string_view ref, std::string_view reason) {
        reply("[\"" + std::string(ref) + "\",\"" + std::string(ref) + "\",\"" + topic +
              R"(","phx_reply",{"status":"error","response":{"reason":")" + std::string(reason) + "\"}}]");
        // Long enough for the back-off to run out, so the link has joined again on a new line
        // before the next refusal is sent.
        dispatcher.advance_clock(20s);
    };
    refuse("1", "full");
    refuse("2", "full");
    refuse("3", "closed");
    EXPECT_EQ(notices(), (std::vector<std::string>{"the server would not open this penloft: full",
                                                   "the server would not open this penloft: closed"}));
}

// The refs run join 1, fetch 2, join 3, fetch 4, join 5, fetch 6. Fetch 4 is never answered:
// closing the line cancels it.
TEST_F(LinkTest, FetchFailuresAndCancelledFetches) {
    accept_join("1", R"({"max_seq":9,"since_seq":0,"to_seq":5,"more":true})");
    reply_to("2", R"({"status":"error"})");
    EXPECT_EQ(notices(), std::vector<std::string>{"the rest of the penloft could not be fetched"});
    seen.clear();
    server->line().close();
    dispatcher.run_until_idle();
    dispatcher.advance_clock(250ms);
    accept_join("3", R"({"max_seq":9,"since_seq":0,"to_seq":5,"more":true})");
    // A reconnect cancels the fetch in flight without a word.
    server->line().close();
    dispatcher.run_until_idle();
    EXPECT_TRUE(notices().empty());
    // Neither join lasted through a heartbeat, so the back-off has grown.
    dispatcher.advance_clock(500ms);
    accept_join("5", R"({"max_seq":9,"since_seq":0,"to_seq":5,"more":true})");
    // A number given as a string is as unreadable as a missing one.
    reply_to("6", R"({"status":"ok","response":{"max_seq":"9"}})");
    EXPECT_EQ(notices(), std::vector<std::string>{"the server described the penloft in a way this app cannot read"});
}

TEST_F(LinkTest, RaisedSequenceIsWhatTheNextJoinAsksFrom) {
    accept_join("1", R"({"max_seq":6,"since_seq":6,"to_seq":6,"more":false})");
    link->update(app, [](Link& l, ui::Context<Link>& cx) {
        // The join left the link at 6. Seven is the next number and is taken, 3 lies behind and
        // changes nothing, and 9 would skip 8.
        l.raise_last_seq(7, cx);
        l.raise_last_seq(3, cx);
        // Past the next number and past every page: not the server's numbering.
        l.raise_last_seq(std::numeric_limits<uint64_t>::max(), cx);
        l.raise_last_seq(9, cx);
    });
    EXPECT_EQ(link->read(app).last_seq(), 7u);
    server->line().close();
    dispatcher.run_until_idle();
    dispatcher.advance_clock(250ms);
    EXPECT_EQ(last_sent().bytes, R"(["2","2",")" + topic + R"(","phx_join",{"since_seq":7}])");
}

// Unlike an edit, a cursor position is not held back in the queue for sending: before the join is
// accepted the line has only the join. Its event is plain "cursor", with no key.
TEST_F(LinkTest, CursorGoesUpOnlyWhenJoined) {
    link->update(app, [](Link& l, ui::Context<Link>& cx) { l.send_cursor({1, 2}, cx); });
    dispatcher.run_until_idle();
    EXPECT_EQ(server->line().received.size(), 1u);
    accept_join("1");
    link->update(app, [](Link& l, ui::Context<Link>& cx) { l.send_cursor({1, 2}, cx); });
    dispatcher.run_until_idle();
    Push push = read_push(last_sent());
    EXPECT_EQ(push.event, "cursor");
    EXPECT_EQ(push.bytes, bytes_text({1, 2}));
}

}  // namespace
}  // namespace penloft::app::sharing
