// Applying diffs to a text container's state: the append path on decoded text, the rebuild by
// merging against item by item, styles opened and closed by a diff, and End anchors whose
// Start is missing.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "delta_rope_test_support.h"
#include "richtext_container_test_support.h"

namespace vorn::richtext_container_test {
namespace PENLOFT_FILE_LOCAL {

// Each case applies a diff to a text state and checks both the resulting text and which route
// apply_diff took: appending to the decoded elements, editing the built tree in place, or
// rebuilding it by merging. The route is not returned, so it is read from traces: is_built()
// staying false shows an append, and a style-range map created beforehand and gone afterwards
// shows a rebuild. text_with_nodes and single_inserts size the tree and the diff to choose between
// the last two. The random comparison computes its expected characters and ids beside the diff,
// independent of both routes.
class FiveChars : public ::testing::Test {
protected:
    // Declared before state, whose initializer takes its text from chunks; members are initialized
    // in declaration order.
    Chunks chunks;
    RichtextState state = state_of({chunks.text("abcde")});
};

TEST_F(FiveChars, AppendingAtTheEndKeepsTheTextUnbuilt) {
    RichtextDiff diff;
    diff.push_retain(5);
    diff.push_insert(chunks.text("fg"));
    state.apply_diff(diff);
    EXPECT_FALSE(state.is_built());
    // Counted in entities: the 5 retained characters plus the 2 appended.
    EXPECT_EQ(state.inner().loader()->entity_len(), 7u);
    EXPECT_EQ(plain_text(state), "abcdefg");
    // The counter moves once for the call, not once for each item of the diff.
    EXPECT_EQ(state.change_counter(), 1u);
}

TEST_F(FiveChars, SeveralAppendsInOneDiffStayUnbuilt) {
    RichtextDiff diff;
    diff.push_retain(5);
    diff.push_insert(chunks.text("X"));
    diff.push_insert(chunks.text("YZ"));
    state.apply_diff(diff);
    EXPECT_FALSE(state.is_built());
    EXPECT_EQ(plain_text(state), "abcdeXYZ");
    // The original chunk and the two inserts stay separate elements, 1 + 2 = 3. The loader is
    // still there after plain_text, so reading the text does not build it either.
    EXPECT_EQ(state.inner().loader()->elements().size(), 3u);
}

TEST(RichtextContainerApply, WhatAppendingCannotDoBuildsTheState) {
    Chunks chunks;
    const StyleOpRef op = bold();
    struct Case {
        const char* name;
        RichtextDiff diff;
        const char* entities;
    };
    std::vector<Case> cases;
    cases.push_back({"an insert before the end", {}, "abcdfge"});
    cases.back().diff.push_retain(4);
    cases.back().diff.push_insert(chunks.text("fg"));
    // With no insert there is nothing to append, and the state is built although its text stays
    // the same.
    cases.push_back({"an empty diff", {}, "abcde"});
    cases.push_back({"a delete", {}, "abe"});
    cases.back().diff.push_retain(2);
    cases.back().diff.push_delete(2);
    // The position is right for an append, but a style anchor is not text, so the state has to be
    // built.
    cases.push_back({"an anchor", {}, "abcde<bold>"});
    cases.back().diff.push_retain(5);
    cases.back().diff.push_insert(start_of(op));
    for (const Case& c : cases) {
        RichtextState state = state_of({chunks.text("abcde")});
        state.apply_diff(c.diff);
        EXPECT_TRUE(state.is_built()) << c.name;
        EXPECT_EQ(entities(state), c.entities) << c.name;
        state.built().check();
    }
}

TEST(RichtextContainerApply, DecodedTextWithStylesIsBuiltBeforeAppending) {
    Chunks chunks;
    const StyleOpRef op = bold();
    RichtextState state = state_of({start_of(op), chunks.text("ab"), end_of(op)});
    RichtextDiff diff;
    // Anchors count as entities: Start, a, b and End make 4, so this retain reaches the very end.
    // Only the styles in the decoded text rule out the append, and c lands after the End anchor,
    // unstyled.
    diff.push_retain(4);
    diff.push_insert(chunks.text("c"));
    state.apply_diff(diff);
    EXPECT_TRUE(state.is_built());
    EXPECT_EQ(styled(state), "ab{bold=Bool(true)}|c");
}

// A built, unstyled text of one-character elements whose tree has exactly `nodes` nodes.
RichtextState text_with_nodes(Chunks& chunks, size_t nodes) {
    richtext::RichtextStateLoader loader;
    // Grows the text by one character and builds a new state from the loader each time until the
    // node count matches exactly. The bound turns a count that is never hit into a test failure
    // instead of an endless loop.
    for (size_t n = 1; n < 4096; ++n) {
        loader.push(chunks.text("a"));
        RichtextState state = unbuilt_state(loader);
        if (state.built().elems().node_count() == nodes) return state;
    }
    // ADD_FAILURE records the failure and carries on, which a function returning a value needs,
    // since the fatal gtest macros return void. The caller then gets an empty state.
    ADD_FAILURE() << "no text has a tree of " << nodes << " nodes";
    return empty_state();
}

// `count` one-character inserts after the first character, none joining the next.
RichtextDiff single_inserts(Chunks& chunks, size_t count, std::string* inserted) {
    RichtextDiff diff;
    diff.push_retain(1);
    for (size_t i = 0; i < count; ++i) {
        // Cycles through b to u, so i = 20 gives b again. The letter a never occurs, which keeps
        // the inserts distinct from the text made by text_with_nodes.
        const char c = static_cast<char>('b' + i % 20);
        diff.push_insert(chunks.text(std::string(1, c)));
        inserted->push_back(c);
    }
    return diff;
}

TEST(RichtextContainerApply, ManySmallEditsOnASmallUnstyledTreeRebuildIt) {
    struct Case {
        size_t inserts;
        bool rebuilt;
    };
    // Both cases use the same tree size, so only the number of inserts differs: 255 are still
    // applied in place, 300 cause a rebuild.
    for (const Case c : {Case{300, true}, Case{255, false}}) {
        Chunks chunks;
        RichtextState state = text_with_nodes(chunks, 64);
        const std::string before = plain_text(state);
        // An empty map: a rebuild drops it, item by item keeps it.
        state.built().ensure_style_ranges();
        std::string inserted;
        const RichtextDiff diff = single_inserts(chunks, c.inserts, &inserted);
        ASSERT_LT(diff.delta_len(), 9900u);
        state.apply_diff(diff);
        EXPECT_EQ(state.built().style_ranges() == nullptr, c.rebuilt) << c.inserts;
        // The diff retains one character and has no closing retain, so the inserts follow the
        // first character and the rest of the old text is kept after them.
        EXPECT_EQ(plain_text(state), before.substr(0, 1) + inserted + before.substr(1))
            << c.inserts;
        state.built().check();
    }
}

TEST(RichtextContainerApplyDeathTest, ARebuildRefusesDiffsPastTheText) {
    struct Case {
        bool retain;
        const char* message;
    };
    for (const Case c : {Case{true, "Delta retain exceeds source length"},
                         Case{false, "Delta delete exceeds source length"}}) {
        Chunks chunks;
        RichtextState state = text_with_nodes(chunks, 20);
        std::string inserted;
        // 300 inserts on a small unstyled tree take the rebuild route, whose own bounds checks are
        // meant to fire here.
        RichtextDiff diff = single_inserts(chunks, 300, &inserted);
        // One more than the whole text, while the diff has already retained one character. With 10
        // entities this is 11 where only 9 are left.
        const uint64_t past = state.built().len(richtext::PosUnit::Entity) + 1;
        if (c.retain) {
            diff.push_retain(past);
            diff.push_insert(chunks.text("z"));
        } else {
            diff.push_delete(past);
        }
        // The statement runs in a child process, so the abort does not end the test run; the
        // message is matched against what the child writes to stderr.
        EXPECT_DEATH(state.apply_diff(diff), c.message);
    }
}

// One character of the text with the id it was inserted with.
struct Unit {
    std::string ch;
    ID id;
    // Compares the id as well as the character, so a correct text whose ids were shifted or
    // swapped still fails.
    bool operator==(const Unit&) const = default;
};
using Units = std::vector<Unit>;

// gtest finds this by argument-dependent lookup and uses it in failure messages: b with counter 5
// from peer 1 prints as b5@1.
void PrintTo(const Unit& unit, std::ostream* out) {
    *out << unit.ch << unit.id.counter << "@" << unit.id.peer;
}

// Ids within a chunk are consecutive, one for each character whatever its byte length: a
// two-character chunk starting at counter 5 yields counters 5 and 6. Style anchors yield nothing.
Units units_of(const RichtextElem& elem) {
    Units out;
    const richtext::TextChunk* text = elem.as_text();
    if (text == nullptr) return out;
    Counter counter = text->id().counter;
    for (std::string& ch : delta_test::chars_of(text->text().as_str()))
        out.push_back({std::move(ch), {text->id().peer, counter++}});
    return out;
}

Units units_of(const RichtextState& state) {
    Units out;
    state.inner().for_each_elem([&](const RichtextElem& elem) {
        const Units more = units_of(elem);
        out.insert(out.end(), more.begin(), more.end());
        return true;
    });
    return out;
}

std::string text_of(const Units& units) {
    std::string out;
    for (const Unit& unit : units)
        out += unit.ch;
    return out;
}

TEST(RichtextContainerApply, RebuildingGivesWhatItemByItemGives) {
    // A fixed seed, so each run draws the same sequence and a failing round can be repeated.
    std::mt19937_64 rng(7);
    const auto pick = [&](uint64_t lo, uint64_t hi) { return delta_test::pick(rng, lo, hi); };
    const char* const pieces[] = {"a", "bc", "d\xC3\xA9", "\xF0\x9D\x84\x9E", "xyz"};
    for (int round = 0; round < 30; ++round) {
        Chunks chunks(1 + round % 3);
        richtext::RichtextStateLoader loader;
        // Trees of fewer nodes are cheaper to edit in place.
        for (uint64_t n = pick(20, 60); n > 0; --n)
            loader.push(chunks.text(pieces[pick(0, 4)], pick(0, 3) == 0));
        RichtextState rebuilt = unbuilt_state(loader);
        RichtextState stepwise = unbuilt_state(loader);
        // Only the state expected to be rebuilt gets the map; its absence after apply_diff proves
        // that the merging route ran.
        rebuilt.built().ensure_style_ranges();
        const Units before = units_of(rebuilt);

        RichtextDiff diff;
        Units want;
        // Number of old characters already retained or deleted. It never passes before.size(), and
        // want holds the output for everything up to it.
        size_t at = 0;
        // Well past the 255 edits a rebuild needs, even where pushes join neighbouring deletes.
        uint64_t ops = 0;
        while (ops < 420) {
            // Clamped to what is left of the old text. Once that is used up, keep and removed are
            // both 0 and only inserts bring the loop to its end.
            const uint64_t keep = std::min<uint64_t>(pick(0, 3), before.size() - at);
            diff.push_retain(keep);
            want.insert(want.end(), before.begin() + at, before.begin() + at + keep);
            at += keep;
            const uint64_t removed = std::min<uint64_t>(pick(0, 2), before.size() - at);
            diff.push_delete(removed);
            at += removed;
            // Adds one for a delete of any length and nothing for an empty one; retains are not
            // counted as edits.
            ops += removed > 0;
            if (pick(0, 4) > 0) {
                const RichtextElem text = chunks.text(pieces[pick(0, 4)]);
                const Units added = units_of(text);
                want.insert(want.end(), added.begin(), added.end());
                diff.push_insert(text);
                ops += 1;
            }
        }
        // The diff ends without a retain for the remaining text, which is kept all the same.
        want.insert(want.end(), before.begin() + at, before.end());

        rebuilt.apply_diff(diff);
        EXPECT_EQ(rebuilt.built().style_ranges(), nullptr) << "round " << round;
        const TextDeltaRope event = stepwise.apply_diff_and_convert(diff);
        EXPECT_EQ(units_of(rebuilt), want) << "round " << round;
        EXPECT_EQ(units_of(stepwise), want) << "round " << round;
        delta_test::TextDoc doc;
        // The event is replayed on the old characters without styles, and only the text is
        // compared afterwards, since this model carries no ids.
        for (const Unit& unit : before)
            doc.push_back({unit.ch, {}});
        std::string replayed;
        for (const delta_test::StyledChar& c : delta_test::apply_text(event, doc))
            replayed += c.ch;
        EXPECT_EQ(replayed, text_of(want)) << "round " << round;
        rebuilt.built().check();
        stepwise.built().check();
    }
}

}  // namespace
}  // namespace vorn::richtext_container_test
