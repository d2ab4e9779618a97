#include <map>
#include <string>

#include "element_fixture.h"
#include "ui/element/canvas.h"
#include "ui/element/element_state_store.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

TEST(ElementStateStore, KeepsStateThatAFrameTouchedAndDropsTheRest) {
    ElementStateStore store;
    const GlobalElementId a{{"a"}};
    const GlobalElementId b{{"b"}};
    auto bump = [&](const GlobalElementId& id) {
        return store.with_state<int>(id, [](std::optional<int> kept) {
            const int next = kept.value_or(0) + 1;
            return std::pair{next, next};
        });
    };
    EXPECT_EQ(bump(a), 1);
    EXPECT_EQ(bump(b), 1);
    // Reached twice in one frame, as an element is in each of its phases.
    EXPECT_EQ(bump(a), 2);
    store.end_frame();
    EXPECT_EQ(bump(a), 3);
    store.end_frame();
    // b was not reached in the last frame: it starts again.
    EXPECT_EQ(bump(b), 1);
    EXPECT_EQ(bump(a), 4);
    // The same id keeps state of each type apart.
    EXPECT_EQ(
        (store.with_state<std::string>(a,
                                       [](std::optional<std::string> kept) {
                                           return std::pair{kept.has_value(), std::string("x")};
                                       })),
        false);
}

// A replayed subtree keeps its elements' state without reaching it; ids that share all but
// their last part, as a list's rows do, stay apart.
TEST(ElementStateStore, KeepCarriesStateThroughAFrameThatDoesNotTouchIt) {
    ElementStateStore store;
    const auto row = [](uint64_t k) { return GlobalElementId{{"window", "outline", "rows", k}}; };
    auto bump = [&](const GlobalElementId& id) {
        return store.with_state<int>(id, [](std::optional<int> kept) {
            const int next = kept.value_or(0) + 1;
            return std::pair{next, next};
        });
    };
    for (uint64_t k = 0; k < 50; ++k) EXPECT_EQ(bump(row(k)), 1);
    store.end_frame();
    for (uint64_t k = 0; k < 50; k += 2) store.keep(row(k), typeid(int));
    // Kept as another type, the state of an odd row is not kept.
    store.keep(row(1), typeid(std::string));
    store.end_frame();
    for (uint64_t k = 0; k < 50; ++k) EXPECT_EQ(bump(row(k)), k % 2 == 0 ? 2 : 1) << k;
}

// Counts the frames in which it was drawn, under its global id.
Canvas frame_counter(std::map<std::string, int>& seen) {
    return canvas(
        [&seen](Bounds, Window& window, App&) -> std::any {
            const GlobalElementId& id = window.global_element_id();
            const int frames = window.with_element_state<int>(id, [](std::optional<int> kept) {
                const int next = kept.value_or(0) + 1;
                return std::pair{next, next};
            });
            std::string path;
            for (const auto& part : id.path) {
                if (const auto* name = std::get_if<std::string>(&part.value)) path += "/" + *name;
            }
            seen[path] = frames;
            return {};
        },
        nullptr);
}

using ElementStateTest = ElementTest;

TEST_F(ElementStateTest, StateLivesWhileItsElementIsDrawnAndIsKeyedByTheIdPath) {
    std::map<std::string, int> seen;
    bool with_second = true;
    auto build = [&](Window&, App&) -> AnyElement {
        auto root = div().id("root").child(div().id("first").child(frame_counter(seen)));
        if (with_second) {
            std::move(root).child(div().id("second").child(frame_counter(seen)));
        }
        return root;
    };
    draw(build);
    draw(build);
    // The view's own id leads each path; the tree's ids follow.
    auto frames_of = [&](const std::string& suffix) {
        for (const auto& [path, frames] : seen) {
            if (path.ends_with(suffix)) return frames;
        }
        return 0;
    };
    EXPECT_EQ(frames_of("/root/first"), 2);
    EXPECT_EQ(frames_of("/root/second"), 2);

    with_second = false;
    draw(build);
    with_second = true;
    draw(build);
    EXPECT_EQ(frames_of("/root/first"), 4);
    EXPECT_EQ(frames_of("/root/second"), 1) << "state of an element missing from a frame is gone";
}

TEST_F(ElementStateTest, ScrollPositionWithoutAHandleIsKeptUnderTheId) {
    auto build = [&](Window&, App&) -> AnyElement {
        return div().child(
            div()
                .id("scroller")
                .flex_col()
                .w(Pixels{100})
                .h(Pixels{100})
                .overflow_y_scroll()
                .child(div().h(Pixels{400}).w(Pixels{10}).flex_shrink(0).bg(black())));
    };
    draw(build);
    send(Wheel{
        .position = {50, 50}, .delta = {.in_pixels = true, .x = 0, .y = -30}, .modifiers = {}});
    ASSERT_TRUE(redraw_if_asked());
    EXPECT_EQ(quads(window().scene())[0].bounds.origin, (Point{0, -30}));
    draw(build);
    EXPECT_EQ(quads(window().scene())[0].bounds.origin, (Point{0, -30}));
}

}  // namespace
}  // namespace ui::testing
