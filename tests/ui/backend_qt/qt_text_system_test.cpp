/*
 * Exercises the Qt text backend, mostly through a TextSystem built on the platform's own text
 * system, and partly by calling the backend directly. Offsets are counted in UTF-8 bytes
 * throughout, while Qt counts UTF-16 units, so a byte walk over the UTF-8 and a plain QTextLayout
 * serve as independent references for character starts and line breaks. Shaping, wrapping and hit
 * testing are checked against these references, over scripts, widths, edits and malformed bytes.
 * The remaining tests cover font lookup, fonts added from bytes, metrics, use from a second thread
 * and error results. The expected families are DejaVu fonts, which must be installed for the exact
 * names to match.
 */
#include "ui/backend_qt/qt_text_system.h"

#include <QFile>
#include <QFont>
#include <QProcess>
#include <QTextLayout>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ui/backend_qt/qt_platform_fixture.h"
#include "tests/ui/text/text_run_in.h"
#include "ui/backend_qt/qt_text_utf16.h"
#include "ui/text/text_system.h"
#include "ui/text/utf8.h"

namespace ui::backend_qt {
namespace PENLOFT_FILE_LOCAL {

// One text sample; the name only labels failures. The text is UTF-8 and some samples spell it as
// escaped bytes, so sizes and offsets count bytes: an "e" with a combining acute is three bytes
// and two characters.
struct ScriptCase {
    const char* name;
    std::string text;
    // Left to right throughout, so that a caret's x is a cluster's left edge.
    bool left_to_right;
};

const std::vector<ScriptCase>& script_cases() {
    // Built once and kept for the life of the process, so tests can hold references to the cases
    // while they loop.
    static const std::vector<ScriptCase> cases = {
        {"latin", "Hello, world", true},
        {"greek", "Καλημέρα κόσμε", true},
        {"cjk", "中文字符と日本語", true},
        {"combining marks", "e\xCC\x81t\xC3\xA9 a\xCC\x8A\xCC\x81", true},
        {"emoji", "hi \xF0\x9F\x98\x80 \xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD!", true},
        {"mixed left to right", "Ab Γδ 中 e\xCC\x81 \xF0\x9F\x98\x80", true},
        {"arabic", "مرحبا بالعالم", false},
        {"arabic inside latin", "say مرحبا now", false},
    };
    return cases;
}

using ::ui::testing::run_in;

class QtTextSystemTest : public QtPlatformTest {
protected:
    void SetUp() override {
        // The base class goes first because platform_ is used on the next line.
        QtPlatformTest::SetUp();
        text_ = std::make_unique<TextSystem>(platform_->text_system());
    }
    void TearDown() override {
        // Released before the base class tears down, since it was built on the platform's text
        // system.
        text_.reset();
        QtPlatformTest::TearDown();
    }

    ShapedLine shape(const std::string& text, float size = 16,
                     const std::string& family = "DejaVu Sans") {
        // A single run spans all the bytes of the text, because shaping refuses runs that do not
        // cover the text exactly.
        const TextRun runs[] = {run_in(family, text.size())};
        auto line = text_->shape_line(text, size, runs);
        EXPECT_TRUE(line.has_value());
        return *line;
    }

