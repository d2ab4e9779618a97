/*
 * Checks spelling from the bottom up: choosing a language from locale settings, finding its
 * dictionary files, cutting text into words, and asking Hunspell about them at once or through a
 * pending answer. Misspellings come back as byte ranges, which words_of turns into words for
 * comparison. Tests that touch files get a folder of their own; the checker keeps learned and
 * ignored words there, so a second one opened on the same folder knows what the first was told.
 * The Hunspell tests need an en_US dictionary in the system folder.
 */
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "penloft/canvas/spelling/dictionary.h"
#include "penloft/canvas/spelling/hunspell_checker.h"
#include "penloft/canvas/spelling/word_cuts.h"

namespace penloft::canvas {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;

// Ranges are half-open byte offsets into text. The words are copied out, so the result does not
// depend on text staying alive.
std::vector<std::string> words_of(std::string_view text, const SpellRanges& ranges) {
    std::vector<std::string> words;
    for (const auto& [start, end] : ranges)
        words.emplace_back(text.substr(start, end - start));
    return words;
}

// The first setting that is not empty decides, in the order of the arguments, and anything from
// "." or "@" on is dropped. "C" also decides: it gives en_US and does not fall through to the
// fr_FR behind it. Values that are no plain locale name, such as a path or one with a blank, give
// en_US too.
TEST(DictionaryLanguage, FollowsTheEnvironmentElseUsEnglish) {
    const struct {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        const char* language;
    } cases[] = {
        {"", "", "", "en_US"},
        {"", "", "de_DE.UTF-8", "de_DE"},
        {"", "fr_FR@euro", "de_DE.UTF-8", "fr_FR"},
        {"en_GB.UTF-8", "fr_FR", "de_DE", "en_GB"},
        {"C", "fr_FR", "", "en_US"},
        {"POSIX.UTF-8", "", "", "en_US"},
        {"", "", "../../etc/passwd", "en_US"},
        {"", "", "de DE", "en_US"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dictionary_language(c.lc_all, c.lc_messages, c.lang), c.language)
            << c.lc_all << "|" << c.lc_messages << "|" << c.lang;
    }
}

TEST(DictionaryFolders, SearchDicpathBeforeTheSystemFolder) {
    EXPECT_EQ(dictionary_folders(""), (std::vector<fs::path>{"/usr/share/hunspell"}));
    // Empty entries between or after colons are dropped, and the system folder stays last so that
    // a user's folder wins.
    EXPECT_EQ(dictionary_folders("/a::/b:"), (std::vector<fs::path>{"/a", "/b", "/usr/share/hunspell"}));
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folder.
        folder_ = fs::temp_directory_path() /
                  ("penloft-spelling-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier run under the same name would bring old word files into the
        // test.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

using FindDictionary = TempFolder;

// The folder "half" has the .aff without the .dic, so the search must pass it over although it
// comes first.
TEST_F(FindDictionary, TakesTheFirstFolderWithBothFilesAndNamesTheMissingOne) {
    fs::create_directories(folder_ / "half");
    fs::create_directories(folder_ / "whole");
    std::ofstream(folder_ / "half" / "xx_YY.aff") << "SET UTF-8\n";
    std::ofstream(folder_ / "whole" / "xx_YY.aff") << "SET UTF-8\n";
    std::ofstream(folder_ / "whole" / "xx_YY.dic") << "0\n";
    const auto found = find_dictionary("xx_YY", {folder_ / "half", folder_ / "whole"});
    ASSERT_TRUE(found);
    EXPECT_EQ(found->dic, folder_ / "whole" / "xx_YY.dic");

    const auto missing = find_dictionary("zz_ZZ", {folder_ / "half", folder_ / "whole"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(),
              "no dictionary for zz_ZZ: zz_ZZ.aff and zz_ZZ.dic are in none of " +
                  (folder_ / "half").string() + ", " + (folder_ / "whole").string());
}

// Accented letters take two bytes in UTF-8 and the curly apostrophe three, so ranges counted in
// characters would cut the wrong text: "café" is bytes 0 to 5 and the next word starts at 6. Both
// kinds of apostrophe stay inside a word, while a hyphen parts two.
TEST(WordRanges, CutWordsAtUnicodeBoundariesInBytes) {
    const struct {
        const char* text;
        std::vector<std::string> words;
    } cases[] = {
        {"", {}},
        {"  ,. ", {}},
        {"The cat's hat.", {"The", "cat's", "hat"}},
        {"caf\u00e9 na\u00efve \u2014 r\u00e9sum\u00e9", {"caf\u00e9", "na\u00efve", "r\u00e9sum\u00e9"}},
        {"don\u2019t stop", {"don\u2019t", "stop"}},
        {"one-two", {"one", "two"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(words_of(c.text, word_ranges(c.text)), c.words) << c.text;
}

TEST(MisspeltWords, AskOnlyAboutWordsWithoutDigits) {
    // Recording each question shows that "2026" and "b4" are left out before the callback is
    // asked, not merely accepted by it. The callback returns true for a word that is spelt right.
    std::vector<std::string> asked;
    const std::string text = "teh 2026 b4 wrod";
    const auto misspelt = misspelt_words(text, [&](std::string_view word) {
        asked.emplace_back(word);
        return word != "teh" && word != "wrod";
    });
    EXPECT_EQ(words_of(text, misspelt), (std::vector<std::string>{"teh", "wrod"}));
    EXPECT_EQ(asked, (std::vector<std::string>{"teh", "wrod"}));
}

// With the US English dictionary of the system.
class HunspellCheckerTest : public TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        // An empty search path leaves just the system folder, whatever DICPATH says. If nothing is
        // found the assertion fails here and GoogleTest skips the test body.
        auto found = find_dictionary("en_US", dictionary_folders(""));
        ASSERT_TRUE(found) << found.error().message();
        dictionary_ = *found;
    }
    // Each call builds a new checker on the same folder, which is how a test sees what an earlier
    // checker stored.
    std::unique_ptr<HunspellChecker> open() { return std::make_unique<HunspellChecker>(dictionary_, folder_); }

    // Takes the answer out of either form. A pending one is polled up to 1000 times with 5 ms
    // between, so about five seconds at least before giving up. A failed answer and one that never
    // came both give nullopt.
    static std::optional<SpellRanges> wait_for(ReadyOrPending answer) {
        if (auto* ready = std::get_if<SpellRanges>(&answer)) return *ready;
        auto& pending = std::get<PendingAnswer>(answer);
        for (int tries = 0; tries < 1000; ++tries) {
            // The outer optional is empty while nothing has arrived; the inner result holds either
            // the ranges or the channel's error.
            if (auto received = pending.try_receive()) {
                if (!*received) return std::nullopt;
                return **received;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    }

    DictionaryFiles dictionary_;
};

constexpr std::string_view kFixture = "The quick brwn fox jumpd over teh lazy dog\u2019s kennel in 2026.";

TEST_F(HunspellCheckerTest, FindsTheMisspeltWordsAtOnceAndLater) {
    auto checker = open();
    EXPECT_EQ(words_of(kFixture, checker->check(kFixture)), (std::vector<std::string>{"brwn", "jumpd", "teh"}));
    const auto later = wait_for(checker->check_if_ready(kFixture));
    ASSERT_TRUE(later);
    EXPECT_EQ(words_of(kFixture, *later), (std::vector<std::string>{"brwn", "jumpd", "teh"}));
    // Checking does not change the generation; learning and ignoring do.
    EXPECT_EQ(checker->generation(), 0u);
}

TEST_F(HunspellCheckerTest, GuessesRepairTheWord) {
    auto checker = open();
    const auto guesses = checker->guesses("teh");
    EXPECT_NE(std::ranges::find(guesses, "the"), guesses.end());
}

TEST_F(HunspellCheckerTest, LearnedAndIgnoredWordsPassAndOutliveTheChecker) {
    {
        auto checker = open();
        checker->learn("brwn");
        EXPECT_EQ(checker->generation(), 1u);
        checker->ignore("jumpd");
        EXPECT_EQ(checker->generation(), 2u);
        EXPECT_EQ(words_of(kFixture, checker->check(kFixture)), (std::vector<std::string>{"teh"}));
        // Words that could not be one line of the file are refused.
        checker->learn("two\nlines");
        checker->learn("");
        // Neither refused word raised the generation, which still counts just the two accepted
        // changes.
        EXPECT_EQ(checker->generation(), 2u);
    }
    std::ifstream learned(folder_ / HunspellChecker::kLearnedFile);
    // The ignored word is not in this file, yet the reopened checker accepts it as well, so it is
    // stored apart from the learned ones.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(learned), {}), "brwn\n");
    auto reopened = open();
    EXPECT_EQ(words_of(kFixture, reopened->check(kFixture)), (std::vector<std::string>{"teh"}));
    // Only what was ignored stays out of the guesses.
    const auto guesses = reopened->guesses("brwnn");
    EXPECT_NE(std::ranges::find(guesses, "brwn"), guesses.end());
    // Saving must leave no other kind of file behind, such as a half-written copy.
    for (const auto& file : fs::directory_iterator(folder_))
        EXPECT_EQ(file.path().extension(), ".txt") << file.path();
}

TEST_F(HunspellCheckerTest, AnswersStillOwedWhenItGoesCountAsFailed) {
    auto checker = open();
    std::vector<ReadyOrPending> answers;
    // The number makes each text different. The std::get below throws if one of the answers was
    // ready at once, so all of them have to be pending.
    for (int i = 0; i < 200; ++i)
        answers.push_back(checker->check_if_ready(std::string(kFixture) + std::to_string(i)));
    // Once the checker is gone each answer must be settled: one try_receive without waiting has to
    // find either ranges or SenderDropped.
    checker.reset();
    for (auto& answer : answers) {
        auto& pending = std::get<PendingAnswer>(answer);
        const auto received = pending.try_receive();
        ASSERT_TRUE(received);
        if (!*received) {
            EXPECT_EQ(received->error().kind(), ui::ChannelError::Kind::SenderDropped);
        }
    }
}

TEST_F(TempFolder, WithoutADictionaryTheCheckerSaysWhichOneIsMissing) {
    const char* saved_lang = std::getenv("LANG");
    // Copied because the setenv below may overwrite the string that getenv points to.
    const std::string lang = saved_lang ? saved_lang : "";
    ::setenv("DICPATH", folder_.c_str(), 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    ::setenv("LANG", "xx_YY.UTF-8", 1);
    // Only the environment's folders are searched here, and the system's has no xx_YY.
    ::testing::internal::CaptureStderr();
    // The temporary folder serves as both the store and the DICPATH folder, and it is empty, so
    // the search runs through both folders and fails.
    const auto checker = open_word_checker(folder_);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::unsetenv("DICPATH");
    ::setenv("LANG", lang.c_str(), 1);
    EXPECT_EQ(checker, nullptr);
    EXPECT_EQ(err, "spelling: no dictionary for xx_YY: xx_YY.aff and xx_YY.dic are in none of " +
                       folder_.string() + ", /usr/share/hunspell\n");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::canvas
