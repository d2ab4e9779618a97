// The pieces under the undo manager: per-container diff batches (compose, transform, the
// transforms of map and tree diffs), the undo stack's segments of steps and remote changes,
// and the cursor transform that carries a saved cursor past remote changes.
#include "vorn/undo/undo_stack.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "undo_test_support.h"
#include "vorn/undo/diff_transform.h"
#include "vorn/undo/undo_cursor.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace undo_test;

// These ids are the lookup keys for the diffs in every batch below. kText has the same root name
// that the cursor test opens with get_text(doc, "t"), so its batches apply to that live text;
// renaming only one of the two would leave the cursor cases without a matching diff.
const ContainerID kText = ContainerID::new_root("t", ContainerType::Text);
const ContainerID kMap = ContainerID::new_root("m", ContainerType::Map);
const ContainerID kCounter = ContainerID::new_root("c", ContainerType::Counter);

// At position 0 the retain is left out, so the rope starts with the insert itself. Several tests
// compare these ropes directly with a transform's result instead of through render, so the shape
// built here is part of what they check.
ResolvedDiff text_insert(uint64_t pos, std::string_view text) {
    TextDeltaRope rope;
    if (pos > 0) rope.push_retain(pos);
    rope.push_insert(StringSlice::owned(text));
    return rope;
}

ResolvedDiff text_delete(uint64_t pos, uint64_t len) {
    TextDeltaRope rope;
    if (pos > 0) rope.push_retain(pos);
    rope.push_delete(len);
    return rope;
}

// All keys get the same value and the same IdLp, so two of these diffs differ only in their key
// sets, which is what map_keys reads back.
ResolvedDiff map_set(std::vector<std::string> keys) {
    ResolvedMapDelta delta;
    for (const std::string& key : keys)
        delta.updated.emplace(InternalString(key),
                              ResolvedMapValue{VornValue::from_i64(1), IdLp{1, 1}});
    return delta;
}

std::vector<std::string> map_keys(const ResolvedDiff& diff) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : std::get<ResolvedMapDelta>(diff).updated)
        keys.push_back(key.str());
    // Sorting makes the result independent of the iteration order of updated, so expected lists
    // have to be written in ascending order.
    std::sort(keys.begin(), keys.end());
    return keys;
}

// Every item carries the same action under the same parent, because the tree cases turn on the
// node alone. The index serves to tell two changes of one node apart.
TreeDiffItem tree_item(Counter node, size_t index) {
    return TreeDiffItem{TreeID{7, node}, TreeDiffAction::Delete{TreeParent::root(), index}};
}

// "=2 +ab -1": retains, inserted text and deletes, neighbouring inserts joined, so that
// deltas compare by effect rather than by how their items were cut.
std::string render(const ResolvedDiff& diff) {
    std::vector<std::string> tokens;
    // Only neighbouring inserts are joined: "+a" then "+b" becomes "+ab", while two retains in a
    // row stay two tokens and would still show where they were cut.
    const auto add = [&](char kind, const std::string& body) {
        if (kind == '+' && !tokens.empty() && tokens.back().front() == '+') {
            tokens.back() += body;
        } else {
            tokens.push_back(kind + body);
        }
    };
    for (const TextDeltaItem& item : std::get<TextDeltaRope>(diff)) {
        if (const auto* retain = item.as_retain()) {
            add('=', std::to_string(retain->len));
            continue;
        }
        // An item that is no retain must be a replace, which can insert and delete at once. The
        // insertion is written first, so replacing one character with "ab" gives "+ab -1"; an
        // empty insertion or a zero delete leaves no token.
        const auto& replace = *item.as_replace();
        if (!replace.value.as_str().empty()) add('+', std::string(replace.value.as_str()));
        if (replace.delete_ != 0) add('-', std::to_string(replace.delete_));
    }
    std::string out;
    for (const std::string& token : tokens)
        out += (out.empty() ? "" : " ") + token;
    return out;
}

// Wraps one diff in the list form that absorb_remote takes. The last two fields are fixed fillers;
// the tests look results up by container id.
std::vector<ContainerChange> changes(ContainerID id, ResolvedDiff diff) {
    std::vector<ContainerChange> out;
    out.push_back(ContainerChange{std::move(id), std::move(diff), {}, ContainerIdx::from_u32(0)});
    return out;
}

