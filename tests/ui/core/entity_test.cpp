/*
 * Checks the entity model: state is owned through strong handles, changed inside updates, and
 * watched through subscriptions. Events and notifications raised in an update are delivered once
 * the outermost update ends, so most tests bump a Counter and compare the order or number of
 * deliveries. A subscription lasts no longer than its handle, its owning entity or, for the window
 * variants, its window. The death tests at the end cover misuse that must stop the process.
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ui/core/app.h"
#include "ui/core/manual_dispatcher.h"

namespace ui {
namespace PENLOFT_FILE_LOCAL {

struct Changed {
    int value;
};

struct Counter : EventEmitter<Changed> {
    int value = 0;

    // Counts up before emitting, so the event carries the new value. Emitting reaches subscribers
    // and notifying reaches observers, in that order.
    void bump(Context<Counter>& cx) {
        ++value;
        cx.emit(Changed{value});
        cx.notify();
    }
};

// Keeps its subscription inside its own state, so releasing the entity also ends the delivery.
struct Listener {
    std::vector<std::string> heard;
    Subscription subscription;
};

class EntityTest : public ::testing::Test {
protected:
    ManualDispatcher dispatcher;
    App app{dispatcher, 1};

    Entity<Counter> counter() {
        return app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
    }
};

TEST_F(EntityTest, ReadsAndUpdatesThroughHandles) {
    auto entity = counter();
    // The callback's return value becomes the result of the update: one bump makes the value 1, so
    // the answer is 10.
    int answered = entity.update(app, [](Counter& c, Context<Counter>& cx) {
        c.bump(cx);
        return c.value * 10;
    });
    EXPECT_EQ(answered, 10);
    EXPECT_EQ(entity.read(app).value, 1);
    EXPECT_NE(entity.id(), counter().id());
}

TEST_F(EntityTest, WeakHandlesFailOnceTheLastStrongHandleIsGone) {
    WeakEntity<Counter> weak;
    {
        auto entity = counter();
        auto copy = entity;
        weak = entity.downgrade();
        // Gives up one of the two strong handles to the first counter; the weak handle still
        // points at that one, not at the new counter.
        entity = counter();
        ASSERT_TRUE(weak.upgrade().has_value()) << "a copy still holds it";
        // Tests that the update took place, not what it returned: the value inside the result is
        // 0.
        EXPECT_TRUE(weak.update(app, [](Counter& c, Context<Counter>&) { return c.value; }));
    }
    EXPECT_FALSE(weak.upgrade().has_value());
    // With both strong handles gone at the end of the block, the update returns an error and does
    // not run the callback.
    auto result = weak.update(app, [](Counter& c, Context<Counter>&) { return c.value; });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "entity released");
}

TEST_F(EntityTest, ReleasingAnEntityDropsItsStateAndItsSubscriptions) {
    auto emitter = counter();
    int delivered = 0;
    {
        auto listener = app.new_entity<Listener>([&](Context<Listener>& cx) {
            return Listener{{}, cx.subscribe<Changed>(emitter, [&](Listener&, auto&, auto&, auto&) {
                                ++delivered;
                            })};
        });
        emitter.update(app, [](Counter& c, Context<Counter>& cx) { c.bump(cx); });
        EXPECT_EQ(delivered, 1);
    }
    // The listener was released with its block, so this second bump must leave the number at 1.
    emitter.update(app, [](Counter& c, Context<Counter>& cx) { c.bump(cx); });
    EXPECT_EQ(delivered, 1);
}

TEST_F(EntityTest, EventsArriveAfterTheUpdateThatEmittedThem) {
    auto emitter = counter();
    std::vector<std::string> order;
    auto subscription =
        app.subscribe<Changed>(emitter, [&](auto& from, const Changed& event, App& app) {
            // Both events are delivered after the two bumps, so each carries its own value, 1 or
            // 2, but reading the entity gives 2 both times.
            order.push_back("event " + std::to_string(event.value) + " sees " +
                            std::to_string(from.read(app).value));
        });
    emitter.update(app, [&](Counter& c, Context<Counter>& cx) {
        c.bump(cx);
        c.bump(cx);
        order.push_back("update ends");
    });
    EXPECT_EQ(order, (std::vector<std::string>{"update ends", "event 1 sees 2", "event 2 sees 2"}));
}

TEST_F(EntityTest, EffectsWaitForTheOutermostUpdate) {
    auto inner = counter();
    auto outer = counter();
    std::vector<std::string> order;
    auto subscription =
        app.subscribe<Changed>(inner, [&](auto&, auto&, App&) { order.push_back("event"); });
    outer.update(app, [&](Counter&, Context<Counter>& cx) {
        // Ending this nested update must not deliver the event, because the outer update is still
        // open.
        inner.update(cx, [](Counter& c, Context<Counter>& inner_cx) { c.bump(inner_cx); });
        order.push_back("inner update ended");
    });
    EXPECT_EQ(order, (std::vector<std::string>{"inner update ended", "event"}));
}

TEST_F(EntityTest, DroppingASubscriptionEndsDelivery) {
    auto emitter = counter();
    int events = 0;
    int notifications = 0;
    auto subscription = app.subscribe<Changed>(emitter, [&](auto&, auto&, App&) { ++events; });
    auto observation = app.observe(emitter, [&](auto&, App&) { ++notifications; });
    auto bump = [&] { emitter.update(app, [](Counter& c, Context<Counter>& cx) { c.bump(cx); }); };
    bump();
    // Assigning an empty subscription destroys the old one, which is what ends delivery. The
    // second bump is therefore neither counted as an event nor as a notification.
    subscription = Subscription();
    observation = Subscription();
    bump();
    EXPECT_EQ(events, 1);
    EXPECT_EQ(notifications, 1);
}

TEST_F(EntityTest, ASubscriptionDroppedByAnEarlierSubscriberIsNotCalled) {
    auto emitter = counter();
    std::vector<std::string> calls;
    // Declared before the first subscriber so that its callback can capture it by reference; the
    // real subscription is assigned afterwards, which makes it second in the delivery order.
    Subscription second;
    auto first = app.subscribe<Changed>(emitter, [&](auto&, auto&, App&) {
        calls.push_back("first");
        second = Subscription();
    });
    second =
        app.subscribe<Changed>(emitter, [&](auto&, auto&, App&) { calls.push_back("second"); });
    emitter.update(app, [](Counter& c, Context<Counter>& cx) { c.bump(cx); });
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
}

TEST_F(EntityTest, SubscribersUpdateThemselvesAndMayUpdateTheEmitter) {
    auto emitter = counter();
    auto listener = app.new_entity<Listener>([&](Context<Listener>& cx) {
        Listener made;
        made.subscription = cx.subscribe<Changed>(
            emitter, [](Listener& self, const Entity<Counter>& from, const Changed& event,
                        Context<Listener>& listener_cx) {
                self.heard.push_back(std::to_string(event.value));
                // Ends the chain. The bump from outside delivers 1, the listener bumps to 2 and
                // then to 3, and at 3 it stops; without a limit each delivery would cause the
                // next.
                if (event.value >= 3) return;
                from.update(listener_cx,
                            [](Counter& c, Context<Counter>& counter_cx) { c.bump(counter_cx); });
            });
        return made;
    });
    emitter.update(app, [](Counter& c, Context<Counter>& cx) { c.bump(cx); });
    EXPECT_EQ(listener.read(app).heard, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(EntityTest, DeliveriesInAWindowStopWhenTheWindowIsGone) {
    // The model never looks inside a window; any address stands for an open one.
    alignas(16) static char open_window[16];
    auto* window = reinterpret_cast<Window*>(open_window);
    bool window_open = true;
    // Stands in for the window registry: id 7 resolves while window_open is true, and every other
    // id gives null.
    app.set_window_lookup(
        [&](WindowId id) { return window_open && id.value == 7 ? window : nullptr; });
    auto emitter = counter();
    std::vector<std::string> seen;
    auto listener = app.new_entity<Listener>([&](Context<Listener>& cx) {
        Listener made;
        made.subscription =
            cx.observe_in(emitter, WindowId{7}, [&](Listener&, auto&, Window& in, auto&) {
                EXPECT_EQ(&in, window);
                seen.push_back("notified");
            });
        return made;
    });
    auto events = listener.update(app, [&](Listener&, Context<Listener>& cx) {
        return cx.subscribe_in<Changed>(
            emitter, WindowId{7}, [&](Listener&, auto&, const Changed& event, Window& in, auto&) {
                EXPECT_EQ(&in, window);
                seen.push_back("event " + std::to_string(event.value));
            });
    });
    auto bump = [&] { emitter.update(app, [](Counter& c, Context<Counter>& cx) { c.bump(cx); }); };
    bump();
    // The bump with the window closed ends both subscriptions for good, so reopening it under the
    // same id does not bring them back.
    window_open = false;
    bump();
    window_open = true;
    bump();
    // The observation was made first, yet the event comes first, because bump emits before it
    // notifies.
    EXPECT_EQ(seen, (std::vector<std::string>{"event 1", "notified"}))
        << "both ended with their window";
}

TEST_F(EntityTest, UpdatingAWindowThatIsGoneSaysSo) {
    // The callback is not run when the id is unknown, so the result holds an error and not 1.
    auto result = app.update_window(WindowId{3}, [](Window&, App&) { return 1; });
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message(), "window not found");
}

// The application's pool thread is running: the child re-runs the test rather than fork.
class EntityDeathTest : public EntityTest {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(EntityDeathTest, UpdatingAnEntityInsideItsOwnUpdateIsFatal) {
    auto entity = counter();
    // The statement runs in the child process, so the entity of this process is not left in the
    // middle of an update.
    EXPECT_DEATH(entity.update(app,
                               [&](Counter&, Context<Counter>& cx) {
                                   entity.update(cx, [](Counter&, Context<Counter>&) {});
                               }),
                 "ui: an entity was updated inside its own update");
}

TEST_F(EntityDeathTest, ReadingAnEntityInsideItsConstructorIsFatal) {
    // The handle from the context exists before the state does: the Counter is only there once
    // this callback has returned, so reading it here has nothing to read.
    EXPECT_DEATH(app.new_entity<Counter>([&](Context<Counter>& cx) {
        return Counter{{}, cx.entity().read(cx).value};
    }),
                 "ui: an entity was read before it was built");
}

TEST_F(EntityDeathTest, UsingTheApplicationOffTheMainThreadIsFatal) {
    auto entity = counter();
    // The join keeps the child waiting for the thread, so it cannot finish normally before the
    // check has fired.
    EXPECT_DEATH(
        std::thread([&] { entity.update(app, [](Counter&, Context<Counter>&) {}); }).join(),
        "ui: the application was used off the main thread");
}

}  // namespace
}  // namespace ui
