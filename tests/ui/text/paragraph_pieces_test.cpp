/*
 * Tests the shaping of long paragraphs in pieces, so that an edit reshapes a piece or two instead
 * of the whole text. piece_ends cuts the text, the platform shapes the pieces without wrapping
 * them, and break_into_lines finds the line breaks across them. The tests count the fake
 * platform's calls to see what was reshaped, and compare the breaks after an edit with those of
 * the same text laid out whole by a platform that has seen nothing before. Frames matter here:
 * finish_frame marks their ends, and pieces have to outlive several frames that don't ask for
 * them.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/text/fake_platform_text_system.h"
#include "ui/text/paragraph_chunks.h"
#include "ui/text/text_system.h"

namespace ui {
namespace PENLOFT_FILE_LOCAL {

// A paragraph of about `bytes` bytes: sentences of a few words, some words long.
std::string long_paragraph(size_t bytes) {
    static const char* const words[] = {
        "the",  "quick", "brown", "fox",        "jumps",
        "over", "lazy",  "dog",   "paragraphs", "unbreakablelongword",
        "of",   "text"};
    std::string text;
    // A fixed seed gives the same text on every run, so a failure can be repeated. The unsigned
    // arithmetic below wraps around by definition.
    uint32_t seed = 7;
    for (int word = 0; text.size() < bytes; ++word) {
        seed = seed * 1664525u + 1013904223u;
        // Every ninth word starts a new sentence. The first word has nothing before it, so the
        // text never begins with a separator.
        if (!text.empty()) text += word % 9 == 0 ? ". " : " ";
        // Takes the high bits, because the low bits of a generator of this kind repeat after a
        // short period.
        text += words[(seed >> 16) % std::size(words)];
    }
    return text;
}

TextRun run_of(size_t len) {
    TextRun run;
    run.len = len;
    run.font = font("Fake");
    run.color = black();
    return run;
}

// Where a text system that may keep pieces of earlier frames wraps `shown`.
std::vector<size_t> wrapped_by(TextSystem& text_system, const std::string& shown, float width) {
    const TextRun run = run_of(shown.size());
    auto lines = text_system.shape_text(shown, 16, std::span(&run, 1), width);
    // Ends the frame, so the next call has just what the text system carries over from one frame
    // to another.
    text_system.finish_frame();
    // A failed shaping gives an empty list, which shows up as a mismatch wherever breaks are
    // expected.
    return lines.has_value() ? lines->front().wrap_offsets() : std::vector<size_t>{};
}

// Where the paragraph wraps when broken whole, with nothing kept.
std::vector<size_t> whole_wraps(const std::string& shown, float width) {
    // A new platform on each call, and no wrap width passed to it, so the breaks come from
    // break_into_lines and not from the fake's own wrap. The fake reads the runs just to record
    // them, so none are needed.
    FakePlatformTextSystem platform;
    return break_into_lines(platform.layout_paragraph(shown, 16, {}, std::nullopt).line, shown,
                            width);
}

TEST(ParagraphPieces, PiecesEndAfterSpacesAndAnEditMovesOnlyItsOwn) {
    const std::string text = long_paragraph(40'000);
    const std::vector<size_t> ends = piece_ends(text);
    ASSERT_GT(ends.size(), 8u);
    EXPECT_EQ(ends.back(), text.size());
    size_t start = 0;
    for (const size_t end : ends) {
        ASSERT_GT(end, start);
        EXPECT_LE(end - start, 4096u);
        // The last piece ends with the text, which need not end in a space.
        if (end < text.size()) {
            EXPECT_EQ(text[end - 1], ' ');
        }
        start = end;
    }

    // A word typed in the middle: the pieces before keep their ends, those after move by it.
    const size_t at = text.size() / 2;
    // The inserted word is nine bytes with its space, hence the end + 9 looked for below.
    const std::string edited = text.substr(0, at) + "inserted " + text.substr(at);
    const std::vector<size_t> after = piece_ends(edited);
    size_t kept = 0;
    size_t moved = 0;
    for (const size_t end : ends) {
        if (end < at && std::ranges::count(after, end) == 1) ++kept;
        // Ends within 4096 bytes after the edit are left out, since the edited piece itself may
        // now end elsewhere.
        if (end > at + 4096 && std::ranges::count(after, end + 9) == 1) ++moved;
    }
    EXPECT_EQ(kept,
              static_cast<size_t>(std::ranges::count_if(ends, [&](size_t e) { return e < at; })));
    // Up to two of the later ends may fail to line up again; the ends before the edit must have
    // stayed, without exception.
    EXPECT_GE(moved + 2, static_cast<size_t>(
                             std::ranges::count_if(ends, [&](size_t e) { return e > at + 4096; })));
}

// Bytes outside ASCII don't by themselves keep a text from being shaped in pieces, as the first
// string shows. Right-to-left letters or an isolate mark do, even in the middle of other text.
TEST(ParagraphPieces, RightToLeftTextIsShapedWhole) {
    EXPECT_TRUE(shapes_piecewise("plain text, caf\xC3\xA9, \xE4\xBD\xA0\xE5\xA5\xBD"));
    EXPECT_FALSE(shapes_piecewise("text with \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D in it"));
    EXPECT_FALSE(shapes_piecewise("an isolate \xE2\x81\xA7 mark"));
}

TEST(ParagraphPieces, BreakingFollowsTheWordsAsTheWholeParagraphWould) {
    struct Case {
        const char* name;
        std::string text;
        float width;
    };
    const Case cases[] = {
        {"words fill each line", "one two three four five six seven", 95},
        {"a word wider than the line is cut", "a verylongwordindeed b", 60},
        {"a long paragraph", long_paragraph(20'000), 300},
    };
    for (const Case& c : cases) {
        FakePlatformTextSystem platform;
        // Laid out without a width, so that break_into_lines has all the breaking to do. In the
        // second case six characters fit: the long word starts at 2, is cut at 8 and 14, and its
        // rest ends with its space at 21.
        const ParagraphLayout whole = platform.layout_paragraph(c.text, 16, {}, std::nullopt);
        EXPECT_EQ(break_into_lines(whole.line, c.text, c.width),
                  FakePlatformTextSystem::wrap(c.text, c.width))
            << c.name;
    }
    FakePlatformTextSystem platform;
    // The results for this are written out by hand, because the fake's wrap treats repeated spaces
    // differently: at 40 it would break "fits   exactly here" after the first space, at 5. Here
    // the three spaces stay on the first line, and "exactly", from 7 on, is cut at 11.
    const auto breaks = [&](std::string_view text, float width) {
        return break_into_lines(platform.layout_paragraph(text, 16, {}, std::nullopt).line, text,
                                width);
    };
    // Spaces hang past the edge rather than begin the next line.
    EXPECT_EQ(breaks("fits   exactly here", 40), (std::vector<size_t>{7, 11, 15}));
    // At no width, each word has a line of its own.
    EXPECT_EQ(breaks("one two  three", 0), (std::vector<size_t>{4, 9}));
}

TEST(ParagraphPieces, AnEditedLongParagraphReshapesOnePiece) {
    FakePlatformTextSystem platform;
    TextSystem text_system(platform);
    std::string text = long_paragraph(118'000);
    // Shapes the text as it stands at the time of the call, since it is captured by reference, and
    // then ends the frame.
    const auto shape = [&] {
        const TextRun run = run_of(text.size());
        auto lines = text_system.shape_text(text, 16, std::span(&run, 1), 600.0f);
        EXPECT_TRUE(lines.has_value());
        text_system.finish_frame();
        return std::move(lines->front());
    };
    const WrappedLine first = shape();
    // Pieces are at most 4096 bytes, so 118,000 bytes take at least 29 of them.
    EXPECT_GT(platform.layouts.size(), 20u) << "shaped in pieces";
    EXPECT_EQ(platform.wraps, 0) << "the pieces are broken into lines together";

    // The same layout as the whole paragraph shaped at once.
    FakePlatformTextSystem whole_platform;
    // Given the width here, so that the fake's wrap fills in the offsets to compare with.
    const ParagraphLayout whole = whole_platform.layout_paragraph(text, 16, {}, 600.0f);
    EXPECT_EQ(first.wrap_offsets(), whole.wrap_offsets);
    ASSERT_EQ(first.layout().stop_count(), whole.line.stops.size());
    // Samples every 997th stop, about 119 of them, instead of checking more than a hundred
    // thousand.
    for (size_t i = 0; i < whole.line.stops.size(); i += 997) {
        EXPECT_EQ(first.layout().stop(i).index, whole.line.stops[i].index);
        EXPECT_FLOAT_EQ(first.layout().stop(i).x, whole.line.stops[i].x);
    }
    EXPECT_FLOAT_EQ(first.layout().width, whole.line.width);

    // Frames that show it unchanged shape nothing, and keep its pieces for an edit.
    const size_t shaped = platform.layouts.size();
    (void)shape();
    (void)shape();
    EXPECT_EQ(platform.layouts.size(), shaped);
    text.insert(text.size() / 2, "typed ");
    const WrappedLine edited = shape();
    // Two calls at most, against the 29 or more that shaping everything again would take.
    EXPECT_LE(platform.layouts.size(), shaped + 2) << "only the edited piece is shaped again";
    EXPECT_EQ(edited.len(), text.size());
    EXPECT_EQ(edited.wrap_offsets(), FakePlatformTextSystem::wrap(text, 600));
}

TEST(ParagraphPieces, AnEditAfterFramesThatDidNotAskForALongParagraphReshapesOnePiece) {
    FakePlatformTextSystem platform;
    TextSystem text_system(platform);
    std::string text = long_paragraph(60'000);
    // Unlike the helper in the test above, this one doesn't end the frame; the loops below do, so
    // that the number of idle frames is plain.
    const auto shape = [&](float width) {
        const TextRun run = run_of(text.size());
        auto lines = text_system.shape_text(text, 16, std::span(&run, 1), width);
        EXPECT_TRUE(lines.has_value());
        return std::move(lines->front());
    };
    (void)shape(600);
    // A caret blinking over the paragraph: frames that shape nothing.
    for (int frame = 0; frame < 5; ++frame)
        text_system.finish_frame();
    const size_t shaped = platform.layouts.size();
    text.insert(text.size() / 2, "typed ");
    const WrappedLine edited = shape(600);
    EXPECT_LE(platform.layouts.size(), shaped + 2) << "only the edited piece is shaped again";
    EXPECT_EQ(edited.wrap_offsets(), FakePlatformTextSystem::wrap(text, 600));

    // Wrapped at another width, as when the window is resized, it is broken again only.
    for (int frame = 0; frame < 3; ++frame)
        text_system.finish_frame();
    const size_t before_resizing = platform.layouts.size();
    EXPECT_EQ(shape(450).wrap_offsets(), FakePlatformTextSystem::wrap(text, 450));
    // A new width costs no call to the platform, because the shaped pieces don't depend on where
    // lines break.
    EXPECT_EQ(platform.layouts.size(), before_resizing);
}

TEST(ParagraphPieces, AnEditedLongParagraphBreaksAsIfBrokenWhole) {
    const std::string text = long_paragraph(60'000);
    const float width = 600;
    const std::vector<size_t> wraps = whole_wraps(text, width);
    // A wrap offset is where a line begins, so the byte before it is the space that ended the
    // previous line. One case deletes that space and joins the words on either side.
    const size_t middle_wrap = wraps[wraps.size() / 2];
    // The end of the sixth piece is the start of the seventh. At 4096 bytes or less to a piece,
    // 60,000 bytes make at least 15, so the index exists.
    const size_t piece_start = piece_ends(text)[5];
    struct Case {
        const char* name;
        size_t at;
        size_t erase;
        std::string insert;
    };
    const Case cases[] = {
        {"a word typed in the middle", text.size() / 2, 0, "typed "},
        {"the first word deleted", 0, 4, ""},
        {"a letter typed at the end", text.size(), 0, "x"},
        {"the space before a wrap deleted", middle_wrap - 1, 1, ""},
        {"a word wider than a line typed", text.size() / 3, 0, std::string(150, 'w') + " "},
        {"a sentence ended", text.size() / 4, 0, ". "},
        {"words typed where a piece begins", piece_start, 0, "new words "},
        {"a sentence deleted", text.size() / 2, 2'000, ""},
    };
    for (const Case& c : cases) {
        FakePlatformTextSystem platform;
        TextSystem text_system(platform);
        // Shapes the unedited text first, which gives the edits below earlier pieces and lines to
        // start from.
        EXPECT_EQ(wrapped_by(text_system, text, width), wraps) << c.name;
        // Twice, as one key after another: the second edit starts from the first's lines.
        std::string edited = text;
        for (int time = 1; time <= 2; ++time) {
            // Replacing at a position past the end throws, so the position is held to the current
            // size. An erase longer than what is left is cut short by replace itself.
            edited.replace(std::min(c.at, edited.size()), c.erase, c.insert);
            EXPECT_EQ(wrapped_by(text_system, edited, width), whole_wraps(edited, width))
                << c.name << ", time " << time;
        }
    }
}

// Runs of text in which the line breaking rules find no break, or find breaks that depend on
// what came long before: edits anywhere in and after them break as the whole paragraph would.
TEST(ParagraphPieces, EditsAfterALongRunWithoutBreaksBreakAsIfBrokenWhole) {
    std::string flags;
    while (flags.size() < 3'000)
        flags += "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";
    std::string thai;
    while (thai.size() < 3'000)
        thai +=
            "\xE0\xB8\xA0\xE0\xB8\xB2\xE0\xB8\xA9\xE0\xB8\xB2\xE0\xB9\x84\xE0\xB8\x97"
            "\xE0\xB8\xA2";
    std::string marks;
    for (int mark = 0; mark < 1'549; ++mark)
        marks += "\xCC\x81";
    struct Case {
        const char* name;
        std::string run;
    };
    const Case cases[] = {
        {"an ideograph with a long run of marks, then a bracket",
         "\xE4\xB8\xAD" + marks + "(abcdefghijklmnopqrst. "},
        {"a bracket, then spaces, then a long word",
         "(" + std::string(1'500, ' ') + std::string(70, 'w') + " "},
        {"one word of 3 KB", std::string(3'000, 'w') + " "},
        {"a run of flags", flags + " "},
        {"words of a script written without spaces", thai + " "},
    };
    const float width = 600;
    const std::string paragraph = long_paragraph(20'000);
    // Just after a space near the middle, so the run starts where a word would, with ordinary text
    // before and after it.
    const size_t run_at = paragraph.find(' ', paragraph.size() / 2) + 1;
    for (const Case& c : cases) {
        const std::string text = paragraph.substr(0, run_at) + c.run + paragraph.substr(run_at);
        // Tries an edit every 53 bytes through the run and for 300 bytes beyond it, where breaks
        // may still depend on the run. For the word of 3,001 bytes with its space, that is 63
        // places.
        for (size_t after = 0; after < c.run.size() + 300; after += 53) {
            size_t at = run_at + after;
            // Bytes of the form 10xxxxxx continue a UTF-8 character. Stepping back over them puts
            // the edit at the start of a character, so that the text stays valid.
            while ((static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
                --at;
            // A new platform and text system for each place, so nothing kept from an earlier edit
            // can hide a wrong break.
            FakePlatformTextSystem platform;
            TextSystem text_system(platform);
            (void)wrapped_by(text_system, text, width);
            std::string edited = text;
            for (int time = 1; time <= 2; ++time) {
                edited.insert(at, "x");
                EXPECT_EQ(wrapped_by(text_system, edited, width), whole_wraps(edited, width))
                    << c.name << ", typed " << after << " bytes into it, time " << time;
            }
        }
    }
}

}  // namespace
}  // namespace ui