ContainerDiffBatch batch_of(ContainerID id, ResolvedDiff diff) {
    ContainerDiffBatch batch;
    batch.absorb(id, diff);
    return batch;
}

TEST(UndoDiffTransform, MapDropsTheOtherSidesKeysOnlyWithoutPriority) {
    for (const bool priority : {false, true}) {
        ResolvedDiff self = map_set({"a", "b"});
        // Both sides set "b". Without priority self gives it up and keeps {a}; with priority it
        // keeps {a, b}. The other side's "c" shows up in neither result, since the transform only
        // prunes self and never adds to it.
        transform_container_diff(self, map_set({"b", "c"}), priority);
        const std::vector<std::string> expected =
            priority ? std::vector<std::string>{"a", "b"} : std::vector<std::string>{"a"};
        EXPECT_EQ(map_keys(self), expected);
    }
}

TEST(UndoDiffTransform, TreeKeepsOneChangePerNodeAndDropsConflictsWithoutPriority) {
    // Node 1 moved twice (indexes 0 then 1), node 2 made; the other side touches node 2.
    const TreeDiff self{{tree_item(1, 0), tree_item(2, 0), tree_item(1, 1)}};
    const TreeDiff other{{tree_item(2, 5)}};
    struct Case {
        const char* name;
        bool priority;
        TreeDiff other;
        TreeDiff expected;
    };
    // Only the first case rewrites self: node 2 is lost to the other side and node 1 is reduced to
    // its last change, index 1. With priority, or with nothing on the other side, self comes back
    // as it was, including both changes of node 1.
    const Case cases[] = {
        {"no priority", false, other, TreeDiff{{tree_item(1, 1)}}},
        {"priority", true, other, self},
        {"other empty", false, TreeDiff{}, self},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The transform edits in place, so each case works on a copy; self is also the expected
        // value of two cases.
        ResolvedDiff diff = self;
        transform_container_diff(diff, c.other, c.priority);
        EXPECT_EQ(std::get<TreeDiff>(diff), c.expected);
    }
}

TEST(UndoDiffTransform, TextShiftsPastTheOtherInsertAndKindsThatDifferStay) {
    ResolvedDiff self = text_insert(2, "a");
    // Both sides insert at 2. Without priority the other text goes first, so "a" moves past its
    // two characters to 4.
    transform_container_diff(self, text_insert(2, "xy"), false);
    EXPECT_EQ(self, text_insert(4, "a"));
    // A counter diff is an amount without a position, so the other side's 3 leaves the 2 alone.
    ResolvedDiff counter = CounterDiff{2};
    transform_container_diff(counter, CounterDiff{3}, false);
    EXPECT_EQ(counter, ResolvedDiff(CounterDiff{2}));
    // Diffs of different kinds have nothing to transform against each other, and self must come
    // back untouched.
    ResolvedDiff mixed = text_insert(0, "a");
    transform_container_diff(mixed, map_set({"k"}), false);
    EXPECT_EQ(mixed, text_insert(0, "a"));
}

TEST(ContainerDiffBatch, ComposeKeepsFirstInsertionOrderAndComposesSharedContainers) {
    ContainerDiffBatch batch;
    ContainerDiffBatch later;
    later.absorb(kMap, map_set({"k"}));
    later.absorb(kText, text_insert(0, "b"));
    batch.compose(later);  // into an empty batch: the other's order
    EXPECT_EQ(batch.order(), (std::vector<ContainerID>{kMap, kText}));
    ContainerDiffBatch more;
    more.absorb(kCounter, CounterDiff{1});
    // This "a" goes in at 0, in front of the "b" already there, so the composed text is "ab".
    // kText keeps its earlier place in the order, and the new kCounter is appended after it.
    more.absorb(kText, text_insert(0, "a"));
    batch.compose(more);
    EXPECT_EQ(batch.order(), (std::vector<ContainerID>{kMap, kText, kCounter}));
    EXPECT_EQ(render(*batch.get(kText)), "+ab");
    batch.clear();
    EXPECT_TRUE(batch.is_empty());
    EXPECT_TRUE(batch.order().empty());
}

