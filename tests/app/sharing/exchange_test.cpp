// The exchange: edits between windows of one document, and the document's share.
#include "penloft/app/sharing/exchange.h"

#include <gtest/gtest.h>

#include <random>

#include "exchange_fixture.h"
#include "memory_server.h"
#include "penloft/shared/fixture/nodes.h"
#include "ui/core/manual_dispatcher.h"

namespace penloft::app::sharing {
namespace PENLOFT_FILE_LOCAL {

using namespace std::chrono_literals;
using testing::MemoryServer;
using testing::TestView;

constexpr std::string_view id = "plf_01j9zq3x7k8m2n4p6r8t0v2w4y";
// The topic is 38 bytes long, which fits the one-byte length that server_sends writes for it.
const std::string topic = "penloft:" + std::string(id);

// Everything here runs on a manual dispatcher, so the link and the server move only when a test
// calls run_until_idle or advance_clock. That is what lets a test look at the states in between,
// such as "connecting" and "joining".
class ExchangeTest : public ::testing::Test {
protected:
    // The members below are initialised before this body runs, so server already exists when its
    // connector is stored. The global must be set before a test calls Link::connect, which is
    // given only the id and the app.
    ExchangeTest() {
        app.set_global(SharingServer{std::string("ws://127.0.0.1:4000/"), MemoryServer::connector(server)});
    }

    // The exchange's messages land in printed instead of on a terminal. The callback holds this
    // fixture, so several exchanges made in one test all write to the same vector.
    ui::Entity<Exchange> make_exchange() {
        return app.new_entity<Exchange>([this](ui::Context<Exchange>&) {
            return Exchange([this](std::string_view line) { printed.emplace_back(line); });
        });
    }
    std::shared_ptr<TestView> first_view(std::string text = "The quick fox") {
        return std::make_shared<TestView>(
            core::Session::from_document(shared::fixture::text_node(std::move(text))));
    }
    // The window id is the exchange's key: a second view under the same id takes the first one's
    // place. The view also goes into views, because deliver reports changes only for the views
    // listed there.
    void add(const ui::Entity<Exchange>& exchange, uint64_t window, const std::shared_ptr<TestView>& view) {
        exchange.update(app, [&](Exchange& x, ui::Context<Exchange>&) { x.add_window(ui::EntityId{window}, view); });
        views.push_back(view);
    }
    // The reports come first, since they are what queues work for the link; running the dispatcher
    // then carries that work out.
    void deliver(const ui::Entity<Exchange>& exchange) {
        testing::deliver_changes(app, exchange, views);
        dispatcher.run_until_idle();
    }
    std::string status(const ui::Entity<Exchange>& exchange) {
        return exchange.read(app).status_text(app).value_or("(not shared)");
    }
    // Sends on the server's current line, so the link must have connected before this is called.
    void reply(std::string text) {
        server->line().send_text(std::move(text));
        dispatcher.run_until_idle();
    }
    // Answers the join whose ref is given; a join's own ref is also its join ref, hence the same
    // value twice. The sequence numbers are all 0 and more is false, so the server has no earlier
    // edits to hand over.
    void accept_join(std::string_view ref) {
        reply("[\"" + std::string(ref) + "\",\"" + std::string(ref) + "\",\"" + topic +
              R"(","phx_reply",{"status":"ok","response":{"max_seq":0,"since_seq":0,"to_seq":0,"more":false}})" + "]");
    }
    // Builds a binary broadcast by hand: kind 2, one byte each for the lengths of topic and event,
    // then topic, event and payload without separators. For "update:1" the header is 2, 38, 8.
    // Topic and event must each stay within 255 bytes to fit their length byte.
    void server_sends(std::string_view event, const vorn::Bytes& payload) {
        std::string bytes{char(2), char(topic.size()), char(event.size())};
        bytes += topic;
        bytes += event;
        bytes.append(payload.begin(), payload.end());
        server->line().send(Frame{FrameKind::Binary, bytes});
        dispatcher.run_until_idle();
    }

