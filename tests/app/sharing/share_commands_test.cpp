// The Share and Open Shared commands' work, with no server answering.
#include "penloft/app/sharing/share_commands.h"

#include <gtest/gtest.h>

#include "exchange_fixture.h"
#include "memory_server.h"
#include "penloft/app/sharing/shared_id.h"
#include "penloft/shared/fixture/nodes.h"
#include "ui/core/manual_dispatcher.h"

namespace penloft::app::sharing {
namespace PENLOFT_FILE_LOCAL {

using namespace std::chrono_literals;

// Runs share_document, join_share and shared_id_from_clipboard with an Exchange whose server
// refuses every connection. What the user would see is read back through status_text, takes_typing
// and the printed lines. The fixture installs the refusing server as the app's SharingServer
// before a test makes its exchange, and time moves only when a test advances the dispatcher's
// clock.
class ShareCommandsTest : public ::testing::Test {
protected:
    ShareCommandsTest() {
        server->refusing = true;
        app.set_global(SharingServer{"ws://127.0.0.1:4000/penloft/websocket?vsn=2.0.0",
                                     testing::MemoryServer::connector(server)});
    }
    // The exchange's output callback appends to printed, copying each line because it arrives as a
    // string_view. It captures the fixture, so the exchange must not outlive it.
    ui::Entity<Exchange> make_exchange() {
        return app.new_entity<Exchange>([this](ui::Context<Exchange>&) {
            return Exchange([this](std::string_view line) { printed.emplace_back(line); });
        });
    }

    ui::ManualDispatcher dispatcher;
    ui::App app{dispatcher, 1};
    // Built from the dispatcher, so it has to be declared after it.
    std::shared_ptr<testing::MemoryServer> server = std::make_shared<testing::MemoryServer>(dispatcher);
    std::vector<std::string> printed;
};

TEST_F(ShareCommandsTest, SharingWithoutAServerKeepsTheEditWaiting) {
    auto exchange = make_exchange();
    auto view = std::make_shared<testing::TestView>(
        core::Session::from_document(shared::fixture::text_node("Draft")));
    exchange.update(app, [&](Exchange& x, ui::Context<Exchange>&) { x.add_window(ui::EntityId{1}, view); });
    int redraws = 0;
    auto observed = app.observe(exchange, [&](const ui::Entity<Exchange>&, ui::App&) { ++redraws; });
    const std::string id = share_document(exchange, app);
    // The id comes out already in its normal form: parsing it gives the same text back.
    EXPECT_EQ(parse_shared_id(id), id);
    // Nothing is typed after sharing, so the one waiting edit stands for the text the document
    // already had.
    EXPECT_EQ(exchange.read(app).status_text(app),
              "shared as " + id + " \u00b7 connecting \u00b7 1 edit waiting to go up");
    // Counting starts again here, so that only changes made while the clock runs are counted.
    redraws = 0;
    dispatcher.advance_clock(1s);
    // The socket's changes of state reach the window through the exchange.
    EXPECT_GE(redraws, 2);
    // With the waits measured in socket_test.cpp, attempts fall at 0, 250 and 750 ms and the next
    // at 1750 ms. One second in, the socket is therefore between attempts, not connecting.
    EXPECT_EQ(exchange.read(app).status_text(app),
              "shared as " + id + " \u00b7 waiting to connect \u00b7 1 edit waiting to go up \u00b7 no sharing "
              "server answers at ws://127.0.0.1:4000/penloft/websocket?vsn=2.0.0; trying again");
    // Several attempts have failed by now, yet a single line was printed.
    EXPECT_EQ(printed.size(), 1u);
    EXPECT_TRUE(exchange.read(app).takes_typing());
}

TEST_F(ShareCommandsTest, OpenSharedReadsTheClipboard) {
    // Surrounding blanks are dropped and capitals lowered, prefix included.
    EXPECT_EQ(shared_id_from_clipboard(" PLF_01J9ZQ3X7K8M2N4P6R8T0V2W4Y\n"), "plf_01j9zq3x7k8m2n4p6r8t0v2w4y");
    auto refused = shared_id_from_clipboard("a shopping list");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "the clipboard holds no penloft id to open");
}

TEST_F(ShareCommandsTest, JoiningWaitsForThePenloftAndRefusesTyping) {
    auto exchange = make_exchange();
    // The view starts on a new document of its own; the shared one would have to come from the
    // server.
    auto view = std::make_shared<testing::TestView>(core::Session::new_document());
    exchange.update(app, [&](Exchange& x, ui::Context<Exchange>&) { x.add_window(ui::EntityId{1}, view); });
    join_share("plf_01j9zq3x7k8m2n4p6r8t0v2w4y", exchange, app);
    EXPECT_EQ(exchange.read(app).status_text(app),
              "shared as plf_01j9zq3x7k8m2n4p6r8t0v2w4y \u00b7 connecting \u00b7 waiting for the penloft");
    // Unlike a document shared from here, which takes typing while offline, a joined one refuses
    // it as long as its content has not arrived.
    EXPECT_FALSE(exchange.read(app).takes_typing());
}

}  // namespace
}  // namespace penloft::app::sharing