TEST(ContainerDiffBatch, TransformTouchesOnlySharedContainers) {
    ContainerDiffBatch batch = batch_of(kText, text_insert(3, "z"));
    batch.absorb(kMap, map_set({"k"}));
    ContainerDiffBatch other = batch_of(kText, text_delete(0, 2));
    other.absorb(kCounter, CounterDiff{4});
    // The other side deletes two characters ahead of the insert, so "z" moves from 3 to 1. The map
    // has no counterpart and stays as it was, and the counter that only the other side holds must
    // not be copied in.
    batch.transform(other, true);
    EXPECT_EQ(*batch.get(kText), text_insert(1, "z"));
    EXPECT_EQ(map_keys(*batch.get(kMap)), std::vector<std::string>{"k"});
    EXPECT_EQ(batch.get(kCounter), nullptr);
}

// Steps as their spans, segment by segment, oldest first.
std::vector<std::vector<CounterSpan>> layout(const UndoStack& stack) {
    std::vector<std::vector<CounterSpan>> out;
    for (const UndoSegment& segment : stack.segments()) {
        // The inner list is added before the entries are read, so a segment without steps still
        // appears, as {}.
        out.emplace_back();
        for (const UndoEntry& entry : segment.entries)
            out.back().push_back(entry.span);
    }
    return out;
}

using Layout = std::vector<std::vector<CounterSpan>>;

TEST(UndoStack, ANewOrClearedStackIsOneEmptySegment) {
    UndoStack stack;
    EXPECT_TRUE(stack.is_empty());
    EXPECT_EQ(layout(stack), (Layout{{}}));
    EXPECT_FALSE(stack.pop());
    EXPECT_EQ(layout(stack), (Layout{{}}));
    EXPECT_TRUE(stack.segments().back().remote->batch.is_empty());

    stack.push({0, 1}, UndoMeta{}, false, nullptr);
    stack.absorb_remote(changes(kText, text_insert(0, "r")));
    stack.push({1, 2}, UndoMeta{}, false, nullptr);
    // Holding this pointer keeps the old batch alive, so the inequality check below cannot be
    // confused by a new batch allocated at the same address. It shows that clear installs a new
    // object instead of emptying the shared one.
    const std::shared_ptr<RemoteChangeBatch> old_remote = stack.segments().front().remote;
    stack.clear();
    EXPECT_EQ(layout(stack), (Layout{{}}));
    EXPECT_EQ(stack.len(), 0u);
    EXPECT_NE(stack.segments().front().remote, old_remote);
    EXPECT_TRUE(stack.segments().front().remote->batch.is_empty());
}

TEST(UndoStack, RemoteChangesAreKeptOnlyBehindSteps) {
    UndoStack stack;
    // With no step on the stack there is nothing the change would have to be carried past, so it
    // is dropped.
    stack.absorb_remote(changes(kText, text_insert(0, "r")));
    EXPECT_TRUE(stack.segments().back().remote->batch.is_empty());
    stack.push({0, 1}, UndoMeta{}, false, nullptr);
    stack.absorb_remote(changes(kText, text_insert(0, "r")));
    // No push lies between the two calls, so both land in one batch. "s" is inserted at 0 after
    // "r" and ends up in front of it.
    stack.absorb_remote(changes(kText, text_insert(0, "s")));
    EXPECT_EQ(render(*stack.segments().back().remote->batch.get(kText)), "+sr");
}