    // The dispatcher is declared first because app and server are both built from it, and so it is
    // also destroyed after them.
    ui::ManualDispatcher dispatcher;
    ui::App app{dispatcher, 1};
    std::shared_ptr<MemoryServer> server = std::make_shared<MemoryServer>(dispatcher);
    std::vector<std::string> printed;
    std::vector<std::shared_ptr<TestView>> views;
};

TEST_F(ExchangeTest, TypingInOneWindowReachesTheOthers) {
    auto exchange = make_exchange();
    auto a = first_view();
    auto b = testing::same_document(*a);
    auto c = testing::same_document(*a);
    add(exchange, 1, a);
    add(exchange, 2, b);
    add(exchange, 3, c);
    // Closed only after it was added, so the exchange has to drop an entry it already holds.
    c->window_open = false;
    // Position 4 is just after "The ", in front of "quick".
    a->type(4, "very ");
    deliver(exchange);
    EXPECT_EQ(a->text(), "The very quick fox");
    EXPECT_EQ(b->text(), "The very quick fox");
    // A closed window's entry goes at the next change, and its view gets nothing.
    EXPECT_EQ(c->text(), "The quick fox");
    EXPECT_EQ(exchange.read(app).live_views().size(), 2u);
    // The receiver's own change report finds everyone equal and sends nothing more.
    EXPECT_EQ(a->refreshes, 0);
    EXPECT_EQ(b->refreshes, 1);
    EXPECT_TRUE(printed.empty());
}

TEST_F(ExchangeTest, OneWindowRelaysToNobody) {
    auto exchange = make_exchange();
    auto a = first_view();
    add(exchange, 1, a);
    a->type(0, "x");
    deliver(exchange);
    // The window that made the edit is not refreshed with its own change.
    EXPECT_EQ(a->refreshes, 0);
}

TEST_F(ExchangeTest, BuildingTheSameWindowTwiceKeepsOneEntry) {
    auto exchange = make_exchange();
    auto a = first_view();
    auto again = testing::same_document(*a);
    add(exchange, 1, a);
    add(exchange, 1, again);
    // The comparison is by pointer, so it tells the later view from the first one although both
    // show the same text.
    EXPECT_EQ(exchange.read(app).live_views(), std::vector<std::shared_ptr<ExchangeView>>{again});
}

TEST_F(ExchangeTest, ConcurrentEditsMeetInBothWindows) {
    auto exchange = make_exchange();
    auto a = first_view();
    auto b = testing::same_document(*a);
    add(exchange, 1, a);
    add(exchange, 2, b);
    a->type(0, "A");
    b->type(b->length(), "B");
    // With both flags cleared, deliver has nothing of its own to report at first. It picks up only
    // the flags that refresh sets again when a's edit is relayed, and b's report then brings "B"
    // back to a.
    a->changed = false;
    b->changed = false;
    // Only a's report comes first: b has changes of its own and still takes a's.
    exchange.update(app, [&](Exchange& x, ui::Context<Exchange>& cx) { x.on_view_changed(a, cx); });
    deliver(exchange);
    EXPECT_EQ(a->text(), "AThe quick foxB");
    EXPECT_EQ(b->text(), a->text());
}

TEST_F(ExchangeTest, WindowOnAnotherPathKeepsShowingItsOwnVersion) {
    auto exchange = make_exchange();
    auto a = first_view();
    // Only the session is taken over from the copy. The new view gets a history of its own instead
    // of a's, and that puts the two windows on different paths.
    auto b = std::make_shared<TestView>(std::move(testing::same_document(*a)->session()));
    add(exchange, 1, a);
    add(exchange, 2, b);
    ASSERT_NE(a->window_history()->current_path(), b->window_history()->current_path());
    // The version vector shows what b's session holds, the text what b displays. The edit has to
    // change the first and leave the second alone.
    const auto before = b->session().peer().version_vector();
    a->type(0, "x");
    deliver(exchange);
    EXPECT_EQ(b->text(), "The quick fox");
    EXPECT_NE(b->session().peer().version_vector(), before);
}

TEST_F(ExchangeTest, TwoWindowsConvergeUnderRandomTyping) {
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        // The views of the previous seed belong to an exchange that is finished with; left in the
        // list, their changes would be reported to the new one.
        views.clear();
        auto exchange = make_exchange();
        // Starting from an empty text makes the final size equal to the number of letters typed.
        auto a = first_view("");
        auto b = testing::same_document(*a);
        add(exchange, 1, a);
        add(exchange, 2, b);
        std::mt19937 random(seed);
        size_t typed_total = 0;
        for (int round = 0; round < 40; ++round) {
            // Both type before either report is delivered, so their edits cross.
            for (const auto& view : {a, b}) {
                // Zero to two letters per window, so some rounds have an edit on one side only, or
                // none.
                const int typed = static_cast<int>(random() % 3);
                for (int i = 0; i < typed; ++i) {
                    // The + 1 allows typing at the very end, and keeps the divisor from being 0
                    // while the document is empty.
                    const uint64_t at = random() % (view->length() + 1);
                    view->type(at, std::string(1, static_cast<char>('a' + random() % 26)));
                    ++typed_total;
                }
            }
            deliver(exchange);
            // Versions are compared before texts: a difference here means an edit did not arrive,
            // while equal versions with different texts mean it arrived but is shown differently.
            ASSERT_EQ(a->session().peer().version_vector(), b->session().peer().version_vector());
            ASSERT_EQ(a->text(), b->text());
        }
        // Nothing typed in either window is lost from view.
        EXPECT_EQ(a->text().size(), typed_total);
        EXPECT_TRUE(printed.empty());
    }
}

