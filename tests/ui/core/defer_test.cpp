/*
 * Checks when deferred calls run relative to updates, emitted events and the release of an entity.
 * Calls and events made during an update wait in one queue that is worked through when the
 * outermost update ends.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/core/app.h"
#include "ui/core/manual_dispatcher.h"

namespace ui {
namespace PENLOFT_FILE_LOCAL {

struct Ping {};

struct Log : EventEmitter<Ping> {
    std::vector<std::string> lines;
};

class DeferTest : public ::testing::Test {
protected:
    ManualDispatcher dispatcher;
    App app{dispatcher, 1};
    std::vector<std::string> order;
};

TEST_F(DeferTest, DeferredCallsRunAfterTheUpdateInTheOrderQueued) {
    auto log = app.new_entity<Log>([](Context<Log>&) { return Log{}; });
    auto subscription =
        app.subscribe<Ping>(log, [&](auto&, auto&, App&) { order.push_back("event"); });
    app.update([&](App& cx) {
        // The first call queues another while the queue is being drained. That one goes to the
        // back, behind the event and "second", which were queued during the update itself.
        cx.defer([&](App& later) {
            order.push_back("first");
            later.defer([&](App&) { order.push_back("queued by first"); });
        });
        log.update(cx, [&](Log&, Context<Log>& log_cx) { log_cx.emit(Ping{}); });
        cx.defer([&](App&) { order.push_back("second"); });
        order.push_back("update");
    });
    EXPECT_EQ(order,
              (std::vector<std::string>{"update", "first", "event", "second", "queued by first"}));
}

TEST_F(DeferTest, OutsideAnUpdateADeferredCallRunsAtOnce) {
    app.defer([&](App&) { order.push_back("ran"); });
    EXPECT_EQ(order, std::vector<std::string>{"ran"});
}

TEST_F(DeferTest, AnEntityDefersAnUpdateOfItselfThatIsSkippedOnceItIsGone) {
    auto log = app.new_entity<Log>([](Context<Log>&) { return Log{}; });
    log.update(app, [](Log& self, Context<Log>& cx) {
        // The callback gets the entity's state again in a later update of its own, so "deferred"
        // lands after "update".
        cx.defer([](Log& later, Context<Log>&) { later.lines.push_back("deferred"); });
        self.lines.push_back("update");
    });
    EXPECT_EQ(log.read(app).lines, (std::vector<std::string>{"update", "deferred"}));

    bool ran = false;
    app.update([&](App& cx) {
        log.update(cx, [&](Log&, Context<Log>& log_cx) {
            log_cx.defer([&](Log&, Context<Log>&) { ran = true; });
        });
        // Replacing the handle releases the old entity while its deferred call is still queued, so
        // the call finds no state and is skipped.
        log = app.new_entity<Log>([](Context<Log>&) { return Log{}; });
    });
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace ui
