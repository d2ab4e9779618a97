/*
 * Shapes text through a TextSystem that sits on a fake platform, then reads the fake's record to
 * see what work reached it. The recorded layouts show how text is cut into paragraphs and runs,
 * and their number shows which shapings came from the cache. Calls to finish_frame move the cache
 * on, so the order of shaping and frame ends matters in the caching test.
 */
#include "ui/text/text_system.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/text/fake_platform_text_system.h"
#include "tests/ui/text/text_run_in.h"

namespace ui {
namespace PENLOFT_FILE_LOCAL {

using ::ui::testing::run_in;

using Runs = std::vector<std::pair<size_t, std::string>>;

class TextSystemTest : public ::testing::Test {
protected:
    // Declared before text_, which is built from it: members are constructed in this order and
    // destroyed in reverse, so the platform outlives its user.
    FakePlatformTextSystem platform_;
    TextSystem text_{platform_};
};

TEST_F(TextSystemTest, ParagraphsTakeTheirPartOfEachRun) {
    // "one\n" in A, "\ntwo" in B, " three" in C: the empty paragraph sits in B's newline.
    const std::string text = "one\n\ntwo three";
    // The runs cover bytes 0 to 4, 4 to 8 and 8 to 14, newlines included. The last paragraph
    // starts at byte 5, so it takes the 3 bytes left of B and all 6 of C.
    const TextRun runs[] = {run_in("A", 4), run_in("B", 4), run_in("C", 6)};
    auto lines = text_.shape_text(text, 16, runs, std::nullopt);
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), 3u);
    ASSERT_EQ(platform_.layouts.size(), 3u);
    EXPECT_EQ(platform_.layouts[0].text, "one");
    EXPECT_EQ(platform_.layouts[0].runs, (Runs{{3, "A"}}));
    EXPECT_EQ(platform_.layouts[1].text, "");
    EXPECT_EQ(platform_.layouts[1].runs, (Runs{{0, "B"}}));
    EXPECT_EQ(platform_.layouts[2].text, "two three");
    EXPECT_EQ(platform_.layouts[2].runs, (Runs{{3, "B"}, {6, "C"}}));
    // Without a wrap width the platform is never asked to break lines.
    EXPECT_EQ(platform_.wraps, 0);
}

TEST_F(TextSystemTest, TrailingNewlineGivesAnEmptyLastParagraphInTheLastFont) {
    // The empty paragraphs sit at bytes 3 and 4. Byte 4 is past the last run, which still lends
    // its font.
    const TextRun runs[] = {run_in("A", 2), run_in("B", 2)};
    auto lines = text_.shape_text("ab\n\n", 16, runs, 100);
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), 3u);
    // Both empty paragraphs are the same shaping, done once.
    ASSERT_EQ(platform_.layouts.size(), 2u);
    EXPECT_EQ(platform_.layouts[1].runs, (Runs{{0, "B"}}));
}

TEST_F(TextSystemTest, LinesAreShapedOnceAndKeptWhileUsed) {
    const std::string text = "cached words here";
    const TextRun runs[] = {run_in("A", text.size())};
    // An ASSERT inside a lambda leaves only the lambda, so a failure here is reported but the test
    // goes on.
    const auto shape = [&] { ASSERT_TRUE(text_.shape_text(text, 16, runs, 60).has_value()); };
    shape();
    shape();
    EXPECT_EQ(platform_.layouts.size(), 1u);
    EXPECT_EQ(platform_.wraps, 1);

    // Another width or size is another shaping.
    ASSERT_TRUE(text_.shape_text(text, 16, runs, 70).has_value());
    ASSERT_TRUE(text_.shape_text(text, 18, runs, 60).has_value());
    EXPECT_EQ(platform_.layouts.size(), 3u);

    text_.finish_frame();
    shape();  // used in the frame after: kept
    text_.finish_frame();
    shape();
    EXPECT_EQ(platform_.layouts.size(), 3u);
    text_.finish_frame();
    text_.finish_frame();
    shape();  // a whole frame unused: kept, as the last few paragraphs broken at a width are
    EXPECT_EQ(platform_.layouts.size(), 3u);
    // Others asked for since push it out.
    for (const std::string other : {"other words", "more words"}) {
        const TextRun other_runs[] = {run_in("A", other.size())};
        ASSERT_TRUE(text_.shape_text(other, 16, other_runs, 60).has_value());
    }
    for (int frame = 0; frame < 3; ++frame)
        text_.finish_frame();
    shape();
    EXPECT_EQ(platform_.layouts.size(), 6u);
}

TEST_F(TextSystemTest, FontsResolveOncePerFont) {
    // Differs from the plain font only in its fallbacks, which must count when fonts are told
    // apart: six requests, two resolutions.
    Font with_fallbacks = font("A");
    with_fallbacks.fallbacks =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"Fallback"});
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(text_.resolve_font(font("A")).has_value());
        ASSERT_TRUE(text_.resolve_font(with_fallbacks).has_value());
    }
    EXPECT_EQ(platform_.resolutions, 2);
    EXPECT_EQ(text_.ascent(FontId{1}, 20), 15.0f);
    EXPECT_EQ(text_.descent(FontId{1}, 20), 5.0f);
}

TEST(TextErrorTest, EveryErrorHasItsMessage) {
    EXPECT_EQ(message(TextError::runs_do_not_cover_text),
              "the text runs do not cover the text exactly");
    EXPECT_EQ(message(TextError::bad_font_size),
              "the font size is not a positive number of pixels");
    EXPECT_EQ(message(TextError::no_fonts), "no font is installed");
    EXPECT_EQ(message(TextError::unreadable_font_data),
              "the font data is not a font that can be read");
}

}  // namespace
}  // namespace ui
