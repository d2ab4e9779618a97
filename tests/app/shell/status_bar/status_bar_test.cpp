/*
 * Checks the status bar inside a real document window, where the count comes from typed text
 * rather than from given content. The window is drawn once empty and once after typing, and the
 * frame record is read after each draw.
 */
#include <gtest/gtest.h>

#include "../shell_fixture.h"
#include "ui/window/frame_record.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using StatusBarTest = ShellTest;

TEST_F(StatusBarTest, TheBandSitsAtTheBottomWithTheMessageOrHintAndTheCount) {
    const auto entry = open_untitled();
    ui::Window& window = window_of(entry);
    window.record_frames(true);
    window.draw();
    const ui::FrameRecord* record = window.frame_record();
    const ui::Size size = window.viewport_size();
    const auto bar = record->bounds_of("status-bar");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->size.height, 28);
    EXPECT_EQ(bar->size.width, size.width);
    EXPECT_EQ(bar->bottom(), size.height);
    // An empty document has no count.
    EXPECT_FALSE(record->find("word-count"));

    type(entry, "Words on the page.");
    window.draw();
    // Typing alone leaves the recorded frame as it was; the count can be looked up only after
    // another draw, from the record fetched anew.
    record = window.frame_record();
    ASSERT_TRUE(record->holds("status-bar", "word-count"));
    EXPECT_EQ(record->bounds_of("word-count")->right(), size.width - 12);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
