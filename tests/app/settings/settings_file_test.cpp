/*
 * Pins down how settings text is read and how it is reported. Parsing gives either a Settings
 * value, whose keys may be unset, or one sentence saying what is wrong: a bad value is quoted with
 * what the key can be, and a syntax error gets its line and column. Further cases cover the
 * accepted departures from strict JSON, the lowering of a message's first letter, and the line
 * that prints the settings in force.
 */
#include <gtest/gtest.h>

#include "penloft/app/settings/settings.h"

namespace penloft::app::settings {
namespace PENLOFT_FILE_LOCAL {

// The whole sentence is compared, so changing the wording of a message means changing its row
// here.
struct Refused {
    std::string_view text;
    std::string_view message;
};

TEST(SettingsParseTest, RefusesWithTheSentenceOfTheFirstFailingCheck) {
    // When two keys are bad, the order of the checks decides and not the order in the text:
    // "appearance" is reported before "telemetry" even when it is written second, and "telemetry"
    // before "show_welcome". Arrays and objects are quoted in compact form with their numbers
    // resolved, so 0x10 shows as 16.
    const Refused cases[] = {
        {"[1]", "the settings are not an object between { and }"},
        {"3", "the settings are not an object between { and }"},
        {R"({"appearance": "Dark"})", R"("appearance" is "Dark"; it can be "system", "light" or "dark")"},
        {R"({"appearance": 2})", R"("appearance" can be "system", "light" or "dark")"},
        {R"({"composer_font_family": "   "})", R"("composer_font_family" is the name of a font, in quotes)"},
        {R"({"composer_font_family": 12})", R"("composer_font_family" is the name of a font, in quotes)"},
        {R"({"telemetry": "yes"})", R"("telemetry" is "yes"; it can be true or false)"},
        {R"({"show_welcome": null})", R"("show_welcome" is null; it can be true or false)"},
        {R"({"show_context_bar": [1, {"a": 0x10}]})", R"("show_context_bar" is [1,{"a":16}]; it can be true or false)"},
        {R"({"telemetry": 1, "appearance": "blue"})", R"("appearance" is "blue"; it can be "system", "light" or "dark")"},
        {R"({"show_welcome": 1, "telemetry": 2})", R"("telemetry" is 2; it can be true or false)"},
        {R"({"check_for_updates": "daily"})", R"("check_for_updates" is "daily"; it can be true or false)"},
        // A number past what a double holds is quoted as the file holds it.
        {R"({"telemetry": 1e999})", R"("telemetry" is 1e999; it can be true or false)"},
        {R"({"telemetry": -2.50})", R"("telemetry" is -2.50; it can be true or false)"},
        {R"({"telemetry": 123456789012345678901234})", R"("telemetry" is 123456789012345678901234; it can be true or false)"},
        // Syntax: the position counts characters from 1, and the reader's text starts lower case.
        {"{\n  \"appearance\": \"dark\" ]", "line 2, column 24: unexpected close bracket"},
        {"{\"é\": 1, @}", "line 1, column 10: unexpected token"},
        {"{\r\"a\": tru }", "line 2, column 6: unexpected word"},
        {"{\"a\": 1", "line 1, column 8: unterminated object"},
        {"/* open", "line 1, column 1: unterminated comment block"},
        {"{\"a\": 'x}", "line 1, column 7: unterminated string literal"},
        {"{} {}", "line 1, column 4: text cannot contain more than one JSON value"},
        {"{\"a\" 1}", "line 1, column 6: expected colon after the string or word in object property"},
        {"{\"a\": }", "line 1, column 7: expected value after colon in object property"},
        {"{\"a\": \"\\q\"}", "line 1, column 8: invalid escape in double quote string"},
        {"{\"a\": .5}", "line 1, column 7: leading or trailing decimal points on numbers are not allowed"},
        {"{\"a\": NaN}", "line 1, column 7: infinity and NaN are not allowed"},
        {"{\"a\": \"\\uD800\"}", "line 1, column 8: invalid unicode escape sequence. '\\uD800' is not a valid UTF8 character"},
        {"{,}", "line 1, column 2: unexpected comma"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse(c.text);
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed.error(), c.message) << c.text;
    }
}

TEST(SettingsParseTest, AFontFamilyLongerThanAnyFontsNameIsRefused) {
    // The limit itself is still accepted: 256 letters pass, and the one M added below makes the
    // 257 that the message names.
    const std::string longest(kMostFontFamilyBytes, 'M');
    const auto kept = parse(R"({"composer_font_family": ")" + longest + "\"}");
    ASSERT_TRUE(kept.has_value()) << kept.error();
    EXPECT_EQ(kept->composer_font_family, longest);
    const auto refused = parse(R"({"composer_font_family": ")" + longest + "M\"}");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), R"("composer_font_family" is 257 bytes long; it can be at most 256)");
}

