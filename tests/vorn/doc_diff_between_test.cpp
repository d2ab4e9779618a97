// The diffs between two versions: empty for a version with itself, each direction the other's
// inverse, replayable through the handlers to bring a document back to the earlier values; the
// state is left at the second version with no event pending; unknown versions and containers
// named twice are broken invariants.
#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/document_record.h"
#include "vorn/undo/undo_internal.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using PosUnit = TextHandler::PosUnit;

// Two versions: v1 with counter 2, text "hello" and m.k = 1; v2 adds 3, " world", m.k = 2
// and m.j.
class DiffBetweenTest : public ::testing::Test {
protected:
    void SetUp() override {
        EXPECT_TRUE(counter.increment(2));
        EXPECT_TRUE(text.insert(0, "hello", PosUnit::Unicode));
        EXPECT_TRUE(map.insert("k", VornValue::from_i64(1)));
        commit(doc);
        v1 = doc.oplog_frontiers();
        v1_values = values();
        EXPECT_TRUE(counter.increment(3));
        EXPECT_TRUE(text.insert(5, " world", PosUnit::Unicode));
        EXPECT_TRUE(map.insert("k", VornValue::from_i64(2)));
        EXPECT_TRUE(map.insert("j", VornValue::from_bool(true)));
        commit(doc);
        v2 = doc.oplog_frontiers();
    }

    // diff_between with the slot held, as its callers run it.
    ApplyDiffBatch between(const Frontiers& a, const Frontiers& b) {
        CommitOutcome outcome = commit_internal(doc, CommitOptions{}, true);
        ApplyDiffBatch batch = diff_between(doc, a, b).into_apply_batch();
        outcome.txn_lock->release();
        return batch;
    }

    VornValue values() const {
        return VornValue::from_list({counter.get_value(), text.get_value(), map.get_deep_value()});
    }

    VornDoc doc = auto_doc();
    CounterHandler counter = get_counter(doc, "c");
    TextHandler text = get_text(doc, "t");
    MapHandler map = get_map(doc, "m");
    Frontiers v1;
    Frontiers v2;
    VornValue v1_values;
};

TEST_F(DiffBetweenTest, VersionWithItselfGivesAnEmptyBatch) {
    for (const Frontiers* version : {&v2, &v1}) {
        const ApplyDiffBatch batch = between(*version, *version);
        EXPECT_TRUE(batch.diffs.empty());
        EXPECT_TRUE(batch.order.empty());
        EXPECT_EQ(doc.state_frontiers(), *version);
    }
}

TEST_F(DiffBetweenTest, EachDirectionUndoesTheOther) {
    const ApplyDiffBatch forward = between(v1, v2);
    EXPECT_EQ(forward.order.size(), 3u);
    EXPECT_EQ(forward.diffs.at(counter.id()), ResolvedDiff(CounterDiff{3}));
    ResolvedMapDelta keys = std::get<ResolvedMapDelta>(forward.diffs.at(map.id()));
    EXPECT_EQ(keys.updated.at(InternalString("k")).value, VornValue::from_i64(2));
    EXPECT_EQ(keys.updated.at(InternalString("j")).value, VornValue::from_bool(true));
    TextDeltaRope inserted;
    inserted.push_retain(5);
    inserted.push_insert(StringSlice::owned(" world"));
    EXPECT_EQ(std::get<TextDeltaRope>(forward.diffs.at(text.id())), inserted);
    // The state stays where the second checkout left it, with nothing left to report.
    EXPECT_EQ(doc.state_frontiers(), v2);
    EXPECT_TRUE(doc->state->lock()->take_events().empty());

    const ApplyDiffBatch backward = between(v2, v1);
    EXPECT_EQ(backward.diffs.at(counter.id()), ResolvedDiff(CounterDiff{-3}));
    keys = std::get<ResolvedMapDelta>(backward.diffs.at(map.id()));
    EXPECT_EQ(keys.updated.at(InternalString("k")).value, VornValue::from_i64(1));
    EXPECT_EQ(keys.updated.at(InternalString("j")).value, std::nullopt);
    EXPECT_EQ(doc.state_frontiers(), v1);
    EXPECT_TRUE(doc.is_detached());
}

// What undo does with it: the way back, replayed as new edits on the latest version.
TEST_F(DiffBetweenTest, TheWayBackReplaysAsNewEdits) {
    ApplyDiffBatch back = between(v2, v1);
    checkout_to_latest(doc);
    ASSERT_FALSE(doc.is_detached());
    ContainerRemap remap;
    ASSERT_TRUE(apply_diff_batch(doc, std::move(back), remap, true));
    commit(doc);
    EXPECT_EQ(values(), v1_values);
    EXPECT_NE(doc.oplog_frontiers(), v1);
}

TEST_F(DiffBetweenTest, UnknownVersionIsFatal) {
    const Frontiers unknown(ID{doc.peer_id(), 999});
    EXPECT_DEATH((void)between(v1, unknown), "checkout to a version of the op log should succeed");
}

TEST(MergeContainerDiffs, OneDiffPerContainerInEventOrder) {
    const ContainerID c1 = ContainerID::new_root("a", ContainerType::Counter);
    const ContainerID c2 = ContainerID::new_root("b", ContainerType::Counter);
    std::vector<StateEvent> events(2);
    events[0].changes.push_back(
        ContainerChange{c2, CounterDiff{1}, {}, ContainerIdx::from_u32(0), false});
    events[1].changes.push_back(
        ContainerChange{c1, CounterDiff{2}, {}, ContainerIdx::from_u32(0), false});
    const ApplyDiffBatch batch =
        ContainerDiffBatch::merge_container_diffs(events).into_apply_batch();
    EXPECT_EQ(batch.order, (std::vector{c2, c1}));
    EXPECT_EQ(batch.diffs.at(c1), ResolvedDiff(CounterDiff{2}));

    events[1].changes.push_back(
        ContainerChange{c2, CounterDiff{3}, {}, ContainerIdx::from_u32(0), false});
    EXPECT_DEATH((void)ContainerDiffBatch::merge_container_diffs(events),
                 "Duplicate container ID in diff events");
}

}  // namespace
}  // namespace vorn
