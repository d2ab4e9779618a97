// Leaves sized by their measure callback: wrapped text whose height follows the width it is
// given, content-sized containers, scrolling boxes and the answers kept within a frame.
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "layout_test_support.h"

namespace ui::layout_test {
namespace PENLOFT_FILE_LOCAL {

// "aaaa bbbb cccc": 140 on one line, its longest word 40.
const std::vector<int> kThreeWords = {4, 4, 4};

// The given width includes the padding of 5 on each side, so the text wraps at 10 less. The lambda
// captures by copy because it runs inside check, after this function has returned.
Case column_of_text(float width, float text_height) {
    return {"column " + std::to_string(static_cast<int>(width)),
            [=](Tree& t) {
                auto text = t.text("text", S(), kThreeWords);
                t.box("root", S().column().w(width).pad(5), {text});
            },
            def(1000),
            def(1000),
            {{"text", rect(5, 5, width - 10, text_height)},
             {"root", rect(0, 0, width, text_height + 10)}}};
}

TEST(MeasuredLayout, AColumnsHeightFollowsTheWidthItsTextWrapsAt) {
    // The text is offered 200, 100, 45 and 10. Two words take 90 and three take 140, so the first
    // width holds all three, the second two and the others one per line. In the last case the box
    // stays 10 wide although its words are 40.
    const std::vector<Case> cases = {
        column_of_text(210, 20),  // one line
        column_of_text(110, 40),  // "aaaa bbbb" / "cccc"
        column_of_text(55, 60),   // a word a line
        column_of_text(20, 60),   // narrower than a word: the words overflow
    };
    for (const Case& c : cases)
        check(c);
}

TEST(MeasuredLayout, TextInARowShrinksToTheRowAndWraps) {
    const std::vector<Case> cases = {
        {"shrinks from its full width to what the row leaves",
         [](Tree& t) {
             // Together the items want 140 + 30 in a row of 100. Only the text may shrink, so it
             // loses 70. At 70 two words no longer fit on a line, so it becomes three lines tall
             // and fixed stretches to the same 60.
             auto text = t.text("text", S(), kThreeWords);
             auto fixed = t.box("fixed", S().w(30).shrink(0));
             t.box("root", S().w(100), {text, fixed});
         },
         def(100),
         def(1000),
         {{"text", rect(0, 0, 70, 60)},
          {"fixed", rect(70, 0, 30, 60)},
          {"root", rect(0, 0, 100, 60)}}},
        {"a maximum width narrows the width the text wraps at",
         [](Tree& t) {
             // The column would stretch the text to 200, where it fits on one line. The height
             // must be measured at the capped width of 100, which takes two lines.
             auto text = t.text("text", S().max_w(100), kThreeWords);
             t.box("root", S().column().w(200), {text});
         },
         def(200),
         def(1000),
         {{"text", rect(0, 0, 100, 40)}, {"root", rect(0, 0, 200, 40)}}},
        {"items growing from a zero basis share the row equally",
         [](Tree& t) {
             // Both shares are 50, above the longest words of 40 and 10, so neither item is held
             // back. The two words of a need 90 and wrap, and b stretches to the resulting 40.
             auto a = t.text("a", S().basis(0).grow(1), {4, 4});
             auto b = t.text("b", S().basis(0).grow(1), {1});
             t.box("root", S().w(100), {a, b});
         },
         def(100),
         def(1000),
         {{"a", rect(0, 0, 50, 40)}, {"b", rect(50, 0, 50, 40)}}},
        {"the automatic minimum keeps a word whole and freezes its item",
         [](Tree& t) {
             // An even share of 50 is less than the single word of 90, so a is frozen at 90 and b
             // gets the remaining 10, exactly its one letter.
             auto a = t.text("a", S().basis(0).grow(1), {9});
             auto b = t.text("b", S().basis(0).grow(1), {1});
             t.box("root", S().w(100), {a, b});
         },
         def(100),
         def(1000),
         {{"a", rect(0, 0, 90, 20)}, {"b", rect(90, 0, 10, 20)}}},
        {"a zero minimum lets the text be narrower than its words",
         [](Tree& t) {
             // The explicit minimum of 0 replaces the automatic one, so a stays at its share of
             // 50. Its word cannot be broken and still counts as one line.
             auto a = t.text("a", S().basis(0).grow(1).min_w(0), {9});
             auto b = t.text("b", S().basis(0).grow(1), {1});
             t.box("root", S().w(100), {a, b});
         },
         def(100),
         def(1000),
         {{"a", rect(0, 0, 50, 20)}, {"b", rect(50, 0, 50, 20)}}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(MeasuredLayout, MinAndMaxContentSizeContainersByTheirText) {
    // "aa bbbbbb" is 90 on one line, 60 at its longest word; "ccc" is 30.
    auto row = [](Tree& t) {
        auto a = t.text("a", S(), {2, 6});
        auto b = t.text("b", S(), {3});
        // The root has no width of its own, so the kind of space passed to compute decides whether
        // its text wraps.
        t.box("root", S(), {a, b});
    };
    auto column = [](Tree& t) {
        auto a = t.text("a", S(), {2, 6});
        t.box("root", S().column(), {a});
    };
    // At the least width the row adds up its items' longest words, 60 + 30 = 90, and a wraps to
    // two lines. At the full width it adds up their unwrapped lines, 90 + 30 = 120. The column has
    // one item and takes that item's width.
    const auto min = AvailableSpace::min_content();
    const auto max = AvailableSpace::max_content();
    const std::vector<Case> cases = {
        {"a row at its least width",
         row,
         min,
         max,
         {{"root", rect(0, 0, 90, 40)}, {"a", rect(0, 0, 60, 40)}, {"b", rect(60, 0, 30, 40)}}},
        {"a row at its full width",
         row,
         max,
         max,
         {{"root", rect(0, 0, 120, 20)}, {"a", rect(0, 0, 90, 20)}, {"b", rect(90, 0, 30, 20)}}},
        {"a column at its least width",
         column,
         min,
         max,
         {{"root", rect(0, 0, 60, 40)}, {"a", rect(0, 0, 60, 40)}}},
        {"a column at its full width",
         column,
         max,
         max,
         {{"root", rect(0, 0, 90, 20)}, {"a", rect(0, 0, 90, 20)}}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(MeasuredLayout, AScrollingBoxKeepsItsSizeAndReportsWhatItCanScrollOver) {
    // The same tree is laid out with and without scrolling, so the overflow setting is the only
    // thing that can change the list's height.
    for (const Overflow overflow : {Overflow::Scroll, Overflow::Visible}) {
        SCOPED_TRACE(static_cast<int>(overflow));
        Tree t;
        std::vector<LayoutId> rows;
        // The rows must not shrink, or a list held to 200 could squeeze them into its content box
        // of 180 and leave nothing to scroll over.
        for (int i = 0; i < 5; ++i)
            rows.push_back(t.box("row" + std::to_string(i), S().h(60).shrink(0)));
        S list = S().column().pad(10);
        list.overflow_y = overflow;
        const LayoutId scroller = t.box("list", list, rows);
        t.box("root", S().column().wh(100, 200), {scroller});
        t.compute(100, 200);

        // Only a box that scrolls may be smaller than its content.
        const float height = overflow == Overflow::Scroll ? 200 : 320;
        EXPECT_PRED2(near, t["list"], rect(0, 0, 100, height));
        // The last row starts at 10 + 4 * 60 = 250 in both runs, beyond the end of the scrolling
        // list. The content size counts the padding on both sides.
        EXPECT_PRED2(near, t["row4"], rect(10, 250, 80, 60));
        EXPECT_EQ(t.engine.content_size(scroller), (Size{100, 320}));
    }
}

// A box that scrolls sideways may be narrower than its content: stretched across a column or
// shrunk along a row it keeps to its container; aligned to the start it fits its content, as in
// CSS.
TEST(MeasuredLayout, ABoxThatScrollsSidewaysKeepsToItsContainersWidthUnlessItFitsItsContent) {
    // This local type hides the Case of the support header within the test. It varies only the
    // container, as the boxes inside stay the same.
    struct Case {
        FlexDirection direction;
        AlignItems align;
        float width;
    };
    const Case cases[] = {
        {FlexDirection::Column, AlignItems::Stretch, 200},
        {FlexDirection::Row, AlignItems::Start, 200},
        {FlexDirection::Column, AlignItems::Start, 500},
    };
    for (const Case& c : cases) {
        // The trace packs both enum values into one number, with the direction in the tens and the
        // alignment in the units.
        SCOPED_TRACE(static_cast<int>(c.direction) * 10 + static_cast<int>(c.align));
        Tree t;
        // Without shrinking, the content stays 500 wide whatever the strip does, so the content
        // size is the same in all three cases.
        auto wide = t.box("wide", S().wh(500, 20).shrink(0));
        S strip = S().h(40);
        strip.overflow_x = Overflow::Scroll;
        const LayoutId scroller = t.box("strip", strip, {wide});
        t.box("root", S().direction(c.direction).wh(200, 100).items(c.align), {scroller});
        t.compute(200, 100);
        EXPECT_PRED2(near, t["strip"], rect(0, 0, c.width, 40));
        // The height reported is the content's 20, not the strip's own 40.
        EXPECT_EQ(t.engine.content_size(scroller), (Size{500, 20}));
    }
}

TEST(MeasuredLayout, ContentSizeReachesIntoChildrenThatDoNotClip) {
    Tree t;
    // At 500 tall this box runs far past its holder's 50. The holder does not clip, so the list
    // can scroll to the end of deep: 4 + 500 + 4 = 508.
    auto deep = t.box("deep", S().wh(40, 500));
    auto holder = t.box("holder", S().h(50).items(AlignItems::Start), {deep});
    S list = S().column().wh(100, 200).pad(4);
    list.overflow_y = Overflow::Scroll;
    const LayoutId scroller = t.box("list", list, {holder});
    t.compute(100, 200);
    EXPECT_EQ(t.engine.content_size(scroller), (Size{100, 508}));
}

// A measure callback that writes down every question it is asked.
struct Recorder {
    // A pointer, so that any copy of the callback writes to the test's own vector, which must
    // outlive the layout.
    std::vector<std::tuple<std::optional<float>, std::optional<float>, AvailableSpace::Kind, float,
                           AvailableSpace::Kind, float>>* questions;
    Size operator()(KnownDimensions known, AvailableSpace width, AvailableSpace height) const {
        questions->emplace_back(known.width, known.height, width.kind, width.pixels, height.kind,
                                height.pixels);
        // The answers are those of real wrapping text, so the boxes around it behave as they would
        // with a plain text leaf.
        return WrappedWords{kThreeWords}(known, width, height);
    }
};

TEST(MeasuredLayout, AMeasureCallbackIsNeverAskedTheSameQuestionTwiceInAFrame) {
    std::vector<std::tuple<std::optional<float>, std::optional<float>, AvailableSpace::Kind, float,
                           AvailableSpace::Kind, float>>
        questions;
    LayoutEngine engine;
    LayoutId inner = engine.request_measured_layout(S(), 16, Recorder{&questions});
    // Nested content-sized boxes, each of which sizes its child several ways.
    for (int depth = 0; depth < 6; ++depth) {
        const std::vector<LayoutId> kids{inner};
        // Even depths are rows and odd ones columns, so the text is sized along the main axis of
        // some boxes and across that of others.
        inner = engine.request_layout(depth % 2 ? S().column() : S(), 16, kids);
    }
    const std::vector<LayoutId> kids{inner};
    const LayoutId root = engine.request_layout(S().column().w(110), 16, kids);
    engine.compute_layout(root, AvailableSpace::definite(500), AvailableSpace::definite(500));

    // Equal counts mean that no question was repeated, since the set drops duplicates. The check
    // for emptiness below keeps the test from passing when the callback never ran.
    const std::set unique(questions.begin(), questions.end());
    EXPECT_EQ(unique.size(), questions.size());
    EXPECT_FALSE(questions.empty());
    // The text is offered 110, which holds two words but not three, hence two lines.
    EXPECT_EQ(engine.layout_bounds(root).size, (Size{110, 40}));
}

TEST(MeasuredLayout, MeasurementsAndLengthsThatAreNoNumbersCountAsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float bad : {nan, inf, -inf, -5.0f}) {
        SCOPED_TRACE(bad);
        LayoutEngine engine;
        // Both sizes are bad whatever the question, so no path through the layout gets a usable
        // number from this leaf.
        auto broken = [bad](KnownDimensions, AvailableSpace, AvailableSpace) {
            return Size{bad, bad};
        };
        const LayoutId text = engine.request_measured_layout(S().shrink(1), 16, broken);
        const LayoutId odd =
            engine.request_layout(S().w(bad).grow(bad).basis(bad).ratio(bad), 16, {});
        const LayoutId fine = engine.request_layout(S().wh(20, 20), 16, {});
        const std::vector<LayoutId> kids{text, odd, fine};
        const LayoutId root = engine.request_layout(S().w(100), 16, kids);
        engine.compute_layout(root, AvailableSpace::definite(100), AvailableSpace::definite(100));

        // The comparison with zero alone would let infinity through, so each number must also be
        // finite.
        for (const LayoutId id : {text, odd, fine, root}) {
            const Bounds b = engine.layout_bounds(id);
            for (const float v : {b.origin.x, b.origin.y, b.size.width, b.size.height})
                EXPECT_TRUE(std::isfinite(v) && v >= 0) << id.value << ": " << v;
        }
        // The measured width counts as 0, while the height of 20 comes from stretching to the row,
        // whose tallest item is fine. That item sits at 0 because neither box before it takes up
        // width.
        EXPECT_EQ(engine.layout_bounds(text).size, (Size{0, 20}));
        EXPECT_EQ(engine.layout_bounds(fine), rect(0, 0, 20, 20));
    }
}

TEST(MeasuredLayout, ALeafWithoutACallbackIsAnEmptyBox) {
    LayoutEngine engine;
    // With nothing to measure, only the padding of 4 on each side is left, which makes 8 by 8. The
    // root aligns to the start so that no stretching hides this.
    const LayoutId leaf = engine.request_measured_layout(S().pad(4), 16, MeasureFn{});
    const std::vector<LayoutId> kids{leaf};
    const LayoutId root = engine.request_layout(S().items(AlignItems::Start), 16, kids);
    engine.compute_layout(root, AvailableSpace::definite(100), AvailableSpace::definite(100));
    EXPECT_EQ(engine.layout_bounds(leaf), rect(0, 0, 8, 8));
}

TEST(MeasuredLayout, SizesWhoseSumOverflowsStillEndTheLayout) {
    check({"two huge items shrinking",
           [](Tree& t) {
               // Each basis fits in a float but their sum is infinite, so the shortfall to share
               // out is no finite number. Only the root's box is checked; the test is mainly that
               // check returns at all.
               auto a = t.box("a", S().basis(3e38f));
               auto b = t.box("b", S().basis(3e38f));
               t.box("root", S().wh(100, 10), {a, b});
           },
           def(100),
           def(10),
           {{"root", rect(0, 0, 100, 10)}}});
}

}  // namespace
}  // namespace ui::layout_test
