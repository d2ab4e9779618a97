// Two documents shared through the test's channel server over real websockets: the sharer's
// edits reach a joining window page by page, typing goes both ways, carets are relayed, and the
// status line follows.
#include <gtest/gtest.h>

#include "channel_server.h"
#include "exchange_fixture.h"
#include "live_loop.h"
#include "penloft/app/sharing/exchange.h"
#include "penloft/app/sharing/qt_transport.h"
#include "penloft/shared/fixture/nodes.h"

namespace penloft::app::sharing {
namespace PENLOFT_FILE_LOCAL {

using namespace std::chrono_literals;
using testing::TestView;

constexpr std::string_view id = "plf_01j9zq3x7k8m2n4p6r8t0v2w4y";

class LiveShareTest : public ::testing::Test {
protected:
    LiveShareTest() {
        app.set_global(SharingServer{server.address(),
                                     [](std::string address) { return qt_connect(std::move(address)); }});
    }

    struct Window {
        std::shared_ptr<TestView> view;
        ui::Entity<Exchange> exchange;
        ui::Entity<Link> link;
    };

    ui::Entity<Exchange> make_exchange() {
        return app.new_entity<Exchange>([this](ui::Context<Exchange>&) {
            return Exchange([this](std::string_view line) { printed.emplace_back(line); });
        });
    }
    Window share(std::string text) {
        auto view = std::make_shared<TestView>(
            core::Session::from_document(shared::fixture::text_node(std::move(text))));
        auto exchange = make_exchange();
        exchange.update(app, [&](Exchange& x, ui::Context<Exchange>&) { x.add_window(ui::EntityId{1}, view); });
        auto link = Link::connect(std::string(id), app);
        exchange.update(app, [&](Exchange& x, ui::Context<Exchange>& cx) { x.start_share(link, cx); });
        return {view, exchange, link};
    }
    Window join() {
        auto view = std::make_shared<TestView>(core::Session::new_document());
        auto exchange = make_exchange();
        exchange.update(app, [&](Exchange& x, ui::Context<Exchange>&) { x.add_window(ui::EntityId{2}, view); });
        auto link = Link::connect(std::string(id), app);
        exchange.update(app, [&](Exchange& x, ui::Context<Exchange>& cx) { x.attach_link(link, std::nullopt, cx); });
        return {view, exchange, link};
    }
    void type(Window& window, uint64_t at, std::string_view text) {
        window.view->type(at, text);
        testing::deliver_changes(app, window.exchange, {window.view});
    }
    // Runs until `done`, delivering the windows' change reports as they come.
    bool run_until(const std::function<bool()>& done, std::vector<Window*> windows) {
        return testing::run_until(dispatcher, [&] {
            for (auto* window : windows) testing::deliver_changes(app, window->exchange, {window->view});
            return done();
        });
    }
    std::string status(const Window& window) {
        return window.exchange.read(app).status_text(app).value_or("(not shared)");
    }
    bool all_sent(const Window& window) { return window.link.read(app).waiting().empty(); }