    std::unique_ptr<TextSystem> text_;
};

// The start of the character holding byte `offset`, read as the text system reads UTF-8.
size_t utf8_char_start(std::string_view text, size_t offset) {
    // Walks character by character and remembers the last start at or before the offset. For the
    // bytes 't', C3, A9 and offset 2, the starts visited are 0 and 1, the next would be 3, and the
    // answer is 1. The walk ends only because each decoded length moves it forward.
    size_t start = 0;
    for (size_t at = 0; at < text.size() && at <= offset; at += decode_utf8_char(text, at).length) {
        start = at;
    }
    // The end of the text counts as a boundary of its own, and offsets past it clamp to it.
    return offset >= text.size() ? text.size() : start;
}

bool is_char_start(std::string_view text, size_t offset) {
    // True for the end of the text as well, but false for offsets past it, which clamp to a
    // different value.
    return utf8_char_start(text, offset) == offset;
}

TEST_F(QtTextSystemTest, ByteOffsetsSurviveTheUtf16RoundTrip) {
    for (const auto& c : script_cases()) {
        const Utf16Text utf16(c.text);
        // The loop includes the end offset, which must survive the conversion too. A byte inside a
        // character has no UTF-16 unit of its own, so it is expected to come back as the
        // character's start.
        for (size_t byte = 0; byte <= c.text.size(); ++byte) {
            const size_t start = utf8_char_start(c.text, byte);
            EXPECT_EQ(utf16.byte_of_unit(utf16.unit_of_byte(byte)), start) << c.name << " " << byte;
        }
        EXPECT_EQ(utf16.text(), QString::fromUtf8(c.text.data(), qsizetype(c.text.size())))
            << c.name;
    }
}

TEST_F(QtTextSystemTest, StopsAndGlyphsFallOnCharacterBoundaries) {
    for (const auto& c : script_cases()) {
        const ShapedLine line = shape(c.text);
        const LineLayout& layout = line.layout();
        // Asserted rather than expected, because front() and back() below need at least one stop.
        ASSERT_FALSE(layout.stops.empty()) << c.name;
        EXPECT_EQ(layout.stops.front().index, 0u) << c.name;
        EXPECT_EQ(layout.stops.back().index, c.text.size()) << c.name;
        // Stops are ordered by byte offset, with no two equal, even in the right-to-left samples
        // where the x positions run the other way. The last stop is the end of the text and was
        // checked above, so only the stops before it are tested as character starts.
        for (size_t i = 0; i + 1 < layout.stops.size(); ++i) {
            EXPECT_LT(layout.stops[i].index, layout.stops[i + 1].index) << c.name;
            EXPECT_TRUE(is_char_start(c.text, layout.stops[i].index)) << c.name;
        }
        size_t glyphs = 0;
        for (const auto& run : layout.runs) {
            for (const auto& glyph : run.glyphs) {
                // Strictly less, unlike the last stop: a glyph has to belong to a character, and
                // none begins at the end of the text.
                EXPECT_LT(glyph.index, c.text.size()) << c.name;
                EXPECT_TRUE(is_char_start(c.text, glyph.index)) << c.name;
                ++glyphs;
            }
        }
        EXPECT_GT(glyphs, 0u) << c.name;
        EXPECT_GT(line.width(), 0) << c.name;
    }
}

TEST_F(QtTextSystemTest, IndexForXAndXForIndexAgreeAtEveryBoundary) {
    for (const auto& c : script_cases()) {
        const ShapedLine line = shape(c.text);
        const auto& stops = line.layout().stops;
        for (size_t i = 0; i + 1 < stops.size(); ++i) {
            // A stop without width has no interior point, so its midpoint cannot be expected to
            // lead back to it.
            if (stops[i].right <= stops[i].left) continue;
            // The midpoint of a cluster lies inside it whichever way the text runs, so this check
            // holds for the right-to-left samples too.
            EXPECT_EQ(line.index_for_x((stops[i].left + stops[i].right) / 2), stops[i].index)
                << c.name << " " << i;
            if (c.left_to_right) {
                // A caret's x sits exactly on the border of two clusters. The exact lookup must
                // give it to the cluster that begins there, which makes left edges inclusive.
                EXPECT_EQ(line.index_for_x(line.x_for_index(stops[i].index)), stops[i].index)
                    << c.name << " " << i;
                EXPECT_EQ(line.closest_index_for_x(line.x_for_index(stops[i].index)),
                          stops[i].index)
                    << c.name << " " << i;
            }
        }
        // Every byte inside a character answers for the character's start.
        for (size_t byte = 0; byte < c.text.size(); ++byte) {
            EXPECT_EQ(line.x_for_index(byte), line.x_for_index(utf8_char_start(c.text, byte)))
                << c.name << " " << byte;
        }
    }
}

TEST_F(QtTextSystemTest, PointsOutsideTheLineHaveNoExactIndex) {
    const ShapedLine line = shape("abc");
    // The line covers x from 0 up to but not including its width, so the right edge itself has no
    // character. The closest lookup instead clamps to the first or last offset.
    EXPECT_EQ(line.index_for_x(-0.5f), std::nullopt);
    EXPECT_EQ(line.index_for_x(line.width()), std::nullopt);
    EXPECT_EQ(line.index_for_x(NAN), std::nullopt);
    EXPECT_EQ(line.closest_index_for_x(-100), 0u);
    EXPECT_EQ(line.closest_index_for_x(1000), 3u);
}

TEST_F(QtTextSystemTest, ClosestIndexTieGoesToTheEarlierOffset) {
    const ShapedLine line = shape("ab");
    const float a = line.x_for_index(0);
    const float b = line.x_for_index(1);
    const float end = line.x_for_index(2);
    // With two letters the carets are at offsets 0, 1 and 2. A point exactly halfway between two
    // of them belongs to the lower offset.
    EXPECT_EQ(line.closest_index_for_x((a + b) / 2), 0u);
    EXPECT_EQ(line.closest_index_for_x((b + end) / 2), 1u);
    // nextafter gives the very next float above the midpoint, which shows that the choice changes
    // right after the tie and not at some tolerance around it.
    EXPECT_EQ(line.closest_index_for_x(std::nextafter((a + b) / 2, 100.0f)), 1u);
}

// The byte offsets at which Qt itself breaks `text` at `width`.
std::vector<size_t> qt_wrap_offsets(const std::string& text, float width) {
    // These settings have to match how the backend sets up its fonts and layouts, or the breaks
    // would differ for reasons unrelated to wrapping. The family and the 16 pixel size are the
    // ones the callers shape with.
    QFont qt_font(QStringLiteral("DejaVu Sans"));
    qt_font.setPixelSize(16);
    qt_font.setHintingPreference(QFont::PreferNoHinting);
    const Utf16Text utf16(text);
    QTextLayout layout(utf16.text(), qt_font);
    QTextOption option;
    // Breaks at word boundaries where it can, and inside a word only when the word does not fit on
    // a line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    std::vector<size_t> offsets;
    layout.beginLayout();
    // createLine returns an invalid line once all the text has been placed, which ends the loop.
    // Each line needs its width before the next is created, because the width decides where the
    // next one starts.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The first line starts at 0 and is not a wrap, so it is left out. The others are turned
        // from UTF-16 units into byte offsets.
        if (line.textStart() > 0) offsets.push_back(utf16.byte_of_unit(line.textStart()));
    }
    layout.endLayout();
    return offsets;
}

TEST_F(QtTextSystemTest, WrapsWhereQtWraps) {
    const std::string paragraphs[] = {
        "The quick brown fox jumps over the lazy dog and keeps on running past the fence",
        "Καλημέρα κόσμε, ένα δύο τρία τέσσερα πέντε έξι επτά",
        "中文字符很长的一行没有空格也要能够换行才对中文字符很长的一行",
        "Supercalifragilisticexpialidocious is longer than the width",
        "e\xCC\x81t\xC3\xA9 \xF0\x9F\x98\x80\xF0\x9F\x98\x80 words and emoji \xF0\x9F\x91\x8D "
        "between",
    };
    for (const auto& text : paragraphs) {
        // The widths run from less than many single words need to one that holds a whole
        // paragraph, where both lists of wraps are empty.
        for (const float width : {40.0f, 97.5f, 160.0f, 400.0f, 10000.0f}) {
            const TextRun runs[] = {run_in("DejaVu Sans", text.size())};
            auto lines = text_->shape_text(text, 16, runs, width);
            ASSERT_TRUE(lines.has_value());
            // None of the paragraphs contains a newline, so each gives a single wrapped line.
            ASSERT_EQ(lines->size(), 1u);
            const WrappedLine& line = lines->front();
            EXPECT_EQ(line.wrap_offsets(), qt_wrap_offsets(text, width)) << text << " " << width;
            // A wrapped line reports the width it was wrapped to, even when its text is narrower,
            // as at 10000.
            EXPECT_EQ(line.width(), width);
            EXPECT_EQ(line.size(20).height, 20.0f * float(line.line_count()));
            // Each wrap starts a line where the caret is put at the line's left edge.
            for (size_t k = 0; k < line.wrap_offsets().size(); ++k) {
                // A wrap offset is both the end of one line and the start of the next, and the
                // start wins. The first wrap (k = 0) therefore lies at y = 20 with a line height
                // of 20, on the second line.
                const Point at = line.position_for_index(line.wrap_offsets()[k], 20);
                EXPECT_EQ(at.x, 0) << text;
                EXPECT_EQ(at.y, 20.0f * float(k + 1)) << text;
                EXPECT_EQ(line.closest_index_for_position(at, 20), line.wrap_offsets()[k]);
            }
        }
    }
}

TEST_F(QtTextSystemTest, AWordManyLinesLongBreaksWhereQtBreaksIt) {
    // With no space to break at, the word itself has to be broken at the narrow widths. The other
    // paragraphs put ordinary word wrapping before, between and after such words.
    const std::string word(3000, 'a');
    const std::string paragraphs[] = {
        word,
        "Words before it " + word + " and words after it",
        word + " " + word,
        // The widest line holds all of it, and breaks between the words after it.
        std::string(1100, 'i') + " then the words that follow it",
    };
    for (const auto& text : paragraphs) {
        for (const float width : {40.0f, 97.5f, 400.0f, 10000.0f}) {
            const TextRun runs[] = {run_in("DejaVu Sans", text.size())};
            auto lines = text_->shape_text(text, 16, runs, width);
            ASSERT_TRUE(lines.has_value());
            EXPECT_EQ(lines->front().wrap_offsets(), qt_wrap_offsets(text, width))
                << text.substr(0, 20) << " " << width;
        }
    }
}

// Every caret stop, glyph and wrap of `made` as `whole` has it.
void expect_same_layout(const WrappedLine& made, const WrappedLine& whole, const std::string& name) {
    // Floats are compared for exact equality here: a layout reached through edits must be
    // identical to one made from scratch, not merely close.
    EXPECT_EQ(made.wrap_offsets(), whole.wrap_offsets()) << name;
    const LineLayout& a = made.layout();
    const LineLayout& b = whole.layout();
    EXPECT_EQ(a.width, b.width) << name;
    EXPECT_EQ(a.ascent, b.ascent) << name;
    EXPECT_EQ(a.descent, b.descent) << name;
    // The sizes are asserted because the loops index both layouts with one counter. A failed
    // assertion leaves only this helper, so the calling test goes on to its next key.
    ASSERT_EQ(a.stops.size(), b.stops.size()) << name;
    for (size_t i = 0; i < a.stops.size(); ++i) {
        EXPECT_EQ(a.stops[i].index, b.stops[i].index) << name << ", stop " << i;
        EXPECT_EQ(a.stops[i].x, b.stops[i].x) << name << ", stop " << i;
        EXPECT_EQ(a.stops[i].left, b.stops[i].left) << name << ", stop " << i;
        EXPECT_EQ(a.stops[i].right, b.stops[i].right) << name << ", stop " << i;
    }
    ASSERT_EQ(a.runs.size(), b.runs.size()) << name;
    for (size_t r = 0; r < a.runs.size(); ++r) {
        EXPECT_EQ(a.runs[r].font, b.runs[r].font) << name << ", run " << r;
        ASSERT_EQ(a.runs[r].glyphs.size(), b.runs[r].glyphs.size()) << name << ", run " << r;
        for (size_t g = 0; g < a.runs[r].glyphs.size(); ++g) {
            const ShapedGlyph& x = a.runs[r].glyphs[g];
            const ShapedGlyph& y = b.runs[r].glyphs[g];
            EXPECT_TRUE(x.id == y.id && x.index == y.index && x.position == y.position)
                << name << ", run " << r << ", glyph " << g;
        }
    }
}

TEST_F(QtTextSystemTest, KeysInAParagraphLayItOutAsLayingItOutWholeWould) {
    // Mixes characters of several byte lengths with letter pairs that fonts often kern, such as
    // "AV" and "To", so that an edit can change the advances of its neighbours.
    const std::string words =
        "The orchard ladder leaned on summer trees, and nobody came to pick the fruit long "
        "after the wind had gone; Fitted \xF0\x9F\x98\x80 caf\xC3\xA9 AVAWAY to, Ta. Yo. ";
    std::string start;
    // The passage is 144 bytes long, so five copies are joined and the text starts at 720 bytes.
    while (start.size() < 700)
        start += words;
    struct Case {
        const char* name;
        // Where the keys go, from the start; past the end types at the end.
        size_t at;
        std::string typed;
        // Backspaces after typing.
        int erased;
        // The text's second half set in another font.
        bool two_fonts;
    };
    // The second and fourth cases erase as many characters as they type, 24 and 7, and so end on
    // the starting text. The other two stop with part of the typed words still there. Offset 350
    // falls just before "pick" in the third copy, at a character boundary.
    const Case cases[] = {
        {"typed at the end", std::string::npos, "and the keys went on typing ", 12, false},
        {"typed in the middle", 350, "well, look at that word ", 24, false},
        {"typed at the end of text in two fonts", std::string::npos, "bold words here ", 8, true},
        {"typed at a line's start", 0, "AVAWAY ", 7, false},
    };
    for (const Case& c : cases) {
        // One text system lives through all the keys of a case, so whatever it keeps from earlier
        // frames is put to use.
        TextSystem text_system(platform_->text_system());
        std::string text = start;
        size_t at = std::min(c.at, text.size());
        if (c.name == std::string("typed at a line's start")) {
            auto lines = text_system.shape_text(text, 16, std::vector{run_in("DejaVu Sans", text.size())}, 300);
            ASSERT_TRUE(lines.has_value());
            // The fourth wrap offset is where the fifth line starts. It has to be measured because
            // it depends on the font, and it replaces the 0 given in the table.
            at = lines->front().wrap_offsets()[3];
        }
        const auto runs_of = [&](const std::string& shown) {
            // The runs are rebuilt for each text because they must cover it exactly. With two
            // fonts the border moves as the text grows, and the second run takes the odd byte: 721
            // bytes split into 360 and 361.
            if (!c.two_fonts) return std::vector{run_in("DejaVu Sans", shown.size())};
            return std::vector{run_in("DejaVu Sans", shown.size() / 2),
                               run_in("DejaVu Serif", shown.size() - shown.size() / 2)};
        };
        // Shapes the current text twice, once with the long-lived system and once with a new one
        // that has no earlier frames to draw on, and compares the two. The text is captured by
        // reference, so each call sees the latest edit.
        const auto key = [&](int step) {
            const auto runs = runs_of(text);
            auto made = text_system.shape_text(text, 16, runs, 300);
            // Ends the frame after each key, as separate frames would in a window, so the next key
            // meets what is left from the previous frame.
            text_system.finish_frame();
            TextSystem whole_system(platform_->text_system());
            auto whole = whole_system.shape_text(text, 16, runs, 300);
            ASSERT_TRUE(made.has_value() && whole.has_value());
            expect_same_layout(made->front(), whole->front(),
                               std::string(c.name) + ", key " + std::to_string(step));
        };
        // Lays out the unedited text first, so that the first typed key already has an earlier
        // frame behind it.
        key(0);
        int step = 1;
        for (const char typed : c.typed) {
            // The caret moves past each inserted byte. The typed strings are plain ASCII, so one
            // byte is one whole character.
            text.insert(at++, 1, typed);
            key(step++);
        }
        for (int erased = 0; erased < c.erased; ++erased) {
            // Steps back before erasing, so the byte removed is the one just before the caret, as
            // with Backspace.
            text.erase(--at, 1);
            key(step++);
        }
    }
}

TEST_F(QtTextSystemTest, AtNoWidthEachWordTakesALineAndNoneIsBroken) {
    const std::string text = "Draft a supercalifragilistic note";
    const TextRun runs[] = {run_in("DejaVu Sans", text.size())};
    auto lines = text_->shape_text(text, 16, runs, 0.0f);
    ASSERT_TRUE(lines.has_value());
    const WrappedLine& line = lines->front();
    // "Draft " takes 6 bytes and "a " 2 more, and the 20 letters of the long word with its space
    // reach 29. Zero width thus breaks after each space but never inside a word, unlike the narrow
    // positive widths above.
    EXPECT_EQ(line.wrap_offsets(), (std::vector<size_t>{6, 8, 29}));
    const std::string word = "supercalifragilistic";
    const TextRun word_runs[] = {run_in("DejaVu Sans", word.size())};
    auto widest = text_->shape_line(word, 16, word_runs);
    ASSERT_TRUE(widest.has_value());
    // The block is as wide as its widest word, without the space that follows the word.
    EXPECT_NEAR(line.size(20).width, widest->width(), 0.5f);
}

TEST_F(QtTextSystemTest, PositionsOnWrappedLinesHitTheirCharacters) {
    const std::string text = "alpha beta gamma delta epsilon zeta eta theta";
    const TextRun runs[] = {run_in("DejaVu Sans", text.size())};
    auto lines = text_->shape_text(text, 16, runs, 120);
    ASSERT_TRUE(lines.has_value());
    const WrappedLine& line = lines->front();
    ASSERT_GT(line.line_count(), 2u);
    for (const auto& stop : line.layout().stops) {
        // The end of the text has a caret position but no character under it, so an exact lookup
        // has nothing to find there.
        if (stop.index == text.size()) continue;
        const Point at = line.position_for_index(stop.index, 20);
        // Half a pixel to the right and half of the 20 pixel line height down moves the point off
        // the borders and into the character.
        EXPECT_EQ(line.index_for_position({at.x + 0.5f, at.y + 10}, 20), stop.index);
    }
    // Points above, below and left of the text have no exact answer, while the closest lookup
    // clamps them to the start or the end.
    EXPECT_EQ(line.index_for_position({5, -1}, 20), std::nullopt);
    EXPECT_EQ(line.index_for_position({5, 20.0f * float(line.line_count())}, 20), std::nullopt);
    EXPECT_EQ(line.index_for_position({-1, 5}, 20), std::nullopt);
    EXPECT_EQ(line.closest_index_for_position({-50, -50}, 20), 0u);
    EXPECT_EQ(line.closest_index_for_position({1000, 1000}, 20), text.size());
}

TEST_F(QtTextSystemTest, ParagraphsSplitAtNewlines) {
    const std::string text = "one\n\ntwo three";
    // The first run covers "one" and both newlines, bytes 0 to 4, and the second covers the 9
    // bytes of "two three". Newlines must be covered by runs, but the lengths of the resulting
    // lines leave them out.
    const TextRun runs[] = {run_in("DejaVu Sans", 5), run_in("DejaVu Serif", text.size() - 5)};
    auto lines = text_->shape_text(text, 16, runs, std::nullopt);
    ASSERT_TRUE(lines.has_value());
    ASSERT_EQ(lines->size(), 3u);
    EXPECT_EQ((*lines)[0].len(), 3u);
    EXPECT_EQ((*lines)[1].len(), 0u);
    EXPECT_EQ((*lines)[2].len(), 9u);
    // The empty paragraph keeps the height of its font.
    EXPECT_GT((*lines)[1].layout().ascent, 0);
    EXPECT_EQ((*lines)[1].width(), 0);
}

TEST_F(QtTextSystemTest, RunsOfDifferentFontsAndSizes) {
    const std::string text = "mono serif";
    // The first run takes "mono " with its space and the second "serif", 5 bytes each. The shaped
    // runs must keep that order and not be split further.
    const TextRun runs[] = {run_in("DejaVu Sans Mono", 5), run_in("DejaVu Serif", 5)};
    std::vector<std::string> families;
    auto line = text_->shape_line(text, 16, runs);
    ASSERT_TRUE(line.has_value());
    for (const auto& run : line->layout().runs) {
        families.push_back(text_->family_name(run.font).value_or("?"));
    }
    EXPECT_EQ(families, (std::vector<std::string>{"DejaVu Sans Mono", "DejaVu Serif"}));

    const ShapedLine small = shape("Sizes scale", 16);
    const ShapedLine large = shape("Sizes scale", 32);
    // Advances are expected to scale linearly with the font size, with half a pixel allowed for
    // rounding.
    EXPECT_NEAR(large.width(), 2 * small.width(), 0.5f);
    EXPECT_GT(large.layout().ascent, small.layout().ascent);
}

TEST_F(QtTextSystemTest, MissingFamilyIsAbsentAndFallsBack) {
    EXPECT_FALSE(text_->has_family("Penloft: no such family"));
    EXPECT_TRUE(text_->has_family("DejaVu Sans Mono"));
    const auto names = text_->all_family_names();
    EXPECT_NE(std::find(names.begin(), names.end(), "DejaVu Sans Mono"), names.end());

    const auto missing = text_->resolve_font(font("Penloft: no such family"));
    const auto fallback = text_->resolve_font(font("DejaVu Sans"));
    ASSERT_TRUE(missing && fallback);
    // A missing family resolves to the very same font id as the default family, not just to a
    // similar font.
    EXPECT_EQ(*missing, *fallback);
    EXPECT_EQ(text_->family_name(*missing), "DejaVu Sans");

    Font with_fallbacks = font("Penloft: no such family");
    // The font's own fallbacks are tried in order and come before the default: the first is
    // missing too, so the second is chosen instead of DejaVu Sans.
    with_fallbacks.fallbacks = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"Another missing one", "DejaVu Serif"});
    const auto resolved = text_->resolve_font(with_fallbacks);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(text_->family_name(*resolved), "DejaVu Serif");
    EXPECT_EQ(text_->family_name(FontId{9999}), std::nullopt);
}

