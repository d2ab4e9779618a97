// Boxes taken out of the flow: absolute boxes placed by insets in their container's padding
// box, relative offsets, and boxes that are not displayed.
#include <gtest/gtest.h>

#include "layout_test_support.h"

namespace ui::layout_test {
namespace PENLOFT_FILE_LOCAL {

// An empty argument leaves that inset as the style has it by default, which is not the same as an
// inset of 0: with no insets a box goes to its static place.
S absolute(std::optional<Length> left, std::optional<Length> top, std::optional<Length> right,
           std::optional<Length> bottom) {
    // The setter returns a reference to the temporary, so the result is copied into a named style
    // before the temporary ends.
    S style = S().absolute();
    if (left) style.inset.left = *left;
    if (top) style.inset.top = *top;
    if (right) style.inset.right = *right;
    if (bottom) style.inset.bottom = *bottom;
    return style;
}

// A container 400 by 300 with a border of 5 and padding of 10 (padding box 390 by 290 at 5, 5),
// holding one item 50 by 50, which the absolute box under test leaves in its place.
Case inset_case(const std::string& name, S style, Bounds expected,
                JustifyContent justify = JustifyContent::Start) {
    // The content box is 370 wide and starts at 15, so a centred item is at 15 + (370 - 50) / 2 =
    // 175. Any value other than Start is expected to centre, so testing another one needs its own
    // rectangle here.
    const Bounds item_box =
        justify == JustifyContent::Start ? rect(15, 15, 50, 50) : rect(175, 15, 50, 50);
    // Style and alignment are captured by copy, as the lambda runs only when check builds the
    // tree.
    return {name,
            [=](Tree& t) {
                auto item = t.box("item", S().wh(50, 50));
                auto box = t.box("box", style);
                t.box("root",
                      S().wh(400, 300).border(5).pad(10).justify(justify).items(AlignItems::Start),
                      {item, box});
            },
            def(400),
            def(300),
            {{"item", item_box}, {"box", expected}}};
}

TEST(Positioning, AbsoluteBoxesFollowTheirInsets) {
    // Insets count from the padding box, which spans 5 to 395 across and 5 to 295 down. For
    // example, right 20 and bottom 30 put a box of 100 by 50 at 395 - 20 - 100 = 275 and 295 - 30
    // - 50 = 215. Half and a tenth give 5 + 195 = 200 and 5 + 29 = 34. Without insets the box
    // starts at the content box instead, at 15, or centred at 15 + (370 - 40) / 2 = 180.
    const Length ten = px(10);
    const std::vector<Case> cases = {
        inset_case("all four insets size the box", absolute(ten, ten, ten, ten),
                   rect(15, 15, 370, 270)),
        inset_case("left and top", absolute(px(20), px(30), {}, {}).wh(100, 50),
                   rect(25, 35, 100, 50)),
        inset_case("right and bottom", absolute({}, {}, px(20), px(30)).wh(100, 50),
                   rect(275, 215, 100, 50)),
        inset_case("fractions are of the padding box",
                   absolute(relative(0.5f), relative(0.1f), {}, {}).w(relative(0.1f)).h(10),
                   rect(200, 34, 39, 10)),
        inset_case("left wins when the width is fixed too",
                   absolute(px(20), px(0), px(20), {}).wh(100, 50), rect(25, 5, 100, 50)),
        inset_case("no insets: the static place at the content box's start",
                   absolute({}, {}, {}, {}).wh(40, 40), rect(15, 15, 40, 40)),
        inset_case("no insets: justify-content centres the static place",
                   absolute({}, {}, {}, {}).wh(40, 40), rect(180, 15, 40, 40),
                   JustifyContent::Center),
        inset_case(
            "auto margins between two insets centre the box",
            [&] {
                // The lambda is called on the spot because margins have no setter to chain. Insets
                // of 0 leave 290 free across and 240 down, and half of each added to 5 gives 150
                // and 125.
                S s = absolute(px(0), px(0), px(0), px(0)).wh(100, 50);
                s.margin = Edges<Length>::all(Auto{});
                return s;
            }(),
            rect(150, 125, 100, 50)),
    };
    for (const Case& c : cases)
        check(c);
}

TEST(Positioning, AnAbsoluteTextWrapsInTheSpaceItsInsetsLeave) {
    // 390 - 300 leaves 90: "aaaa bbbb" on one line, "cc" on the next.
    check({"absolute measured leaf",
           [](Tree& t) {
               // Two words of 40 and a space take exactly the 90 offered, so this also pins that a
               // line that just fits does not wrap. The box starts at 5 + 300 = 305.
               auto text = t.text("text", absolute(px(300), px(0), {}, {}), {4, 4, 2});
               t.box("root", S().wh(400, 300).border(5), {text});
           },
           def(400),
           def(300),
           {{"text", rect(305, 5, 90, 40)}}});
}

TEST(Positioning, RelativeOffsetsMoveABoxButNotItsNeighbours) {
    check({"left and top push, right and bottom pull",
           [](Tree& t) {
               // In the flow the three boxes start at 0, 50 and 100, and each offset is added
               // afterwards, so b does not follow a to the right.
               S a_style = S().wh(50, 50);
               a_style.inset.left = px(10);
               a_style.inset.top = px(5);
               auto a = t.box("a", a_style);
               S b_style = S().wh(50, 50);
               // Right and bottom insets count as negative offsets: b goes from 50 to 40 and from
               // 0 to -5, outside the root, and is not held back.
               b_style.inset.right = px(10);
               b_style.inset.bottom = px(5);
               auto b = t.box("b", b_style);
               S c_style = S().wh(50, 50);
               // The fraction is of the container's width of 300, so c moves by 30 to 130.
               c_style.inset.left = relative(0.1f);
               auto c = t.box("c", c_style);
               t.box("root", S().wh(300, 100), {a, b, c});
           },
           def(300),
           def(100),
           {{"a", rect(10, 5, 50, 50)}, {"b", rect(40, -5, 50, 50)}, {"c", rect(130, 0, 50, 50)}}});
}

TEST(Positioning, BoxesNotDisplayedTakeNoSpaceAndHaveZeroBoxes) {
    check({"display none",
           [](Tree& t) {
               auto a = t.box("a", S().w(50));
               auto inner = t.box("inner", S().wh(30, 30));
               // The whole subtree gets zero boxes, so inner loses its box too although it sets a
               // size of its own.
               auto hidden = t.box("hidden", S().w(100).none(), {inner});
               // Not being displayed wins over being absolute, so the insets and the size have no
               // effect.
               auto gone = t.box("gone", absolute(px(0), px(0), {}, {}).wh(10, 10).none());
               auto c = t.box("c", S().w(50));
               // Only a and c count as items, so there is a single gap and c starts at 50 + 5 =
               // 55. A gap for each child would push it further.
               t.box("root", S().wh(300, 10).gaps(5, 0), {a, hidden, gone, c});
           },
           def(300),
           def(10),
           {{"a", rect(0, 0, 50, 10)},
            {"c", rect(55, 0, 50, 10)},
            {"hidden", rect(0, 0, 0, 0)},
            {"inner", rect(0, 0, 0, 0)},
            {"gone", rect(0, 0, 0, 0)}}});
}

TEST(Positioning, BoxesAreRelativeToTheRootAndNodesOutsideItHaveNone) {
    Tree t;
    // This box is never given a parent and is not the last one made, so the computation below does
    // not reach it.
    auto stray = t.box("stray", S().wh(10, 10));
    auto leaf = t.box("leaf", S().wh(10, 10));
    auto inner = t.box("inner", S().pad(7), {leaf});
    t.box("root", S().wh(100, 100).pad(20), {inner});
    t.compute(100, 100);
    // The leaf's place adds up the padding of both ancestors, 20 + 7 = 27.
    EXPECT_EQ(t["leaf"], rect(27, 27, 10, 10));
    EXPECT_EQ(t.engine.layout_bounds(stray), Bounds{});
    // An id that was never handed out is answered with an empty box, just like a node that was not
    // laid out.
    EXPECT_EQ(t.engine.layout_bounds(LayoutId{999}), Bounds{});
}

TEST(Positioning, AChildRequestedTwiceEndsTheProcess) {
    LayoutEngine engine;
    const LayoutId child = engine.request_layout(S(), 16, {});
    const std::vector<LayoutId> kids{child};
    // The first request makes the node a child, so an identical second one must end the process.
    // EXPECT_DEATH runs it in a separate process and matches the message.
    engine.request_layout(S(), 16, kids);
    EXPECT_DEATH(engine.request_layout(S(), 16, kids), "a layout node is the child of two parents");
}

TEST(Positioning, EachRootComputedInAFrameKeepsItsBoxes) {
    Tree t;
    auto a = t.box("a", S().wh(10, 10));
    const LayoutId main = t.box("main", S().wh(100, 100).pad(5), {a});
    auto b = t.box("b", S().wh(20, 20));
    const LayoutId overlay = t.box("overlay", S().pad(3), {b});
    // The engine is called directly because Tree::compute reaches only the last box made. All
    // boxes are read after both layouts, so the second must not have wiped those of the first.
    t.engine.compute_layout(main, AvailableSpace::definite(100), AvailableSpace::definite(100));
    t.engine.compute_layout(overlay, AvailableSpace::definite(100), AvailableSpace::definite(100));
    EXPECT_EQ(t["a"], rect(5, 5, 10, 10));
    EXPECT_EQ(t["b"], rect(3, 3, 20, 20));
    // A root without a size wraps its content, 20 + 3 + 3 = 26, rather than filling the 100 it is
    // offered.
    EXPECT_EQ(t["overlay"], rect(0, 0, 26, 26));
}

TEST(Positioning, ARootComputedAgainInOtherSpaceIsAnsweredAfresh) {
    Tree t;
    auto text = t.text("text", S(), {4, 4, 4});
    // The full relative width ties the root to the space offered, so the text wraps differently
    // each time.
    const LayoutId root = t.box("root", S().column().w(relative(1)), {text});
    // The text needs 140 for one line, so 200 gives a height of 20 and 100 gives two lines. Going
    // back to 200 shows that answers from the narrower pass are not reused.
    for (const auto& [width, height] :
         {std::pair{200.0f, 20.0f}, {100.0f, 40.0f}, {200.0f, 20.0f}}) {
        t.engine.compute_layout(root, AvailableSpace::definite(width),
                                AvailableSpace::definite(500));
        EXPECT_EQ(t["text"], rect(0, 0, width, height));
    }
}

// A root with a nested box, a text and a box not displayed, requested into `t` after a stray
// root that is laid out on its own.
LayoutId kept_tree(Tree& t, int extra_leaves = 0) {
    // This root comes first and has its own layout, so the tree under test does not start with the
    // engine's first node.
    const LayoutId stray = t.box("stray", S().wh(10, 10));
    t.engine.compute_layout(stray, AvailableSpace::definite(50), AvailableSpace::definite(50));
    auto leaf = t.box("leaf", S().wh(10, 10));
    auto inner = t.box("inner", S().pad(7), {leaf});
    auto text = t.text("text", S(), {4, 4, 4});
    auto hidden = t.box("hidden", S().wh(30, 30).none());
    std::vector<LayoutId> children{inner, text, hidden};
    // The extra leaves share one name, so only the last can be looked up by it. They are there to
    // change the number of children.
    for (int i = 0; i < extra_leaves; ++i) children.push_back(t.box("extra", S().wh(5, 5)));
    // The content width of 60 holds inner's 24 and a gap of 3. The remaining 33 is less than a
    // word of 40, so the text wraps to a word a line.
    return t.box("root", S().w(100).pad(20).gaps(3, 0), children);
}

TEST(Positioning, ATreeRequestedAgainTakesTheBoxesItWasLaidOutAtWithoutComputing) {
    Tree before;
    const LayoutId first = kept_tree(before);
    before.engine.compute_layout(first, AvailableSpace::definite(100),
                                 AvailableSpace::max_content());
    // The boxes are taken out of one engine and handed to another below, so nothing kept inside
    // the first can help the second.
    const LaidOutTree boxes = before.engine.laid_out_tree(first);

    Tree again;
    const LayoutId root = kept_tree(again);
    // Laying out the stray root has already run computations, so the count is compared with its
    // value just before restoring, not with zero.
    const uint64_t computed = again.engine.computations();
    // An assertion, since the comparisons below mean nothing if the boxes were refused.
    ASSERT_TRUE(again.engine.restore_layout(root, boxes));
    EXPECT_EQ(again.engine.computations(), computed);
    // The stray box is no part of the restored tree; it must still have the box from its own
    // layout.
    for (const std::string name : {"root", "inner", "leaf", "text", "hidden", "stray"}) {
        EXPECT_EQ(again[name], before[name]) << name;
    }
    EXPECT_EQ(again.engine.content_size(root), before.engine.content_size(first));
    EXPECT_EQ(again.engine.laid_out_tree(root), boxes);
    // A box worked out by hand, 20 + 7 = 27, so that two equally empty trees could not pass.
    EXPECT_EQ(again["leaf"], rect(27, 27, 10, 10));
}

TEST(Positioning, ATreeOfAnotherShapeTakesNoKeptBoxes) {
    Tree before;
    const LayoutId first = kept_tree(before);
    before.engine.compute_layout(first, AvailableSpace::definite(100),
                                 AvailableSpace::max_content());
    const LaidOutTree boxes = before.engine.laid_out_tree(first);
    // These trees have one and two nodes more than the kept boxes describe.
    for (int extra : {1, 2}) {
        Tree other;
        const LayoutId root = kept_tree(other, extra);
        EXPECT_FALSE(other.engine.restore_layout(root, boxes)) << extra;
        // A refusal must leave the tree untouched: even the leaf, which both trees have in common,
        // gets no box.
        EXPECT_EQ(other["leaf"], Bounds{}) << extra;
    }
    Tree fewer;
    // The opposite mismatch: the root has the same style but no children, so there are more kept
    // boxes than nodes.
    const LayoutId alone = fewer.box("root", S().w(100).pad(20));
    EXPECT_FALSE(fewer.engine.restore_layout(alone, boxes));
}

}  // namespace
}  // namespace ui::layout_test