    // First: the server needs the Qt application.
    testing::QtApplicationScope qt;
    ui::ManualDispatcher dispatcher;
    ui::App app{dispatcher, 1};
    testing::ChannelServer server;
    std::vector<std::string> printed;
};

TEST_F(LiveShareTest, TwoExchangesConvergeThroughPagedCatchUp) {
    server.page_size = 2;
    Window a = share("Opening line");
    ASSERT_TRUE(run_until([&] { return all_sent(a); }, {&a}));
    EXPECT_EQ(status(a), "shared as " + std::string(id) + " \u00b7 joined");
    for (int i = 0; i < 6; ++i) {
        type(a, a.view->length(), std::string(1, static_cast<char>('0' + i)));
        ASSERT_TRUE(run_until([&] { return all_sent(a); }, {&a}));
    }
    EXPECT_EQ(server.edits(), 7u);

    Window b = join();
    EXPECT_EQ(status(b), "shared as " + std::string(id) + " \u00b7 connecting \u00b7 waiting for the penloft");
    ASSERT_TRUE(run_until([&] { return b.view->text() == a.view->text(); }, {&a, &b}));
    EXPECT_EQ(b.view->text(), "Opening line012345");
    EXPECT_GE(server.fetches(), 3u);
    ASSERT_TRUE(run_until([&] { return b.link.read(app).last_seq() == 7; }, {&a, &b}));
    EXPECT_EQ(status(b), "shared as " + std::string(id) + " \u00b7 joined");

    // Typing goes both ways.
    type(b, 0, "> ");
    ASSERT_TRUE(run_until([&] { return a.view->text() == "> Opening line012345"; }, {&a, &b}));
    type(a, a.view->length(), "!");
    ASSERT_TRUE(run_until([&] { return b.view->text() == "> Opening line012345!"; }, {&a, &b}));
    // Nothing the server sent is pushed back up.
    ASSERT_TRUE(run_until([&] { return all_sent(a) && all_sent(b); }, {&a, &b}));
    EXPECT_EQ(server.edits(), 9u);

    // Carets are relayed under the server's name for the sender, and go when it leaves.
    const core::Ulid node = a.view->session().caret()->node;
    a.view->session().set_cursor(node, 3);
    a.exchange.update(app, [&](Exchange& x, ui::Context<Exchange>& cx) { x.on_caret_moved(a.view, cx); });
    ASSERT_TRUE(run_until([&] { return !b.view->cursors.empty(); }, {&a, &b}));
    EXPECT_EQ(b.view->cursors.begin()->first, "c1");
    auto position = b.view->session().peer().cursor_position(b.view->cursors.begin()->second);
    ASSERT_TRUE(position);
    EXPECT_EQ(position->offset, 3u);
    // Closing a's window drops its exchange, link and socket.
    { Window closed = std::move(a); }
    ASSERT_TRUE(run_until([&] { return b.view->cursors.empty(); }, {&b}));
    EXPECT_TRUE(printed.empty());
}

// Taking a server edit can write changes of this window's own: another writer's words typed
// into text this window moved are placed again. They must go up like any edit, or every later
// edit of this window, which builds on them, stays out of the other documents.
TEST_F(LiveShareTest, WhatTakingAServerEditWritesGoesUpWithTheWindowsEdits) {
    Window a = share("Mara walked between them");
    ASSERT_TRUE(run_until([&] { return all_sent(a); }, {&a}));
    Window b = join();
    ASSERT_TRUE(run_until([&] { return b.view->text() == a.view->text() && b.link.read(app).last_seq() == 1; },
                          {&a, &b}));

    // Neither has seen the other's edit: a cuts the text in two, b types into the tail.
    core::Session& cutter = a.view->session();
    cutter.set_cursor(cutter.caret()->node, 9);
    ASSERT_TRUE(cutter.paragraph_break());
    a.view->changed = true;
    testing::deliver_changes(app, a.exchange, {a.view});
    type(b, 13, "BB ");
    ASSERT_TRUE(run_until([&] { return a.view->text() == b.view->text() && all_sent(a) && all_sent(b); },
                          {&a, &b}));

    type(a, a.view->length(), " A");
    type(b, 0, "B ");
    ASSERT_TRUE(run_until([&] { return a.view->text() == b.view->text() && all_sent(a) && all_sent(b); },
                          {&a, &b}))
        << a.view->text() << " | " << b.view->text();
    EXPECT_TRUE(b.view->text().starts_with("B Mara walk")) << b.view->text();
    EXPECT_TRUE(b.view->text().ends_with(" A")) << b.view->text();
    EXPECT_EQ(a.view->session().peer().version_vector(), b.view->session().peer().version_vector());
    EXPECT_TRUE(printed.empty());
}

TEST_F(LiveShareTest, RefusedJoinIsToldOnceAndBacksOff) {
    server.refuse_joins = "closed for the night";
    Window b = join();
    ASSERT_TRUE(run_until([&] { return server.joins() == 1 && !printed.empty(); }, {&b}));
    EXPECT_EQ(printed, std::vector<std::string>{"penloft: the server would not open this penloft: closed for the night"});
    EXPECT_EQ(status(b), "shared as " + std::string(id) +
                             " \u00b7 waiting to connect \u00b7 waiting for the penloft \u00b7 the server would "
                             "not open this penloft: closed for the night");
    dispatcher.advance_clock(250ms);
    ASSERT_TRUE(run_until([&] { return server.joins() == 2; }, {&b}));
    // The second refusal waits longer before the third join, and is not told again.
    dispatcher.advance_clock(250ms);
    testing::run_until(dispatcher, [] { return false; }, 100ms);
    EXPECT_EQ(server.joins(), 2u);
    server.refuse_joins.reset();
    dispatcher.advance_clock(250ms);
    ASSERT_TRUE(run_until([&] { return b.link.read(app).socket().read(app).state() == SocketState::Joined; }, {&b}));
    EXPECT_EQ(printed.size(), 1u);
}

TEST_F(LiveShareTest, DamagedFramesFromTheServerAreDropped) {
    Window a = share("Text");
    ASSERT_TRUE(run_until([&] { return all_sent(a); }, {&a}));
    for (std::string damaged : {"[", "[1,2,3,4,5]", R"(["1","9","x","phx_reply",{}])", "{}"}) {
        server.send_text_to_all(damaged);
    }
    server.send_binary_to_all(std::string("\x00\x05", 2));
    server.send_binary_to_all(std::string("\x09", 1));
    const std::string topic = "penloft:" + std::string(id);
    server.send_binary_to_all(std::string{char(2), char(topic.size()), 9} + topic + "update:99" + "junk");
    type(a, 0, "x");
    ASSERT_TRUE(run_until([&] { return all_sent(a) && server.edits() == 2; }, {&a}));
    EXPECT_EQ(status(a), "shared as " + std::string(id) + " \u00b7 joined");
    EXPECT_EQ(a.link.read(app).last_seq(), 2u);
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_TRUE(printed[0].starts_with("penloft: could not take an edit from the server: "));
}

TEST_F(LiveShareTest, RefusedPushStaysQueuedAndSilentServerIsLeft) {
    server.refuse_pushes = "read only";
    Window a = share("Text");
    ASSERT_TRUE(run_until([&] { return !printed.empty(); }, {&a}));
    EXPECT_EQ(printed, std::vector<std::string>{"penloft: the server would not take an edit: read only"});
    EXPECT_EQ(a.link.read(app).waiting().size(), 1u);
    server.refuse_pushes.reset();
    dispatcher.advance_clock(250ms);
    ASSERT_TRUE(run_until([&] { return all_sent(a); }, {&a}));
    EXPECT_EQ(server.edits(), 1u);

    // A heartbeat left unanswered ends the connection at the next one; the socket joins again.
    server.answer_heartbeats = false;
    dispatcher.advance_clock(30s);
    testing::run_until(dispatcher, [] { return false; }, 100ms);
    EXPECT_EQ(server.joins(), 1u);
    dispatcher.advance_clock(30s);
    dispatcher.advance_clock(250ms);
    ASSERT_TRUE(run_until([&] { return server.joins() == 2 && status(a) == "shared as " + std::string(id) + " \u00b7 joined"; }, {&a}));
}

}  // namespace
}  // namespace penloft::app::sharing