TEST_F(ExchangeTest, SharingQueuesASnapshotAndShowsTheWait) {
    // Must be set before the dispatcher first runs, as that is when the connection is tried.
    server->refusing = true;
    auto exchange = make_exchange();
    auto a = first_view();
    add(exchange, 1, a);
    auto link = Link::connect(std::string(id), app);
    exchange.update(app, [&](Exchange& x, ui::Context<Exchange>& cx) { x.start_share(link, cx); });
    // The dispatcher has not run yet, so the link is still connecting. The one waiting edit is the
    // snapshot that start_share queued.
    EXPECT_EQ(status(exchange), "shared as " + std::string(id) + " \u00b7 connecting \u00b7 1 edit waiting to go up");
    dispatcher.run_until_idle();
    EXPECT_EQ(status(exchange), "shared as " + std::string(id) +
                                    " \u00b7 waiting to connect \u00b7 1 edit waiting to go up \u00b7 "
                                    "no sharing server answers at ws://127.0.0.1:4000/; trying again");
    EXPECT_EQ(printed, std::vector<std::string>{
                           "penloft: no sharing server answers at ws://127.0.0.1:4000/; trying again"});
    // Moves the clock on far enough for further attempts, which the server would refuse as well.
    dispatcher.advance_clock(10s);
    // Told once; the window goes on working.
    EXPECT_EQ(printed.size(), 1u);
    // Typing needs no connection: this edit joins the snapshot in the queue, which makes two.
    a->type(0, "x");
    deliver(exchange);
    EXPECT_TRUE(status(exchange).find("2 edits waiting to go up") != std::string::npos);
}

TEST_F(ExchangeTest, SharedEditsGoUpAndTheStatusFollows) {
    auto exchange = make_exchange();
    auto a = first_view();
    add(exchange, 1, a);
    auto link = Link::connect(std::string(id), app);
    exchange.update(app, [&](Exchange& x, ui::Context<Exchange>& cx) { x.start_share(link, cx); });
    // The server takes the connection but leaves the join unanswered, so the link stops at
    // "joining" until accept_join.
    dispatcher.run_until_idle();
    EXPECT_EQ(status(exchange), "shared as " + std::string(id) + " \u00b7 joining \u00b7 1 edit waiting to go up");
    accept_join("1");
    // The snapshot is in flight and still counts.
    EXPECT_EQ(status(exchange), "shared as " + std::string(id) + " \u00b7 joined \u00b7 1 edit waiting to go up");
    a->type(0, "x");
    deliver(exchange);
    EXPECT_EQ(status(exchange), "shared as " + std::string(id) + " \u00b7 joined \u00b7 2 edits waiting to go up");
    // Ref 1 was the join, so ref 2 is the push that followed it, the snapshot. An error reply does
    // not take the edit off the queue: the count stays at 2 and the server's reason is added to
    // the status.
    reply(R"(["1","2",")" + topic + R"(","phx_reply",{"status":"error","response":{"reason":"slow"}}])");
    EXPECT_EQ(status(exchange), "shared as " + std::string(id) +
                                    " \u00b7 joined \u00b7 2 edits waiting to go up \u00b7 the server would not take an edit: slow");
    // A page clears the notice; the refused edit still counts.
    server_sends("noop", {});
    // The page is handed straight to the exchange as a link event, without passing through the
    // server or the link.
    exchange.update(app, [&](Exchange& x, ui::Context<Exchange>& cx) {
        x.on_link_event(LinkEvent(CatchUpPage{1, 0, 1, false}), cx);
    });
    EXPECT_EQ(status(exchange), "shared as " + std::string(id) + " \u00b7 joined \u00b7 2 edits waiting to go up");
}

