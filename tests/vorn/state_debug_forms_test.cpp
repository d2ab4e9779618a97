// Debug forms of the state's records and of the diffs it applies, records and reports: the
// exact text of each, variant names and field order included.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/common/debug.h"
#include "vorn/state/diff_debug.h"
#include "vorn/state/list/list_state.h"
#include "vorn/state/richtext/style_range_map.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

struct Case {
    std::string got;
    // Only a view: the text must outlive the call to expect_forms, as the literals and the named
    // local strings of the tests do.
    std::string_view want;
};

void expect_forms(const std::vector<Case>& cases) {
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

// A style op whose numbers all differ, so two fields printed in each other's place would show: 4
// is the lamport, 7 the peer and 3 the counter. kBoldOp is its text and must change with it.
richtext::StyleOpRef bold_op() {
    return std::make_shared<const richtext::StyleOp>(richtext::StyleOp{
        4, 7, 3, InternalString("bold"), VornValue::from_bool(true), TextStyleInfo(1)});
}

constexpr std::string_view kBoldOp =
    "StyleOp { lamport: 4, peer: 7, cnt: 3, key: InternalString(\"bold\"), value: Bool(true), "
    "info: TextStyleInfo { data: 0b00000001, expand_before: false, expand_after: false } }";

TEST(StateDebugForms, ElementsAndStyleValues) {
    richtext::StyleSet bold;
    bold.insert(bold_op());
    richtext::Styles styles;
    styles.emplace(InternalString("bold"), bold);
    const richtext::StyleRangeMap::Elem styled{styles, 5};
    const richtext::StyleRangeMap::Elem plain{{}, 2};
    const std::string set = "{" + std::string(kBoldOp) + "}";
    const std::string value = "StyleValue { set: " + set + " }";
    const std::string elem =
        "Elem { styles: {Key(InternalString(\"bold\")): " + value + "}, len: 5 }";
    // The ordinary form stays on one line; debug_alt gives the same fields one to a line, indented
    // by four spaces, with a comma after the last one as well. An empty map stays {} in both.
    expect_forms({
        {debug(ListStateItem{VornValue::from_i64(1), IdFull{1, 2, 3}}),
         "Elem { v: I64(1), id: IdFull { peer: 1, lamport: 2, counter: 3 } }"},
        {debug(richtext::StyleSet()), "StyleValue { set: {} }"},
        {debug(bold), value},
        {debug(styled), elem},
        {debug(plain), "Elem { styles: {}, len: 2 }"},
        {debug_alt(plain), "Elem {\n    styles: {},\n    len: 2,\n}"},
    });
}

// Follows the alternate layout down through nested values: each level adds four spaces, so the "b"
// inside Key and InternalString stands sixteen deep, while the empty set beside it stays on one
// line.
TEST(StateDebugForms, StyleKeysAndValuesKeepTheAlternateLayout) {
    richtext::StyleSet set;
    set.insert(bold_op());
    richtext::Styles styles;
    styles.emplace(InternalString("b"), richtext::StyleSet());
    EXPECT_EQ(debug_alt(richtext::StyleRangeMap::Elem{styles, 1}),
              "Elem {\n"
              "    styles: {\n"
              "        Key(\n"
              "            InternalString(\n"
              "                \"b\",\n"
              "            ),\n"
              "        ): StyleValue {\n"
              "            set: {},\n"
              "        },\n"
              "    },\n"
              "    len: 1,\n"
              "}");
}

// The inner and the resolved form of a diff share variants but not always their text: an empty
// list is ListRaw(Delta { vec: [] }) in one and List([]) in the other. DiffPayload then wraps the
// first as Internal and the second as External.
TEST(StateDebugForms, InnerResolvedAndRecordedDiffs) {
    MapDelta map;
    map.updated.emplace(InternalString("a"), MapValue{VornValue::from_i64(1), 3, 7});
    ResolvedMapDelta resolved_map;
    resolved_map.updated.emplace(InternalString("a"),
                                 ResolvedMapValue{VornValue::from_i64(1), IdLp{4, 7}});
    TextDeltaRope text;
    text.push_retain(3);
    // Counter amounts keep a fraction even when whole, so 2.0 does not shrink to 2, while 1e16 is
    // written with an exponent. The texts are exact down to the line break inside the brackets of
    // the empty TreeDelta.
    expect_forms({
        {debug(InnerDiff(Delta{})), "ListRaw(Delta { vec: [] })"},
        {debug(InnerDiff(richtext::RichtextDiff())), "RichtextRaw([])"},
        {debug(InnerDiff(map)),
         "Map(MapDelta { updated: {InternalString(\"a\"): Some(MapValue { value: Some(I64(1)), "
         "lamp: 3, peer: 7 })} })"},
        {debug(InnerDiff(TreeDelta{})), "Tree(TreeDelta{ diff: [\n]})"},
        {debug(InnerDiff(CounterDiff{1.5})), "Counter(1.5)"},
        {debug(InnerDiff(CounterDiff{2.0})), "Counter(2.0)"},
        {debug(InnerDiff(UnknownDiff{})), "Unknown"},

        {debug(ResolvedDiff(ListDeltaRope<VornValue>())), "List([])"},
        {debug(ResolvedDiff(text)), "Text([Retain { len: 3, attr: TextMeta({}) }])"},
        {debug(ResolvedDiff(resolved_map)),
         "Map(ResolvedMapDelta { updated: {InternalString(\"a\"): ResolvedMapValue { value: "
         "Some(Value(I64(1))), idlp: L4@7 }} })"},
        {debug(ResolvedDiff(TreeDiff{})), "Tree(TreeDiff { diff: [] })"},
        {debug(ResolvedDiff(CounterDiff{1e16})), "Counter(1e16)"},
        {debug(ResolvedDiff(UnknownDiff{})), "Unknown"},

        {debug(DiffPayload(NoDiff{})), "None"},
        {debug(DiffPayload(InnerDiff(CounterDiff{-0.5}))), "Internal(Counter(-0.5))"},
        {debug(DiffPayload(ResolvedDiff(UnknownDiff{}))), "External(Unknown)"},
        {debug_alt(DiffPayload(InnerDiff(CounterDiff{1.0}))),
         "Internal(\n    Counter(\n        1.0,\n    ),\n)"},
    });
}

// Vectors and frontiers name the same two points: a version vector stores the counter after the
// last op, so 3 for peer 7 matches the frontier 2@7, and 5 matches 4@7.
TEST(StateDebugForms, DiffCalcVersionInfoNamesItsFiveVersionsInOrder) {
    VersionVector from;
    from.set(7, 3);
    VersionVector to;
    to.set(7, 5);
    const VersionVector base;
    const Frontiers from_f(ID{7, 2});
    const Frontiers to_f(ID{7, 4});
    EXPECT_EQ(debug(DiffCalcVersionInfo{from, to, from_f, to_f, base}),
              "DiffCalcVersionInfo { from_vv: VersionVector({7: 3}), to_vv: VersionVector({7: 5}), "
              "from_frontiers: Frontiers([2@7]), to_frontiers: Frontiers([4@7]), replay_base_vv: "
              "VersionVector({}) }");
}

}  // namespace
}  // namespace vorn
