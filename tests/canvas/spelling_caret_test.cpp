/*
 * Drives a document view with a word checker and checks what the user gets from it: waves under
 * misspelt words, the word found at the caret, learning, ignoring and replacing it, and the
 * exemption of a word still being typed. Checker answers are picked up by frames, so tests set a
 * checker, settle, and then move the caret or read the waves. The last tests cover the secondary
 * press, which places the caret and selects a choice point before the menu opens.
 */
#include <gtest/gtest.h>

#include "penloft/canvas/blocks.h"
#include "penloft/canvas/spelling/hunspell_checker.h"
#include "tests/canvas/scripted_checker.h"
#include "tests/canvas/view_fixture.h"

namespace penloft::canvas::document {
namespace PENLOFT_FILE_LOCAL {

using canvas::testing::ScriptedChecker;

// "The quick brwn fox jumpd over teh lazy dog." with its misspelt words at 10..14, 19..24 and
// 30..33.
constexpr const char* kFixture = "The quick brwn fox jumpd over teh lazy dog.";

class SpellingAtCaretTest : public canvas::testing::ViewTest {
protected:
    // Runs `f(DocumentView&, Context&)` as an update of the view, drawing no frame.
    template <class F>
    decltype(auto) update(F f) {
        return view_->update(app(), [&](DocumentView& view, ui::Context<DocumentView>& cx) { return f(view, cx); });
    }
    // The fixture is the first paragraph, so offsets in the document are also offsets in kFixture.
    // Events are cleared last, so that a test sees just those it causes itself.
    void open_fixture(std::shared_ptr<WordChecker> checker) {
        open_paragraphs({kFixture, "A second paragraph."});
        update([&](DocumentView& view, auto& cx) { view.set_checker(std::move(checker), cx); });
        clear_events();
    }
    // Frames, until the waves stop changing and nothing waits for the checker.
    void settle() {
        // Gives up after 400 turns without failing, so a checker that does not answer shows up in
        // the caller's own expectations.
        for (int turn = 0; turn < 400; ++turn) {
            frame();
            platform_.manual_dispatcher().run_until_idle();
            // Before the first question nothing is sweeping or waiting either; the count of checks
            // keeps that state from passing for a finished one.
            if (!view().sweeping() && view().spell_cache()->checks() > 0 && !waiting()) {
                // The last answer may have come after the frame: draw its waves.
                frame();
                return;
            }
            platform_.manual_dispatcher().wait_and_run(std::chrono::milliseconds(10));
        }
    }
    bool waiting() {
        const auto& cache = *view().spell_cache();
        // The key holds the current generation, so after a learn or ignore this asks about the new
        // question, not the old one.
        return cache.is_waiting(text_key(kFixture, view().checker()->generation()));
    }
    void caret_to(uint64_t offset) {
        update([&](DocumentView& view, auto& cx) { view.move_caret_to(offset, true, false, true, cx); });
    }
    // Cuts the answer for the first block out of kFixture, so it is right only while that block
    // still holds the fixture text. No answer yet and no misspelt word both give an empty list;
    // call settle first to tell them apart.
    std::vector<std::string> waved_words() {
        std::vector<std::string> words;
        const auto& results = view().layout_cell()->spell_state.main.results();
        if (results.empty() || !results[0]) return words;
        for (const auto& [start, end] : **results[0])
            words.emplace_back(std::string_view(kFixture).substr(start, end - start));
        return words;
    }
};

TEST_F(SpellingAtCaretTest, TheDictionaryWavesTheMisspeltWordsOfAFixture) {
    auto found = find_dictionary("en_US", dictionary_folders(""));
    ASSERT_TRUE(found) << found.error().message();
    // The process id keeps test runs going on at the same time out of each other's words.
    const auto words = std::filesystem::temp_directory_path() / ("penloft-waves-" + std::to_string(::getpid()));
    open_fixture(std::make_shared<HunspellChecker>(*found, words));
    settle();
    EXPECT_EQ(waved_words(), (std::vector<std::string>{"brwn", "jumpd", "teh"}));
    EXPECT_EQ(view().geometry().spelling_rects.size(), 3u);
    caret_to(31);
    const auto misspelt = view().misspelling_at_caret();
    ASSERT_TRUE(misspelt);
    const auto guesses = view().checker()->guesses(misspelt->word);
    // The order and number of guesses depend on the installed dictionary, so the test asks only
    // that "the" is among them.
    EXPECT_NE(std::ranges::find(guesses, "the"), guesses.end());
    std::filesystem::remove_all(words);
}

TEST_F(SpellingAtCaretTest, TheCaretFindsAWordFromItsStartToItsEnd) {
    open_fixture(std::make_shared<ScriptedChecker>(std::set<std::string>{"brwn", "jumpd", "teh"}));
    // ScriptedChecker answers as soon as it is asked, but update draws no frame and so nothing has
    // been asked yet.
    EXPECT_FALSE(view().misspelling_at_caret()) << "before any answer";
    settle();
    // The caret counts as in the word at both ends: "brwn" is 10..14 and is found at 14, after its
    // last letter. At 9 and 15 one space lies between the caret and the word, and nothing is
    // found.
    const struct {
        uint64_t caret;
        std::optional<std::string> word;
    } cases[] = {
        {9, std::nullopt}, {10, "brwn"}, {12, "brwn"}, {14, "brwn"}, {15, std::nullopt},
        {30, "teh"},       {33, "teh"},  {34, std::nullopt},
    };
    for (const auto& c : cases) {
        caret_to(c.caret);
        const auto misspelt = view().misspelling_at_caret();
        EXPECT_EQ(misspelt ? std::optional(misspelt->word) : std::nullopt, c.word) << c.caret;
        if (misspelt && misspelt->word == "teh") {
            EXPECT_EQ(misspelt->range, (CharRange{30, 33}));
        }
    }
    // With spelling off no word is found at the caret, so learning has nothing to take and sends
    // no event.
    update([](DocumentView& view, auto& cx) { view.set_spelling(false, cx); });
    caret_to(12);
    EXPECT_FALSE(view().misspelling_at_caret());
    update([&](DocumentView& view, auto& cx) { view.learn_spelling(window(), cx); });
    EXPECT_TRUE(events.empty());
}

TEST_F(SpellingAtCaretTest, LearnAndIgnoreTakeTheWordOffAndSaySo) {
    auto checker = std::make_shared<ScriptedChecker>(std::set<std::string>{"brwn", "jumpd", "teh"});
    open_fixture(checker);
    settle();
    caret_to(12);
    update([&](DocumentView& view, auto& cx) { view.learn_spelling(window(), cx); });
    // Under the new generation nothing is known until the next frame asks again.
    caret_to(20);
    EXPECT_FALSE(view().misspelling_at_caret());
    settle();
    EXPECT_EQ(waved_words(), (std::vector<std::string>{"jumpd", "teh"}));
    // The caret is still at 20, inside "jumpd" (19..24), so that is the word ignored.
    update([&](DocumentView& view, auto& cx) { view.ignore_spelling(window(), cx); });
    EXPECT_EQ(events, (std::vector<ViewEvent>{ViewEvent::WordLearned, ViewEvent::WordIgnored}));
    settle();
    EXPECT_EQ(waved_words(), (std::vector<std::string>{"teh"}));
    // Off a misspelt word there is nothing to learn.
    caret_to(2);
    update([&](DocumentView& view, auto& cx) { view.learn_spelling(window(), cx); });
    EXPECT_EQ(events.size(), 2u);
    // One step for the learn and one for the ignore; the learn at offset 2, in "The", left it
    // alone.
    EXPECT_EQ(checker->generation(), 2u);
}

TEST_F(SpellingAtCaretTest, AGuessReplacesExactlyItsWordWhileTheRangeStillHoldsIt) {
    open_fixture(std::make_shared<ScriptedChecker>(std::set<std::string>{"brwn", "jumpd", "teh"}));
    settle();
    caret_to(31);
    const auto misspelt = view().misspelling_at_caret();
    ASSERT_TRUE(misspelt);
    const auto replace = [&](Column column, CharRange range, std::string word) {
        return update([&](DocumentView& view, auto& cx) { return view.replace_word(column, range, word, "the", cx); });
    };
    const Column main{ColumnKind::Main, {}};
    const Column second{ColumnKind::Second, {}};
    EXPECT_FALSE(replace(second, misspelt->range, misspelt->word)) << "the word's column is not open";
    EXPECT_FALSE(replace(main, {30, 34}, misspelt->word)) << "the range holds more than the word";
    EXPECT_FALSE(replace(main, {30, 300}, misspelt->word)) << "the range runs past the text";
    EXPECT_FALSE(replace(main, {33, 30}, misspelt->word)) << "the range runs backwards";
    EXPECT_TRUE(events.empty());
    // The range 30..33 holds exactly "teh". The replacement is as long as the word, so afterwards
    // the range is still valid and only comparing its text can stop a second replacement.
    EXPECT_TRUE(replace(main, misspelt->range, misspelt->word));
    EXPECT_EQ(text(), "The quick brwn fox jumpd over the lazy dog.\n\nA second paragraph.");
    EXPECT_EQ(events, std::vector<ViewEvent>{ViewEvent::WordReplaced});
    // The same guess picked again finds "the" where "teh" was, and leaves it.
    EXPECT_FALSE(replace(main, misspelt->range, misspelt->word));
    EXPECT_EQ(text(), "The quick brwn fox jumpd over the lazy dog.\n\nA second paragraph.");
    EXPECT_EQ(events.size(), 1u);
}

TEST_F(SpellingAtCaretTest, TheWordBeingTypedKeepsItsExemptionOnlyWhileTheCaretStaysInIt) {
    open_fixture(std::make_shared<ScriptedChecker>(std::set<std::string>{}));
    // Typing "x" after "brwn" makes "brwnx" (10..15) the word being typed.
    const struct {
        uint64_t caret;
        bool kept;
    } cases[] = {{15, true}, {12, true}, {10, true}, {16, false}, {9, false}};
    // Each case opens the fixture afresh, since the typed "x" and a lost exemption would otherwise
    // carry over to the next. At 15 the caret is at the end of "brwnx" and keeps it; at 16 it is
    // past the space and does not.
    for (const auto& c : cases) {
        open_fixture(std::make_shared<ScriptedChecker>(std::set<std::string>{}));
        caret_to(14);
        update([](DocumentView& view, auto& cx) { view.type_text(std::nullopt, "x", cx); });
        ASSERT_EQ(view().typing_word(), (WordBeingTyped{Column{}, 10, 15}));
        caret_to(c.caret);
        EXPECT_EQ(view().typing_word().has_value(), c.kept) << c.caret;
    }
}

// "Before " then a choice point showing "one", then " after": a right press and the menu.
class SecondaryPressTest : public canvas::testing::ViewTest {
protected:
    void SetUp() override {
        // "Before " takes 0..7 and the shown "one" 7..10, so offset 8 lies in the choice point and
        // offset 2 in plain text.
        open(shared::fixture::document_of({shared::fixture::text("Before "), shared::fixture::alt({"one", "two"}),
                                           shared::fixture::text(" after")}));
        ASSERT_EQ(text(), "Before one after");
        alternative_ = view().shown()->regions.at(0).alt;
    }
    // The window point in the middle of the line at the character `offset`.
    ui::Point point_at(uint64_t offset) {
        const FrameGeometry geometry = view().geometry();
        const auto& blocks = geometry.main_shape_parts.placed->blocks;
        const ui::Point top = blocks::caret_point(blocks, offset, false);
        // The caret point is relative to the column, so the area's origin is added. The few pixels
        // more put the press inside the line and just right of the caret place, not on an edge.
        return {geometry.main_area.origin.x + top.x + 3, geometry.main_area.origin.y + top.y + 5};
    }
    void press(uint64_t offset) {
        act([&](DocumentView& view, auto& cx) { view.secondary_press(point_at(offset), window(), cx); });
    }

