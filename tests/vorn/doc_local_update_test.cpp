// Local-update subscribers: one updates blob per local commit, the bytes an export of that
// commit's span gives, enough for another document to follow; subscribing, unsubscribing and
// committing from inside a delivery; and no blob at all while nobody listens.
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "vorn/doc/doc_subscriptions.h"
#include "vorn/doc/document_record.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using namespace doc_import_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using PosUnit = TextHandler::PosUnit;

// Collects every blob it is sent, staying subscribed.
struct BlobLog {
    // A blob's place here is its place in the delivery order, so the tests compare by index.
    std::vector<Bytes> blobs;
    // The callback keeps a pointer to this log, so the log must stay where it is and outlive the
    // subscription; the tests declare it before the handle. Returning true is what keeps the
    // subscriber registered.
    std::function<bool(const Bytes&)> collect() {
        return [this](const Bytes& blob) {
            blobs.push_back(blob);
            return true;
        };
    }
};

// The version vector holds exclusive ends, so this is the counter the peer's next committed
// operation will take, and 0 for a peer with none. A span from one reading to a later one covers
// just what was committed between them.
Counter next_counter(const VornDoc& doc) {
    return vv_of(doc).get_or_zero(doc.peer_id());
}

// A failed assertion returns from this helper only; the calling test goes on. One insert takes one
// counter, which the spans of length one in the tests below rely on.
void write_map(const VornDoc& doc, const std::string& key, int64_t value) {
    ASSERT_TRUE(get_map(doc, "m").insert(key, VornValue::from_i64(value)).has_value());
}

TEST(LocalUpdates, EachCommitIsOneBlobOfItsSpanAndTheBlobsRebuildTheDocument) {
    const VornDoc doc = peer_doc(A);
    BlobLog log;
    const Subscription sub = subscribe_local_update(doc, log.collect());

    // Each step is one commit; the empty one commits nothing.
    const std::vector<std::function<void()>> steps = {
        [&] { write_map(doc, "a", 1); },
        [&] {
            ASSERT_TRUE(get_text(doc, "t").insert(0, "hello", PosUnit::Unicode).has_value());
            ASSERT_TRUE(get_list(doc, "l").insert(0, VornValue::from_i64(7)).has_value());
        },
        [] {},
        [&] {
            ASSERT_TRUE(get_text(doc, "t").delete_(1, 3, PosUnit::Unicode).has_value());
            ASSERT_TRUE(get_counter(doc, "c").increment(2.5).has_value());
            write_map(doc, "a", 2);
        },
    };
    std::vector<IdSpan> spans;
    // The counter is read on both sides of the commit. The first step gives {0, 1}; the second
    // inserts five characters and one list item, so it gives {1, 7}. The empty step leaves the
    // counter unmoved and adds no span, hence three spans from four steps.
    for (const auto& step : steps) {
        const Counter start = next_counter(doc);
        step();
        commit(doc);
        if (next_counter(doc) != start) spans.push_back({A, {start, next_counter(doc)}});
    }
    ASSERT_EQ(spans.size(), 3u);
    // Fatal, because the loop below indexes the blobs by span.
    ASSERT_EQ(log.blobs.size(), spans.size());
    // Exporting commits nothing more, so it sends no blob of its own.
    for (size_t i = 0; i < spans.size(); ++i)
        EXPECT_EQ(log.blobs[i], updates_in(doc, {spans[i]})) << "commit " << i;
    EXPECT_EQ(log.blobs.size(), spans.size());

    const VornDoc copy = peer_doc(B);
    for (const Bytes& blob : log.blobs) {
        const Result<ImportStatus, VornError> status = import(copy, blob);
        ASSERT_TRUE(status.has_value()) << debug(status.error());
        // Nothing may be left waiting: each blob depends only on those delivered before it, so
        // importing in delivery order always finds the dependencies present.
        EXPECT_FALSE(status->pending.has_value());
    }
    EXPECT_EQ(vv_of(copy), vv_of(doc));
    EXPECT_EQ(root_values(copy), root_values(doc));
}

