// The undo manager's recording: which local commits become steps, merged by group and merge
// interval, trimmed by the step limit, set aside for excluded origins, and how imports,
// checkouts and peer changes reset or close what it keeps.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "undo_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/doc_subscriptions.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace undo_test;

TEST(UndoManager, StartsReadyAtThePeersNextCounter) {
    struct Case {
        const char* name;
        std::string before;  // typed before the manager exists
    };
    for (const Case& c : {Case{"fresh peer", ""}, Case{"peer with ops", "abc"}}) {
        SCOPED_TRACE(c.name);
        const VornDoc doc = peer_doc(A);
        if (!c.before.empty()) {
            ASSERT_TRUE(get_text(doc, "t").insert(0, c.before, PosUnit::Unicode).has_value());
            commit_with(doc, CommitOptions{});
        }
        UndoManager undo(doc);
        EXPECT_FALSE(undo.can_undo());
        std::vector<CounterSpan> spans;
        undo.set_on_push([&](UndoKind kind, CounterSpan span, const event::DocEvent* event) {
            EXPECT_EQ(kind, UndoKind::Undo);
            EXPECT_NE(event, nullptr);
            spans.push_back(span);
            return UndoMeta{};
        });
        EXPECT_TRUE(undo.group_start().has_value());
        undo.group_end();
        ASSERT_TRUE(get_text(doc, "t").insert(0, "wxyz", PosUnit::Unicode).has_value());
        commit_with(doc, CommitOptions{});
        const Counter start = static_cast<Counter>(c.before.size());
        EXPECT_EQ(spans, (std::vector<CounterSpan>{{start, start + 4}}));
        EXPECT_TRUE(undo.can_undo());
    }
}

// Three commits at the given clock readings: how many steps they leave.
TEST(UndoManager, MergeIntervalAndGroupsDecideWhichCommitsShareAStep) {
    struct Case {
        const char* name;
        int64_t interval;
        std::vector<int64_t> times;
        bool grouped;
        uint64_t steps;
    };
    const Case cases[] = {
        {"interval 0, same reading", 0, {5000, 5000, 5000}, false, 3},
        {"interval 0, clock goes back", 0, {5000, 4000, 3000}, false, 3},
        {"interval 0, grouped", 0, {5000, 5000, 5000}, true, 1},
        {"within the interval of the first", 500, {5000, 5200, 5499}, false, 1},
        {"the interval counts from the last unmerged step", 500, {5000, 5500, 5600}, false, 2},
        {"clock going back is not within the interval", 500, {5000, 4900, 4800}, false, 3},
        {"grouped, apart in time", 500, {5000, 9000, 20000}, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoDoc d;
        d.undo.set_merge_interval(c.interval);
        if (c.grouped) {
            ASSERT_TRUE(d.undo.group_start().has_value());
        }
        std::string typed;
        for (size_t i = 0; i < c.times.size(); ++i) {
            d.now = c.times[i];
            d.type(std::string(1, static_cast<char>('a' + i)));
        }
        d.undo.group_end();
        EXPECT_EQ(d.undo.undo_count(), c.steps);
        // Undoing every step takes the whole text away again, one step at a time.
        for (uint64_t i = 0; i < c.steps; ++i)
            ASSERT_EQ(d.undo.undo(), (Result<bool, VornError>(true)));
        EXPECT_EQ(d.text(), "");
        EXPECT_EQ(d.undo.undo(), (Result<bool, VornError>(false)));
    }
}

TEST(UndoManager, AMergedStepKeepsTheMetaOfItsFirstCommit) {
    UndoDoc d;
    d.undo.set_merge_interval(1000);
    d.undo.set_on_push([](UndoKind, CounterSpan span, const event::DocEvent*) {
        return UndoMeta{VornValue::from_i64(span.start), {}};
    });
    std::vector<std::pair<CounterSpan, VornValue>> popped;
    d.undo.set_on_pop([&](UndoKind, CounterSpan span, const UndoMeta& meta) {
        popped.emplace_back(span, meta.value);
    });
    d.type("ab");
    d.now += 10;
    d.type("cd");
    ASSERT_EQ(d.undo.undo_count(), 1u);
    ASSERT_TRUE(d.undo.undo().value());
    ASSERT_EQ(popped.size(), 1u);
    EXPECT_EQ(popped[0].first, (CounterSpan{0, 4}));
    EXPECT_EQ(popped[0].second, VornValue::from_i64(0));
}

TEST(UndoManager, GroupStartAndEndRules) {
    UndoDoc d;
    ASSERT_TRUE(d.undo.group_start().has_value());
    const auto again = d.undo.group_start();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), VornError(VornError::UndoGroupAlreadyStarted{}));
    EXPECT_EQ(again.error().message(),
              "There is already an active undo group, call `group_end` first");
    d.undo.group_end();
    d.undo.group_end();  // no group: nothing to do
    EXPECT_TRUE(d.undo.group_start().has_value());
}

