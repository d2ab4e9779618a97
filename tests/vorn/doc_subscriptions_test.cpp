// Document-level subscriptions to change events: public events carrying attached handlers,
// container subscribers before whole-document ones, subscribing and unsubscribing during a
// delivery, events raised by a callback, and handles that outlive their document.
#include "vorn/doc/doc_subscriptions.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "doc_test_support.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Edits a document through its handlers, commits, and compares what the subscribers recorded with
// an expected log. Changes wait in the open transaction until commit(doc) or the release of the
// last document handle, and the callbacks then run before that call returns. The exception is a
// commit made inside a callback, whose event waits for the running delivery to finish. Callbacks
// write to variables captured by reference, so these must outlive any delivery. A subscription
// lasts only as long as its Subscription object, which is why each test keeps it in a variable.
Handler child(const Result<Handler, VornError>& inserted) {
    if (!inserted) ADD_FAILURE() << debug(inserted.error());
    return *inserted;
}

TEST(DocSubscriptions, EventsCarryAttachedHandlersForChildContainers) {
    const VornDoc doc = auto_doc();
    const MapHandler root = get_map(doc, "m");
    const ListHandler list = get_list(doc, "l");
    std::optional<ContainerID> map_child;
    std::optional<ContainerID> list_child;
    std::vector<std::string> seen;
    // An ASSERT inside this callback leaves only the callback, not the test. The comparisons after
    // the commit catch that case, because the optional IDs would still be empty.
    const Subscription sub = subscribe_document_events(doc, [&](const event::DocEvent& e) {
        for (const event::ContainerDiffView& view : e.container_diffs) {
            if (*view.id == root.id()) {
                const auto& map = std::get<event::MapDelta>(view.diff);
                const auto& handle = std::get<VornContainer>(*map.updated.at("child"));
                ASSERT_EQ(handle.kind(), VornContainer::Kind::Map);
                map_child = handle.id();
                // The handle is live: it reads the child's entries now.
                const MapHandler* child_map = handle.handler().as_map();
                ASSERT_NE(child_map, nullptr);
                seen.push_back(debug(child_map->get_value()));
            } else if (*view.id == list.id()) {
                const auto& items = std::get<std::vector<event::ListDeltaItem>>(view.diff);
                // The value at index 0 and the counter at index 1 are inserted by separate calls
                // but must arrive as one insert item holding both, in list order.
                ASSERT_EQ(items.size(), 1u);
                const auto& insert = std::get<event::ListInsert>(items[0]);
                ASSERT_EQ(insert.insert.size(), 2u);
                EXPECT_EQ(std::get<VornValue>(insert.insert[0]), VornValue::from_i64(5));
                const auto& handle = std::get<VornContainer>(insert.insert[1]);
                EXPECT_EQ(handle.kind(), VornContainer::Kind::Counter);
                list_child = handle.id();
            }
        }
    });
    // The detached handler is only a template for the insert. Later edits go through the returned
    // handler, which is the one attached to the document.
    const Handler inserted_map = child(root.insert_container("child", MapHandler::new_detached()));
    ASSERT_TRUE(inserted_map.as_map()->insert("x", VornValue::from_i64(1)).has_value());
    ASSERT_TRUE(list.insert(0, VornValue::from_i64(5)).has_value());
    const Handler inserted_counter =
        child(list.insert_container(1, CounterHandler::new_detached()));
    commit(doc);
    EXPECT_EQ(map_child, inserted_map.id());
    EXPECT_EQ(list_child, inserted_counter.id());
    // The callback read the child while the event was being delivered. Equality with the value
    // read now shows that "x" was already visible then, and the single entry shows that the root's
    // change was reported once.
    EXPECT_THAT(seen, ElementsAre(debug(inserted_map.as_map()->get_value())));
}

// Each subscriber logs "name:target-root-name-or-doc:number of changes".
class DeliveryOrderTest : public ::testing::Test {
protected:
    DeliveryOrderTest() {
        // The child is created and committed before any test subscribes, so its creation never
        // appears in a log. It also replaces the detached placeholder that the member starts with.
        kid = child(root.insert_container("kid", MapHandler::new_detached()));
        commit(doc);
    }