TEST_F(ExchangeTest, JoiningWindowWaitsForTheDocument) {
    // The sharer is never added to the exchange. It stands for someone on another machine and only
    // supplies the bytes that the server sends.
    auto sharer = first_view("Shared text");
    auto exchange = make_exchange();
    auto joiner = std::make_shared<TestView>(core::Session::new_document());
    add(exchange, 1, joiner);
    auto link = Link::connect(std::string(id), app);
    // No sent version is given, unlike in start_share's case, because this window does not have
    // the document yet. Until the first edit arrives the status says so and takes_typing is false,
    // so nobody types into the empty placeholder.
    exchange.update(app, [&](Exchange& x, ui::Context<Exchange>& cx) { x.attach_link(link, std::nullopt, cx); });
    dispatcher.run_until_idle();
    accept_join("1");
    EXPECT_EQ(status(exchange), "shared as " + std::string(id) + " \u00b7 joined \u00b7 waiting for the penloft");
    EXPECT_FALSE(exchange.read(app).takes_typing());
    auto snapshot = vorn::export_(sharer->session().peer().doc(), vorn::ExportMode::snapshot());
    ASSERT_TRUE(snapshot);
    // The number after "update:" is the edit's sequence number, which last_seq takes over once the
    // edit is applied.
    server_sends("update:1", *snapshot);
    EXPECT_EQ(joiner->text(), "Shared text");
    EXPECT_TRUE(exchange.read(app).takes_typing());
    EXPECT_EQ(link.read(app).last_seq(), 1u);
    EXPECT_EQ(status(exchange), "shared as " + std::string(id) + " \u00b7 joined");
    // The server's edit counts as sent: nothing goes back up.
    deliver(exchange);
    EXPECT_TRUE(link.read(app).waiting().empty());
    // The same seq again is ignored; a later one is applied.
    joiner->refreshes = 0;
    server_sends("update:1", *snapshot);
    EXPECT_EQ(joiner->refreshes, 0);
    sharer->type(0, ">");
    // Exports only what the joiner lacks, measured from its version vector, which is how a later
    // edit differs from the first snapshot.
    auto more = vorn::export_(sharer->session().peer().doc(),
                              vorn::ExportMode::updates(joiner->session().peer().version_vector()));
    server_sends("update:2", *more);
    EXPECT_EQ(joiner->text(), ">Shared text");
    EXPECT_EQ(link.read(app).last_seq(), 2u);
}

TEST_F(ExchangeTest, BadServerEditLeavesSequenceAndVersion) {
    auto exchange = make_exchange();
    auto a = first_view();
    add(exchange, 1, a);
    auto link = Link::connect(std::string(id), app);
    exchange.update(app, [&](Exchange& x, ui::Context<Exchange>& cx) { x.start_share(link, cx); });
    dispatcher.run_until_idle();
    accept_join("1");
    // A copy taken before the bad edit arrives, so that the comparison below shows whether the
    // sent version moved.
    const auto sent = exchange.read(app).share()->sent;
    // Three bytes that cannot be imported, under sequence number 5.
    server_sends("update:5", vorn::Bytes{1, 2, 3});
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_TRUE(printed[0].starts_with("penloft: could not take an edit from the server: "));
    // The number stays 0 and does not jump to 5: an edit that could not be applied must not be
    // counted as received.
    EXPECT_EQ(link.read(app).last_seq(), 0u);
    EXPECT_EQ(exchange.read(app).share()->sent, sent);
    EXPECT_EQ(a->text(), "The quick fox");
}

