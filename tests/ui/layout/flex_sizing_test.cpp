// Sizes along and across flex lines: grow, shrink, basis, limits, gaps, padding, borders,
// margins, fractions and aspect ratios, each worked out by hand.
#include <gtest/gtest.h>

#include "layout_test_support.h"

namespace ui::layout_test {
namespace PENLOFT_FILE_LOCAL {

// Each build function makes its children before their parent and the root last, because Tree takes
// the last box made as the one to lay out. The expected rectangles are relative to the root.
TEST(FlexSizing, GrowAndShrinkShareFreeSpaceAsCssDoes) {
    const std::vector<Case> cases = {
        {"grow by factor from a zero basis",
         [](Tree& t) {
             // The fixed 60 of c leaves 240 to share: one part of three is 80 and two parts are
             // 160. No item sets a height, so each stretches to the row's 100.
             auto a = t.box("a", S().basis(0).grow(1));
             auto b = t.box("b", S().basis(0).grow(2));
             auto c = t.box("c", S().w(60));
             t.box("root", S().wh(300, 100), {a, b, c});
         },
         def(300),
         def(100),
         {{"a", rect(0, 0, 80, 100)}, {"b", rect(80, 0, 160, 100)}, {"c", rect(240, 0, 60, 100)}}},
        {"a maximum freezes an item and the rest is shared again",
         [](Tree& t) {
             // An equal share would be 100 each, but a stops at 50. The other 250 is then shared
             // afresh, which gives b and c 125 rather than 100.
             auto a = t.box("a", S().basis(0).grow(1).max_w(50));
             auto b = t.box("b", S().basis(0).grow(1));
             auto c = t.box("c", S().basis(0).grow(1));
             t.box("root", S().wh(300, 50), {a, b, c});
         },
         def(300),
         def(50),
         {{"a", rect(0, 0, 50, 50)}, {"b", rect(50, 0, 125, 50)}, {"c", rect(175, 0, 125, 50)}}},
        {"shrinking weighs each item by its basis",
         [](Tree& t) {
             // The bases exceed the row by 100. The loss is split 100 to 200, so a gives up 33.3
             // and b 66.7, and both keep two thirds of their width.
             auto a = t.box("a", S().w(100));
             auto b = t.box("b", S().w(200));
             t.box("root", S().wh(200, 50), {a, b});
         },
         def(200),
         def(50),
         {{"a", rect(0, 0, 200.0f / 3, 50)}, {"b", rect(200.0f / 3, 0, 400.0f / 3, 50)}}},
        {"a minimum freezes a shrinking item and the other takes the rest",
         [](Tree& t) {
             // The row is short by 100, and an even loss would put both items at 100. That is
             // below a's minimum, so a is held at 120 and b gives up 70 instead of 50.
             auto a = t.box("a", S().w(150).min_w(120));
             auto b = t.box("b", S().w(150));
             t.box("root", S().wh(200, 50), {a, b});
         },
         def(200),
         def(50),
         {{"a", rect(0, 0, 120, 50)}, {"b", rect(120, 0, 80, 50)}}},
        {"items that do not shrink overflow",
         [](Tree& t) {
             // With a fixed at 150, b absorbs the whole shortfall of 100 and drops to 50, so the
             // two end exactly at the row's edge.
             auto a = t.box("a", S().w(150).shrink(0));
             auto b = t.box("b", S().w(150));
             t.box("root", S().wh(200, 50), {a, b});
         },
         def(200),
         def(50),
         {{"a", rect(0, 0, 150, 50)}, {"b", rect(150, 0, 50, 50)}}},
        {"flex factors summing below one leave part of the space free",
         [](Tree& t) {
             // The factors add up to 0.5, so only half of the 200 is handed out, 50 to each item.
             // Dividing by the sum would wrongly give each 100.
             auto a = t.box("a", S().basis(0).grow(0.25f));
             auto b = t.box("b", S().basis(0).grow(0.25f));
             t.box("root", S().wh(200, 10), {a, b});
         },
         def(200),
         def(10),
         {{"a", rect(0, 0, 50, 10)}, {"b", rect(50, 0, 50, 10)}}},
        {"a basis wins over the width; a fraction basis is of the container",
         [](Tree& t) {
             // The bases are 100, half of 400 and 50, together 350. Only a grows, so it takes the
             // remaining 50 and reaches 150; its width of 300 plays no part.
             auto a = t.box("a", S().basis(100).w(300).grow(1));
             auto b = t.box("b", S().basis(relative(0.5f)));
             auto c = t.box("c", S().w(50));
             t.box("root", S().wh(400, 10), {a, b, c});
         },
         def(400),
         def(10),
         {{"a", rect(0, 0, 150, 10)}, {"b", rect(150, 0, 200, 10)}, {"c", rect(350, 0, 50, 10)}}},
        {"a column grows its items downwards",
         [](Tree& t) {
             // The main axis is vertical here, so b grows into the 160 left below a, while both
             // widths come from stretching across the column.
             auto a = t.box("a", S().h(40));
             auto b = t.box("b", S().grow(1));
             t.box("root", S().column().wh(100, 200), {a, b});
         },
         def(100),
         def(200),
         {{"a", rect(0, 0, 100, 40)}, {"b", rect(0, 40, 100, 160)}}},
    };
    // check makes a new Tree for each case, so the cases can reuse the same box names.
    for (const Case& c : cases)
        check(c);
}

TEST(FlexSizing, PaddingBordersGapsAndMarginsTakeTheirShare) {
    const std::vector<Case> cases = {
        {"padding and borders shrink the content box; the gap sits between",
         [](Tree& t) {
             // Border and padding take 15 from each side, leaving a content box 270 by 70. The gap
             // takes 20 more, so each item gets 125 and b starts at 15 + 125 + 20 = 160.
             auto a = t.box("a", S().basis(0).grow(1));
             auto b = t.box("b", S().basis(0).grow(1));
             t.box("root", S().wh(300, 100).pad(10).border(5).gaps(20, 0), {a, b});
         },
         def(300),
         def(100),
         {{"a", rect(15, 15, 125, 70)}, {"b", rect(160, 15, 125, 70)}}},
        {"a negative margin pulls the next item over; an auto margin takes the free space",
         [](Tree& t) {
             // S has no setter for margins, so the style is a named object whose fields are set
             // before the box is made.
             S a_style = S().w(50);
             a_style.margin.left = px(10);
             a_style.margin.right = px(-20);
             auto a = t.box("a", a_style);
             S b_style = S().w(50);
             // Counting a's margins, a occupies 10 + 50 - 20 = 40. With b's 50 that leaves 210
             // free, all of which goes to the auto margin and moves b from 40 to 250.
             b_style.margin.left = Auto{};
             auto b = t.box("b", b_style);
             t.box("root", S().wh(300, 100), {a, b});
         },
         def(300),
         def(100),
         {{"a", rect(10, 0, 50, 100)}, {"b", rect(250, 0, 50, 100)}}},
        {"auto margins on both sides centre an item on both axes",
         [](Tree& t) {
             S style = S().wh(40, 20);
             // The auto margins split the free space evenly on each axis: (200 - 40) / 2 = 80 and
             // (100 - 20) / 2 = 40.
             style.margin = Edges<Length>::all(Auto{});
             auto a = t.box("a", style);
             t.box("root", S().wh(200, 100), {a});
         },
         def(200),
         def(100),
         {{"a", rect(80, 40, 40, 20)}}},
        {"margins narrow a stretched item",
         [](Tree& t) {
             // Only the height is set. Stretching fills the column's 200 less the margins of 5 on
             // either side, so the width is 190.
             S style = S().h(20);
             style.margin = Edges<Length>::all(px(5));
             auto a = t.box("a", style);
             t.box("root", S().column().wh(200, 100), {a});
         },
         def(200),
         def(100),
         {{"a", rect(5, 5, 190, 20)}}},
        {"a fraction gap is of the content box",
         [](Tree& t) {
             auto a = t.box("a", S().w(50));
             auto b = t.box("b", S().w(50));
             // The content box is 300 wide, so the gap is 30, not 32, and b starts at 10 + 50 + 30
             // = 90. The padding uses up the root's height of 10, so the stretched items are 0
             // tall.
             S root = S().wh(320, 10).pad(10);
             root.column_gap = relative(0.1f);
             t.box("root", root, {a, b});
         },
         def(320),
         def(10),
         {{"a", rect(10, 10, 50, 0)}, {"b", rect(90, 10, 50, 0)}}},
        {"an auto-sized container wraps its content and padding",
         [](Tree& t) {
             auto a = t.box("a", S().wh(50, 40));
             auto b = t.box("b", S().wh(60, 30));
             // The width is 10 + 50 + 5 + 60 + 10 = 135 and the height is the taller item's 40
             // plus 20 of padding. The root aligns to the start so that the row is not stretched.
             auto row = t.box("row", S().pad(10).gaps(5, 0), {a, b});
             t.box("root", S().items(AlignItems::Start), {row});
         },
         def(500),
         def(500),
         {{"row", rect(0, 0, 135, 60)}, {"a", rect(10, 10, 50, 40)}, {"b", rect(65, 10, 60, 30)}}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(FlexSizing, FractionsRatiosAndLimits) {
    const std::vector<Case> cases = {
        {"fractions are of the container's content box; padding fractions of its width",
         [](Tree& t) {
             // The content box is 380 by 180, which makes a 190 by 45.
             auto a = t.box("a", S().w(relative(0.5f)).h(relative(0.25f)));
             S b_style = S().w(100);
             // The top padding is a tenth of the content width of 380, not of the height, and it
             // is all the height the empty b has.
             b_style.padding.top = relative(0.1f);
             auto b = t.box("b", b_style);
             t.box("root", S().wh(400, 200).pad(10).items(AlignItems::Start), {a, b});
         },
         def(400),
         def(200),
         {{"a", rect(10, 10, 190, 45)}, {"b", rect(200, 10, 100, 38)}}},
        {"a fraction of a size not yet known counts as auto",
         [](Tree& t) {
             // The row's height depends on its content, so half of it cannot be resolved while a
             // is sized. Treated as auto, the empty box comes out 0 tall.
             auto a = t.box("a", S().w(30).h(relative(0.5f)));
             auto row = t.box("row", S().items(AlignItems::Start), {a});
             t.box("root", S().column().items(AlignItems::Start), {row});
         },
         def(400),
         def(200),
         {{"a", rect(0, 0, 30, 0)}, {"row", rect(0, 0, 30, 0)}}},
        {"an aspect ratio gives the height from the width",
         [](Tree& t) {
             // The height is 80 / 2 = 40. Aligning to the start keeps the stretch from setting the
             // height instead.
             auto a = t.box("a", S().w(80).ratio(2));
             t.box("root", S().wh(300, 100).items(AlignItems::Start), {a});
         },
         def(300),
         def(100),
         {{"a", rect(0, 0, 80, 40)}}},
        {"an aspect ratio gives a column item's basis from its stretched width",
         [](Tree& t) {
             // Neither size is set. Stretching gives a width of 200, and 200 / 4 = 50 becomes the
             // basis along the column, where nothing makes it grow.
             auto a = t.box("a", S().ratio(4));
             t.box("root", S().column().wh(200, 300), {a});
         },
         def(200),
         def(300),
         {{"a", rect(0, 0, 200, 50)}}},
        {"minimum and maximum clamp a container's content size",
         [](Tree& t) {
             auto a = t.box("a", S().wh(300, 10));
             // The content would make this box 300 wide, but the maximum holds it at 120. The
             // shrink factor acts along the root's column, so it concerns the height, not the
             // width.
             auto capped = t.box("capped", S().max_w(120).shrink(0), {a});
             auto b = t.box("b", S().wh(10, 10));
             // Content of 10 by 10 is raised to 90 by 30. The box starts at 10, directly below
             // capped.
             auto floored = t.box("floored", S().min_w(90).min_h(30), {b});
             t.box("root", S().column().items(AlignItems::Start), {capped, floored});
         },
         def(1000),
         def(1000),
         {{"capped", rect(0, 0, 120, 10)}, {"floored", rect(0, 10, 90, 30)}}},
        {"the minimum wins over the maximum",
         [](Tree& t) {
             // The order of clamping matters: the maximum lowers 100 to 40, then the minimum
             // raises it to 80. The other way round would end at 40.
             auto a = t.box("a", S().w(100).min_w(80).max_w(40));
             t.box("root", S().wh(300, 10), {a});
         },
         def(300),
         def(10),
         {{"a", rect(0, 0, 80, 10)}}},
        {"rems are of the size the element gives",
         [](Tree& t) {
             // Tree requests its nodes with a rem size of 16, so 2 rems are 32 and half a rem is
             // 8.
             auto a = t.box("a", S().w(rems(2)).h(rems(0.5f)));
             t.box("root", S().wh(300, 100).items(AlignItems::Start), {a});
         },
         def(300),
         def(100),
         {{"a", rect(0, 0, 32, 8)}}},
    };
    for (const Case& c : cases)
        check(c);
}

TEST(FlexSizing, NestedRowsInAColumnStackByTheirContent) {
    check({"rows stretch across the column and are as tall as their tallest item",
           [](Tree& t) {
               auto a = t.box("a", S().wh(50, 40));
               auto b = t.box("b", S().wh(60, 30).self(AlignItems::Start));
               auto row1 = t.box("row1", S(), {a, b});
               auto c = t.box("c", S().wh(100, 20));
               auto row2 = t.box("row2", S(), {c});
               // The rows are 40 and 20 tall, which with 20 of padding makes the root 80 tall even
               // though 600 is available. The rows are 300 - 20 = 280 wide.
               t.box("root", S().column().w(300).pad(10), {row1, row2});
           },
           def(800),
           def(600),
           {{"root", rect(0, 0, 300, 80)},
            {"row1", rect(10, 10, 280, 40)},
            {"a", rect(10, 10, 50, 40)},
            {"b", rect(60, 10, 60, 30)},
            {"row2", rect(10, 50, 280, 20)},
            {"c", rect(10, 50, 100, 20)}}});
}

}  // namespace
}  // namespace ui::layout_test