    core::Ulid alternative_;
};

TEST_F(SecondaryPressTest, APressPlacesTheCaretAndSelectsTheChoicePointUnderIt) {
    press(8);
    EXPECT_EQ(view().active_alt(), alternative_);
    EXPECT_EQ(caret(), 8u);
    press(2);
    EXPECT_EQ(view().active_alt(), std::nullopt);
    EXPECT_EQ(caret(), 2u);
}

TEST_F(SecondaryPressTest, APressInsideTheSelectionKeepsItForTheMenu) {
    place(1);
    act([](DocumentView& view, auto& cx) { view.move_caret_to(5, true, true, false, cx); });
    // The selection is 1..5 with the caret at its moving end. A press at 3 leaves both as they
    // are, so the caret stays at 5 and does not go to 3.
    press(3);
    EXPECT_EQ(selection(), std::pair(uint64_t(1), uint64_t(5)));
    EXPECT_EQ(caret(), 5u);
    // Its end is outside.
    press(5);
    EXPECT_FALSE(selection());
    EXPECT_EQ(caret(), 5u);
}

TEST_F(SecondaryPressTest, APressInTheSecondColumnMovesTheCaretThereAndSelectsNoChoicePoint) {
    place(8);
    act([](DocumentView& view, auto& cx) { view.compare(cx); });
    ASSERT_TRUE(view().second());
    // Selects the choice point in the main column first, so that finding none at the end shows the
    // press in the second column cleared it.
    press(8);
    ASSERT_EQ(view().active_alt(), alternative_);
    const FrameGeometry geometry = view().geometry();
    ASSERT_TRUE(geometry.second);
    // point_at measures in the main column, so the point is worked out here from the second
    // column's own blocks and area.
    const ui::Point top = blocks::caret_point(geometry.second->shape_parts.placed->blocks, 8, false);
    const ui::Point at{geometry.second->area.origin.x + top.x + 3, geometry.second->area.origin.y + top.y + 5};
    act([&](DocumentView& view, auto& cx) { view.secondary_press(at, window(), cx); });
    EXPECT_EQ(view().column().kind, ColumnKind::Second);
    EXPECT_EQ(view().active_alt(), std::nullopt);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::canvas::document
