#include <gtest/gtest.h>

#include "penloft/canvas/shape_key.h"
#include "penloft/canvas/spelling/spelling_cache.h"
#include "tests/canvas/scripted_checker.h"

namespace penloft::canvas {
namespace PENLOFT_FILE_LOCAL {

using testing::ScriptedChecker;

std::vector<shared::SharedText> texts(std::initializer_list<const char*> items) {
    std::vector<shared::SharedText> out;
    for (const char* item : items)
        out.emplace_back(item);
    return out;
}

SpellRanges ranges_of(const std::optional<SharedRanges>& answer) {
    return answer && *answer ? **answer : SpellRanges{{999, 999}};
}

TEST(TextKey, HashesTheBytesAndTheGeneration) {
    // Keys are what answers are filed under: their values are fixed.
    EXPECT_EQ(text_key("", 0).hash, 0x30406ea523c53defull);
    EXPECT_EQ(text_key("teh cat", 0).hash, 0x7074b7a4b282ae8eull);
    EXPECT_EQ(text_key("The quick brwn fox jumpd over teh lazy dog.", 0).hash, 0x8b414ecb814680d1ull);
    EXPECT_EQ(text_key("teh cat", 0), text_key("teh cat", 0));
    EXPECT_NE(text_key("teh cat", 0), text_key("teh cat", 1));
    EXPECT_NE(text_key("teh cat", 0).hash, text_key("teh cta", 0).hash);
    // The closing 0xFF keeps the empty text apart from the hash of no bytes at all.
    EXPECT_NE(text_key("", 0).hash, text_key("\xFF", 0).hash);
    // Hashed in place, the key is the hash of the text and 0xFF joined, on both sides of the
    // eight-byte blocks.
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    for (size_t length = 0; length <= letters.size(); ++length) {
        const std::string joined = letters.substr(0, length) + "\xFF";
        EXPECT_EQ(text_key(letters.substr(0, length), 7),
                  (TextKey{siphash13({reinterpret_cast<const uint8_t*>(joined.data()), joined.size()}), 7}))
            << length;
    }
}

TEST(SoundRanges, DropWhatCannotBeAWordOfTheText) {
    // "caf\u00e9 teh": "é" is bytes 3..5.
    const std::string text = "caf\u00e9 teh";
    const struct {
        const char* name;
        SpellRanges given;
        SpellRanges kept;
    } cases[] = {
        {"sound ranges stay in order", {{0, 5}, {6, 9}}, {{0, 5}, {6, 9}}},
        {"past the end", {{6, 10}}, {}},
        {"far past the end", {{100, 200}}, {}},
        {"reversed", {{9, 6}}, {}},
        {"empty", {{6, 6}}, {}},
        {"inside a character", {{0, 4}}, {}},
        {"starting inside a character", {{4, 9}}, {}},
        {"overlapping an earlier one", {{0, 5}, {4, 9}, {6, 9}}, {{0, 5}, {6, 9}}},
        {"before an earlier one", {{6, 9}, {0, 5}}, {{6, 9}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sound_ranges(text, c.given), c.kept) << c.name;
}

TEST(SpellingCache, AsksOncePerDistinctTextAndGeneration) {
    ScriptedChecker checker({"teh"});
    SpellingCache cache;
    const auto asked = texts({"teh cat", "a dog", "teh cat"});
    const auto first = cache.answers(asked, checker, false);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(ranges_of(first[0]), (SpellRanges{{0, 3}}));
    EXPECT_EQ(ranges_of(first[1]), SpellRanges{});
    EXPECT_EQ(first[2]->get(), first[0]->get());
    EXPECT_EQ(checker.asked, 2);
    EXPECT_EQ(cache.checks(), 2u);

    cache.answers(asked, checker, true);
    EXPECT_EQ(checker.asked, 2);
    checker.generation_value = 1;
    cache.answers(asked, checker, true);
    EXPECT_EQ(checker.asked, 4);
}

TEST(SpellingCache, QueuesAWaitingTextOnceAndTellsWhetherTheScreenAskedForIt) {
    ScriptedChecker checker({"wrod"});
    checker.later = {"one wrod", "two wrod"};
    SpellingCache cache;
    const auto asked = texts({"one wrod", "two wrod"});
    EXPECT_FALSE(cache.answers({asked.begin(), 1}, checker, false)[0]);
    EXPECT_FALSE(cache.answers(asked, checker, true)[0]);
    // Asked again, on screen or not, a waiting text is not queued twice.
    cache.answers(asked, checker, false);
    EXPECT_EQ(checker.asked, 2);
    EXPECT_TRUE(cache.is_queued(text_key("one wrod", 0)));
    auto queue = cache.take_queue();
    ASSERT_EQ(queue.size(), 2u);
    EXPECT_TRUE(cache.take_queue().empty());
    EXPECT_FALSE(cache.is_queued(text_key("one wrod", 0)));
    EXPECT_TRUE(cache.is_waiting(text_key("one wrod", 0)));

    // "two wrod" was first asked by the sweep, then on screen.
    EXPECT_TRUE(cache.apply_answer({queue[1].second, {{4, 8}}}));
    EXPECT_TRUE(cache.apply_answer({queue[0].second, {{4, 8}}}));
    EXPECT_FALSE(cache.is_waiting(queue[0].second));
    EXPECT_EQ(ranges_of(cache.lookup("two wrod", 0)), (SpellRanges{{4, 8}}));
    // A second answer to the same text, or one to a text never asked, is dropped: nothing tells
    // which text it belongs to.
    EXPECT_FALSE(cache.apply_answer({queue[1].second, {{0, 3}}}));
    EXPECT_EQ(ranges_of(cache.lookup("two wrod", 0)), (SpellRanges{{4, 8}}));
    EXPECT_FALSE(cache.apply_answer({text_key("late", 0), {}}));
    EXPECT_FALSE(cache.lookup("late", 0));
}

TEST(SpellingCache, OnlyASweepQuestionLeavesTheScreenAlone) {
    ScriptedChecker checker({});
    checker.later = {"off screen"};
    SpellingCache cache;
    cache.answers(texts({"off screen"}), checker, true);
    auto queue = cache.take_queue();
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_FALSE(cache.apply_answer({queue[0].second, {}}));
}

TEST(SpellingCache, AnAnswerIsFiledWithItsTextAndCheckedOnEveryHit) {
    ScriptedChecker checker({"dgo"});
    SpellingCache cache;
    cache.answers(texts({"the dgo"}), checker, false);
    const TextKey key = text_key("the dgo", 0);
    EXPECT_EQ(ranges_of(cache.lookup(key, "the dgo")), (SpellRanges{{4, 7}}));
    // Another text whose hash met this one's finds no answer under the key.
    EXPECT_FALSE(cache.lookup(key, "teh cat"));
}

TEST(SpellingCache, KeepsUnsoundAnswersOutOfItsResults) {
    ScriptedChecker checker({});
    checker.later = {"caf\u00e9"};
    SpellingCache cache;
    cache.answers(texts({"caf\u00e9"}), checker, false);
    auto queue = cache.take_queue();
    ASSERT_EQ(queue.size(), 1u);
    cache.apply_answer({queue[0].second, {{0, 4}, {5, 3}, {0, 99}}});
    EXPECT_EQ(ranges_of(cache.lookup("caf\u00e9", 0)), SpellRanges{});
}

TEST(SpellingCache, RetainKeepsOnlyTheTextsItWasAskedAbout) {
    ScriptedChecker checker({"teh"});
    SpellingCache cache;
    cache.answers(texts({"teh a", "teh b"}), checker, false);
    const auto kept = cache.retain(texts({"teh b", "new", "teh b"}), 0);
    EXPECT_FALSE(kept[1]);
    EXPECT_EQ(ranges_of(kept[0]), (SpellRanges{{0, 3}}));
    EXPECT_EQ(ranges_of(kept[2]), (SpellRanges{{0, 3}}));
    EXPECT_FALSE(cache.lookup("teh a", 0));
    EXPECT_TRUE(cache.lookup("teh b", 0));
    // Under another generation nothing is kept.
    EXPECT_FALSE(cache.retain(texts({"teh b"}), 1)[0]);
    EXPECT_FALSE(cache.lookup("teh b", 0));
}

TEST(SpellingCache, RetainHashesOnlyTextsItHasNotSeenInPlace) {
    ScriptedChecker checker({"teh"});
    SpellingCache cache;
    std::vector<shared::SharedText> blocks = texts({"teh a", "teh b", "teh c"});
    cache.answers(blocks, checker, false);
    cache.retain(blocks, 0);
    const uint64_t first = cache.texts_hashed();
    EXPECT_EQ(first, 3u);
    // An edit replaces one block's buffer; the others come back as they were.
    blocks[1] = shared::SharedText("teh bb");
    auto kept = cache.retain(blocks, 0);
    EXPECT_EQ(cache.texts_hashed(), first + 1);
    EXPECT_EQ(ranges_of(kept[0]), (SpellRanges{{0, 3}}));
    EXPECT_FALSE(kept[1]);
    EXPECT_EQ(ranges_of(kept[2]), (SpellRanges{{0, 3}}));
    // Equal bytes in another buffer, a block moved, or another generation: hashed again.
    blocks = {shared::SharedText("teh a"), blocks[2], blocks[1]};
    kept = cache.retain(blocks, 0);
    EXPECT_EQ(cache.texts_hashed(), first + 4);
    EXPECT_EQ(ranges_of(kept[0]), (SpellRanges{{0, 3}}));
    EXPECT_EQ(ranges_of(kept[1]), (SpellRanges{{0, 3}}));
    EXPECT_FALSE(cache.retain(blocks, 1)[0]);
    EXPECT_EQ(cache.texts_hashed(), first + 7);
}

TEST(NoChecker, FindsNothingAtOnce) {
    NoChecker checker;
    SpellingCache cache;
    const auto answers = cache.answers(texts({"teh wrod"}), checker, false);
    EXPECT_EQ(ranges_of(answers[0]), SpellRanges{});
    EXPECT_TRUE(checker.guesses("teh").empty());
    checker.learn("teh");
    EXPECT_EQ(checker.generation(), 0u);
    EXPECT_TRUE(cache.take_queue().empty());
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::canvas
