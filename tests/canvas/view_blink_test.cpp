// The caret's blink: it runs for a while after the writer's last move and then rests shown with no
// timer armed, and it waits, shown, while its window is inactive, so that a window at rest does
// no work.
#include <gtest/gtest.h>

#include "tests/canvas/view_fixture.h"

namespace PENLOFT_FILE_LOCAL {

using namespace penloft;
using canvas::document::DocumentView;
using canvas::document::kBlinkFlips;
using canvas::document::kBlinkInterval;

class ViewBlinkTest : public canvas::testing::ViewTest {
protected:
    void SetUp() override {
        open_paragraphs({"Orchard ladder"});
        act([&](DocumentView& view, auto&) { view.focus_handle().focus(window().focus()); });
    }
    ui::ManualDispatcher& loop() { return platform_.manual_dispatcher(); }
    void wait(int intervals) {
        loop().advance_clock(kBlinkInterval * intervals);
        redraw_if_asked();
    }
};

TEST_F(ViewBlinkTest, BlinksAfterAMoveThenRestsShownWithNoTimer) {
    wait(1);
    EXPECT_FALSE(view().blink_phase());
    wait(1);
    EXPECT_TRUE(view().blink_phase());
    wait(kBlinkFlips);
    EXPECT_FALSE(view().blinking());
    EXPECT_TRUE(view().blink_phase());
    EXPECT_EQ(loop().pending_timers(), 0u);
    // A frame does not wake a resting caret; a move does.
    window().refresh();
    redraw_if_asked();
    EXPECT_FALSE(view().blinking());
    place(3);
    EXPECT_TRUE(view().blinking());
    wait(1);
    EXPECT_FALSE(view().blink_phase());
}

TEST_F(ViewBlinkTest, WaitsShownWhileTheWindowIsInactiveAndGoesOnWhenItIsActiveAgain) {
    wait(1);
    ASSERT_FALSE(view().blink_phase());
    platform_window().active = false;
    send(ui::FocusChange{false});
    wait(1);
    EXPECT_FALSE(view().blinking());
    EXPECT_TRUE(view().blink_phase());
    EXPECT_EQ(loop().pending_timers(), 0u);

    platform_window().active = true;
    send(ui::FocusChange{true});
    redraw_if_asked();
    EXPECT_TRUE(view().blinking());
    wait(1);
    EXPECT_FALSE(view().blink_phase());
}

TEST_F(ViewBlinkTest, WaitsWhileAnotherElementHasTheKeys) {
    act([&](DocumentView&, auto&) { window().focus().blur(); });
    wait(1);
    EXPECT_FALSE(view().blinking());
    EXPECT_TRUE(view().blink_phase());
    act([&](DocumentView& view, auto&) { view.focus_handle().focus(window().focus()); });
    EXPECT_TRUE(view().blinking());
}

}  // namespace PENLOFT_FILE_LOCAL