TEST(SettingsParseTest, ReadsEveryLeniencyAndKeepsUnsetApartFromDefaults) {
    // Besides comments, the text has a bare key, single quotes, a missing comma after the font
    // family, a signed hexadecimal number and a trailing comma. "zoom" is not a settings key and
    // is passed over without an error.
    const auto read = parse(R"(// a comment
{
  /* block */ appearance: 'dark',
  "composer_font_family": " Berkeley Mono "
  "telemetry": false,
  'show_welcome': true,
  "zoom": +0x1F, "show_context_bar": false,
})");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->appearance, Appearance::dark);
    // The outer spaces are kept as written, although a name made only of spaces is refused.
    EXPECT_EQ(read->composer_font_family, " Berkeley Mono ");
    EXPECT_EQ(read->telemetry, false);
    EXPECT_EQ(read->show_welcome, true);
    EXPECT_EQ(read->show_context_bar, false);

    // Text without a value, a bare null and an empty object all count as no settings, and none of
    // them is an error.
    for (std::string_view empty : {"", "  \n", "// only a comment\n", "null", "/* c */ null // d", "{}"}) {
        const auto none = parse(empty);
        ASSERT_TRUE(none.has_value()) << empty;
        EXPECT_EQ(*none, Settings{}) << empty;
    }
    // For a repeated key, the last value wins.
    EXPECT_EQ(parse("{\"appearance\": \"dark\", \"appearance\": \"light\"}")->appearance, Appearance::light);
}

TEST(SettingsParseTest, LowercasesOnlyTheFirstCharacterWithTheFullMapping) {
    // Empty text has no first character and comes back empty.
    EXPECT_EQ(lowercase_first(""), "");
    EXPECT_EQ(lowercase_first("Unexpected Word"), "unexpected Word");
    EXPECT_EQ(lowercase_first("\xC3\x89t\xC3\xA9"), "\xC3\xA9t\xC3\xA9");  // Été
    // The result can be longer than the input: the two bytes of İ become "i" and a two-byte
    // combining dot, three in all.
    EXPECT_EQ(lowercase_first("\xC4\xB0x"), "i\xCC\x87x");                 // İ lengthens
}

TEST(SettingsParseTest, InForceLinePrintsEffectiveValuesAndDebugTexts) {
    // Nothing is set here, yet the line shows System and true: it prints what applies, not what
    // the file holds. The font family and the problem have no such default and print None.
    EXPECT_EQ(in_force_line({}, std::nullopt),
              "settings: in force appearance System \xC2\xB7 composer face None \xC2\xB7 telemetry "
              "true \xC2\xB7 welcome true \xC2\xB7 context bar true \xC2\xB7 problem None");
    Settings set;
    set.appearance = Appearance::dark;
    set.composer_font_family = "Odd \"Mono\"\\";
    set.telemetry = false;
    set.show_context_bar = false;
    // Quotes, backslashes and line breaks are escaped, so a problem text with a newline can't
    // split the line in two. The welcome value was left unset and still prints as true.
    EXPECT_EQ(in_force_line(set, "bad\nfile"),
              "settings: in force appearance Dark \xC2\xB7 composer face Some(\"Odd \\\"Mono\\\"\\\\\") "
              "\xC2\xB7 telemetry false \xC2\xB7 welcome true \xC2\xB7 context bar false \xC2\xB7 "
              "problem Some(\"bad\\nfile\")");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::settings
