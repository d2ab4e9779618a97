#include "penloft/app/shell/status_bar/word_count.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace penloft::app::shell::status_bar {
namespace PENLOFT_FILE_LOCAL {

using Shown = std::shared_ptr<const shared::DocumentText>;

// One block per paragraph, separated by a line feed, as the document view cuts its text.
Shown shown(const std::vector<std::string>& paragraphs) {
    auto text = std::make_shared<shared::DocumentText>();
    for (const std::string& paragraph : paragraphs) {
        if (!text->blocks.empty()) text->text += '\n';
        const uint64_t start = text->text.size();
        text->text += paragraph;
        shared::TextBlock block;
        block.start = start;
        block.end = text->text.size();
        text->blocks.push_back(block);
    }
    text->utf8 = shared::OffsetTable::of(text->text, shared::TextUnit::Utf8);
    return text;
}

TEST(WordCountTest, LabelsFollowTheTextAndTheSelection) {
    struct Case {
        std::vector<std::string> paragraphs;
        std::optional<CountedSelection> selection;
        std::optional<std::string> label;
    };
    const std::vector<Case> cases = {
        {{""}, std::nullopt, std::nullopt},
        {{"  ", "", " "}, std::nullopt, std::nullopt},
        {{"one"}, std::nullopt, "1 word"},
        {{"one two"}, std::nullopt, "2 words"},
        {{"one"}, CountedSelection{0, 3}, "1 of 1 word"},
        {{"a", "b", "c", "d"}, CountedSelection{2, 5}, "2 of 4 words"},
        // Only white space selected: no "0 of".
        {{"a  b"}, CountedSelection{1, 3}, "2 words"},
        // Both partial words count.
        {{"hello world"}, CountedSelection{3, 9}, "2 of 2 words"},
        // Positions are characters: "é" takes two bytes.
        {{"été là", "x"}, CountedSelection{4, 6}, "1 of 3 words"},
        {{"---", "", "a---b well-known"}, std::nullopt, "2 words"},
    };
    for (const Case& c : cases) {
        WordCount count;
        EXPECT_EQ(count.label(shown(c.paragraphs), c.selection), c.label)
            << ::testing::PrintToString(c.paragraphs);
    }
}

TEST(WordCountTest, ThousandsAreGrouped) {
    WordCount count;
    EXPECT_EQ(count.label(shown({std::string(1204 * 2 - 1, ' ')}), std::nullopt), std::nullopt);
    std::string many;
    for (int i = 0; i < 1204; ++i)
        many += "w ";
    EXPECT_EQ(count.label(shown({many}), CountedSelection{0, 73}), "37 of 1,204 words");
}

TEST(WordCountTest, RecountsOnlyTheBlocksAnEditChanged) {
    std::vector<std::string> paragraphs(200, "a long block of several words");
    WordCount count;
    const Shown first = shown(paragraphs);
    EXPECT_EQ(count.label(first, std::nullopt), "1,200 words");
    EXPECT_EQ(count.blocks_recounted(), 200u);

    // The same text again, with or without a selection: nothing is counted.
    EXPECT_EQ(count.label(first, std::nullopt), "1,200 words");
    EXPECT_EQ(count.blocks_recounted(), 0u);

    paragraphs[100] = "a long block of several new words";
    EXPECT_EQ(count.label(shown(paragraphs), std::nullopt), "1,201 words");
    EXPECT_EQ(count.blocks_recounted(), 1u);

    // A new paragraph moves every block after it: everything is counted again.
    paragraphs.insert(paragraphs.begin() + 50, "inserted");
    EXPECT_EQ(count.label(shown(paragraphs), std::nullopt), "1,202 words");
    EXPECT_EQ(count.blocks_recounted(), 201u);
}

TEST(WordCountTest, ASelectionIsCountedAgainWhenTheTextChangesUnderIt) {
    WordCount count;
    EXPECT_EQ(count.label(shown({"one two three"}), CountedSelection{0, 7}), "2 of 3 words");
    EXPECT_EQ(count.label(shown({"onethree four"}), CountedSelection{0, 7}), "1 of 2 words");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::shell::status_bar
