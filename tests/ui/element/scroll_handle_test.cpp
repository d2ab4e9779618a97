/*
 * Checks how a scroll handle limits its offset and reveals an area, and how hitboxes are ordered
 * and blocked under a point. Offsets are zero or negative: the further the content is scrolled,
 * the lower the offset.
 */
#include "ui/element/scroll_handle.h"

#include <gtest/gtest.h>

#include "ui/element/hitbox.h"

namespace ui {
namespace PENLOFT_FILE_LOCAL {

TEST(ScrollHandle, OffsetStaysWithinWhatTheContentAllowsAndCopiesShareIt) {
    ScrollHandle handle;
    // The second argument is how far the content can scroll: nothing on x and 300 on y, so y
    // offsets run from 0 to -300.
    handle.set_viewport({{0, 100}, {200, 100}}, {0, 300});
    const ScrollHandle copy = handle;
    handle.set_offset({-10, 50});
    EXPECT_EQ(copy.offset(), (Point{0, 0}));
    handle.set_offset({0, -500});
    EXPECT_EQ(copy.offset(), (Point{0, -300}));
    // Content that shrank pulls the offset back.
    handle.set_viewport({{0, 100}, {200, 100}}, {0, 50});
    EXPECT_EQ(handle.offset(), (Point{0, -50}));
}

TEST(ScrollHandle, RevealScrollsTheLeastThatShowsTheArea) {
    struct Case {
        const char* name;
        float offset;
        Bounds area;
        float expected;
    };
    // The viewport is 100..200 on y; areas are where they were last drawn.
    const Case cases[] = {
        {"already shown", -50, {{0, 120}, {10, 20}}, -50},
        {"below", -50, {{0, 230}, {10, 20}}, -100},
        {"above", -50, {{0, 60}, {10, 20}}, -10},
        {"taller than the viewport shows its top", -50, {{0, 150}, {10, 300}}, -100},
        {"past the end stops at the end", 0, {{0, 900}, {10, 20}}, -300},
    };
    // Below: the area ends at 250, 50 past the viewport, so -50 becomes -100. Above: it starts 40
    // too high, giving -10. The tall area moves its top from 150 to 100. The last would need -720
    // and is held at -300.
    for (const auto& c : cases) {
        ScrollHandle handle;
        handle.set_viewport({{0, 100}, {200, 100}}, {0, 300});
        handle.set_offset({0, c.offset});
        handle.scroll_to_reveal(c.area);
        EXPECT_EQ(handle.offset().y, c.expected) << c.name;
    }
}

TEST(Hitboxes, HitTestListsTopmostFirstDownToABlockingOne) {
    Hitboxes hitboxes;
    const ContentMask everywhere{{{0, 0}, {1000, 1000}}};
    const Hitbox back = hitboxes.insert({{0, 0}, {100, 100}}, everywhere, HitboxBehavior::Normal);
    const Hitbox blocker =
        hitboxes.insert({{50, 0}, {50, 100}}, everywhere, HitboxBehavior::BlockMouse);
    const Hitbox front = hitboxes.insert({{60, 0}, {10, 10}}, everywhere, HitboxBehavior::Normal);
    // Clipped by its mask to nothing at all.
    hitboxes.insert({{0, 0}, {100, 100}}, ContentMask{{{500, 500}, {10, 10}}},
                    HitboxBehavior::Normal);
    EXPECT_EQ(hitboxes.hit_test({10, 10}), (std::vector<HitboxId>{back.id}));
    // The blocker is listed itself but hides the back box, which also contains this point.
    EXPECT_EQ(hitboxes.hit_test({65, 5}), (std::vector<HitboxId>{front.id, blocker.id}));
    // Right edges are exclusive: x = 100 is outside both boxes that end there.
    EXPECT_EQ(hitboxes.hit_test({100, 5}), (std::vector<HitboxId>{}));
}

}  // namespace
}  // namespace ui
