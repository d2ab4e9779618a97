/*
 * Checks how one settings key is written into existing JSONC text. The table pairs input files
 * with golden files and sends each row to the boolean or the string writer, then parses the result
 * again. The other cases cover text with no keys yet and text that must be refused, where the
 * writer returns an error sentence in place of new text.
 */
#include <gtest/gtest.h>

#include <variant>

#include "penloft/app/settings/settings.h"
#include "tests/app/support/temp_folder.h"
#include "tests/data_folder.h"

namespace penloft::app::settings {
namespace PENLOFT_FILE_LOCAL {

using testing::read_file;

// The type held in `value` picks the writer: bool goes to write_bool_key, text to
// write_string_key.
struct GoldenWrite {
    std::string_view input;
    std::string_view key;
    std::variant<bool, std::string_view> value;
    std::string_view golden;
};

// Each golden file is the input file with one key written: comments, blank lines, indentation and
// line ends stay; a present key keeps its place, a new one goes last.
TEST(SettingsKeyWriteTest, KeepsEveryOtherByteOfTheFile) {
    const GoldenWrite cases[] = {
        {"commented.jsonc", "appearance", std::string_view("dark"), "commented.appearance.golden"},
        {"commented.jsonc", "telemetry", false, "commented.telemetry.golden"},
        {"trailing_comma.jsonc", "show_context_bar", false, "trailing_comma.show_context_bar.golden"},
        {"one_line.jsonc", "show_welcome", true, "one_line.show_welcome.golden"},
        {"null.jsonc", "telemetry", false, "null.telemetry.golden"},
        {"new_file.jsonc", "appearance", std::string_view("dark"), "new_file.appearance.golden"},
        {"crlf_missing_comma.jsonc", "composer_font_family", std::string_view("Odd \"Mono\""),
         "crlf_missing_comma.composer_font_family.golden"},
        {"comments_only.jsonc", "show_welcome", false, "comments_only.show_welcome.golden"},
    };
    const auto folder = test_data_folder() / "settings";
    for (const auto& c : cases) {
        const std::string input = read_file(folder / c.input);
        const auto written =
            std::holds_alternative<bool>(c.value)
                ? write_bool_key(input, c.key, std::get<bool>(c.value))
                : write_string_key(input, c.key, std::get<std::string_view>(c.value));
        // A refused write ends the loop here, since there is no text to compare; a golden mismatch
        // below lets the later rows run.
        ASSERT_TRUE(written.has_value()) << c.input << ": " << written.error();
        EXPECT_EQ(*written, read_file(folder / c.golden)) << c.input << " " << c.key;
        EXPECT_TRUE(parse(*written).has_value()) << c.golden;
    }
}

// Empty text gets a fresh object spread over lines, while "{}" is filled in on its own line. Both
// results end in a newline.
TEST(SettingsKeyWriteTest, EmptyTextGetsAnObjectWithTheKeyAlone) {
    EXPECT_EQ(write_bool_key("", "telemetry", false), "{\n  \"telemetry\": false\n}\n");
    EXPECT_EQ(write_string_key("{}", "appearance", "light"), "{\"appearance\": \"light\"}\n");
}

TEST(SettingsKeyWriteTest, NeverEditsATextThatDoesNotValidate) {
    // The bad key is not the one written: the file is still left alone.
    EXPECT_EQ(write_bool_key("{\"appearance\": \"blue\"}", "telemetry", false).error(),
              R"("appearance" is "blue"; it can be "system", "light" or "dark")");
    // Column 15 is the "t" of "tru": the brace is 1, the quoted key 2 to 12, the colon 13 and the
    // space 14.
    EXPECT_EQ(write_bool_key("{\"telemetry\": tru", "telemetry", false).error(),
              "line 1, column 15: unexpected word");
    // An empty array is valid JSON, but there is no object to put the key in.
    EXPECT_EQ(write_string_key("[]", "appearance", "dark").error(),
              "the settings are not an object between { and }");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::settings
