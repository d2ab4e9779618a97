/*
 * Checks which subscribers hear of a change, in what order, and what happens when a callback emits
 * another event. The fixture registers a small tree of containers in a shared arena and builds
 * events whose changes are told apart by amounts. listen() subscribes a callback that writes one
 * line per delivery to a shared log, and the tests compare that log after emit() returns. A
 * Subscription has to stay in a local variable for as long as it should hear events, because
 * destroying it ends the delivery.
 */
#include "vorn/doc/event_observer.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vorn/common/arena.h"
#include "vorn/common/container_id.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The document: a root list holding a map holding a text, a mergeable counter under that map,
// and a separate root counter.
class EventObserverTest : public ::testing::Test {
protected:
    EventObserverTest() {
        list = arena->register_container(list_id);
        map = arena->register_container(map_id);
        text = arena->register_container(text_id);
        counter = arena->register_container(counter_id);
        merged = arena->register_container(merged_id);
        // Only the map and the text are linked by hand. The merged counter gets no set_parent
        // call, yet the first test expects its changes to reach the map and the list, so its place
        // in the tree has to come from its id, which was made from map_id.
        arena->set_parent(map, list);
        arena->set_parent(text, map);
    }

    // One change per container, each told apart by its amount.
    StateEvent event(std::string origin, std::vector<std::pair<ContainerIdx, double>> changes) {
        StateEvent e;
        e.origin = InternalString(origin);
        e.changes.reserve(changes.size());
        for (auto [idx, amount] : changes) {
            // The change starts with an UnknownDiff and gets its real diff below. That is a
            // CounterDiff whatever the container's type, so a list or text change can carry an
            // amount as well.
            ContainerChange& change = e.changes.emplace_back(
                ContainerChange{*arena->idx_to_id(idx), UnknownDiff{}, {}, idx, false});
            change.diff = CounterDiff{amount};
        }
        return e;
    }

    // Logs "who origin amounts..." and checks the target it was given; then runs `also`.
    Subscription listen(std::string who, SubscriptionTarget target,
                        std::function<void(const SubscriberEvent&)> also = {}) {
        // The callback captures this, which is sound because the subscriptions are locals of a
        // test body and are gone before the fixture. The other values are copied, since the
        // arguments of listen() end with the call.
        return observer.subscribe(target, [this, who, target, also](const SubscriberEvent& e) {
            std::string line = who + " " + std::string(e.event.origin.as_str());
            // e.diffs holds just the changes meant for this subscriber, whereas e.event is the
            // whole event.
            for (const ContainerChange* change : e.diffs) {
                line += fmt::format(" {}", std::get<CounterDiff>(change->diff).amount.value());
            }
            // The line is logged before `also` runs, so a delivery always stands in the log ahead
            // of whatever its callback raises.
            log.push_back(line);
            std::optional<ContainerID> expected;
            // The root target has no container index, so expected stays empty and the event must
            // carry no target; a container target must come back as that container's id.
            if (auto idx = target.container_idx()) expected = arena->idx_to_id(*idx);
            EXPECT_EQ(e.target, expected) << who;
            if (also) also(e);
        });
    }

    // Declared before the observer, which is initialised from it: members are built in the order
    // of declaration.
    std::shared_ptr<SharedArena> arena = std::make_shared<SharedArena>();
    EventObserver observer{arena};
    ContainerID list_id = ContainerID::new_root("list", ContainerType::List);
    ContainerID map_id = ContainerID::normal(1, 0, ContainerType::Map);
    ContainerID text_id = ContainerID::normal(1, 1, ContainerType::Text);
    ContainerID counter_id = ContainerID::new_root("counter", ContainerType::Counter);
    // Built from map_id, so it must be declared after it.
    ContainerID merged_id = ContainerID::new_mergeable_child(map_id, "k", ContainerType::Counter);
    // These five values are placeholders until the constructor body registers the ids and
    // overwrites them.
    ContainerIdx list = ContainerIdx::from_u32(0);
    ContainerIdx map = list;
    ContainerIdx text = list;
    ContainerIdx counter = list;
    ContainerIdx merged = list;
    std::vector<std::string> log;
};

TEST_F(EventObserverTest, EachSubscriberGetsItsContainersAndDescendantsChangesThenRootAll) {
    Subscription root_sub = listen("root", SubscriptionTarget::root());
    Subscription list_sub = listen("list", SubscriptionTarget::container(list));
    Subscription map_sub = listen("map", SubscriptionTarget::container(map));
    Subscription text_sub = listen("text", SubscriptionTarget::container(text));
    Subscription counter_sub = listen("counter", SubscriptionTarget::container(counter));
    Subscription merged_sub = listen("merged", SubscriptionTarget::container(merged));
    // The changes are deliberately not in tree order. Each subscriber gets its share in the order
    // of the event: the list hears 1 3 4 5, leaving out only the separate counter's 2, and the map
    // hears 1 3 4 without the list's own 5.
    observer.emit(event("e", {{text, 1}, {counter, 2}, {map, 3}, {merged, 4}, {list, 5}}));
    // The containers in no fixed order, all before the whole document.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log.back(), "root e 1 2 3 4 5");
    // The root line is taken off so that the remaining five can be compared without regard to
    // order.
    log.pop_back();
    EXPECT_THAT(log, UnorderedElementsAre("list e 1 3 4 5", "map e 1 3 4", "text e 1",
                                          "counter e 2", "merged e 4"));
}

