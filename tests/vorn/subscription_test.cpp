/*
 * Checks a registry that keeps callbacks under integer keys, and the Subscription handles that own
 * their entries. An emission goes through retain, which offers the key's callbacks to a visitor;
 * the visitor passes on the payload and returns the callback's answer, so false removes the
 * subscriber. Releasing a handle removes it too, but during an emission of that key the removal
 * takes effect when the emission ends. The registry tests share a fixture whose log shows who was
 * called and in what order, and the thread tests hold an emission open with promises.
 */
#include "vorn/doc/subscription.h"

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vorn/common/debug.h"
#include "vorn/doc/subscriber_registry.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Callbacks take the emitted number and answer whether to stay subscribed.
using Callback = std::function<bool(int)>;
using Registry = SubscriberRegistry<int, Callback>;

class RegistryTest : public ::testing::Test {
protected:
    // The callback's answer goes back through the lambda to retain, which decides by it whether
    // the subscriber stays. The result carries an error when a callback emits its own key again.
    Result<void, CannotEmitEventDueToRecursiveCall> emit(int key, int payload = 0) {
        return registry->retain(key, [&](const Callback& callback) { return callback(payload); });
    }
    // A subscriber that logs its name and stays.
    Subscription logger(int key, std::string name) {
        // The callback captures `this`, so it must not run once the fixture is gone; the tests
        // keep the handles in locals, which are released first.
        return registry->subscribe(key, [this, name](int) {
            log.push_back(name);
            return true;
        });
    }
    // Leaves the log empty, so the next expectation sees just the calls made since this one.
    std::vector<std::string> take_log() { return std::exchange(log, {}); }

    std::shared_ptr<Registry> registry = Registry::create();
    std::vector<std::string> log;
};

TEST_F(RegistryTest, CallsSubscribersOfTheEmittedKeyInSubscriptionOrder) {
    Subscription a = logger(1, "a");
    Subscription other = logger(2, "other");
    Subscription b = logger(1, "b");
    Subscription c = logger(1, "c");
    ASSERT_TRUE(emit(1));
    EXPECT_THAT(take_log(), ElementsAre("a", "b", "c"));
    ASSERT_TRUE(emit(2));
    EXPECT_THAT(take_log(), ElementsAre("other"));
    ASSERT_TRUE(emit(3));
    EXPECT_THAT(take_log(), IsEmpty());
}

TEST_F(RegistryTest, NewSubscribersComeAfterEveryEarlierOneAlsoAfterRemovals) {
    Subscription a = logger(1, "a");
    Subscription b = logger(1, "b");
    a = Subscription();
    Subscription c = logger(1, "c");
    // Reusing the variable does not bring back the old place: "a2" is a new subscriber and comes
    // after "c".
    a = logger(1, "a2");
    ASSERT_TRUE(emit(1));
    EXPECT_THAT(take_log(), ElementsAre("b", "c", "a2"));
}

TEST_F(RegistryTest, ReleasingTheLastSubscriptionOutsideAnEmissionEmptiesTheRegistry) {
    EXPECT_TRUE(registry->is_empty());
    Subscription a = logger(1, "a");
    Subscription b = logger(1, "b");
    EXPECT_FALSE(registry->is_empty());
    a = Subscription();
    // One of two subscribers is left, so the key must outlive the first release.
    EXPECT_TRUE(registry->contains_key(1));
    b = Subscription();
    EXPECT_FALSE(registry->contains_key(1));
    EXPECT_TRUE(registry->is_empty());
}

TEST_F(RegistryTest, CallbackAnsweringFalseIsRemovedAtOnceAndItsHandleThenDoesNothing) {
    int calls = 0;
    Subscription once = registry->subscribe(1, [&](int) {
        ++calls;
        return false;
    });
    Subscription b = logger(1, "b");
    ASSERT_TRUE(emit(1));
    ASSERT_TRUE(emit(1));
    EXPECT_EQ(calls, 1);
    EXPECT_THAT(take_log(), ElementsAre("b", "b"));
    // The entry went when the callback answered false. Releasing its stale handle must not take
    // "b" away in its place, which the next emission checks.
    once = Subscription();
    ASSERT_TRUE(emit(1));
    EXPECT_THAT(take_log(), ElementsAre("b"));
    b = Subscription();
    EXPECT_TRUE(registry->is_empty());
}

// A callback of `releaser` releases the subscription of `released` during the first emission.
struct ReleaseCase {
    const char* name;
    // An index into the three subscribers a, b and c, as is `released`: 1 and 2 mean that b
    // releases c.
    int releaser;
    int released;
    std::vector<std::string> first;
    std::vector<std::string> second;
};

class ReleaseDuringEmission : public RegistryTest,
                              public ::testing::WithParamInterface<ReleaseCase> {};