// Fonts the program carries are added from their bytes; the bytes here are those of the fallback
// family's file, found through fontconfig as the program's packages install it.
TEST_F(QtTextSystemTest, FontsAreAddedFromTheirBytes) {
    QProcess match;
    match.start(QStringLiteral("fc-match"),
                {QStringLiteral("--format=%{file}"), QStringLiteral("DejaVu Sans Mono")});
    // Covers a tool that cannot be started, one that takes longer than ten seconds and one that
    // reports failure. The test is then skipped, since there is no file to read.
    if (!match.waitForFinished(10000) || match.exitCode() != 0) GTEST_SKIP() << "no fc-match";
    QFile file(QString::fromLocal8Bit(match.readAllStandardOutput()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray data = file.readAll();
    // The span only points into the byte array, which therefore has to outlive both calls that add
    // the font.
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(data.constData()),
                                         static_cast<size_t>(data.size()));
    auto families = platform_->text_system().add_font(bytes);
    ASSERT_TRUE(families.has_value());
    EXPECT_EQ(*families, std::vector<std::string>{"DejaVu Sans Mono"});
    const std::span<const uint8_t> fonts[] = {bytes};
    // The same bytes are added a second time, now through TextSystem, and adding a known font
    // again must still succeed.
    EXPECT_TRUE(text_->add_fonts(fonts).has_value());
    EXPECT_TRUE(text_->has_family("DejaVu Sans Mono"));
}

// The settings list the installed families in the background while windows shape text.
TEST_F(QtTextSystemTest, FamiliesAreListedAndMeasuredOffTheMainThread) {
    const auto mono = text_->resolve_font(font("DejaVu Sans Mono"));
    ASSERT_TRUE(mono.has_value());
    // Written by the background thread without a lock, so they may be read only after the join
    // below.
    size_t listed = 0;
    std::optional<float> measured;
    std::thread background([&] {
        for (int i = 0; i < 20; ++i) {
            listed = text_->all_family_names().size();
            measured = text_->advance(*mono, U'M', 100);
        }
    });
    for (int i = 0; i < 20; ++i) {
        const std::string line = "line " + std::to_string(i);
        EXPECT_GT(shape(line).width(), 0);
    }
    // Joining makes the thread's writes visible here and keeps the captured locals alive until it
    // has finished.
    background.join();
    EXPECT_GT(listed, 0u);
    EXPECT_TRUE(measured.has_value());
}

TEST_F(QtTextSystemTest, MetricsAndAdvances) {
    const auto mono = text_->resolve_font(font("DejaVu Sans Mono"));
    const auto sans = text_->resolve_font(font("DejaVu Sans"));
    ASSERT_TRUE(mono && sans);
    const auto i = text_->advance(*mono, U'i', 100);
    const auto m = text_->advance(*mono, U'M', 100);
    ASSERT_TRUE(i && m);
    // In a monospaced font a narrow and a wide letter advance equally. Dividing by the size of 100
    // gives the advance as a fraction of the font size, about 0.6. The proportional font below
    // must tell the two letters apart.
    EXPECT_NEAR(*i, *m, 0.1f);
    EXPECT_NEAR(*i / 100, 0.6f, 0.05f);
    EXPECT_LT(*text_->advance(*sans, U'i', 100), *text_->advance(*sans, U'M', 100));
    // A character the font has no glyph for.
    EXPECT_EQ(text_->advance(*mono, U'\U000E0042', 100), std::nullopt);
    // An unknown font id and a size that is not a number give no answer, just as a missing glyph
    // does.
    EXPECT_EQ(text_->advance(FontId{9999}, U'i', 100), std::nullopt);
    EXPECT_EQ(text_->advance(*mono, U'i', NAN), std::nullopt);

    const auto ascent = text_->ascent(*sans, 20);
    const auto descent = text_->descent(*sans, 20);
    ASSERT_TRUE(ascent && descent);
    EXPECT_GT(*ascent, 15);
    EXPECT_LT(*ascent, 21);
    // The descent is a positive distance below the baseline, not a negative coordinate.
    EXPECT_GT(*descent, 3);
    EXPECT_LT(*descent, 8);
}

TEST_F(QtTextSystemTest, BadInputGivesAnErrorOrAClampedAnswer) {
    const std::string text = "abc";
    // The text is 3 bytes long, so these runs stop one byte short and go one byte past it. The
    // loop adds the case of no runs at all.
    const TextRun short_runs[] = {run_in("DejaVu Sans", 2)};
    const TextRun long_runs[] = {run_in("DejaVu Sans", 4)};
    for (const auto& runs : {std::span<const TextRun>(short_runs),
                             std::span<const TextRun>(long_runs), std::span<const TextRun>()}) {
        auto line = text_->shape_line(text, 16, runs);
        ASSERT_FALSE(line.has_value());
        EXPECT_EQ(message(line.error()), "the text runs do not cover the text exactly");
        EXPECT_FALSE(text_->shape_text(text, 16, runs, 100).has_value());
    }
    const TextRun runs[] = {run_in("DejaVu Sans", 3)};
    for (const float size : {0.0f, -4.0f, NAN, INFINITY}) {
        auto line = text_->shape_line(text, size, runs);
        ASSERT_FALSE(line.has_value());
        EXPECT_EQ(line.error(), TextError::bad_font_size);
    }

    // Empty text needs no runs, and still is one (empty) line.
    auto empty = text_->shape_line("", 16, {});
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->width(), 0);
    // Offset 5 lies past the end of empty text and clamps to 0. Position 0 has no character to
    // hit, yet the closest lookup still answers with offset 0.
    EXPECT_EQ(empty->x_for_index(5), 0);
    EXPECT_EQ(empty->index_for_x(0), std::nullopt);
    EXPECT_EQ(empty->closest_index_for_x(3), 0u);
    auto empty_text = text_->shape_text("", 16, {}, 50);
    ASSERT_TRUE(empty_text.has_value());
    ASSERT_EQ(empty_text->size(), 1u);
    EXPECT_EQ(empty_text->front().position_for_index(7, 20), (Point{0, 0}));

    // Offsets past the end clamp to the end.
    const ShapedLine line = shape(text);
    EXPECT_EQ(line.x_for_index(99), line.width());

    // Malformed bytes and widths that cannot hold a character still shape.
    const std::string malformed = "a\xFF\xC3(\xE4\xB8 \xF0\x9F\x98";
    // The run counts raw bytes, valid or not, so it covers all 10. They include a byte that never
    // occurs in UTF-8, a lead byte without its continuation, and sequences cut short in the middle
    // and at the end.
    const TextRun malformed_runs[] = {run_in("DejaVu Sans", malformed.size())};
    for (const float width : {-5.0f, 0.0f, NAN, 3.0f}) {
        auto lines = text_->shape_text(malformed, 16, malformed_runs, width);
        ASSERT_TRUE(lines.has_value());
        EXPECT_GE(lines->front().line_count(), 1u);
    }
    // Line breaks inside what is asked to be one line keep it one line.
    const std::string breaks =
        "a\nb\xE2\x80\xA8"
        "c";
    const ShapedLine broken = shape(breaks);
    EXPECT_EQ(broken.layout().stops.back().index, breaks.size());
    // The letter "c" is at byte 6, after "a", a newline, "b" and the three bytes of a line
    // separator. Finding it again by its x shows that the text after both breaks stays on the same
    // line.
    EXPECT_EQ(broken.index_for_x(broken.x_for_index(6)), 6u);

    // A script no installed font covers is shaped into boxes without a font behind them.
    const ShapedLine uncovered = shape("\xE0\xB2\x95\xE0\xB2\xA8\xE0\xB3\x8D\xE0\xB2\xA8");
    // Four characters of three bytes each, so the last stop is at 12 even without a font that
    // covers them.
    EXPECT_EQ(uncovered.layout().stops.back().index, 12u);

    // A run that ends inside a character counts the character to the run it starts in.
    const std::string accented = "\xC3\xA9t\xC3\xA9";
    // The first run ends after one of the two bytes of the first character. The lengths still add
    // up to 5, so the runs cover the text and shaping must succeed.
    const TextRun split[] = {run_in("DejaVu Sans", 1), run_in("DejaVu Serif", 4)};
    EXPECT_TRUE(text_->shape_line(accented, 16, split).has_value());

    const std::vector<uint8_t> garbage = {1, 2, 3, 4};
    auto unreadable = platform_->text_system().add_font(garbage);
    ASSERT_FALSE(unreadable.has_value());
    EXPECT_EQ(message(unreadable.error()), "the font data is not a font that can be read");
}

