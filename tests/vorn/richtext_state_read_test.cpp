// Reading a rich-text state with its styles: slices cut at every style change, the whole text
// as a delta, the styled iteration and the plain text.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "richtext_state_test_support.h"

namespace vorn::richtext {
namespace PENLOFT_FILE_LOCAL {

using testing::kExpandAfter;
using testing::kExpandNone;
using testing::Typist;

Attributes attrs(std::initializer_list<std::pair<const char*, VornValue>> entries) {
    Attributes out;
    for (const auto& [key, value] : entries)
        out.emplace(InternalString(key), value);
    return out;
}

// A true value, as the tests pass it to a mark and expect it back as the attribute.
VornValue yes() {
    return VornValue::from_bool(true);
}

// "ab" with bold on "b": a <bold> b </bold>.
class BoldSecond : public ::testing::Test {
protected:
    void SetUp() override {
        typist.type(state, 0, "ab");
        typist.mark(state, 1, 2, "bold", yes(), kExpandAfter);
    }
    RichtextState state;
    Typist typist;
};

TEST_F(BoldSecond, DeltaHasOneMapPerStyledRun) {
    const VornValue delta = state.get_delta();
    ASSERT_EQ(delta.as_list().size(), 2u);
    const ValueMap& plain = delta.as_list()[0].as_map();
    // Unstyled text has no "attributes" key at all, not an empty map.
    EXPECT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain.at("insert").as_string(), "a");
    const ValueMap& bold = delta.as_list()[1].as_map();
    EXPECT_EQ(bold.at("insert").as_string(), "b");
    EXPECT_EQ(bold.at("attributes"), VornValue::from_map(ValueMap{{"bold", yes()}}));
}

TEST_F(BoldSecond, SliceEdgesAndErrors) {
    for (const PosUnit unit : {PosUnit::Bytes, PosUnit::Unicode, PosUnit::Utf16, PosUnit::Event}) {
        // An empty range gives no runs, not one run with empty text. A start after the end is an
        // error that names both indexes.
        EXPECT_EQ(state.get_text_slice(1, 1, unit).value(), std::vector<TextSliceRun>{});
        EXPECT_EQ(state.get_text_slice(2, 1, unit).error(),
                  VornError(VornError::EndIndexLessThanStartIndex{2, 1}));
    }
    EXPECT_EQ(state.get_text_slice(0, 2, PosUnit::Unicode).value(),
              (std::vector<TextSliceRun>{{"a", {}}, {"b", attrs({{"bold", yes()}})}}));
    // The four entities include both anchors, which cut the text but give no runs of their own, so
    // the result equals that of the two characters.
    EXPECT_EQ(state.get_text_slice(0, 4, PosUnit::Entity).value(),
              (std::vector<TextSliceRun>{{"a", {}}, {"b", attrs({{"bold", yes()}})}}));
    // Position 1 lands after the start anchor, so the slice does not walk over it; "b" must still
    // come out bold.
    EXPECT_EQ(state.get_text_slice(1, 2, PosUnit::Unicode).value(),
              (std::vector<TextSliceRun>{{"b", attrs({{"bold", yes()}})}}));
}

TEST(RichtextStateRead, SlicePastTheLastCharacterIsOutOfBound) {
    RichtextState state;
    Typist typist;
    typist.type(state, 0, "abc");
    // The error names the end that was asked for, 5, and the length of the text, 3. The part that
    // does exist, "bc", is not returned.
    EXPECT_EQ(state.get_text_slice(1, 5, PosUnit::Unicode).error(),
              VornError(VornError::OutOfBound{5, 3, "Slice delta out of bound"}));
}

TEST(RichtextStateRead, SlicesCutInsideChunksAtStyleChanges) {
    RichtextState state;
    Typist typist;
    typist.type(state, 0, "h\xC3\xA9llo w\xC3\xB6rld");
    // A style whose anchors were deleted with its text leaves no anchor at the cut.
    typist.mark(state, 2, 4, "link", VornValue::from_str("x"), kExpandNone);
    typist.mark(state, 3, 9, "bold", yes(), kExpandAfter);
    state.drain_by_entity_index(2, 1);  // <link>: the style stays on "ll"
    // Link covers characters 2 and 3, and bold covers 3 to 8. The runs therefore change at 2, 3, 4
    // and 9, and the cut at 2 has to come from the styles alone, as the link's start anchor is
    // gone.
    const auto runs = state.get_text_slice(1, 10, PosUnit::Unicode).value();
    const std::vector<TextSliceRun> expected{
        {"\xC3\xA9", {}},
        {"l", attrs({{"link", VornValue::from_str("x")}})},
        {"l", attrs({{"link", VornValue::from_str("x")}, {"bold", yes()}})},
        {"o w\xC3\xB6r", attrs({{"bold", yes()}})},
        {"l", {}},
    };
    EXPECT_EQ(runs, expected);
    // The same runs asked for in bytes and UTF-16 units.
    EXPECT_EQ(state.get_text_slice(1, 12, PosUnit::Bytes).value(), expected);
    EXPECT_EQ(state.get_text_slice(1, 10, PosUnit::Utf16).value(), expected);
}

TEST(RichtextStateRead, GreatestOpOfAKeyWinsAndNullStaysAnAttribute) {
    Styles styles;
    styles[InternalString("bold")].insert(testing::style_op("bold", yes(), kExpandAfter, 5, 1));
    styles[InternalString("bold")].insert(
        testing::style_op("bold", VornValue::null(), kExpandAfter, 5, 2));
    styles[InternalString("color")].insert(
        testing::style_op("color", VornValue::from_str("red"), kExpandNone, 9, 1));
    styles[InternalString("color")].insert(
        testing::style_op("color", VornValue::from_str("blue"), kExpandNone, 3, 7));
    styles[InternalString("gone")];
    // The first number of an op decides and the second breaks ties: for "bold" both have 5, so 2
    // beats 1 and null wins; for "color" 9 beats 3 although the other op has the greater second
    // number. A key with an empty set of ops gives no attribute.
    EXPECT_EQ(styles_to_attributes(styles),
              attrs({{"bold", VornValue::null()}, {"color", VornValue::from_str("red")}}));
}

TEST(RichtextStateRead, DeltaJoinsNeighboursWithEqualAttributes) {
    RichtextState state;
    Typist one(1);
    Typist two(2);
    one.type(state, 0, "ab");
    two.type(state, 2, "cd");  // another peer: a second element
    ASSERT_EQ(state.elems().size(), 2u);
    // The two elements stay apart in the state because their peers differ, but the delta compares
    // attributes only and joins them.
    EXPECT_EQ(testing::delta_text(state.get_delta()), "abcd");
    one.mark(state, 1, 3, "bold", yes(), kExpandAfter);
    one.mark(state, 2, 4, "bold", yes(), kExpandAfter);
    // "b" is under the first mark, "d" under the second and "c" under both. All three resolve to
    // bold = true, so they form one run even though different ops stand behind them and anchors
    // lie between them.
    EXPECT_EQ(testing::delta_text(state.get_delta()), "a|bcd{bold=Bool(true)}");
}

TEST(RichtextStateRead, StyledIterReportsWholeElements) {
    RichtextState state;
    Typist typist;
    typist.type(state, 0, "abc");
    typist.mark(state, 0, 3, "link", yes(), kExpandNone);
    state.drain_by_entity_index(0, 1);  // the Start anchor: "abc" stays one styled element
    // The anchors of this mark split "abc" before "c", which is what makes two elements. Both keep
    // the link, whose start anchor has already been removed.
    typist.mark(state, 2, 3, "bold", yes(), kExpandAfter);
    RichtextStyledIter iter = state.iter_with_styles();
    std::vector<std::pair<std::string, Attributes>> seen;
    while (auto styled = iter.next())
        seen.emplace_back(std::string(styled->text.as_str()), styled->attributes);
    const std::vector<std::pair<std::string, Attributes>> expected{
        {"ab", attrs({{"link", yes()}})},
        {"c", attrs({{"link", yes()}, {"bold", yes()}})},
    };
    EXPECT_EQ(seen, expected);
}

TEST(RichtextStateRead, WriteTextSkipsAnchorsAndStopsAtTheFirstFailure) {
    RichtextState state;
    Typist typist;
    typist.type(state, 0, "ab");
    typist.mark(state, 0, 1, "bold", yes(), kExpandAfter);
    // Entity 0 is in front of the start anchor, so the state becomes x<bold>a</bold>b, with three
    // separate pieces of text.
    typist.type(state, 0, "x", PosUnit::Entity);
    std::string text;
    const auto all = state.write_text([&](std::string_view piece) -> Result<void, int> {
        text += piece;
        return {};
    });
    EXPECT_TRUE(all.has_value());
    EXPECT_EQ(text, "xab");
    int calls = 0;
    const auto stopped = state.write_text([&](std::string_view) -> Result<void, int> {
        ++calls;
        return std::unexpected(7);
    });
    // The callback's own error comes back unchanged, and the two pieces after the failing one are
    // not offered to it.
    EXPECT_EQ(stopped.error(), 7);
    EXPECT_EQ(calls, 1);

    // Each drain shifts what follows, so the indexes refer to the state left by the one before: x
    // goes at 0, then a at 1 between the anchors, then b at 2 after them.
    state.drain_by_entity_index(0, 1);
    state.drain_by_entity_index(1, 1);
    state.drain_by_entity_index(2, 1);  // leaves <bold></bold>: no text
    text.clear();
    // With only anchors left, the call still succeeds and adds no text.
    EXPECT_TRUE(state
                    .write_text([&](std::string_view piece) -> Result<void, int> {
                        text += piece;
                        return {};
                    })
                    .has_value());
    EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace vorn::richtext