TEST(UndoManager, AnImportTouchingTheGroupClosesIt) {
    struct Case {
        const char* name;
        const char* remote_root;  // the text the other peer edits
        uint64_t steps;
    };
    const Case cases[] = {
        {"same container", "t", 2},
        {"other container", "u", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoDoc d;
        const VornDoc remote = peer_doc(B);
        ASSERT_TRUE(d.undo.group_start().has_value());
        d.type("ab");
        sync(d.doc, remote);
        ASSERT_TRUE(get_text(remote, c.remote_root).insert(0, "R", PosUnit::Unicode).has_value());
        commit_with(remote, CommitOptions{});
        sync(remote, d.doc);
        d.type("cd");
        d.undo.group_end();
        EXPECT_EQ(d.undo.undo_count(), c.steps);
        while (d.undo.can_undo())
            ASSERT_TRUE(d.undo.undo().value());
        // Only the manager's own text goes; a remote insert into it stays.
        EXPECT_EQ(d.text(), std::string_view(c.remote_root) == "t" ? "R" : "");
    }
}

TEST(UndoManager, ANewStepEmptiesTheRedoStack) {
    UndoDoc d;
    d.type("a");
    d.type("b");
    ASSERT_TRUE(d.undo.undo().value());
    EXPECT_EQ(d.undo.redo_count(), 1u);
    d.type("c");
    EXPECT_EQ(d.undo.redo_count(), 0u);
    EXPECT_EQ(d.undo.redo(), (Result<bool, VornError>(false)));
    EXPECT_EQ(d.text(), "ac");
}

TEST(UndoManager, TheStepLimitDropsTheOldestStepsAtTheNextRecord) {
    UndoDoc d;
    d.type("a");
    d.type("b");
    d.type("c");
    d.undo.set_max_undo_steps(2);
    EXPECT_EQ(d.undo.undo_count(), 3u);  // trimmed only when the next step comes
    d.type("d");
    EXPECT_EQ(d.undo.undo_count(), 2u);
    ASSERT_TRUE(d.undo.undo().value());
    ASSERT_TRUE(d.undo.undo().value());
    EXPECT_EQ(d.undo.undo(), (Result<bool, VornError>(false)));
    EXPECT_EQ(d.text(), "ab");
}

TEST(UndoManager, CommitsOfAnExcludedOriginAreNoStepsButAreKeptLikeRemoteOnes) {
    UndoDoc d;
    d.undo.add_exclude_origin_prefix("sys:");
    d.type("abc");
    const TextHandler t = get_text(d.doc, "t");
    ASSERT_TRUE(t.insert(0, "S", PosUnit::Unicode).has_value());
    commit_with(d.doc, set_commit_origin(CommitOptions{}, "sys:load"));
    EXPECT_EQ(d.undo.undo_count(), 1u);
    d.type("d");
    EXPECT_EQ(d.undo.undo_count(), 2u);
    ASSERT_TRUE(d.undo.undo().value());
    ASSERT_TRUE(d.undo.undo().value());
    EXPECT_EQ(d.text(), "S");
    EXPECT_FALSE(d.undo.can_undo());
    // An origin that merely contains the prefix is an ordinary step.
    ASSERT_TRUE(t.insert(0, "x", PosUnit::Unicode).has_value());
    commit_with(d.doc, set_commit_origin(CommitOptions{}, "my sys:"));
    EXPECT_EQ(d.undo.undo_count(), 1u);
}

// A pop listener may write past the revert, as a writer's own rules ask: with an excluded
// origin that writing belongs to the step the undo makes, and steps still on the stacks revert
// their own characters past it instead of the ones it added.
TEST(UndoManager, AnExcludedCommitFromThePopListenerIsPassedByOlderStepsAndTakenBackByRedo) {
    UndoDoc d;
    d.undo.add_exclude_origin_prefix("sys:");
    d.type("ab");
    d.type("cd");
    bool first_pop = true;
    d.undo.set_on_pop([&](UndoKind, CounterSpan, const UndoMeta&) {
        if (!std::exchange(first_pop, false)) return;
        ASSERT_TRUE(get_text(d.doc, "t").insert(0, "S", PosUnit::Unicode).has_value());
        commit_with(d.doc, set_commit_origin(CommitOptions{}, "sys:carry"));
    });
    ASSERT_TRUE(d.undo.undo().value());
    EXPECT_EQ(d.text(), "Sab");
    ASSERT_TRUE(d.undo.undo().value());
    EXPECT_EQ(d.text(), "S");
    ASSERT_TRUE(d.undo.redo().value());
    EXPECT_EQ(d.text(), "Sab");
    ASSERT_TRUE(d.undo.redo().value());
    EXPECT_EQ(d.text(), "abcd");
}

TEST(UndoManager, ACheckoutMakesItUnreadyUntilTheNextLocalCommit) {
    UndoDoc d;
    d.type("a");
    d.type("b");
    ASSERT_TRUE(checkout_and_emit(d.doc, Frontiers(ID{A, 0})).has_value());
    EXPECT_FALSE(d.undo.can_undo());
    checkout_to_latest(d.doc);
    const auto not_ready = d.undo.group_start();
    ASSERT_FALSE(not_ready.has_value());
    EXPECT_EQ(not_ready.error(), VornError(VornError::Unknown{"UndoManager is not ready"}));
    d.type("c");  // only tells the manager where the peer stands
    EXPECT_FALSE(d.undo.can_undo());
    d.type("d");
    EXPECT_EQ(d.undo.undo_count(), 1u);
    ASSERT_TRUE(d.undo.undo().value());
    EXPECT_EQ(d.text(), "abc");
}

TEST(UndoManager, APeerChangeStartsAfreshAtTheNewPeersCounter) {
    UndoDoc d;
    d.type("a");
    ASSERT_TRUE(d.doc.set_peer_id(B).has_value());
    EXPECT_FALSE(d.undo.can_undo());
    d.type("b");
    EXPECT_EQ(d.undo.undo_count(), 1u);
    ASSERT_TRUE(d.undo.undo().value());
    EXPECT_EQ(d.text(), "a");
}

// The peer changes while an undo commits its revert, as a checkout on another thread may make it
// change: the undo is done, no step of the old peer is kept to be redone under the new one, and
// the new peer's edits are steps from its first counter on.
TEST(UndoManager, APeerChangeDuringAnUndoKeepsNoStepOfTheOldPeer) {
    UndoDoc d;
    d.type("a");
    d.type("b");
    bool changed = false;
    const Subscription on_update = subscribe_local_update(d.doc, [&](const Bytes&) {
        if (!changed) {
            changed = true;
            EXPECT_TRUE(d.doc.set_peer_id(B).has_value());
        }
        return true;
    });
    ASSERT_TRUE(d.undo.undo().value());
    ASSERT_TRUE(changed);
    EXPECT_EQ(d.text(), "a");
    EXPECT_EQ(d.undo.undo_count(), 0u);
    EXPECT_EQ(d.undo.redo_count(), 0u);
    const Result<bool, VornError> redone = d.undo.redo();
    ASSERT_TRUE(redone.has_value()) << redone.error().message();
    EXPECT_FALSE(*redone);
    d.type("c");
    EXPECT_EQ(d.undo.undo_count(), 1u);
    ASSERT_TRUE(d.undo.undo().value());
    EXPECT_EQ(d.text(), "a");
}

TEST(UndoManager, AnImportWithNothingToUndoIsNotKept) {
    UndoDoc d;
    const VornDoc remote = peer_doc(B);
    ASSERT_TRUE(get_text(remote, "t").insert(0, "R", PosUnit::Unicode).has_value());
    commit_with(remote, CommitOptions{});
    sync(remote, d.doc);
    ASSERT_EQ(d.undo.undo_count(), 0u);
    d.type("a");
    // The step opens the stack's only segment: nothing remote was kept before it.
    ASSERT_TRUE(d.undo.undo().value());
    EXPECT_EQ(d.text(), "R");
}

TEST(UndoManager, ListenersMayReadTheManager) {
    UndoDoc d;
    std::vector<bool> seen;
    d.undo.set_on_push([&](UndoKind, CounterSpan, const event::DocEvent*) {
        seen.push_back(d.undo.can_undo());
        return UndoMeta{};
    });
    d.type("a");
    d.type("b");
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
}

// Listeners run with none of the manager's locks held; a change of the manager from one is still
// caught, on the thread that runs it.
TEST(UndoManager, ChangingTheManagerFromItsListenerStops) {
    UndoDoc d;
    d.undo.set_on_push([&](UndoKind, CounterSpan, const event::DocEvent*) {
        d.undo.group_end();
        return UndoMeta{};
    });
    EXPECT_DEATH(d.type("a"), "changed from its own listener");
}

}  // namespace
}  // namespace vorn
