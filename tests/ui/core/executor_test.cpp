/*
 * Checks coroutine tasks, timers, background work and one-shot channels against a dispatcher
 * driven by hand. Spawning only queues a task; it moves on when the test runs the dispatcher or
 * advances its clock, which makes the order of steps exact. A Task handle owns its coroutine, so
 * dropping it cancels the work, while a detached task lasts until it finishes or the application
 * ends. Tests that use real threads wait for the hand-back in a bounded loop.
 */
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ui/core/app.h"
#include "ui/core/manual_dispatcher.h"
#include "ui/core/oneshot.h"

namespace ui {
namespace PENLOFT_FILE_LOCAL {

using namespace std::chrono_literals;

// Sets its flag when destroyed, to show that a coroutine frame holding it was destroyed.
struct DropFlag {
    explicit DropFlag(bool& dropped) : dropped(&dropped) {}
    // Takes the pointer over and leaves null behind, so destroying the moved-from object does not
    // report a drop.
    DropFlag(DropFlag&& other) noexcept : dropped(std::exchange(other.dropped, nullptr)) {}
    ~DropFlag() {
        if (dropped) *dropped = true;
    }
    bool* dropped;
};

class ExecutorTest : public ::testing::Test {
protected:
    ManualDispatcher dispatcher;
    App app{dispatcher, 2};
    std::vector<std::string> steps;
};

TEST_F(ExecutorTest, ASpawnedTaskRunsOnTheLoopAndSuspendsAtEachAwait) {
    auto task = app.spawn([this](AsyncApp) -> Task<int> {
        steps.push_back("started");
        co_await yield_now();
        steps.push_back("resumed");
        co_return 7;
    });
    // The body starts only when the dispatcher runs, so callers can finish their own setup after
    // spawning.
    EXPECT_TRUE(steps.empty()) << "nothing runs inside spawn";
    dispatcher.run_until_idle();
    EXPECT_EQ(steps, (std::vector<std::string>{"started", "resumed"}));
    EXPECT_TRUE(task.is_ready());
}

TEST_F(ExecutorTest, YieldNowLetsOtherTasksRun) {
    auto worker = [this](std::string name) {
        // The name is captured by value because the worker's parameter is gone by the time the
        // body runs.
        return app.spawn([this, name](AsyncApp) -> Task<void> {
            for (int round = 0; round < 2; ++round) {
                steps.push_back(name + std::to_string(round));
                // Puts the task behind those already waiting, so the rounds alternate between a
                // and b and neither finishes first.
                co_await yield_now();
            }
        });
    };
    auto a = worker("a");
    auto b = worker("b");
    dispatcher.run_until_idle();
    EXPECT_EQ(steps, (std::vector<std::string>{"a0", "b0", "a1", "b1"}));
}

TEST_F(ExecutorTest, DroppingATaskCancelsItWhereItWaits) {
    bool frame_dropped = false;
    auto task = app.spawn([&](AsyncApp cx) -> Task<void> {
        DropFlag flag(frame_dropped);
        co_await cx.foreground().timer(100ms);
        steps.push_back("after the timer");
    });
    // Lets the task reach its timer; dropped any earlier, it would never have created the flag.
    dispatcher.run_until_idle();
    EXPECT_FALSE(frame_dropped);
    // The frame is destroyed within this assignment, not at a later turn of the loop. Moving the
    // clock past 100ms then shows that nothing resumes it.
    task = Task<void>();
    EXPECT_TRUE(frame_dropped);
    dispatcher.advance_clock(1s);
    EXPECT_TRUE(steps.empty());
}

TEST_F(ExecutorTest, ATaskDroppedBeforeItStartsNeverRuns) {
    auto task = app.spawn([this](AsyncApp) -> Task<void> {
        steps.push_back("ran");
        co_return;
    });
    task = Task<void>();
    dispatcher.run_until_idle();
    EXPECT_TRUE(steps.empty());
}

TEST_F(ExecutorTest, ATaskDroppedWhileRunningStopsAtItsNextAwait) {
    // Declared before the spawn so that the body can reach and drop its own handle.
    Task<void> task;
    task = app.spawn([&](AsyncApp) -> Task<void> {
        steps.push_back("before");
        // A running frame cannot be destroyed under its own feet, so the body goes on to the next
        // await, where it ends without resuming.
        task = Task<void>();
        steps.push_back("still running");
        co_await yield_now();
        steps.push_back("after");
    });
    dispatcher.run_until_idle();
    EXPECT_EQ(steps, (std::vector<std::string>{"before", "still running"}));
}

TEST_F(ExecutorTest, CancellingATaskCancelsTheTaskItAwaits) {
    bool inner_dropped = false;
    // Held in a local because a coroutine lambda reads its captures through the closure, which
    // must outlive the frame.
    auto inner = [&](AsyncApp cx) -> Task<int> {
        DropFlag flag(inner_dropped);
        co_await cx.foreground().timer(50ms);
        co_return 1;
    };
    auto outer = app.spawn([&](AsyncApp cx) -> Task<void> {
        int value = co_await inner(cx);
        steps.push_back(std::to_string(value));
    });
    dispatcher.run_until_idle();
    // The outer frame holds the inner task it awaits, so destroying the one destroys the other and
    // sets the flag.
    outer = Task<void>();
    EXPECT_TRUE(inner_dropped);
    dispatcher.advance_clock(1s);
    EXPECT_TRUE(steps.empty());
}

TEST_F(ExecutorTest, ADetachedTaskRunsToItsEnd) {
    app.spawn([this](AsyncApp cx) -> Task<void> {
           co_await cx.foreground().timer(10ms);
           steps.push_back("done");
       })
        .detach();
    // The task has not started yet: this one call starts it, sets its timer and reaches the 10ms
    // deadline.
    dispatcher.advance_clock(10ms);
    EXPECT_EQ(steps, std::vector<std::string>{"done"});
}

TEST_F(ExecutorTest, TimersFireOnTheInjectedClockInDeadlineOrder) {
    auto start = app.foreground().now();
    auto sleeper = [this, start](std::string name, std::chrono::milliseconds delay) {
        return app.spawn([this, start, name, delay](AsyncApp cx) -> Task<void> {
            co_await cx.foreground().timer(delay);
            auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                cx.foreground().now() - start);
            steps.push_back(name + "@" + std::to_string(waited.count()));
        });
    };
    auto slow = sleeper("slow", 500ms);
    auto fast = sleeper("fast", 200ms);
    auto also_fast = sleeper("also fast", 200ms);
    // Stops 1ms short of the two fast timers, and the next step reaches 200ms exactly. They share
    // a deadline and fire in the order they were started.
    dispatcher.advance_clock(199ms);
    EXPECT_TRUE(steps.empty());
    dispatcher.advance_clock(1ms);
    EXPECT_EQ(steps, (std::vector<std::string>{"fast@200", "also fast@200"}));
    // Jumps far past the last deadline, yet the task must read 500ms when it wakes, not 10200.
    dispatcher.advance_clock(10s);
    EXPECT_EQ(steps.back(), "slow@500") << "a timer fires at its own deadline, not the step's end";
}

TEST_F(ExecutorTest, BackgroundWorkHandsItsResultBackOnTheMainThread) {
    std::thread::id worker;
    bool resumed_on_main = false;
    auto task = app.spawn([&](AsyncApp cx) -> Task<int> {
        // The sum is computed on a pool thread, but the code after the await must be back on the
        // main thread, where entities may be used.
        int sum = co_await cx.background().spawn([&] {
            worker = std::this_thread::get_id();
            int total = 0;
            for (int i = 1; i <= 100; ++i)
                total += i;
            return total;
        });
        resumed_on_main = dispatcher.is_main_thread();
        co_return sum;
    });
    // Waits in real time for the worker, at most 100 rounds of 50ms, so a lost hand-back fails the
    // test and does not hang it.
    for (int tries = 0; tries < 100 && !task.is_ready(); ++tries)
        dispatcher.wait_and_run(50ms);
    ASSERT_TRUE(task.is_ready());
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_TRUE(resumed_on_main);
}

TEST_F(ExecutorTest, ABackgroundResultNobodyHoldsIsDropped) {
    auto [release, released] = oneshot<int>();
    // The job spins until it is released, so it cannot finish before its handle has been dropped
    // below.
    auto job = app.background().spawn([released = std::move(released)] mutable {
        while (!released.try_receive())
            std::this_thread::yield();
        return std::string("late");
    });
    job = Task<std::string>();
    release.send(1);
    // The hand-back still arrives, and finds nobody to give the result to.
    EXPECT_TRUE(dispatcher.wait_and_run(5s));
}

TEST_F(ExecutorTest, AOneShotChannelCarriesAValueFromAnotherThread) {
    auto [sender, receiver] = oneshot<std::string>();
    std::string received;
    // The receiver is moved into the task, which then owns its end of the channel; the remaining
    // captures are references to locals of the test.
    auto task = app.spawn([&, receiver = std::move(receiver)](AsyncApp) mutable -> Task<void> {
        auto result = co_await receiver.receive();
        received = result ? *result : result.error().message();
    });
    // Gets the task waiting in receive before the value is sent, so the send has to wake it from
    // another thread.
    dispatcher.run_until_idle();
    std::thread([sender = std::move(sender)] mutable { sender.send("ranges"); }).join();
    for (int tries = 0; tries < 100 && !task.is_ready(); ++tries)
        dispatcher.wait_and_run(50ms);
    EXPECT_EQ(received, "ranges");
}

TEST_F(ExecutorTest, AReceiverLearnsThatItsSenderWasDropped) {
    auto [sender, receiver] = oneshot<int>();
    std::string received;
    auto task = app.spawn([&, receiver = std::move(receiver)](AsyncApp) mutable -> Task<void> {
        auto result = co_await receiver.receive();
        received = result ? std::to_string(*result) : std::string(result.error().message());
    });
    dispatcher.run_until_idle();
    EXPECT_TRUE(received.empty());
    { auto dropped = std::move(sender); }
    // Dropping the sender wakes the waiting task with an error, so it does not wait for ever.
    dispatcher.run_until_idle();
    EXPECT_EQ(received, "the sender was dropped");
}

TEST_F(ExecutorTest, SendingToADroppedReceiverKeepsNothing) {
    auto [sender, receiver] = oneshot<int>();
    { auto dropped = std::move(receiver); }
    // False tells the sender that the value was not taken.
    EXPECT_FALSE(sender.send(1));
}

TEST_F(ExecutorTest, TryReceiveDoesNotWait) {
    auto [sender, receiver] = oneshot<int>();
    // An empty outer optional means nothing has arrived yet. Once something has, the inner result
    // holds the value or an error, hence the double dereference below.
    EXPECT_FALSE(receiver.try_receive().has_value());
    sender.send(3);
    auto result = receiver.try_receive();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(**result, 3);
}

// Owns the task that updates it, so both must go together when the view is released.
struct View {
    int ticks = 0;
    Task<void> blink;
};

TEST_F(ExecutorTest, AnEntityTaskEndsQuietlyOnceItsEntityIsGone) {
    auto view = app.new_entity<View>([](Context<View>& cx) {
        View made;
        made.blink = cx.spawn([](WeakEntity<View> self, AsyncApp async) -> Task<void> {
            for (;;) {
                co_await async.foreground().timer(500ms);
                // The update fails once the view is gone, and that ends the endless loop.
                if (!self.update(async, [](View& v, Context<View>&) { ++v.ticks; })) co_return;
            }
        });
        return made;
    });
    // 1500ms covers three full periods of 500ms, as each timer is started when the one before has
    // fired.
    dispatcher.advance_clock(1500ms);
    EXPECT_EQ(view.read(app).ticks, 3);
    // The task holds only a weak handle, so releasing the view also drops the task it owns.
    view = app.new_entity<View>([](Context<View>&) { return View{}; });
    EXPECT_EQ(dispatcher.pending_timers(), 0u) << "the dropped blink leaves no wake behind";
    dispatcher.advance_clock(1s);
    EXPECT_EQ(dispatcher.pending_timers(), 0u);
}

// However a waiting timer is dropped, its platform timer goes with it: an idle loop is not
// woken later for nothing.
TEST_F(ExecutorTest, ADroppedTimerLeavesNoPlatformTimer) {
    struct Case {
        std::string name;
        // Builds a fresh task for the case; each one ends up waiting on a single one-minute timer,
        // directly or through other tasks.
        std::function<Task<void>(App&)> make;
    };
    const std::vector<Case> cases = {
        {"the timer itself", [](App& app) { return app.foreground().timer(1min); }},
        {"a task awaiting it",
         [](App& app) {
             return app.spawn([](AsyncApp cx) -> Task<void> { co_await cx.foreground().timer(1min); });
         }},
        {"a task awaiting a task awaiting it",
         [](App& app) {
             return app.spawn([](AsyncApp cx) -> Task<void> {
                 co_await [](AsyncApp inner) -> Task<void> {
                     co_await inner.foreground().timer(1min);
                 }(cx);
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Task<void> task = c.make(app);
        // Starts the spawned tasks so that they reach the timer; before that there would be no
        // platform timer to count.
        dispatcher.run_until_idle();
        ASSERT_EQ(dispatcher.pending_timers(), 1u);
        task = Task<void>();
        EXPECT_EQ(dispatcher.pending_timers(), 0u);
        EXPECT_EQ(dispatcher.advance_clock(2min), 0u) << "nothing is left to wake for";
    }
}

TEST_F(ExecutorTest, ATaskUpdatingAWindowThatIsGoneIsToldSo) {
    std::string outcome;
    auto task = app.spawn([&](AsyncApp cx) -> Task<void> {
        // Moves the window update into a resumed step, so the error has to reach a task that has
        // already been suspended once.
        co_await yield_now();
        auto result = cx.update_window(WindowId{1}, [](Window&, App&) {});
        outcome = result ? "updated" : std::string(result.error().message());
    });
    dispatcher.run_until_idle();
    EXPECT_EQ(outcome, "window not found");
}

TEST_F(ExecutorTest, DetachedTasksEndWithTheApplication) {
    bool frame_dropped = false;
    {
        ManualDispatcher own_dispatcher;
        // Declared after its dispatcher and so destroyed before it, which lets the application
        // drop its tasks while the dispatcher still exists.
        App own_app(own_dispatcher, 1);
        own_app
            .spawn([&](AsyncApp cx) -> Task<void> {
                DropFlag flag(frame_dropped);
                co_await cx.foreground().timer(1h);
            })
            .detach();
        own_dispatcher.run_until_idle();
        EXPECT_FALSE(frame_dropped);
    }
    // No handle was left to cancel the task and its one-hour timer never fired, so only the end of
    // the application can have destroyed the frame.
    EXPECT_TRUE(frame_dropped);
}

}  // namespace
}  // namespace ui