// Random bytes cut into random runs, wrapped at random widths: every answer stays inside the text.
TEST_F(QtTextSystemTest, RandomBytesShapeWithoutHarm) {
    // A fixed seed gives the same rounds each time, so a failing round number can be reproduced.
    std::mt19937 random(2026);
    const char* const families[] = {"DejaVu Sans", "DejaVu Serif", "Penloft: no such family"};
    for (int round = 0; round < 200; ++round) {
        // From 0 to 47 bytes, so empty text with no runs turns up as well.
        std::string bytes(random() % 48, '\0');
        for (char& byte : bytes) {
            // Mostly the lead and continuation bytes that make or break sequences.
            const uint32_t pick = random() % 4;
            // One byte in four is ASCII on average, and that range includes newlines, so a round
            // can give several paragraphs.
            byte = static_cast<char>(pick == 0 ? random() % 0x80 : 0x80 + random() % 0x80);
        }
        std::vector<TextRun> runs;
        for (size_t covered = 0; covered < bytes.size();) {
            // Runs are 1 to 8 bytes long and the last is cut to what remains, so together they
            // cover the text exactly. They take no account of character borders and may end inside
            // a sequence.
            const size_t len = std::min<size_t>(1 + random() % 8, bytes.size() - covered);
            runs.push_back(run_in(families[random() % 3], len));
            covered += len;
        }
        const float width = static_cast<float>(random() % 200);
        auto lines = text_->shape_text(bytes, 14, runs, width);
        ASSERT_TRUE(lines.has_value()) << round;
        for (const auto& line : *lines) {
            EXPECT_LE(line.len(), bytes.size());
            for (const size_t offset : line.wrap_offsets())
                EXPECT_LE(offset, line.len());
            // Starts left of the line and goes on past its right edge, so both clamped ends are
            // probed as well as the inside.
            for (float x = -5; x < line.layout().width + 5; x += 3) {
                // An exact index must be below the length. A miss counts as 0, and the limit is at
                // least 1 so that a miss on an empty paragraph, 0 < 1, passes.
                EXPECT_LT(line.layout().index_for_x(x).value_or(0),
                          std::max<size_t>(1, line.len()));
                EXPECT_LE(line.layout().closest_index_for_x(x), line.len());
                EXPECT_LE(line.closest_index_for_position({x, x}, 16), line.len());
            }
        }
    }
}

}  // namespace
}  // namespace ui::backend_qt