TEST_P(ReleaseDuringEmission, TakesEffectWhenTheEmissionEnds) {
    const ReleaseCase& c = GetParam();
    // Sized up front because the callbacks hold a reference to it and reset its elements while an
    // emission runs.
    std::vector<std::optional<Subscription>> subs(3);
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        subs[i] = registry->subscribe(1, [&, i](int) {
            log.push_back(names[i]);
            // Runs again in the second emission if the releaser is still subscribed; resetting an
            // empty optional then does nothing. With releaser 1 and released 2, c is still called
            // in the first emission and missing from the second.
            if (i == c.releaser) subs[c.released].reset();
            return true;
        });
    }
    ASSERT_TRUE(emit(1));
    EXPECT_EQ(take_log(), c.first);
    ASSERT_TRUE(emit(1));
    EXPECT_EQ(take_log(), c.second);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReleaseDuringEmission,
    ::testing::Values(ReleaseCase{"itself", 1, 1, {"a", "b", "c"}, {"a", "c"}},
                      ReleaseCase{"a_later_one", 1, 2, {"a", "b", "c"}, {"a", "b"}},
                      ReleaseCase{"an_earlier_one", 1, 0, {"a", "b", "c"}, {"b", "c"}}),
    [](const ::testing::TestParamInfo<ReleaseCase>& param_info) {
        // GoogleTest allows only letters, digits and underscores in these names, hence
        // "a_later_one" without spaces.
        return std::string(param_info.param.name);
    });

TEST_F(RegistryTest, KeyEmptiedDuringAnEmissionStaysAsAnEmptyKey) {
    std::optional<Subscription> only;
    only = registry->subscribe(1, [&](int) {
        only.reset();
        // Answering true does not undo the release made one line earlier.
        return true;
    });
    ASSERT_TRUE(emit(1));
    EXPECT_TRUE(registry->contains_key(1));
    // Unlike a release outside an emission, this one leaves the key behind with no subscribers, so
    // the registry does not count as empty. The key still takes new subscribers.
    EXPECT_FALSE(registry->is_empty());
    Subscription later = logger(1, "later");
    ASSERT_TRUE(emit(1));
    EXPECT_THAT(take_log(), ElementsAre("later"));
}

TEST_F(RegistryTest, SubscriberAddedDuringAnEmissionHearsOnlyLaterOnes) {
    std::optional<Subscription> added;
    std::optional<Subscription> dropped_at_once;
    Subscription a = registry->subscribe(1, [&](int) {
        log.push_back("a");
        // Subscribes in the first emission only; without the test, each later emission would
        // replace the handle.
        if (!added) {
            added = logger(1, "added");
            // Subscribed and released within one emission, so "dropped" must show up in neither
            // log.
            dropped_at_once = logger(1, "dropped");
            dropped_at_once.reset();
        }
        return true;
    });
    Subscription b = logger(1, "b");
    ASSERT_TRUE(emit(1));
    EXPECT_THAT(take_log(), ElementsAre("a", "b"));
    ASSERT_TRUE(emit(1));
    EXPECT_THAT(take_log(), ElementsAre("a", "b", "added"));
}

TEST_F(RegistryTest, InsertedButNotEnabledSubscriberIsSkippedAndKept) {
    // insert, unlike subscribe, leaves the entry disabled until enable() is called.
    InsertedSubscriber inserted = registry->insert(1, [&](int) {
        log.push_back("late");
        return true;
    });
    Subscription a = logger(1, "a");
    ASSERT_TRUE(emit(1));
    EXPECT_THAT(take_log(), ElementsAre("a"));
    inserted.enable();
    ASSERT_TRUE(emit(1));
    // "late" comes first although it was enabled after "a" subscribed: the place in the order is
    // fixed by insert, not by enable.
    EXPECT_THAT(take_log(), ElementsAre("late", "a"));
}

TEST_F(RegistryTest, ReEmittingTheSameKeyFromACallbackIsRefusedOtherKeysNest) {
    std::optional<Result<void, CannotEmitEventDueToRecursiveCall>> inner_same;
    Subscription a = registry->subscribe(1, [&](int) {
        log.push_back("a");
        // Had this emission gone through, the callback would have called itself without end. The
        // result is kept and compared once the outer emission is over.
        inner_same = emit(1);
        EXPECT_TRUE(emit(2));
        return true;
    });
    Subscription other = logger(2, "other");
    ASSERT_TRUE(emit(1));
    ASSERT_TRUE(inner_same.has_value());
    EXPECT_EQ(*inner_same, std::unexpected(CannotEmitEventDueToRecursiveCall{}));
    EXPECT_THAT(take_log(), ElementsAre("a", "other"));
    EXPECT_EQ(debug(CannotEmitEventDueToRecursiveCall{}), "CannotEmitEventDueToRecursiveCall");
}