TEST(LocalUpdates, ImportsAndCommitsBeforeTheSubscriptionSendNothing) {
    const VornDoc other = peer_doc(B);
    write_map(other, "b", 1);
    commit(other);
    const VornDoc doc = peer_doc(A);
    write_map(doc, "before", 1);
    commit(doc);
    BlobLog log;
    const Subscription sub = subscribe_local_update(doc, log.collect());
    // An empty version vector asks for the other document's whole history, so the import does
    // bring in a new change, and the log must still stay empty.
    ASSERT_TRUE(import(doc, updates_since(other, VersionVector())).has_value());
    EXPECT_THAT(log.blobs, IsEmpty());

    // The import added counters of B only. A's single earlier write took counter 0, so `start` is
    // 1 and the expected span is {1, 2}.
    const Counter start = next_counter(doc);
    write_map(doc, "after", 2);
    commit(doc);
    EXPECT_THAT(log.blobs, ElementsAre(updates_in(doc, {{A, {start, start + 1}}})));
}

TEST(LocalUpdates, TheLastHandleSendsItsPendingEditsBeforeTheDocumentGoes) {
    BlobLog log;
    // The handle lives outside the block so that it is still subscribed when the document goes.
    // Declared after `doc` inside the block, it would be destroyed first and hear nothing.
    Subscription sub;
    {
        const VornDoc doc = peer_doc(A);
        sub = subscribe_local_update(doc, log.collect());
        // Deliberately left uncommitted: the closing brace drops the last handle, and that has to
        // commit the edit and deliver its blob.
        write_map(doc, "a", 1);
    }
    ASSERT_EQ(log.blobs.size(), 1u);
    const VornDoc copy = peer_doc(B);
    ASSERT_TRUE(import(copy, log.blobs[0]).has_value());
    EXPECT_EQ(get_map(copy, "m").get_deep_value(),
              VornValue::from_map({{"a", VornValue::from_i64(1)}}));
}

// Who hears which of three commits, in order, as "name:commit".
class DeliveryTest : public ::testing::Test {
protected:
    // The entry is written before `then` runs, so a callback that unsubscribes is still on record
    // for that delivery. `round` is read at delivery time, not when the logger is made. Without
    // `then` the subscriber stays.
    std::function<bool(const Bytes&)> logger(std::string name, std::function<bool()> then = {}) {
        return [this, name, then](const Bytes&) {
            heard.push_back(name + ":" + std::to_string(round));
            return then ? then() : true;
        };
    }
    void commit_rounds(int count) {
        // The round is raised before the write, so commits are numbered from 1 and the value under
        // "k" differs each time.
        for (int k = 0; k < count; ++k) {
            ++round;
            write_map(doc, "k", round);
            commit(doc);
        }
    }

    // Loggers point into this fixture, so subscriptions are kept as locals of the test bodies,
    // which end before these members are destroyed.
    VornDoc doc = peer_doc(A);
    std::vector<std::string> heard;
    int round = 0;
};

TEST_F(DeliveryTest, SubscribersHearInSubscribeOrderAndFalseUnsubscribes) {
    const Subscription first = subscribe_local_update(doc, logger("first"));
    // The handle stays alive for the whole test, so it is the returned false alone that ends this
    // subscription after commit 1.
    const Subscription once = subscribe_local_update(doc, logger("once", [] { return false; }));
    const Subscription last = subscribe_local_update(doc, logger("last"));
    commit_rounds(2);
    EXPECT_THAT(heard, ElementsAre("first:1", "once:1", "last:1", "first:2", "last:2"));
}

TEST_F(DeliveryTest, ASubscriptionMadeInACallbackHearsFromTheNextCommitOn) {
    // Holds the new subscription beyond the callback; a handle that died there would unsubscribe
    // at once.
    Subscription late;
    const Subscription first =
        subscribe_local_update(doc, logger("first", [&] {
                                   // Subscribes once only. Later rounds would otherwise replace
                                   // the handle with a newer subscription.
                                   if (round == 1)
                                       late = subscribe_local_update(doc, logger("late"));
                                   return true;
                               }));
    commit_rounds(3);
    EXPECT_THAT(heard, ElementsAre("first:1", "first:2", "late:2", "first:3", "late:3"));
}