    // An event without a target came through a whole-document subscription. `also` runs after the
    // line is logged, so whatever it causes appears later in the log.
    DocEventCallback logger(std::string name, std::function<void()> also = {}) {
        return [this, name, also](const event::DocEvent& e) {
            std::string target = "doc";
            if (e.target) target = *e.target == root.id() ? "m" : "kid";
            log.push_back(fmt::format("{}:{}:{}", name, target, e.container_diffs.size()));
            if (also) also();
        };
    }
    // New values each time: rewriting an equal value records nothing.
    void edit_both() {
        // One commit changes both maps. The document and the root's subscriber therefore count 2
        // containers, since the root also hears of its child, while the child's subscriber counts
        // 1.
        ++round;
        ASSERT_TRUE(root.insert("a", VornValue::from_i64(round)).has_value());
        ASSERT_TRUE(kid.as_map()->insert("b", VornValue::from_i64(round)).has_value());
        commit(doc);
    }

    VornDoc doc = auto_doc();
    MapHandler root = get_map(doc, "m");
    Handler kid = Handler(MapHandler::new_detached());
    std::vector<std::string> log;
    int64_t round = 0;
};

TEST_F(DeliveryOrderTest, ContainersAndTheirAncestorsFirstThenTheWholeDocumentInSubscribeOrder) {
    // Subscribed before the two containers on purpose: it must still be called after them, so
    // subscribe order counts only among whole-document subscribers.
    const Subscription first = subscribe_document_events(doc, logger("first"));
    const Subscription on_root = subscribe_container(doc, root.id(), logger("root"));
    const Subscription on_kid = subscribe_container(doc, kid.id(), logger("kid"));
    const Subscription second = subscribe_document_events(doc, logger("second"));
    edit_both();
    ASSERT_EQ(log.size(), 4u);
    // The containers in no fixed order, all before the whole document.
    EXPECT_THAT(std::vector(log.begin(), log.begin() + 2),
                UnorderedElementsAre("root:m:2", "kid:kid:1"));
    EXPECT_THAT(std::vector(log.begin() + 2, log.end()),
                ElementsAre("first:doc:2", "second:doc:2"));

    log.clear();
    // edit_both() left "a" at 1, so -1 is a real change and is recorded.
    ASSERT_TRUE(root.insert("a", VornValue::from_i64(-1)).has_value());
    commit(doc);
    // The child's subscriber hears nothing of its parent's own change.
    EXPECT_THAT(log, ElementsAre("root:m:1", "first:doc:1", "second:doc:1"));
}

TEST_F(DeliveryOrderTest, SubscribingAndUnsubscribingDuringADelivery) {
    // Declared ahead of the callback because it captures them by reference and reassigns them
    // while a delivery is running.
    Subscription third;
    Subscription late;
    Subscription first;
    bool once = true;
    first = subscribe_document_events(doc, logger("first", [&] {
                                          // std::exchange returns the old value and stores false,
                                          // so the rest runs in the first delivery only.
                                          if (!std::exchange(once, false)) return;
                                          // Both still hear this event; neither the next.
                                          third = Subscription();
                                          // This drops the subscription whose callback is running.
                                          // The next line still uses the captured variables, so
                                          // the delivery must keep the callback alive until it
                                          // returns.
                                          first = Subscription();
                                          late = subscribe_document_events(doc, logger("late"));
                                      }));
    const Subscription second = subscribe_document_events(doc, logger("second"));
    third = subscribe_document_events(doc, logger("third"));
    edit_both();
    // `late` is missing: a subscriber added during a delivery does not hear the event being
    // delivered. In the second round it comes after `second`, in subscribe order.
    EXPECT_THAT(log, ElementsAre("first:doc:2", "second:doc:2", "third:doc:2"));
    log.clear();
    edit_both();
    EXPECT_THAT(log, ElementsAre("second:doc:2", "late:doc:2"));
}

