/*
 * Checks that an application with no windows still routes actions to its own listeners. A Save
 * action passes the listener in the capture phase and again in the bubble phase, where it changes
 * an entity; the entity's observer then runs after the dispatch. All three steps write to one
 * list, so the test can check their order.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../input_test_actions.h"
#include "ui/core/app.h"
#include "ui/core/manual_dispatcher.h"

namespace ui {
namespace PENLOFT_FILE_LOCAL {

using test_actions::MoveLeft;
using test_actions::Save;

struct Count {
    int value = 0;
};

TEST(AppActions, WithoutWindowsAnActionReachesTheAppListenersAndItsEffectsRun) {
    ManualDispatcher dispatcher;
    App app(dispatcher, 1);
    EXPECT_TRUE(app.windows().empty());
    EXPECT_EQ(app.active_window(), std::nullopt);

    auto count = app.new_entity<Count>([](Context<Count>&) { return Count{}; });
    std::vector<std::string> seen;
    auto observed = app.observe(count, [&](const Entity<Count>& counted, App& cx) {
        seen.push_back("observed " + std::to_string(counted.read(cx).value));
    });
    app.on_action<Save>([&](const Save&, DispatchContext& cx) {
        seen.push_back(cx.phase() == DispatchPhase::Capture ? "capture" : "bubble");
        // The listener is called once per phase; without this return the count would reach 2.
        if (cx.phase() != DispatchPhase::Bubble) return;
        count.update(app, [](Count& state, Context<Count>& count_cx) {
            ++state.value;
            count_cx.notify();
        });
    });

    // Nothing listens for MoveLeft, so the dispatch reports it unhandled and leaves the list
    // empty.
    EXPECT_FALSE(app.dispatch_action(MoveLeft{}));
    EXPECT_TRUE(app.dispatch_action(Save{}));
    // The observer runs once the dispatch's update ends, not inside the listener.
    EXPECT_EQ(seen, (std::vector<std::string>{"capture", "bubble", "observed 1"}));
}

}  // namespace
}  // namespace ui