TEST(UndoStack, PushMergesAdjacentSpansAndStartsSegmentsAfterRemoteChanges) {
    UndoGroup group_on_text{{kText}, 0};
    UndoGroup group_on_map{{kMap}, 0};
    struct Case {
        const char* name;
        CounterSpan second;
        bool merge;
        bool remote_between;
        const UndoGroup* group;
        Layout expected;
    };
    // Spans are half-open, so {0, 2} and {2, 5} touch and merge into {0, 5}, while {3, 5} leaves
    // out counter 2 and stays its own step. Remote changes in between start a new segment even
    // when merging is asked for, unless a group is passed whose containers they do not touch.
    const Case cases[] = {
        {"adjacent, merge", {2, 5}, true, false, nullptr, {{{0, 5}}}},
        {"adjacent, no merge", {2, 5}, false, false, nullptr, {{{0, 2}, {2, 5}}}},
        {"gap, merge", {3, 5}, true, false, nullptr, {{{0, 2}, {3, 5}}}},
        {"remote between, merge", {2, 5}, true, true, nullptr, {{{0, 2}}, {{2, 5}}}},
        {"remote on the group's container",
         {2, 5},
         true,
         true,
         &group_on_text,
         {{{0, 2}}, {{2, 5}}}},
        {"remote beside the group", {2, 5}, true, true, &group_on_map, {{{0, 5}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoStack stack;
        // The two pushes carry the values 1 and 2, so the check on the front entry can tell whose
        // meta survived a merge.
        stack.push({0, 2}, UndoMeta{VornValue::from_i64(1), {}}, false, nullptr);
        if (c.remote_between) stack.absorb_remote(changes(kText, text_insert(0, "r")));
        stack.push(c.second, UndoMeta{VornValue::from_i64(2), {}}, c.merge, c.group);
        EXPECT_EQ(layout(stack), c.expected);
        uint64_t count = 0;
        for (const auto& segment : c.expected)
            count += segment.size();
        EXPECT_EQ(stack.len(), count);
        // A merged step keeps the meta it was first recorded with.
        EXPECT_EQ(stack.segments().front().entries.front().meta.value, VornValue::from_i64(1));
    }
    // Remote changes that changed nothing do not separate a group's steps.
    UndoStack stack;
    stack.push({0, 2}, UndoMeta{}, false, nullptr);
    // The empty delta is on the group's own container, so it is the lack of any effect, not the
    // choice of container, that lets the next push merge.
    stack.absorb_remote(changes(kText, TextDeltaRope{}));
    stack.push({2, 5}, UndoMeta{}, true, &group_on_text);
    EXPECT_EQ(layout(stack), (Layout{{{0, 5}}}));
}

TEST(UndoStack, PopLeavesAnEmptiedSegmentUntilTheNextPopFoldsItsRemoteChangesDown) {
    UndoStack stack;
    stack.push({0, 1}, UndoMeta{}, false, nullptr);
    stack.absorb_remote(changes(kText, text_insert(0, "a")));
    stack.push({1, 2}, UndoMeta{}, false, nullptr);
    stack.absorb_remote(changes(kText, text_insert(0, "b")));
    ASSERT_EQ(layout(stack), (Layout{{{0, 1}}, {{1, 2}}}));

    // This takes the only step of the newest segment. The segment stays behind, empty, because its
    // "b" must still be applied when the older step is popped.
    std::optional<PoppedEntry> newest = stack.pop();
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->entry.span, (CounterSpan{1, 2}));
    EXPECT_EQ(*newest->remote->batch.get(kText), text_insert(0, "b"));
    EXPECT_EQ(layout(stack), (Layout{{{0, 1}}, {}}));

    // The emptied segment is removed here and its "b" composed on top of the "a" below. Composing
    // in the opposite order would give "ab" and put later positions wrong.
    std::optional<PoppedEntry> older = stack.pop();
    ASSERT_TRUE(older);
    EXPECT_EQ(older->entry.span, (CounterSpan{0, 1}));
    // "a" arrived first, then "b": both lie after the older step.
    EXPECT_EQ(render(*older->remote->batch.get(kText)), "+ba");
    EXPECT_EQ(stack.len(), 0u);
    EXPECT_FALSE(stack.pop());
    // Once no step is left, no remote changes may remain for a later step to pick up.
    EXPECT_TRUE(stack.segments().back().remote->batch.is_empty());
}

TEST(UndoStack, DropOldestRemovesTheStepAndTheSegmentItEmpties) {
    UndoStack one;
    one.push({0, 1}, UndoMeta{}, false, nullptr);
    // Dropping the last step still leaves one empty segment, the same shape as a new stack.
    one.drop_oldest();
    EXPECT_EQ(layout(one), (Layout{{}}));
    EXPECT_EQ(one.len(), 0u);

    UndoStack two;
    two.push({0, 1}, UndoMeta{}, false, nullptr);
    two.absorb_remote(changes(kText, text_insert(0, "r")));
    two.push({1, 2}, UndoMeta{}, false, nullptr);
    // The first segment held only {0, 1}, so it goes together with its "r". The surviving step was
    // recorded after "r" arrived and does not need to be moved past it.
    two.drop_oldest();
    EXPECT_EQ(layout(two), (Layout{{{1, 2}}}));
    EXPECT_EQ(two.len(), 1u);
}

TEST(UndoStack, TransformRemoteMovesTheNewestRemoteChangesPastABatch) {
    UndoStack stack;
    stack.push({0, 1}, UndoMeta{}, false, nullptr);
    stack.absorb_remote(changes(kText, text_insert(2, "r")));
    // The batch deletes one character ahead of the remote insert, which moves from 2 to 1.
    stack.transform_remote(batch_of(kText, text_delete(0, 1)), {});
    EXPECT_EQ(*stack.segments().back().remote->batch.get(kText), text_insert(1, "r"));
}

TEST(UndoCursor, ACursorMovesPastRemoteChangesAndFollowsReplacedContainers) {
    const VornDoc doc = peer_doc(A);
    const TextHandler text = get_text(doc, "t");
    // The remote diffs below are never applied to this document; they exist only in the batches.
    // The text merely has to be long enough to place a cursor at each saved and expected position.
    ASSERT_TRUE(text.insert(0, "XYhello", PosUnit::Unicode).has_value());
    // Builds a cursor whose anchor and absolute position agree. The result of get_cursor is
    // dereferenced unchecked, so pos has to be one that this text can give a cursor for.
    const auto saved = [&](uint64_t pos) {
        return PositionedCursor{*text.get_cursor(pos, Side::Middle, true), {pos, Side::Middle}};
    };
    struct Case {
        const char* name;
        uint64_t saved_at;
        std::optional<ResolvedDiff> remote;
        uint64_t expected;
    };
    // The delete covers positions 2 to 4, so a cursor at 4 falls back to 2 and one at 6 moves by
    // three to 3. An insert ahead of 3 pushes it to 5, but one exactly at the cursor does not move
    // it.
    const Case cases[] = {
        {"insert before", 3, text_insert(0, "XY"), 5},
        {"insert at the position stays in front", 2, text_insert(2, "Q"), 2},
        {"inside a delete goes to its start", 4, text_delete(2, 3), 2},
        {"after a delete", 6, text_delete(2, 3), 3},
        {"no diff of the container", 3, std::nullopt, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PositionedCursor cursor = saved(c.saved_at);
        ContainerDiffBatch remote;
        if (c.remote) remote.absorb(kText, *c.remote);
        transform_undo_cursor(cursor, remote, doc, ContainerRemap{});
        EXPECT_EQ(cursor.position.index, c.expected);
        // The anchor has to be taken anew at the moved index; comparing it with a fresh cursor
        // catches a transform that updates only the number.
        EXPECT_EQ(cursor.cursor, text.get_cursor(c.expected, Side::Middle, true));
    }

    // A cursor without anchor only follows its container down the chain of replacements.
    const ContainerID first = ContainerID::normal(ID{5, 1}, ContainerType::Text);
    const ContainerID second = ContainerID::normal(ID{5, 2}, ContainerType::Text);
    const ContainerID third = ContainerID::normal(ID{5, 3}, ContainerType::Text);
    ContainerRemap replaced;
    // Two links are needed here: a single lookup would stop at second and miss third.
    replaced.emplace(first, second);
    replaced.emplace(second, third);
    PositionedCursor unanchored{Cursor{std::nullopt, first, Side::Right, 4}, {4, Side::Right}};
    // The insert on third would turn index 4 into 6 if it were applied, so the unchanged 4 shows
    // that a cursor without anchor skips the diff.
    transform_undo_cursor(unanchored, batch_of(third, text_insert(0, "ab")), doc, replaced);
    EXPECT_EQ(unanchored.cursor.container, third);
    EXPECT_EQ(unanchored.position.index, 4u);
}

}  // namespace
}  // namespace vorn
