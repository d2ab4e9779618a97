/*
 * Draws the status bar by itself in a kit window and checks which named elements it produces and
 * where they land. Each test hands `draw_bar` a content value, which is rendered for one recorded
 * frame. The tests then compare the element names it returns, or read bounds from the window's
 * frame record, which describes the latest draw. No document or shell takes part, so hint, count
 * and notice are given as ready values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "penloft/app/shell/status_bar/status_bar.h"
#include "penloft/app/shell/status_bar/update_notice.h"
#include "tests/ui/kit/kit_fixture.h"
#include "ui/kit/theme.h"
#include "ui/window/frame_record.h"

namespace penloft::app::shell::status_bar {
namespace PENLOFT_FILE_LOCAL {

class StatusBarPartsTest : public ui::testing::KitTest {
protected:
    // Draws the bar alone at the foot of the window; the names it drew.
    std::vector<std::string> draw_bar(StatusBarContent content) {
        window().record_frames(true);
        // The builder moves the content out when it runs, so one content serves one draw; each
        // call therefore wraps its own.
        auto shared = std::make_shared<StatusBarContent>(std::move(content));
        draw([shared](ui::Window&, ui::App& app) {
            return ui::AnyElement(ui::div().size_full().flex_col().justify(ui::JustifyContent::End).child(
                render(std::move(*shared), ui::theme(app))));
        });
        // Names keep the order of the frame record, so comparing the lists checks the order of the
        // parts as well as their presence.
        std::vector<std::string> names;
        for (const auto& element : window().frame_record()->elements())
            names.push_back(element.id);
        return names;
    }
};

TEST_F(StatusBarPartsTest, EachPartHasItsPlace) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(draw_bar({}), (Names{"status-bar"}));
    EXPECT_EQ(draw_bar({.hint = "Ctrl+Left Previous Take", .word_count = "2 words"}),
              (Names{"status-bar", "status-hint", "word-count"}));
    // A message takes the hint's place.
    EXPECT_EQ(draw_bar({.message = "could not save", .hint = "Ctrl+Left Previous Take"}),
              (Names{"status-bar"}));
    EXPECT_EQ(draw_bar({.update_notice = update_notice_element(
                            updates::UpdateNotice{"Couldn’t check for updates",
                                                  updates::NoticeKind::Dismissable}),
                        .word_count = "1 word"}),
              (Names{"status-bar", "update-notice", "update-dismiss", "update-dismiss-button",
                     "word-count"}));
}

TEST_F(StatusBarPartsTest, TheBandIs28PixelsAtTheFootWithTheCountAtTheRightEnd) {
    draw_bar({.hint = "a hint", .word_count = "1,204 words"});
    const ui::FrameRecord& record = *window().frame_record();
    EXPECT_EQ(record.bounds_of("status-bar"),
              (ui::Bounds{{0, kViewport.height - 28}, {kViewport.width, 28}}));
    // Both ends keep a 12 pixel inset: the count ends 12 short of the right edge and the hint
    // starts at 12.
    EXPECT_EQ(record.bounds_of("word-count")->right(), kViewport.width - 12);
    EXPECT_EQ(record.bounds_of("status-hint")->left(), 12);
}

TEST_F(StatusBarPartsTest, ALongHintIsCutBeforeTheCount) {
    draw_bar({.hint = std::string(400, 'x'), .word_count = "1,204 words"});
    const ui::FrameRecord& record = *window().frame_record();
    // 400 letters without a space offer no place to wrap, so the hint has to give way and still
    // leave 12 pixels free before the count.
    EXPECT_LE(record.bounds_of("status-hint")->right() + 12,
              record.bounds_of("word-count")->left());
}

TEST_F(StatusBarPartsTest, UpdateNoticesByKind) {
    struct Case {
        updates::NoticeKind kind;
        std::vector<std::string> names;
    };
    // The text stays the same in all cases, so only the kind decides the buttons: none for Text,
    // one for Restart, and a dismiss part with its button for Dismissable.
    const std::vector<Case> cases = {
        {updates::NoticeKind::Text, {"status-bar", "update-notice"}},
        {updates::NoticeKind::Restart, {"status-bar", "update-notice", "update-restart-button"}},
        {updates::NoticeKind::Dismissable,
         {"status-bar", "update-notice", "update-dismiss", "update-dismiss-button"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(draw_bar({.update_notice = update_notice_element(
                                updates::UpdateNotice{"Restart to update", c.kind})}),
                  c.names);
    }
    EXPECT_EQ(update_notice_element(std::nullopt), std::nullopt);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::shell::status_bar