TEST_F(RegistryTest, EmittingOnCurrentThreadOnlyInsideThatThreadsEmission) {
    std::promise<void> inside;
    std::promise<void> checked;
    std::optional<bool> seen_inside;
    Subscription a = registry->subscribe(1, [&](int) {
        // Written on the emitter thread and read by the test after join, so it needs no lock.
        seen_inside = registry->emitting_on_current_thread(1);
        inside.set_value();
        // Keeps the emission open until the test thread has made its checks.
        checked.get_future().wait();
        return true;
    });
    EXPECT_FALSE(registry->emitting_on_current_thread(1));
    EXPECT_FALSE(registry->emitting_on_current_thread(7));
    std::thread emitter([&] { EXPECT_TRUE(emit(1)); });
    inside.get_future().wait();
    // Asked while the other thread is still inside the callback. This call and the next must not
    // wait for that emission, which goes on only after `checked` is set.
    EXPECT_FALSE(registry->emitting_on_current_thread(1));
    EXPECT_TRUE(registry->contains_key(1));
    checked.set_value();
    emitter.join();
    EXPECT_EQ(seen_inside, true);
}

TEST_F(RegistryTest, EmissionFromAnotherThreadStartsAfterTheRunningOneEnds) {
    std::mutex log_mutex;
    auto record = [&](std::string entry) {
        std::lock_guard lock(log_mutex);
        log.push_back(std::move(entry));
    };
    std::promise<void> first_inside;
    std::promise<void> second_started;
    Subscription a = registry->subscribe(1, [&](int payload) {
        record("start " + std::to_string(payload));
        // A promise can be set only once, so the handshake is limited to the first payload.
        if (payload == 1) {
            first_inside.set_value();
            second_started.get_future().wait();
        }
        record("end " + std::to_string(payload));
        return true;
    });
    std::thread first([&] { EXPECT_TRUE(emit(1, 1)); });
    first_inside.get_future().wait();
    std::thread second([&] {
        // Set before emitting, since the first callback waits for it; setting it after emit would
        // leave both threads waiting for each other. Whether the second emission arrives during
        // the first or just after it, the expected log is the same.
        second_started.set_value();
        EXPECT_TRUE(emit(1, 2));
    });
    first.join();
    second.join();
    EXPECT_THAT(log, ElementsAre("start 1", "end 1", "start 2", "end 2"));
}

TEST(SubscriptionTest, ReleasingAfterTheRegistryIsGoneDoesNothing) {
    // Declared outside the block so that it outlives the local pointer to the registry.
    Subscription handle;
    {
        auto registry = Registry::create();
        handle = registry->subscribe(1, [](int) { return true; });
    }
    handle = Subscription();
}

TEST(SubscriptionTest, MovedHandleKeepsTheSubscriptionAndReleasesOnce) {
    auto registry = Registry::create();
    Subscription first = registry->subscribe(1, [](int) { return true; });
    Subscription moved = std::move(first);
    // Overwrites a handle that has been moved from; this must not release the subscription that
    // `moved` now holds.
    first = Subscription();
    EXPECT_FALSE(registry->is_empty());
    moved = Subscription();
    EXPECT_TRUE(registry->is_empty());
}

TEST(SubscriptionTest, CallbackStateIsReleasedWithItsSubscriber) {
    auto registry = Registry::create();
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    // Moving `held` into the capture leaves the callback as the owner, so `watch` expires only
    // when the callback itself is destroyed.
    Subscription handle = registry->subscribe(1, [held = std::move(held)](int) { return true; });
    EXPECT_FALSE(watch.expired());
    handle = Subscription();
    EXPECT_TRUE(watch.expired());
}

// The callback owns another subscription of the same registry: removing its entry releases
// that one, which must not wait for the lock the removal holds.
TEST(SubscriptionTest, RemovedCallbackMayOwnASubscriptionOfTheSameRegistry) {
    auto registry = Registry::create();
    auto make_nested = [&] {
        // std::function needs a callable that can be copied; through the shared_ptr, copies of the
        // callback share one inner handle.
        auto inner =
            std::make_shared<Subscription>(registry->subscribe(2, [](int) { return true; }));
        return registry->subscribe(1, [inner](int) { return false; });
    };
    Subscription released = make_nested();
    // First way out, by the handle: destroying the outer callback also releases the inner
    // subscription, so keys 1 and 2 both go.
    released = Subscription();
    EXPECT_TRUE(registry->is_empty());

    Subscription answered_false = make_nested();
    // Second way out, by answering false: the entry is removed inside retain, and key 2 must go
    // with it.
    ASSERT_TRUE(registry->retain(1, [](const Callback& callback) { return callback(0); }));
    EXPECT_FALSE(registry->contains_key(2));
}

}  // namespace
}  // namespace vorn