TEST_F(DeliveryOrderTest, EventRaisedByACallbackFollowsTheRunningDelivery) {
    bool once = true;
    const Subscription first = subscribe_document_events(
        doc, logger("first", [&] {
            // The inner commit calls this callback again; without the flag each event would raise
            // another.
            if (!std::exchange(once, false)) return;
            ASSERT_TRUE(root.insert("inner", VornValue::from_i64(3)).has_value());
            // Returns without delivering, because a delivery is already running. The event is
            // queued, so `second` sees the outer event before the inner one.
            commit(doc);
            log.push_back("inner commit returned");
        }));
    const Subscription second = subscribe_document_events(doc, logger("second"));
    edit_both();
    log.push_back("outer commit returned");
    // The inner event touches one map, hence the count of 1. The outer commit returns only after
    // the queued event has gone to both subscribers.
    EXPECT_THAT(log, ElementsAre("first:doc:2", "inner commit returned", "second:doc:2",
                                 "first:doc:1", "second:doc:1", "outer commit returned"));
}

TEST(DocSubscriptions, OnlyCommitsAfterSubscribingAreDelivered) {
    const VornDoc doc = auto_doc();
    const MapHandler map = get_map(doc, "m");
    ASSERT_TRUE(map.insert("before", VornValue::from_i64(1)).has_value());
    commit(doc);
    // Left uncommitted, so this op is still in the open transaction when the subscription starts.
    ASSERT_TRUE(map.insert("pending", VornValue::from_i64(2)).has_value());
    std::vector<std::vector<std::string>> keys;
    const Subscription sub = subscribe_document_events(doc, [&](const event::DocEvent& e) {
        // Each event gets its own list, so the check also proves that both keys arrive in a single
        // event.
        std::vector<std::string>& event_keys = keys.emplace_back();
        for (const auto& view : e.container_diffs)
            for (const auto& [key, item] : std::get<event::MapDelta>(view.diff).updated)
                event_keys.push_back(key);
    });
    ASSERT_TRUE(map.insert("after", VornValue::from_i64(3)).has_value());
    commit(doc);
    // The first commit is never delivered; the open transaction's op commits after
    // subscribing and is.
    EXPECT_THAT(keys, ElementsAre(UnorderedElementsAre("pending", "after")));
}

TEST(DocSubscriptions, ReleasingTheLastHandleDeliversItsCommitAndLaterReleasesDoNothing) {
    std::vector<std::string> origins;
    // Declared outside the block so that it outlives the document. Holding it must not keep the
    // document alive, or the closing commit would not happen at the end of the block.
    Subscription sub;
    {
        const VornDoc doc = auto_doc();
        sub = subscribe_document_events(
            doc, [&](const event::DocEvent& e) { origins.emplace_back(e.origin); });
        doc.set_txn_options(set_commit_origin(CommitOptions{}, "closing"));
        // No commit follows. Releasing the handle at the end of the block commits this op, and the
        // origin set above identifies that commit in the event.
        ASSERT_TRUE(get_counter(doc, "c").increment(1).has_value());
    }
    EXPECT_THAT(origins, ElementsAre("closing"));
    // The document is already gone, so ending the subscription must have no effect and deliver
    // nothing more.
    sub = Subscription();
    EXPECT_THAT(origins, ElementsAre("closing"));
}

TEST(DocSubscriptions, AContainerSubscriptionOfAnUntouchedContainerHearsNothing) {
    const VornDoc doc = auto_doc();
    int heard = 0;
    // Subscribing needs only an ID, and nothing in this test writes to that container. The commit
    // changes "m", which is neither "other" nor below it, so the count stays 0.
    const Subscription sub =
        subscribe_container(doc, ContainerID::new_root("other", ContainerType::Map),
                            [&](const event::DocEvent&) { ++heard; });
    ASSERT_TRUE(get_map(doc, "m").insert("a", VornValue::from_i64(1)).has_value());
    commit(doc);
    EXPECT_EQ(heard, 0);
}

}  // namespace
}  // namespace vorn
