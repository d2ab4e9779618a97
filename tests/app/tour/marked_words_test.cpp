// What the marked words step and its clipboard round trip say about marks: the styles every run
// over a word carries, and mark names in their own order.
#include "penloft/app/tour/steps/marked_words.h"
#include "penloft/app/tour/steps/the_clipboard.h"

#include <gtest/gtest.h>

namespace PENLOFT_FILE_LOCAL {

using namespace penloft::app::tour;

// Checks two ways of putting styles into words: drawn_as describes the text runs under a word, and
// mark_names lists the marks of the document. This helper builds a run with a length and no start,
// so a run's place follows from the lengths of those before it. A style is named when every run
// that overlaps the word has it, and the number of those runs is printed too.
ui::TextRun styled(size_t len, float weight, bool italic, bool underline, bool struck) {
    ui::TextRun run;
    run.len = len;
    run.font.weight = weight;
    run.font.style = italic ? ui::FontStyle::Italic : ui::FontStyle::Normal;
    if (underline) run.underline = ui::UnderlineStyle{};
    if (struck) run.strikethrough = ui::StrikethroughStyle{};
    return run;
}

TEST(MarkedWordsStep, NamesOnlyTheStylesEveryRunOverTheWordCarries) {
    // The runs cover 0..10, 10..15, 15..20, 20..25 and 25..30, each without its end. The word
    // 12..18 takes in the second and third, bold italic and underlined italic, so italic alone
    // remains.
    const std::vector<ui::TextRun> runs = {
        styled(10, 400, false, false, false), styled(5, 700, true, false, false),
        styled(5, 400, true, true, false), styled(5, 700, true, true, true),
        styled(5, 400, false, false, false)};
    struct Case {
        const char* name;
        std::pair<uint64_t, uint64_t> word;
        const char* described;
    };
    const Case cases[] = {
        {"inside one plain run", {2, 8}, "plain over 1 run(s)"},
        {"a run's edges touch but do not overlap", {10, 15}, "italic, bold over 1 run(s)"},
        {"across two runs keeps what both carry", {12, 18}, "italic over 2 run(s)"},
        {"all four marks", {21, 24}, "italic, bold, underlined, struck through over 1 run(s)"},
        {"across a marked and a plain run", {22, 27}, "plain over 2 run(s)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(marked_words::drawn_as(runs, c.word), c.described) << c.name;
}

TEST(ClipboardStep, NamesMarksInTheirOwnOrder) {
    using penloft::core::Mark;
    const std::vector<Mark> none;
    // Given in the reverse of the expected order, so printing them as they come would fail.
    const std::vector<Mark> two = {Mark::Deleted, Mark::Emphasis};
    EXPECT_EQ(the_clipboard::mark_names(none), "plain");
    EXPECT_EQ(the_clipboard::mark_names(two), "emphasis, deleted");
}

}  // namespace PENLOFT_FILE_LOCAL