TEST_F(ExchangeTest, TheSameBadServerEditIsReportedOnce) {
    auto exchange = make_exchange();
    auto a = first_view();
    add(exchange, 1, a);
    auto link = Link::connect(std::string(id), app);
    exchange.update(app, [&](Exchange& x, ui::Context<Exchange>& cx) { x.start_share(link, cx); });
    dispatcher.run_until_idle();
    accept_join("1");
    // Ten edits, numbered 5, 1005 and so on up to 9005. Each has a new sequence number, so none is
    // skipped as a repeat, and still only the first is reported.
    for (int edit = 5; edit < 10'000; edit += 1000) server_sends("update:" + std::to_string(edit), vorn::Bytes{1, 2, 3});
    EXPECT_EQ(printed.size(), 1u);
    EXPECT_EQ(a->text(), "The quick fox");
}

TEST_F(ExchangeTest, AServerEditWrittenAsThisWindowIsRefused) {
    auto exchange = make_exchange();
    auto a = first_view();
    add(exchange, 1, a);
    auto link = Link::connect(std::string(id), app);
    exchange.update(app, [&](Exchange& x, ui::Context<Exchange>& cx) { x.start_share(link, cx); });
    dispatcher.run_until_idle();
    accept_join("1");
    // A copy of the document that writes under the window's own peer id.
    auto forger = testing::same_document(*a);
    // From here on the copy's edits carry the window's own peer id, as if the window had written
    // them itself.
    ASSERT_TRUE(forger->session().peer().doc().set_peer_id(a->session().peer().doc().peer_id()));
    forger->type(0, "Forged. ");
    // Only what the window lacks is exported, so the bytes hold the forged edit and not the text
    // both already share.
    auto forged = vorn::export_(forger->session().peer().doc(),
                                vorn::ExportMode::updates(a->session().peer().version_vector()));
    ASSERT_TRUE(forged);
    server_sends("update:1", *forged);
    // The same edit under a new number is refused again, but the notice is printed only once.
    server_sends("update:2", *forged);
    EXPECT_EQ(a->text(), "The quick fox");
    EXPECT_EQ(printed, std::vector<std::string>{"penloft: " + std::string(forged_edit_notice)});
    EXPECT_TRUE(status(exchange).ends_with(forged_edit_notice)) << status(exchange);

    // A collaborator's own edit still comes in.
    auto other = testing::same_document(*a);
    // This copy keeps the peer id its session was opened with, which is all that sets it apart
    // from the forger.
    other->type(0, "Yes. ");
    auto honest = vorn::export_(other->session().peer().doc(),
                                vorn::ExportMode::updates(a->session().peer().version_vector()));
    ASSERT_TRUE(honest);
    server_sends("update:3", *honest);
    EXPECT_EQ(a->text(), "Yes. The quick fox");
}

TEST_F(ExchangeTest, AServerEditThatRemovesMostOfThePenloftSaysSoAndKeepsItsFile) {
    using Kept = std::optional<std::expected<std::filesystem::path, std::error_code>>;
    // The three answers keep_file can give: nothing, which leaves the notice bare; a path, of
    // which only the file name is quoted, without "/notes/"; and an error, whose message goes in
    // brackets.
    const struct {
        Kept kept;
        std::string said;
    } cases[] = {
        {std::nullopt, std::string(removed_most_notice)},
        {std::filesystem::path("/notes/Story (before a shared edit 2026-12-17).penloft.json"),
         std::string(removed_most_notice) +
             "; its file as it was is kept beside it as \u201cStory (before a shared edit "
             "2026-12-17).penloft.json\u201d"},
        {std::unexpected(std::make_error_code(std::errc::no_space_on_device)),
         std::string(removed_most_notice) + "; its file as it was could not be kept beside it (" +
             std::make_error_code(std::errc::no_space_on_device).message() + ")"},
    };
    for (const auto& c : cases) {
        // All cases share one printed vector, so the line of the previous case has to go before
        // this one is checked.
        printed.clear();
        auto exchange = make_exchange();
        auto a = first_view(std::string(300, 'w'));
        a->kept_file = c.kept;
        add(exchange, 1, a);
        auto link = Link::connect(std::string(id), app);
        exchange.update(app, [&](Exchange& x, ui::Context<Exchange>& cx) { x.start_share(link, cx); });
        dispatcher.run_until_idle();
        accept_join("1");
        // Plays a collaborator who deletes from the front until the last keep characters are left.
        // It copies a afresh on each call, so the second cut starts from the result of the first.
        // A failed ASSERT ends only this lambda, not the test.
        const auto edit_from = [&](uint64_t keep) {
            auto other = testing::same_document(*a);
            const uint64_t length = other->length();
            ASSERT_TRUE(other->session().delete_in_view(0, length - keep, std::nullopt));
            auto bytes = vorn::export_(other->session().peer().doc(),
                                       vorn::ExportMode::updates(a->session().peer().version_vector()));
            ASSERT_TRUE(bytes);
            // One past the last number taken; a number already seen would be ignored.
            server_sends("update:" + std::to_string(link.read(app).last_seq() + 1), *bytes);
        };
        // A third goes: a writer's own cut, as far as anyone can tell.
        edit_from(200);
        EXPECT_TRUE(printed.empty());
        EXPECT_EQ(a->files_kept, 0);
        // From 200 to 10 removes 190, or 95 percent, and this time the file is kept and the notice
        // given.
        edit_from(10);
        EXPECT_LT(a->length(), 20u);
        EXPECT_EQ(a->files_kept, 1);
        EXPECT_EQ(printed, std::vector<std::string>{"penloft: " + c.said});
        EXPECT_TRUE(status(exchange).ends_with(c.said)) << status(exchange);
    }
}

TEST_F(ExchangeTest, RemoteCursorsAreShownAndRemoved) {
    auto exchange = make_exchange();
    auto a = first_view();
    auto b = testing::same_document(*a);
    add(exchange, 1, a);
    add(exchange, 2, b);
    auto link = Link::connect(std::string(id), app);
    exchange.update(app, [&](Exchange& x, ui::Context<Exchange>& cx) { x.start_share(link, cx); });
    dispatcher.run_until_idle();
    accept_join("1");
    const core::Ulid node = a->session().caret()->node;
    auto cursor = a->session().peer().cursor_at(core::TextPosition{node, 3}, true);
    ASSERT_TRUE(cursor);
    const vorn::Bytes bytes = cursor->to_bytes();
    // Three damaged forms of a real cursor: cut to 15 bytes, cut to 16, and 16 bytes followed by a
    // stray one. None of them may put a cursor into a window.
    server_sends("cursor:ann", vorn::Bytes(bytes.begin(), bytes.begin() + 15));
    server_sends("cursor:ann", vorn::Bytes(bytes.begin(), bytes.begin() + 16));
    vorn::Bytes damaged(bytes.begin(), bytes.begin() + 16);
    damaged.push_back(0xff);
    server_sends("cursor:ann", damaged);
    EXPECT_TRUE(a->cursors.empty());
    server_sends("cursor:ann", bytes);
    ASSERT_EQ(a->cursors.count("ann"), 1u);
    EXPECT_EQ(a->cursors.at("ann"), *cursor);
    EXPECT_EQ(b->cursors.count("ann"), 1u);
    // Ann's cursor is already there, so max_remote_cursors + 6 names have been sent by the end,
    // and the views must stop at the limit.
    for (size_t i = 0; i < max_remote_cursors + 5; ++i) server_sends("cursor:c" + std::to_string(i), bytes);
    EXPECT_EQ(a->cursors.size(), max_remote_cursors);
    // A departure comes as a text frame without refs, and the sender in its payload matches the
    // name after "cursor:".
    server->line().send_text(R"([null,null,")" + topic + R"(","cursor_gone",{"sender":"ann"}])");
    dispatcher.run_until_idle();
    EXPECT_EQ(a->cursors.count("ann"), 0u);
    EXPECT_EQ(b->cursors.count("ann"), 0u);
}

TEST_F(ExchangeTest, CaretGoesUpOncePerPlace) {
    auto exchange = make_exchange();
    auto a = first_view();
    add(exchange, 1, a);
    auto link = Link::connect(std::string(id), app);
    // Passing the window's current version as already sent leaves no edit to go up, so no snapshot
    // push gets mixed into the frames counted below.
    exchange.update(app, [&](Exchange& x, ui::Context<Exchange>& cx) { x.attach_link(link, a->session().peer().version_vector(), cx); });
    dispatcher.run_until_idle();
    const auto report_caret = [&] {
        exchange.update(app, [&](Exchange& x, ui::Context<Exchange>& cx) { x.on_caret_moved(a, cx); });
        dispatcher.run_until_idle();
    };
    const core::Ulid node = a->session().caret()->node;
    a->session().set_cursor(node, 2);
    // Not joined: recorded, not sent, and not sent later for the same place.
    report_caret();
    accept_join("1");
    // Counted after the join, so that only frames caused by the caret make a difference.
    const size_t after_join = server->line().received.size();
    report_caret();
    EXPECT_EQ(server->line().received.size(), after_join);
    // A new place, reported twice, must produce exactly one frame.
    a->session().set_cursor(node, 5);
    report_caret();
    report_caret();
    ASSERT_EQ(server->line().received.size(), after_join + 1);
    const std::string& frame = server->line().received.back().bytes;
    auto expected = a->session().peer().cursor_at(core::TextPosition{node, 5}, true);
    const vorn::Bytes bytes = expected->to_bytes();
    // Only the end is compared, because the frame's header, topic and event come before the
    // cursor's bytes.
    EXPECT_TRUE(frame.ends_with(std::string(bytes.begin(), bytes.end())));
}

}  // namespace
}  // namespace penloft::app::sharing
