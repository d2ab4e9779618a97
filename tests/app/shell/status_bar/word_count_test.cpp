#include "penloft/app/shell/status_bar/word_count.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "penloft/shared/spans/apply.h"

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
    text->utf16 = shared::OffsetTable::of(text->text, shared::TextUnit::Utf16);
    return text;
}

// `text` with `inserted` typed at character `position` of block `block`, as the view's text
// follows the session's typing.
Shown typed(const Shown& text, size_t block, uint64_t position, std::string inserted) {
    shared::spans::TextSplice splice;
    splice.kind = 1;
    splice.node = core::Ulid{7, block};
    splice.position = position;
    splice.offset_in_node = position - text->char_of_byte(text->blocks[block].start);
    splice.node_length = text->char_of_byte(text->blocks[block].end) -
                         text->char_of_byte(text->blocks[block].start);
    splice.inserted = std::move(inserted);
    auto edited = shared::spans::apply(*text, std::span(&splice, 1), {});
    if (!edited) ADD_FAILURE() << "the typing could not be placed";
    return std::make_shared<const shared::DocumentText>(std::move(*edited));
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

// Typing follows the text it was typed into: only the typed block is read, and a text typed
// from another than the one counted last is counted whole, never patched from the wrong one.
TEST(WordCountTest, TypingRecountsTheTypedBlockOfTheTextCountedLast) {
    const Shown first = shown({"one two", "three", "four five six"});
    WordCount count;
    EXPECT_EQ(count.label(first, std::nullopt), "6 words");
    const Shown more = typed(first, 1, 13, " and");
    EXPECT_EQ(count.label(more, std::nullopt), "7 words");
    EXPECT_EQ(count.blocks_recounted(), 1u);
    const Shown longer = typed(more, 2, 22, "x");
    EXPECT_EQ(count.label(longer, std::nullopt), "7 words");
    EXPECT_EQ(count.blocks_recounted(), 1u);

    // Typed twice since the count: the first typing's blocks are not the second's.
    WordCount behind;
    EXPECT_EQ(behind.label(first, std::nullopt), "6 words");
    const Shown both = typed(typed(first, 0, 3, " more"), 2, 32, " seven");
    EXPECT_EQ(behind.label(both, std::nullopt), "8 words");
    EXPECT_EQ(behind.label(both, std::nullopt), WordCount().label(both, std::nullopt));
}

TEST(WordCountTest, ASelectionIsCountedAgainWhenTheTextChangesUnderIt) {
    WordCount count;
    EXPECT_EQ(count.label(shown({"one two three"}), CountedSelection{0, 7}), "2 of 3 words");
    EXPECT_EQ(count.label(shown({"onethree four"}), CountedSelection{0, 7}), "1 of 2 words");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::shell::status_bar
