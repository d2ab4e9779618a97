/*
 * Tests that an edit to a paragraph of ordinary length lays it out again from near the line it
 * changes, keeping the lines before. Each test shapes a text, edits it, shapes it again with the
 * same TextSystem, and looks at the last call the fake platform received to see how many bytes
 * were laid out. The result must not differ from a layout of the whole text: its breaks are
 * compared with the fake's wrap or, in the first test, its stops and glyphs with those of a text
 * system that never saw the earlier text.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/text/fake_platform_text_system.h"
#include "tests/ui/text/text_run_in.h"
#include "ui/text/text_system.h"

namespace ui {
namespace PENLOFT_FILE_LOCAL {

// About 600 bytes of words, as a paragraph of a hundred.
std::string paragraph() {
    static const char* const words[] = {"orchard", "ladder", "fruit", "summer", "nobody", "trees",
                                        "the", "and", "long", "after", "came", "pick"};
    std::string text;
    for (size_t w = 0; w < 100; ++w) {
        if (w > 0) text += ' ';
        // Five and twelve share no factor, so the index goes through all twelve words before
        // repeating: 0, 5, 10, 3 and so on.
        text += words[(w * 5) % 12];
    }
    return text + ".";
}

using ::ui::testing::run_in;

WrappedLine shaped(TextSystem& text_system, const std::string& text, const std::vector<TextRun>& runs,
                   float width) {
    auto lines = text_system.shape_text(text, 16, runs, width);
    EXPECT_TRUE(lines.has_value());
    // Each call is a frame of its own, so the next one relies on what outlasts a frame.
    text_system.finish_frame();
    return std::move(lines->front());
}

void expect_same_layout(const WrappedLine& made, const WrappedLine& whole, const std::string& name) {
    EXPECT_EQ(made.wrap_offsets(), whole.wrap_offsets()) << name;
    const LineLayout& a = made.layout();
    const LineLayout& b = whole.layout();
    EXPECT_EQ(a.len, b.len) << name;
    EXPECT_EQ(a.width, b.width) << name;
    EXPECT_EQ(a.ascent, b.ascent) << name;
    ASSERT_EQ(a.stops.size(), b.stops.size()) << name;
    for (size_t i = 0; i < a.stops.size(); ++i) {
        EXPECT_EQ(a.stops[i].index, b.stops[i].index) << name << ", stop " << i;
        EXPECT_EQ(a.stops[i].x, b.stops[i].x) << name << ", stop " << i;
    }
    // Glyphs are counted over all runs and not compared run by run, since a layout joined from
    // kept and new parts may divide them into runs differently.
    size_t glyphs = 0;
    for (const ShapedRun& run : b.runs)
        glyphs += run.glyphs.size();
    size_t joined = 0;
    for (const ShapedRun& run : a.runs) {
        for (const ShapedGlyph& glyph : run.glyphs) {
            // Positions count from the start of the paragraph, while the platform lays out a tail
            // from x = 0, so joined glyphs must have been shifted. Index times 10 holds because
            // the text is ASCII, one byte to a character.
            EXPECT_EQ(glyph.position.x, FakePlatformTextSystem::kAdvance *
                                            static_cast<float>(glyph.index)) << name;
            ++joined;
        }
    }
    EXPECT_EQ(joined, glyphs) << name;
}

TEST(ParagraphRelayout, AnEditedParagraphIsLaidOutAgainFromTheLineItChangesAsIfWhole) {
    const std::string text = paragraph();
    const float width = 305;
    const std::vector<size_t> wraps = FakePlatformTextSystem::wrap(text, width);
    // Enough breaks for the cases to edit around wraps[4] and wraps[5] with several lines before
    // and after.
    ASSERT_GT(wraps.size(), 10u);
    const size_t last_line = wraps.back();
    // An edit and the bytes it may cost. Typing inside a line counts from that line's start,
    // wraps[5], plus the six bytes typed. Shortening the first word of a line, or erasing the
    // space before it, counts from the line before, wraps[4], because the word may now fit there.
    struct Case {
        const char* name;
        size_t at;
        size_t erase;
        std::string insert;
        // The most bytes laid out for the edit; the whole paragraph's when it is laid out whole.
        size_t most_laid_out;
    };
    const Case cases[] = {
        {"a letter typed at the end", text.size(), 0, "x", text.size() - last_line + 1},
        {"a word typed at the end wraps", text.size(), 0, " overflowing", text.size() - last_line + 12},
        {"the last letter erased", text.size() - 1, 1, "", text.size() - last_line},
        {"a word typed inside a line", wraps[5] + 20, 0, "typed ", text.size() - wraps[5] + 6},
        {"the first word of a line shortened", wraps[5] + 1, 3, "", text.size() - wraps[4] - 3},
        {"the space before a line erased", wraps[5] - 1, 1, "", text.size() - wraps[4] - 1},
        {"a letter typed in the first line", 20, 0, "x", text.size() + 1},
        {"the whole last line erased", last_line, text.size() - last_line, "", last_line},
    };
    for (const Case& c : cases) {
        FakePlatformTextSystem platform;
        TextSystem text_system(platform);
        (void)shaped(text_system, text, {run_in("Fake", text.size())}, width);
        std::string edited = text;
        edited.replace(c.at, c.erase, c.insert);
        const std::vector<TextRun> runs{run_in("Fake", edited.size())};
        // Counted after the first shaping, so the check below allows exactly one call for the
        // edit.
        const size_t calls = platform.layouts.size();
        const WrappedLine made = shaped(text_system, edited, runs, width);
        ASSERT_EQ(platform.layouts.size(), calls + 1) << c.name;
        EXPECT_LE(platform.layouts.back().text.size(), c.most_laid_out) << c.name;

        // This platform and text system have kept nothing, so the edited text is laid out from its
        // first byte.
        FakePlatformTextSystem whole_platform;
        TextSystem whole_text(whole_platform);
        expect_same_layout(made, shaped(whole_text, edited, runs, width), c.name);
    }
}

TEST(ParagraphRelayout, KeysOneAfterAnotherEachLayOutTheLastLine) {
    FakePlatformTextSystem platform;
    TextSystem text_system(platform);
    std::string text = paragraph();
    const float width = 305;
    (void)shaped(text_system, text, {run_in("Fake", text.size())}, width);
    // Two keys type and the third erases, so the text grows by one character every three keys.
    // Keys 0 to 2 type a space, type an "a" and erase it again.
    for (int key = 0; key < 40; ++key) {
        if (key % 3 == 2) {
            text.pop_back();
        } else {
            text += key % 5 == 0 ? ' ' : 'a';
        }
        const size_t calls = platform.layouts.size();
        const WrappedLine made = shaped(text_system, text, {run_in("Fake", text.size())}, width);
        // A caret blinking between keys: frames that ask for nothing.
        text_system.finish_frame();
        text_system.finish_frame();
        const std::vector<size_t> wraps = FakePlatformTextSystem::wrap(text, width);
        EXPECT_EQ(made.wrap_offsets(), wraps) << "key " << key;
        // An erased letter gives back a text shaped before.
        if (platform.layouts.size() == calls) continue;
        // The second last offset begins the line before the last, so at most the last two lines
        // are laid out, as a word may move between them.
        EXPECT_LE(platform.layouts.back().text.size(), text.size() - wraps[wraps.size() - 2])
            << "key " << key;
    }
}

TEST(ParagraphRelayout, AParagraphWhoseFontsChangedBeforeTheEditIsLaidOutFromThere) {
    FakePlatformTextSystem platform;
    TextSystem text_system(platform);
    const std::string text = paragraph();
    const float width = 305;
    (void)shaped(text_system, text, {run_in("Fake", text.size())}, width);
    // The second half set in another font, and a letter typed at the end.
    const std::string edited = text + "x";
    // The seventh offset begins the eighth line, so the font changes exactly where a line starts.
    const size_t half = FakePlatformTextSystem::wrap(text, width)[6];
    const std::vector<TextRun> runs{run_in("Fake", half), run_in("Other", edited.size() - half)};
    (void)shaped(text_system, edited, runs, width);
    // Stops the test here if no runs were recorded, since back() on an empty vector below would be
    // undefined.
    ASSERT_FALSE(platform.layouts.back().runs.empty());
    EXPECT_LT(platform.layouts.back().text.size(), edited.size());
    // All of the text in the new font has to be laid out again, not just the line with the typed
    // letter, though still less than the whole.
    EXPECT_GE(platform.layouts.back().text.size(), edited.size() - half);
    EXPECT_EQ(platform.layouts.back().runs.back().second, "Other");
}

}  // namespace
}  // namespace ui