TEST_F(DeliveryTest, HandlesReleasedInACallbackStopAfterThatDelivery) {
    // Both handles exist before the first subscription because its callback clears them by
    // reference, one of them its own.
    Subscription self;
    Subscription later;
    self = subscribe_local_update(doc, logger("self", [&] {
                                      self = Subscription();
                                      later = Subscription();
                                      return true;
                                  }));
    later = subscribe_local_update(doc, logger("later"));
    const Subscription stays = subscribe_local_update(doc, logger("stays"));
    commit_rounds(2);
    // `later` was released before its turn: it still hears the running delivery.
    EXPECT_THAT(heard, ElementsAre("self:1", "later:1", "stays:1", "stays:2"));
}

TEST(LocalUpdates, ACommitInsideADeliveryFollowsItAndTheOrderStillRebuilds) {
    const VornDoc doc = peer_doc(A);
    std::vector<Bytes> blobs;
    const Subscription sub = subscribe_local_update(doc, [&](const Bytes& blob) {
        blobs.push_back(blob);
        // Only the first blob triggers another commit. The echo's own blob makes the size 2, which
        // ends the chain.
        if (blobs.size() == 1) {
            write_map(doc, "echo", 2);
            commit(doc);
        }
        return true;
    });
    write_map(doc, "a", 1);
    commit(doc);
    // Both deliveries are over by the time the outer commit returns.
    ASSERT_EQ(blobs.size(), 2u);
    // Each edit is one operation, so the outer commit is {0, 1} and the nested one {1, 2}; neither
    // blob may contain the other's edit.
    EXPECT_EQ(blobs[0], updates_in(doc, {{A, {0, 1}}}));
    EXPECT_EQ(blobs[1], updates_in(doc, {{A, {1, 2}}}));
    const VornDoc copy = peer_doc(B);
    for (const Bytes& blob : blobs)
        ASSERT_TRUE(import(copy, blob).has_value());
    EXPECT_EQ(root_values(copy), root_values(doc));
}

// A document-event subscriber runs just before the blob would be written; poisoning the op log
// there makes any later lock of it by the commit fatal.
void commit_with_poisoned_op_log(const VornDoc& doc) {
    bool poisoned = false;
    const Subscription events = subscribe_document_events(doc, [&](const event::DocEvent&) {
        // Only the first event poisons the lock; a second pass would itself lock a poisoned mutex
        // and die here.
        if (std::exchange(poisoned, true)) return;
        try {
            // The guard is released by the unwinding exception, and that is what marks the mutex
            // as poisoned. The exception is caught inside the callback, so the commit carries on.
            auto held = doc->op_log->lock();
            throw std::runtime_error("unwinding with the op log held");
        } catch (const std::runtime_error&) {
        }
    });
    write_map(doc, "a", 1);
    commit(doc);
    // Shows that the event really ran before the commit finished; otherwise surviving would prove
    // nothing.
    EXPECT_TRUE(poisoned);
}

TEST(LocalUpdatesDeathTest, NoSubscriberNoBlobAndTheOpLogIsLeftAlone) {
    const VornDoc quiet = peer_doc(A);
    commit_with_poisoned_op_log(quiet);

    // Needs a new document, since the first one's op log stays poisoned. Here a subscriber existed
    // but its handle is gone before the commit, which must count as nobody listening.
    const VornDoc released = peer_doc(A);
    {
        const Subscription gone =
            subscribe_local_update(released, [](const Bytes&) { return true; });
    }
    commit_with_poisoned_op_log(released);

    // The same commit with a listener does write the blob.
    EXPECT_DEATH(
        {
            const VornDoc heard = peer_doc(A);
            const Subscription sub =
                subscribe_local_update(heard, [](const Bytes&) { return true; });
            commit_with_poisoned_op_log(heard);
        },
        "poisoned VornMutex");
}

}  // namespace
}  // namespace vorn
