// The notices around a commit: the before-commit summary and its modifier, the first commit of
// a peer, and the peer id's renewal; each fires once with its payload.
#include "vorn/doc/commit_notices.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "vorn/doc/doc_subscriptions.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Called without options this is a plain commit with no message or origin; the options are taken
// by value so that they can be moved on into commit_with.
void commit(const VornDoc& doc, CommitOptions options = {}) {
    commit_with(doc, std::move(options));
}

TEST(BeforeCommit, OnePayloadPerCommitWithOpsSummarisingTheChange) {
    const VornDoc doc = auto_doc();
    const PeerID peer = doc.peer_id();
    // Both vectors are captured by reference, so they are declared ahead of the subscription and
    // outlive it.
    std::vector<PreCommitPayload> seen;
    std::vector<bool> stored_yet;
    const Subscription sub = subscribe_before_commit(doc, [&](const PreCommitPayload& payload) {
        seen.push_back(payload);
        // No document lock is held: the document can be read.
        stored_yet.push_back(
            change_at(doc, ID{payload.change_summary.peer, payload.change_summary.counter})
                .has_value());
        // Answering true keeps the subscriber registered for the second commit.
        return true;
    });
    // Three ops over two containers, left uncommitted together: the list inserts take counters 0
    // and 1, the map insert counter 2, so a single payload of length 3 is due.
    ASSERT_TRUE(get_list(doc, "l").insert(0, VornValue::from_i64(1)).has_value());
    ASSERT_TRUE(get_list(doc, "l").insert(1, VornValue::from_i64(2)).has_value());
    ASSERT_TRUE(get_map(doc, "m").insert("a", VornValue::from_i64(1)).has_value());
    commit(doc, set_commit_msg(set_commit_origin(CommitOptions{}, "typing"), "first"));
    commit(doc);  // nothing to commit: no payload
    // One call, but it removes two elements and counts as two ops: the second change covers
    // counters 3 and 4.
    ASSERT_TRUE(get_list(doc, "l").delete_(0, 2).has_value());
    commit(doc);

    // Fatal on a mismatch, since both payloads are indexed below.
    ASSERT_EQ(seen.size(), 2u);
    const ChangeSummary& one = seen[0].change_summary;
    EXPECT_EQ(one.peer, peer);
    EXPECT_EQ(one.counter, 0);
    EXPECT_EQ(one.len, 3u);
    EXPECT_EQ(one.lamport, 0u);
    EXPECT_TRUE(one.deps.empty());
    ASSERT_NE(one.message, nullptr);
    EXPECT_EQ(*one.message, "first");
    EXPECT_EQ(seen[0].origin, "typing");
    const ChangeSummary& two = seen[1].change_summary;
    EXPECT_EQ(two.counter, 3);
    EXPECT_EQ(two.len, 2u);
    // Follows on from the first change, which started at lamport 0 and has length 3. The
    // dependency below is that change's last op, counter 0 + 3 - 1 = 2.
    EXPECT_EQ(two.lamport, 3u);
    EXPECT_EQ(two.deps, single(peer, 2));
    // A commit given no message reports a null pointer, while a missing origin reads as an empty
    // string.
    EXPECT_EQ(two.message, nullptr);
    EXPECT_EQ(seen[1].origin, "");
    // The change is not in the op log yet while the subscribers run.
    EXPECT_THAT(stored_yet, ElementsAre(false, false));
}

TEST(BeforeCommit, TheModifierReplacesMessageAndTimestampAsGiven) {
    struct Case {
        const char* name;
        // An empty optional here means the subscriber does not call that setter, so the value from
        // the commit options must come through.
        std::optional<std::string> new_message;
        std::optional<int64_t> new_timestamp;
        std::optional<std::string> stored_message;
        int64_t stored_timestamp;
    };
    const Case cases[] = {
        {"untouched", std::nullopt, std::nullopt, "original", 100},
        {"message only", "rewritten", std::nullopt, "rewritten", 100},
        // Taken even below the time the commit chose.
        {"smaller timestamp", std::nullopt, 5, "original", 5},
        {"both", "both", 7, "both", 7},
    };
    for (const Case& c : cases) {
        // A new document for each case puts the change under test at counter 0.
        const VornDoc doc = auto_doc();
        const Subscription sub = subscribe_before_commit(doc, [&](const PreCommitPayload& p) {
            if (c.new_message) p.modifier->set_message(*c.new_message);
            if (c.new_timestamp) p.modifier->set_timestamp(*c.new_timestamp);
            return true;
        });
        ASSERT_TRUE(get_counter(doc, "c").increment(1).has_value());
        CommitOptions options = set_commit_msg(CommitOptions{}, "original");
        // Set explicitly, so the cases that leave the timestamp alone can expect exactly 100.
        options.timestamp = 100;
        commit(doc, options);
        const std::optional<Change> change = change_at(doc, ID{doc.peer_id(), 0});
        ASSERT_TRUE(change.has_value()) << c.name;
        ASSERT_NE(change->message, nullptr) << c.name;
        EXPECT_EQ(*change->message, c.stored_message) << c.name;
        EXPECT_EQ(change->timestamp, c.stored_timestamp) << c.name;
    }
}

