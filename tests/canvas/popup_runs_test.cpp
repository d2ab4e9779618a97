/*
 * Checks how a popup entry's text is split into styled runs. A test builds a one-entry popup, has
 * `check_entries` fill in the misspelt ranges or sets them by hand, and then asks `text_runs` for
 * the entry by index. Wherever marks or misspelling change, a new run starts.
 */
#include <gtest/gtest.h>

#include "penloft/canvas/popup_runs.h"

namespace penloft::canvas::marks {
namespace PENLOFT_FILE_LOCAL {

// Reports each "teh" as a start and end offset: "teh and teh" gives 0 to 3 and 8 to 11.
class Words final : public ImmediateChecker {
public:
    SpellRanges check_now(std::string_view text) const override {
        SpellRanges found;
        for (size_t at = text.find("teh"); at != std::string_view::npos; at = text.find("teh", at + 1))
            found.emplace_back(at, at + 3);
        return found;
    }
};

PopupEntries popup(std::string text, std::vector<shared::MarkSpan> spans = {}) {
    PopupEntries entries;
    shared::alternatives::AlternativeEntry entry;
    entry.text = std::make_shared<const std::string>(std::move(text));
    entry.spans = std::make_shared<const std::vector<shared::MarkSpan>>(std::move(spans));
    entries.entries.push_back(entry);
    return entries;
}

ui::TextRun base_run() {
    ui::TextRun run;
    run.font = ui::font("DejaVu Sans Mono");
    run.color = ui::black();
    return run;
}

const ui::Hsla kRed{0, 1, 0.5f, 1};

TEST(PopupRuns, PlainTextIsOneRunInTheBaseStyle) {
    auto entries = popup("plain words");
    check_entries(entries, Words{});
    const auto runs = text_runs(entries, 0, base_run(), kRed);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].len, 11u);
    EXPECT_FALSE(runs[0].underline.has_value());
    // The popup has one entry, so index 1 is past the end and gives no runs.
    EXPECT_TRUE(text_runs(entries, 1, base_run(), kRed).empty());
}

TEST(PopupRuns, MisspeltWordsAreWavedUnlessUnderlined) {
    auto entries = popup("teh and teh", {{8, 11, core::Mark::Underline}});
    check_entries(entries, Words{});
    const auto runs = text_runs(entries, 0, base_run(), kRed);
    // The runs are 3, 5 and 3 bytes long. Both outer words are misspelt, but the mark on the last
    // wins and its line is straight.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].len, 3u);
    ASSERT_TRUE(runs[0].underline.has_value());
    EXPECT_TRUE(runs[0].underline->wavy);
    EXPECT_EQ(runs[0].underline->color, kRed);
    EXPECT_FALSE(runs[1].underline.has_value());
    ASSERT_TRUE(runs[2].underline.has_value());
    EXPECT_FALSE(runs[2].underline->wavy);
}

TEST(PopupRuns, RangesThatCutACharacterOrOverlapAreIgnored) {
    auto entries = popup("\u00e9teh");
    // The first letter takes two bytes, so the text is 5 bytes long. 1 to 3 starts inside that
    // letter, 3 to 4 overlaps the range before it and 4 to 9 runs past the end. That leaves 2 to
    // 4, and so runs of 2, 2 and 1 bytes.
    entries.misspelt = {{{1, 3}, {2, 4}, {3, 4}, {4, 9}}};
    const auto runs = text_runs(entries, 0, base_run(), kRed);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].len, 2u);
    EXPECT_TRUE(runs[1].underline.has_value());
    EXPECT_FALSE(runs[2].underline.has_value());
}

}  // namespace
}  // namespace penloft::canvas::marks
