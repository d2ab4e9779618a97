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
    // An empty document has no count; without a message the hint holds the place.
    EXPECT_FALSE(record->find("word-count"));
    EXPECT_TRUE(record->holds("status-bar", "status-hint"));
    EXPECT_FALSE(record->find("status-message"));

    type(entry, "Words on the page.");
    window.draw();
    record = window.frame_record();
    ASSERT_TRUE(record->holds("status-bar", "word-count"));
    EXPECT_EQ(record->bounds_of("word-count")->right(), size.width - 8);
}

TEST_F(StatusBarTest, AMessageTakesTheHintsPlace) {
    const auto entry = open_window(shared::document::OpenDocument::new_untitled(1),
                                   shell::Opening{.notice = "could not read a.penloft: gone",
                                                  .scripted = false,
                                                  .checker = {}});
    ui::Window& window = window_of(entry);
    window.record_frames(true);
    window.draw();
    EXPECT_TRUE(window.frame_record()->holds("status-bar", "status-message"));
    EXPECT_FALSE(window.frame_record()->find("status-hint"));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
