/*
 * Checks the order in which a keyed registry delivers payloads when callbacks or other threads
 * emit while a delivery is running. An emission into the key being delivered is deferred until the
 * current payload has reached its subscribers, while one into another key runs inside the
 * callback. The shared log records each delivery, so its order is what most tests compare.
 */
#include "vorn/doc/queued_subscriber_registry.h"

#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Queued = QueuedSubscriberRegistry<int, std::string>;

class QueuedRegistryTest : public ::testing::Test {
protected:
    // A subscriber that logs "name:payload", runs `also` and stays.
    Subscription logger(int key, std::string name,
                        std::function<void(const std::string&)> also = {}) {
        // The callback captures the fixture, so the returned Subscription has to be dropped before
        // the fixture goes. Locals of a test body are.
        return queued.subscribe(key, [this, name, also](const std::string& payload) {
            log.push_back(name + ":" + payload);
            if (also) also(payload);
            return true;
        });
    }

    Queued queued;
    std::vector<std::string> log;
};

TEST_F(QueuedRegistryTest, DeliversToTheKeysSubscribersWhileTheyAskToStay) {
    int calls = 0;
    // Answers true on the first call (1 < 2) and false on the second, so "r" no longer reaches it
    // and calls stays at 2.
    Subscription twice = queued.subscribe(1, [&](const std::string&) { return ++calls < 2; });
    Subscription a = logger(1, "a");
    Subscription elsewhere = logger(2, "elsewhere");
    for (const char* payload : {"p", "q", "r"})
        queued.emit(1, payload);
    EXPECT_EQ(calls, 2);
    EXPECT_THAT(log, ElementsAre("a:p", "a:q", "a:r"));
    queued.emit(3, "nobody");
    EXPECT_EQ(log.size(), 3u);
}

TEST_F(QueuedRegistryTest, PayloadsEmittedIntoTheRunningKeyFollowItNewestFirst) {
    Subscription a = logger(1, "a", [&](const std::string& payload) {
        if (payload == "p0") {
            queued.emit(1, "p1");
            queued.emit(1, "p2");
            log.push_back("a returns");
        }
    });
    Subscription b = logger(1, "b");
    queued.emit(1, "p0");
    // Both deferred payloads wait until "p0" has reached `b` as well. Then "p2", emitted last,
    // goes to both subscribers before "p1" does.
    EXPECT_THAT(log, ElementsAre("a:p0", "a returns", "b:p0", "a:p2", "b:p2", "a:p1", "b:p1"));
}

TEST_F(QueuedRegistryTest, PayloadRaisedByADeferredDeliveryIsDeliveredToo) {
    Subscription a = logger(1, "a", [&](const std::string& payload) {
        // The length test ends the chain: "p" raises "p+", which raises "p++", and at three
        // characters nothing more is emitted.
        if (payload.size() < 3) queued.emit(1, payload + "+");
    });
    queued.emit(1, "p");
    EXPECT_THAT(log, ElementsAre("a:p", "a:p+", "a:p++"));
}

TEST_F(QueuedRegistryTest, EmissionIntoAnotherKeyFromACallbackRunsAtOnce) {
    Subscription a = logger(1, "a", [&](const std::string&) { queued.emit(2, "x"); });
    Subscription b = logger(1, "b");
    Subscription other = logger(2, "other");
    queued.emit(1, "p");
    EXPECT_THAT(log, ElementsAre("a:p", "other:x", "b:p"));
}

TEST_F(QueuedRegistryTest, DeferredPayloadReachesTheSubscribersPresentAtItsDelivery) {
    std::optional<Subscription> added;
    // Declared ahead of `a` because the callback of `a` resets it.
    std::optional<Subscription> b;
    Subscription a = logger(1, "a", [&](const std::string& payload) {
        if (payload != "p0") return;
        added = logger(1, "added");
        b.reset();
        queued.emit(1, "p1");
    });
    b = logger(1, "b");
    queued.emit(1, "p0");
    // The running delivery keeps the subscribers it started with: `b` still gets "p0" after its
    // reset, and "added" does not. For "p1" it is the other way round.
    EXPECT_THAT(log, ElementsAre("a:p0", "b:p0", "a:p1", "added:p1"));
}

TEST_F(QueuedRegistryTest, SubscriberRemovedByItsAnswerMissesTheDeferredPayloads) {
    Subscription once = queued.subscribe(1, [&](const std::string& payload) {
        log.push_back("once:" + payload);
        // Emitted before the false answer is given, yet delivered after it has taken effect. Were
        // this subscriber still present for "again", it would emit once more at every delivery.
        queued.emit(1, "again");
        return false;
    });
    Subscription a = logger(1, "a");
    queued.emit(1, "p");
    EXPECT_THAT(log, ElementsAre("once:p", "a:p", "a:again"));
}

TEST_F(QueuedRegistryTest, IsEmptyFollowsTheSubscriptions) {
    EXPECT_TRUE(queued.is_empty());
    Subscription a = logger(1, "a");
    EXPECT_FALSE(queued.is_empty());
    // Assigning an empty Subscription releases the old one, which unsubscribes `a`.
    a = Subscription();
    EXPECT_TRUE(queued.is_empty());
    queued.emit(1, "p");
    EXPECT_THAT(log, IsEmpty());
}

TEST_F(QueuedRegistryTest, EmissionFromAnotherThreadWaitsForTheRunningOne) {
    std::mutex log_mutex;
    std::promise<void> first_inside;
    std::promise<void> second_started;
    Subscription a = queued.subscribe(1, [&](const std::string& payload) {
        {
            // The lock covers only the push, so it is free during the wait below. A second
            // delivery let in too early could then log its start between the two "first" lines and
            // fail the test.
            std::lock_guard lock(log_mutex);
            log.push_back("start " + payload);
        }
        if (payload == "first") {
            first_inside.set_value();
            second_started.get_future().wait();
        }
        std::lock_guard lock(log_mutex);
        log.push_back("end " + payload);
        return true;
    });
    std::thread first([&] { queued.emit(1, "first"); });
    // The second thread is created only once the first delivery is inside its callback, which
    // settles which payload comes first.
    first_inside.get_future().wait();
    std::thread second([&] {
        // Signalled before the emit, not after: the first callback waits for this signal while the
        // emit waits for that callback, so the reverse order would deadlock.
        second_started.set_value();
        queued.emit(1, "second");
    });
    first.join();
    second.join();
    EXPECT_THAT(log, ElementsAre("start first", "end first", "start second", "end second"));
}

}  // namespace
}  // namespace vorn
