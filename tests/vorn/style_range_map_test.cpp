// The style range map: runs of entity indices with the style ops in force there, kept in step
// with inserts and removals, and the walk that takes a style away when its End anchor goes.
#include "vorn/state/richtext/style_range_map.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "richtext_state_test_support.h"

namespace vorn::richtext {
namespace PENLOFT_FILE_LOCAL {

using testing::style_op;

StyleOpRef op(std::string_view key, Lamport lamport, PeerID peer = 1,
              VornValue value = VornValue::from_bool(true)) {
    return style_op(key, std::move(value), testing::kExpandAfter, lamport, peer,
                    static_cast<Counter>(lamport));
}

// Each element as its length and the pairs "key@lamport.peer" in force; the surplus last
// element shows as "rest".
std::string layout(const StyleRangeMap& map) {
    std::string out;
    uint64_t total = 0;
    for (const StyleRangeMap::Elem& elem : map) {
        total += elem.len;
        if (!out.empty()) out += " ";
        out += total == map.total_len() && elem.styles.empty() ? std::string("rest")
                                                               : std::to_string(elem.len);
        for (const auto& [key, ops] : elem.styles) {
            for (const StyleOpRef& o : ops.ops())
                out += fmt::format("{{{}@{}.{}}}", key.as_str(), o->lamport, o->peer);
        }
    }
    return out;
}

TEST(StyleRangeMap, ANewMapAnswersFalseAndIgnoresEdits) {
    StyleRangeMap map;
    EXPECT_FALSE(map.has_style());
    EXPECT_EQ(map.total_len(), StyleRangeMap::kInitialLen);
    EXPECT_EQ(map.insert_range(3, 5), Styles{});
    map.remove_range(1, 4);
    EXPECT_EQ(layout(map), "rest");
    EXPECT_EQ(map.total_len(), StyleRangeMap::kInitialLen);
    EXPECT_FALSE(map.has_key_in_range(0, 10, "bold"));
    EXPECT_FALSE(map.range_has_value(0, 10, "bold", VornValue::null()));
}

TEST(StyleRangeMap, AnnotateCutsTheRangeOut) {
    StyleRangeMap map;
    map.annotate(2, 5, op("bold", 1));
    EXPECT_TRUE(map.has_style());
    EXPECT_EQ(layout(map), "2 3{bold@1.1} rest");
    EXPECT_EQ(map.total_len(), StyleRangeMap::kInitialLen);
    const auto last = style_btree_find_by_entity(map, 5);
    EXPECT_EQ(map.elem(last->cursor.leaf).len, StyleRangeMap::kInitialLen - 5);
    map.check();
}

TEST(StyleRangeMap, OpsOfOneKeyAreOrderedAndDeduplicated) {
    StyleRangeMap map;
    map.annotate(0, 4, op("bold", 5, 1));
    map.annotate(0, 4, op("bold", 7, 1, VornValue::null()));
    map.annotate(0, 4, op("bold", 5, 1));
    EXPECT_EQ(layout(map), "4{bold@5.1}{bold@7.1} rest");
    const StyleRangeMap::Elem& first = map.elem(style_btree_find_by_entity(map, 0)->cursor.leaf);
    EXPECT_TRUE(first.has_style_value("bold", VornValue::null()));

    StyleRangeMap peers;
    peers.annotate(0, 2, op("bold", 5, 3, VornValue::from_i64(3)));
    peers.annotate(0, 2, op("bold", 5, 9, VornValue::from_i64(9)));
    EXPECT_TRUE(peers.range_has_value(0, 2, "bold", VornValue::from_i64(9)));
    EXPECT_FALSE(peers.range_has_value(0, 2, "bold", VornValue::from_i64(3)));
}

TEST(StyleRangeMap, AnnotateReportsTheChangedRuns) {
    StyleRangeMap map;
    map.annotate(2, 6, op("bold", 1));
    StyleRangeMap::AnnotateOutput output;
    output.position = 10;
    map.annotate(0, 4, op("em", 2), &output);
    ASSERT_EQ(output.runs.size(), 2u);
    EXPECT_EQ(output.runs[0].start, 10u);
    EXPECT_EQ(output.runs[0].end, 12u);
    EXPECT_EQ(output.runs[0].styles.size(), 1u);
    EXPECT_EQ(output.runs[1].start, 12u);
    EXPECT_EQ(output.runs[1].end, 14u);
    EXPECT_EQ(output.runs[1].styles.size(), 2u);
    EXPECT_EQ(output.position, 14u);
}

TEST(StyleRangeMap, InsertedEntitiesTakeTheStylesAroundThem) {
    const StyleOpRef a = op("a", 1);
    const StyleOpRef b = op("b", 2);
    const StyleOpRef c = op("c", 3);
    StyleRangeMap map;
    map.annotate(2, 6, a);
    map.annotate(2, 10, b);
    map.annotate(6, 10, c);
    ASSERT_EQ(layout(map), "2 4{a@1.1}{b@2.1} 4{b@2.1}{c@3.1} rest");

    // Inside a styled element: its styles; the element grows.
    EXPECT_EQ(map.insert_range(3, 2).size(), 2u);
    EXPECT_EQ(layout(map), "2 6{a@1.1}{b@2.1} 4{b@2.1}{c@3.1} rest");
    // At the start: none.
    EXPECT_EQ(map.insert_range(0, 1), Styles{});
    EXPECT_EQ(layout(map), "3 6{a@1.1}{b@2.1} 4{b@2.1}{c@3.1} rest");
    // Between {a, b} and {b, c}: only b, in a run of its own.
    const Styles between = map.insert_range(9, 1);
    ASSERT_EQ(between.size(), 1u);
    EXPECT_TRUE(between.contains("b"));
    EXPECT_EQ(layout(map), "3 6{a@1.1}{b@2.1} 1{b@2.1} 4{b@2.1}{c@3.1} rest");
    // Where the shared styles are those of the element after, that element grows.
    map.insert_range(9, 2);
    EXPECT_EQ(layout(map), "3 6{a@1.1}{b@2.1} 3{b@2.1} 4{b@2.1}{c@3.1} rest");
    // Otherwise a run of its own, never joined to the element before.
    map.insert_range(12, 1);
    EXPECT_EQ(layout(map), "3 6{a@1.1}{b@2.1} 3{b@2.1} 1{b@2.1} 4{b@2.1}{c@3.1} rest");
    map.check();
}

// Entities inserted where two runs meet take the ops both hold, each under its key; the run
// after grows only when it holds no op the run before lacks.
TEST(StyleRangeMap, EntitiesBetweenTwoRunsTakeTheOpsBothHold) {
    struct Mark {
        uint64_t start;
        uint64_t end;
        StyleOpRef op;
    };
    struct Case {
        const char* name;
        std::vector<Mark> marks;  // the runs meet at 4
        std::string layout;       // after one entity goes in at 4
    };
    const StyleOpRef a = op("a", 1);
    const StyleOpRef a_later = op("a", 2);
    const StyleOpRef b = op("b", 3);
    const std::vector<Case> cases = {
        {"the run after holds a part of the ops before",
         {{2, 6, a}, {2, 4, b}},
         "2 2{a@1.1}{b@3.1} 3{a@1.1} rest"},
        {"the run after holds a later op of a shared key",
         {{2, 6, a}, {4, 6, a_later}},
         "2 2{a@1.1} 1{a@1.1} 2{a@1.1}{a@2.1} rest"},
        {"the run after holds a key the run before lacks",
         {{2, 6, a}, {4, 6, b}},
         "2 2{a@1.1} 1{a@1.1} 2{a@1.1}{b@3.1} rest"},
        {"the runs share nothing", {{2, 4, a}, {4, 6, b}}, "2 2{a@1.1} 1 2{b@3.1} rest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StyleRangeMap map;
        for (const Mark& mark : c.marks)
            map.annotate(mark.start, mark.end, mark.op);
        map.insert_range(4, 1);
        EXPECT_EQ(layout(map), c.layout);
        map.check();
    }
}

TEST(StyleRangeMap, RemovalsDropEmptiedElementsAndNeverMerge) {
    StyleRangeMap map;
    map.annotate(2, 4, op("a", 1));
    map.annotate(6, 8, op("b", 2));
    map.remove_range(2, 4);
    EXPECT_EQ(layout(map), "2 2 2{b@2.1} rest");
    map.remove_range(1, 3);  // across two unstyled elements: they stay two
    EXPECT_EQ(layout(map), "1 1 2{b@2.1} rest");
    map.remove_range(2, 3);
    EXPECT_EQ(layout(map), "1 1 1{b@2.1} rest");
    map.check();
}

TEST(StyleRangeMap, QueriesOverRanges) {
    StyleRangeMap map;
    map.annotate(2, 5, op("bold", 1));
    map.annotate(5, 8, op("bold", 2, 1, VornValue::from_i64(4)));
    EXPECT_TRUE(map.has_key_in_range(4, 6, "bold"));
    EXPECT_FALSE(map.has_key_in_range(0, 2, "bold"));
    EXPECT_FALSE(map.has_key_in_range(3, 3, "bold"));
    EXPECT_TRUE(map.range_has_value(2, 5, "bold", VornValue::from_bool(true)));
    EXPECT_FALSE(map.range_has_value(2, 6, "bold", VornValue::from_bool(true)));
    EXPECT_FALSE(map.range_has_value(1, 4, "bold", VornValue::from_bool(true)));
    const auto pieces = map.iter_range(3, 7);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].start, 3u);
    EXPECT_EQ(pieces[0].end, 5u);
    EXPECT_EQ(pieces[1].start, 5u);
    EXPECT_EQ(pieces[1].end, 7u);
    std::vector<std::pair<uint64_t, uint64_t>> styled;
    StyleRangeMap::StyledIter iter = map.iter_styled();
    while (const auto piece = iter.next())
        styled.emplace_back(piece->start, piece->end);
    EXPECT_EQ(styled, (std::vector<std::pair<uint64_t, uint64_t>>{{2, 5}, {5, 8}}));
}

// A key rests only when no element has it in force; the other keys stay as they were, and
// runs that only the key kept apart become one.
TEST(StyleRangeMap, AKeyInForceNowhereRests) {
    struct Run {
        StyleOpRef op;
        uint64_t start;
        uint64_t end;
    };
    struct Case {
        const char* name;
        std::vector<Run> runs;
        const char* layout;
        bool rests;
    };
    const StyleOpRef unmark = op("c", 2, 1, VornValue::null());
    const std::vector<Case> cases = {
        {"unmarked over all of it", {{op("c", 1), 2, 6}, {unmark, 1, 7}}, "rest", true},
        {"only ever unmarked", {{unmark, 2, 6}}, "rest", true},
        {"marked beyond the unmark",
         {{op("c", 1), 2, 6}, {unmark, 3, 6}},
         "1 1{c@1.1} 3{c@1.1}{c@2.1} rest",
         false},
        {"marked later", {{unmark, 2, 6}, {op("c", 3), 2, 6}}, "1 4{c@2.1}{c@3.1} rest", false},
        {"a greater peer's mark",
         {{op("c", 2, 5), 2, 6}, {unmark, 2, 6}},
         "1 4{c@2.1}{c@2.5} rest",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StyleRangeMap map;
        map.annotate(0, 1, op("bold", 9));
        for (const Run& run : c.runs)
            map.annotate(run.start, run.end, run.op);
        map.rest_if_in_force_nowhere(InternalString("c"));
        EXPECT_EQ(layout(map), std::string("1{bold@9.1} ") + c.layout);
        EXPECT_EQ(map.is_resting("c"), c.rests);
        EXPECT_EQ(map.has_key_in_range(0, 8, "c"), !c.rests);
        map.check();
    }
}

// Removes the elements of [pos, pos + removed.size()) from `map` the way a delete does.
StyleRangeMap::RemovalWalk remove(StyleRangeMap& map, uint64_t pos,
                                  const std::vector<RichtextElem>& removed) {
    StyleRangeMap::RemovalWalk walk{&map, pos};
    uint64_t len = 0;
    for (const RichtextElem& elem : removed) {
        StyleRangeMap::remove_style_from_end(walk, elem);
        len += elem.entity_len();
    }
    map.remove_range(pos, pos + len);
    return walk;
}

TEST(StyleRangeMap, DeletingAnEndAnchorTakesItsOpBackToTheStart) {
    // x <s> a b c </s> y, the run of s over [1, 6).
    const StyleOpRef s = op("s", 4);
    StyleRangeMap map;
    map.annotate(1, 6, s);
    const StyleRangeMap::RemovalWalk walk =
        remove(map, 5, {RichtextElem(StyleAnchor{s, AnchorType::End})});
    EXPECT_EQ(layout(map), "1 4 rest");
    EXPECT_EQ(walk.highest, 5u);
    EXPECT_LE(walk.lowest, 1u);

    StyleRangeMap start_only;
    start_only.annotate(1, 6, s);
    const StyleRangeMap::RemovalWalk kept =
        remove(start_only, 1, {RichtextElem(StyleAnchor{s, AnchorType::Start})});
    EXPECT_EQ(layout(start_only), "1 4{s@4.1} rest");
    EXPECT_EQ(kept.lowest, UINT64_MAX);
}

TEST(StyleRangeMap, DeletingOneEndOfOverlappingOpsKeepsTheOther) {
    // <p> a <q> b </p> c </q>: p over [0, 5), q over [2, 7).
    const StyleOpRef p = op("k", 1);
    const StyleOpRef q = op("k", 2);
    StyleRangeMap map;
    map.annotate(0, 5, p);
    map.annotate(2, 7, q);
    ASSERT_EQ(layout(map), "2{k@1.1} 3{k@1.1}{k@2.1} 2{k@2.1} rest");
    remove(map, 4, {RichtextElem(StyleAnchor{p, AnchorType::End})});
    EXPECT_EQ(layout(map), "2 2{k@2.1} 2{k@2.1} rest");
    map.check();
}

}  // namespace
}  // namespace vorn::richtext