TEST(BeforeCommit, ASubscriberAnsweringFalseIsRemoved) {
    const VornDoc doc = auto_doc();
    int calls = 0;
    const Subscription sub = subscribe_before_commit(doc, [&](const PreCommitPayload&) {
        ++calls;
        return false;
    });
    // Each round needs an op of its own, because an empty commit sends no payload and would leave
    // the count at 1 even with the subscriber still registered.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(get_counter(doc, "c").increment(1).has_value());
        commit(doc);
    }
    EXPECT_EQ(calls, 1);
}

TEST(FirstCommitOfPeer, OnceBeforeTheFirstCommitOfEachPeer) {
    const VornDoc doc = auto_doc();
    std::vector<PeerID> peers;
    std::vector<bool> stored_yet;
    const Subscription sub = subscribe_first_commit_from_peer(doc, [&](const PeerID& peer) {
        peers.push_back(peer);
        // Counter 0 is the peer's first op, so finding it here would mean that the notice came
        // after the change was stored.
        stored_yet.push_back(change_at(doc, ID{peer, 0}).has_value());
        return true;
    });
    const PeerID first = doc.peer_id();
    // This must not use up the notice either: the first commit with an op still has to announce
    // the peer.
    commit(doc);  // no ops yet: nothing to announce
    // The first round announces the peer and the second must add nothing, which leaves one entry
    // for two commits.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(get_counter(doc, "c").increment(1).has_value());
        commit(doc);
    }
    // The loop has committed everything, so the next increment is the first op under the new id
    // and its commit is announced again.
    doc.renew_peer_id();
    const PeerID second = doc.peer_id();
    ASSERT_TRUE(get_counter(doc, "c").increment(1).has_value());
    commit(doc);
    EXPECT_THAT(peers, ElementsAre(first, second));
    // Before the commit: the op log does not hold the peer's change yet.
    EXPECT_THAT(stored_yet, ElementsAre(false, false));
}

TEST(FirstCommitOfPeer, EditsMadeDuringTheNoticeJoinTheChangeBeingCommitted) {
    const VornDoc doc = auto_doc();
    const MapHandler map = get_map(doc, "m");
    const Subscription sub = subscribe_first_commit_from_peer(doc, [&](const PeerID&) {
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and the
        // lambda has to return a bool.
        EXPECT_TRUE(map.insert("during", VornValue::from_i64(2)).has_value());
        return true;
    });
    ASSERT_TRUE(map.insert("before", VornValue::from_i64(1)).has_value());
    commit(doc);
    const std::optional<Change> change = change_at(doc, ID{doc.peer_id(), 0});
    ASSERT_TRUE(change.has_value());
    // "before" takes counter 0 and "during" counter 1. Had the edit gone into a transaction of its
    // own, the length would be 1 and an op would still be pending below.
    EXPECT_EQ(change->atom_len(), 2u);
    EXPECT_EQ(doc.pending_txn_len(), 0u);
    EXPECT_EQ(doc.oplog_frontiers(), single(doc.peer_id(), 1));
}

TEST(PeerChanges, RenewalAnnouncesTheNewPeerAfterCommittingUnderTheOldOne) {
    const VornDoc doc = auto_doc();
    const PeerID old_peer = doc.peer_id();
    std::vector<ID> announced;
    std::vector<bool> old_change_committed;
    const Subscription sub = subscribe_peer_changes(doc, [&](const ID& id) {
        announced.push_back(id);
        // No document lock is held: the document can be read.
        old_change_committed.push_back(change_at(doc, ID{old_peer, 0}).has_value());
        return true;
    });
    // Left uncommitted on purpose: the renewal itself has to commit this op under the old id
    // before it announces the new one.
    ASSERT_TRUE(get_counter(doc, "c").increment(1).has_value());
    doc.renew_peer_id();
    const PeerID new_peer = doc.peer_id();
    EXPECT_NE(new_peer, old_peer);
    // The announced ID pairs the new peer with counter 0, the place its first op takes once
    // committed below.
    EXPECT_THAT(announced, ElementsAre(ID{new_peer, 0}));
    EXPECT_THAT(old_change_committed, ElementsAre(true));

    ASSERT_TRUE(get_counter(doc, "c").increment(1).has_value());
    commit(doc);
    EXPECT_TRUE(change_at(doc, ID{new_peer, 0}).has_value());

    // Also when nothing is open, and with automatic commit off.
    doc.renew_peer_id();
    const VornDoc manual = VornDoc::new_doc();
    const Subscription manual_sub = subscribe_peer_changes(
        manual, [&](const ID& id) { return announced.push_back(id), false; });
    manual.renew_peer_id();
    // Read between the two renewals, as the second one replaces the id and only the first is
    // announced.
    const PeerID manual_peer = manual.peer_id();
    // Its subscriber answered false: the second renewal reaches nobody.
    manual.renew_peer_id();
    // Two renewals of the first document and one of the manual one, in call order; the first
    // document has not been renewed since, so its current id is the second one announced.
    EXPECT_THAT(announced, ElementsAre(ID{new_peer, 0}, ID{doc.peer_id(), 0}, ID{manual_peer, 0}));
}

}  // namespace
}  // namespace vorn
