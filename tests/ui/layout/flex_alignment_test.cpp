// Where items land: justify-content, align-items and align-self, reversed directions, and
// wrapped lines with align-content, each worked out by hand.
#include <gtest/gtest.h>

#include "layout_test_support.h"

namespace ui::layout_test {
namespace PENLOFT_FILE_LOCAL {

// Three items 50 wide in a row 300 wide, or `shrink`-less ones in a row 100 wide.
Case justified(JustifyContent justify, float row_width, std::array<float, 3> xs) {
    // A Case holds a name, a function that builds the tree, the width and height offered to it,
    // and the rectangles expected by box name.
    return {"justify " + std::to_string(static_cast<int>(justify)) + " in " +
                std::to_string(static_cast<int>(row_width)),
            [=](Tree& t) {
                // Without shrink(0) the items would be squeezed to fit the row of 100 and would
                // not overflow. They have no height of their own, so they stretch to the row's 10.
                auto a = t.box("a", S().w(50).shrink(0));
                auto b = t.box("b", S().w(50).shrink(0));
                auto c = t.box("c", S().w(50).shrink(0));
                t.box("root", S().wh(row_width, 10).justify(justify), {a, b, c});
            },
            def(row_width),
            def(10),
            {{"a", rect(xs[0], 0, 50, 10)},
             {"b", rect(xs[1], 0, 50, 10)},
             {"c", rect(xs[2], 0, 50, 10)}}};
}

TEST(FlexAlignment, JustifyContentSpreadsFreeSpaceAndFallsBackWhenThereIsNone) {
    using J = JustifyContent;
    // In the row of 300 the free space is 150. Space-between splits it into two gaps of 75, so the
    // second item starts at 125. Space-around gives each item 50, half on either side, so the
    // first starts at 25. Space-evenly makes four parts of 37.5. In the row of 100 the free space
    // is -50: end starts at -50, and centring starts at -25.
    const std::vector<Case> cases = {
        justified(J::Start, 300, {0, 50, 100}),
        justified(J::End, 300, {150, 200, 250}),
        justified(J::Center, 300, {75, 125, 175}),
        justified(J::SpaceBetween, 300, {0, 125, 250}),
        justified(J::SpaceAround, 300, {25, 125, 225}),
        justified(J::SpaceEvenly, 300, {37.5f, 125, 212.5f}),
        // Overflowing: spacing between starts, spacing around centres.
        justified(J::SpaceBetween, 100, {0, 50, 100}),
        justified(J::SpaceAround, 100, {-25, 25, 75}),
        justified(J::SpaceEvenly, 100, {-25, 25, 75}),
        justified(J::End, 100, {-50, 0, 50}),
    };
    for (const Case& c : cases)
        check(c);
}

TEST(FlexAlignment, AlignItemsAndSelfPlaceItemsAcrossTheLine) {
    using A = AlignItems;
    const std::vector<Case> cases = {
        {"each value of align-self, and stretch only for an auto height",
         [](Tree& t) {
             // Items are 20 wide, so x is 20 times the position in the row. End gives y = 100 - 20
             // = 80 and center (100 - 20) / 2 = 40. "limited" stretches too, but its maximum stops
             // it at 60.
             auto start = t.box("start", S().wh(20, 20).self(A::Start));
             auto end = t.box("end", S().wh(20, 20).self(A::End));
             auto center = t.box("center", S().wh(20, 20).self(A::Center));
             auto stretch = t.box("stretch", S().w(20));
             auto fixed = t.box("fixed", S().wh(20, 20));
             auto limited = t.box("limited", S().w(20).max_h(60));
             t.box("root", S().wh(300, 100), {start, end, center, stretch, fixed, limited});
         },
         def(300),
         def(100),
         {{"start", rect(0, 0, 20, 20)},
          {"end", rect(20, 80, 20, 20)},
          {"center", rect(40, 40, 20, 20)},
          {"stretch", rect(60, 0, 20, 100)},
          {"fixed", rect(80, 0, 20, 20)},
          {"limited", rect(100, 0, 20, 60)}}},
        {"align-items applies to all; align-self overrides it",
         [](Tree& t) {
             // "a" takes End from the container and lands at 100 - 20 = 80; "b" overrides it and
             // stays at the top.
             auto a = t.box("a", S().wh(20, 20));
             auto b = t.box("b", S().wh(20, 20).self(A::Start));
             t.box("root", S().wh(100, 100).items(A::End), {a, b});
         },
         def(100),
         def(100),
         {{"a", rect(0, 80, 20, 20)}, {"b", rect(20, 0, 20, 20)}}},
        {"an auto-high row is as tall as its tallest item and stretches the rest",
         [](Tree& t) {
             auto a = t.box("a", S().wh(20, 30));
             auto b = t.box("b", S().w(20));
             auto row = t.box("row", S(), {a, b});
             // Start keeps the row at its content width of 40; a stretched row would be 100 wide.
             // Its height of 30 comes from "a", and "b" is stretched to match.
             t.box("root", S().column().items(A::Start), {row});
         },
         def(100),
         def(100),
         {{"row", rect(0, 0, 40, 30)}, {"b", rect(20, 0, 20, 30)}}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(FlexAlignment, ReversedDirectionsStartAtTheEnd) {
    const std::vector<Case> cases = {
        {"row-reverse places the first item at the right, inside the padding",
         [](Tree& t) {
             // The padding leaves 10 to 280 for the items, so "a" ends at 280 and starts at 230,
             // and "b" starts 60 further left at 170.
             auto a = t.box("a", S().w(50));
             auto b = t.box("b", S().w(60));
             S root = S().wh(300, 10).direction(FlexDirection::RowReverse);
             root.padding.left = px(10);
             root.padding.right = px(20);
             t.box("root", root, {a, b});
         },
         def(300),
         def(10),
         {{"a", rect(230, 0, 50, 10)}, {"b", rect(170, 0, 60, 10)}}},
        {"justify end in row-reverse packs to the left; margins stay on their sides",
         [](Tree& t) {
             // The margin stays on the physical right: "a" directly follows "b" at 60. Were it
             // mirrored with the direction, "a" would start at 65.
             S a_style = S().w(50);
             a_style.margin.right = px(5);
             auto a = t.box("a", a_style);
             auto b = t.box("b", S().w(60));
             t.box(
                 "root",
                 S().wh(300, 10).direction(FlexDirection::RowReverse).justify(JustifyContent::End),
                 {a, b});
         },
         def(300),
         def(10),
         {{"b", rect(0, 0, 60, 10)}, {"a", rect(60, 0, 50, 10)}}},
        {"column-reverse stacks upwards from the bottom",
         [](Tree& t) {
             // "a" ends at the bottom edge of 200 and starts at 170, with "b" above it at 150.
             // With no width set, both stretch to 100.
             auto a = t.box("a", S().h(30));
             auto b = t.box("b", S().h(20));
             t.box("root", S().wh(100, 200).direction(FlexDirection::ColumnReverse), {a, b});
         },
         def(100),
         def(200),
         {{"a", rect(0, 170, 100, 30)}, {"b", rect(0, 150, 100, 20)}}},
    };
    for (const Case& c : cases)
        check(c);
}

// Four items 80 by 30 in a wrapping row 200 by 200 with gaps of 10: two lines of two.
Case wrapped(const std::string& name, std::optional<JustifyContent> align_content, float line1_y,
             float line2_y, float item_width = 80, bool grow = false) {
    return {name,
            [=](Tree& t) {
                std::vector<LayoutId> kids;
                // Items are built 80 wide in all cases; item_width is just the width expected
                // after growing. Two items and a gap take 170 of the 200, and a third would need
                // 260, so lines break after two.
                for (const char* n : {"a", "b", "c", "d"})
                    kids.push_back(t.box(n, S().wh(80, 30).grow(grow ? 1 : 0)));
                S root = S().wh(200, 200).wrap().gaps(10, 10);
                // Left empty, this lets the lines stretch; the items have a set height and stay 30
                // high at the top of their line.
                root.align_content = align_content;
                t.box("root", root, kids);
            },
            def(200),
            def(200),
            {{"a", rect(0, line1_y, item_width, 30)},
             {"b", rect(item_width + 10, line1_y, item_width, 30)},
             {"c", rect(0, line2_y, item_width, 30)},
             {"d", rect(item_width + 10, line2_y, item_width, 30)}}};
}

TEST(FlexAlignment, WrappedLinesBreakAtTheWidthAndFollowAlignContent) {
    using J = JustifyContent;
    const std::vector<Case> cases = {
        // Stretched lines share the free 130: each is 95 high.
        wrapped("stretch", std::nullopt, 0, 105),
        wrapped("start", J::Start, 0, 40),
        wrapped("end", J::End, 130, 170),
        wrapped("center", J::Center, 65, 105),
        wrapped("space between", J::SpaceBetween, 0, 170),
        wrapped("space around", J::SpaceAround, 32.5f, 137.5f),
        wrapped("space evenly", J::SpaceEvenly, 130.0f / 3, 130.0f / 3 * 2 + 40),
        // Items grow within their own line only.
        wrapped("grow within lines", J::Start, 0, 40, 95, true),
    };
    for (const Case& c : cases)
        check(c);
}

TEST(FlexAlignment, AWrappingContainerOfUnknownHeightIsAsTallAsItsLines) {
    // Two items of 40 fit in 100 and a third does not, so the lines are a b, c d and e tall. Their
    // heights 10, 10 and 25 plus two gaps of 5 make 55, far below the 1000 on offer. The second
    // line starts at 15 and the third at 30.
    check({"three lines of a wrapping row sized by content",
           [](Tree& t) {
               std::vector<LayoutId> kids;
               for (const char* n : {"a", "b", "c", "d", "e"})
                   kids.push_back(t.box(n, S().wh(40, 10)));
               auto a = t.box("tall", S().wh(40, 25));
               kids.push_back(a);
               t.box("root", S().w(100).wrap().gaps(0, 5), kids);
           },
           def(100),
           def(1000),
           {{"root", rect(0, 0, 100, 55)},
            {"c", rect(0, 15, 40, 10)},
            {"e", rect(0, 30, 40, 10)},
            {"tall", rect(40, 30, 40, 25)}}});
}

}  // namespace
}  // namespace ui::layout_test