TEST_F(EventObserverTest, ChangesOfUnsubscribedContainersReachOnlyTheWholeDocument) {
    observer.emit(event("nobody", {{text, 1}}));
    Subscription counter_sub = listen("counter", SubscriptionTarget::container(counter));
    // The counter is neither the text nor the map nor an ancestor of them, so its subscriber stays
    // silent.
    observer.emit(event("e", {{text, 1}, {map, 2}}));
    EXPECT_THAT(log, IsEmpty());
    Subscription root_sub = listen("root", SubscriptionTarget::root());
    observer.emit(event("f", {{text, 1}, {map, 2}}));
    // An event without changes still reaches the root subscriber, with nothing after its origin.
    observer.emit(event("empty", {}));
    EXPECT_THAT(log, ElementsAre("root f 1 2", "root empty"));
}

TEST_F(EventObserverTest, EventRaisedForTheDeliveredContainerFollowsTheRunningDelivery) {
    bool raised = false;
    Subscription map_sub = listen("map", SubscriptionTarget::container(map), [&](auto&) {
        // The inner event comes back to this same callback. The flag lets only the first call
        // raise it; without that, each delivery would raise another one.
        if (std::exchange(raised, true)) return;
        // The text lies under the map, whose delivery is still running, so this event has to wait.
        // emit() returns at once, which is why "map returns" is logged before any inner line.
        observer.emit(event("inner", {{text, 7}}));
        log.push_back("map returns");
    });
    Subscription root_sub = listen("root", SubscriptionTarget::root());
    // The outermost emit() also delivers what was queued during its run, so "emit returned" comes
    // last.
    observer.emit(event("outer", {{map, 1}}));
    log.push_back("emit returned");
    EXPECT_THAT(log, ElementsAre("map outer 1", "map returns", "root outer 1", "map inner 7",
                                 "root inner 7", "emit returned"));
}

TEST_F(EventObserverTest, EventsRaisedDuringOneDeliveryFollowInTheOrderRaised) {
    bool raised = false;
    Subscription root_sub = listen("root", SubscriptionTarget::root(), [&](auto&) {
        if (std::exchange(raised, true)) return;
        // All three are raised from inside one root delivery and must arrive in the order 1, 2, 3,
        // not with the latest first.
        for (double amount : {1.0, 2.0, 3.0})
            observer.emit(event("r", {{counter, amount}}));
    });
    observer.emit(event("first", {{list, 0}}));
    EXPECT_THAT(log, ElementsAre("root first 0", "root r 1", "root r 2", "root r 3"));
}

// The list's delivery raises an event for the counter alone, which is delivered at once; the
// counter's subscriber raises two for the list, which must wait for the outer delivery and
// keep their order when the inner drain meets them first.
TEST_F(EventObserverTest, EventBlockedByAnOuterDeliveryWaitsForItInOrder) {
    Subscription list_sub = listen("list", SubscriptionTarget::container(list), [&](auto& e) {
        // Only the outer event raises the nested one; y and z also reach this callback and must
        // not start the chain again.
        if (e.event.origin.as_str() == "outer") {
            observer.emit(event("nested", {{counter, 1}}));
        }
    });
    Subscription counter_sub =
        listen("counter", SubscriptionTarget::container(counter), [&](auto&) {
            observer.emit(event("y", {{list, 2}}));
            observer.emit(event("z", {{list, 3}}));
        });
    Subscription root_sub = listen("root", SubscriptionTarget::root());
    // The nested event reaches the root before the outer one does, because the outer delivery is
    // still at its list step when the nested one runs in full. Only after "root outer 0" may y and
    // z go out, each to the list and then to the root.
    observer.emit(event("outer", {{list, 0}}));
    EXPECT_THAT(log, ElementsAre("list outer 0", "counter nested 1", "root nested 1",
                                 "root outer 0", "list y 2", "root y 2", "list z 3", "root z 3"));
}

TEST_F(EventObserverTest, ReleasedSubscriptionHearsNothingMore) {
    // Held in an optional so that it can be destroyed in the middle of the test, while the root
    // subscription lives on and shows that the second event was still delivered.
    std::optional<Subscription> text_sub = listen("text", SubscriptionTarget::container(text));
    Subscription root_sub = listen("root", SubscriptionTarget::root());
    observer.emit(event("a", {{text, 1}}));
    text_sub.reset();
    observer.emit(event("b", {{text, 2}}));
    EXPECT_THAT(log, ElementsAre("text a 1", "root a 1", "root b 2"));
}

}  // namespace
}  // namespace vorn
