/*
 * Checks the facts a usage report carries, the JSON body built from a tally, and the log that
 * keeps sent lines. Locale, scale and face are reduced to a small set of values before they reach
 * a body. Building a report may add a month's random cohort to the tally and save it, so the
 * report test works on a real folder with a fixed date. The log is tested first as a pure text
 * function and then on disk.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "penloft/app/telemetry/report.h"
#include "penloft/app/telemetry/usage_log.h"
#include "penloft/app/updates/small_files.h"
#include "tests/app/support/telemetry_files.h"
#include "tests/app/support/temp_folder.h"

namespace penloft::app::telemetry {
namespace PENLOFT_FILE_LOCAL {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;
using testing::written;
using testing::date;


// Language goes to lower case and region to upper case, the script in the middle is dropped, and
// whatever follows a dot or an at sign is cut. So "en_gb.UTF-8" gives "en-GB". A language of one
// letter, four letters or digits gives "unknown", while a numeric region such as 419 is kept.
TEST(ReportFactsTest, LocalesAreNormalised) {
    const std::pair<const char*, const char*> cases[] = {
        {"en-US", "en-US"},      {"EN_us", "en-US"},   {"sr-Latn-RS", "sr-RS"}, {"pt", "pt"},
        {"1234", "unknown"},     {"en_gb.UTF-8", "en-GB"}, {"zh-Hant-TW", "zh-TW"}, {"es-419", "es-419"},
        {"de", "de"},            {"d", "unknown"},     {"germ", "unknown"},     {"de@euro", "de"},
        {"ca_ES@valencia", "ca-ES"}, {"", "unknown"},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(normalize_locale(name), expected) << name;
}

TEST(ReportFactsTest, TheLocaleComesFromTheFirstSetVariable) {
    const struct {
        const char* all;
        const char* messages;
        const char* lang;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "fr_CA.UTF-8", "fr-CA"},
        {"", "nl_BE", "fr_CA", "nl-BE"},
        {"C", "nl_BE", "fr_CA", "unknown"},
        {"C.UTF-8", nullptr, nullptr, "unknown"},
        {nullptr, nullptr, nullptr, "unknown"},
    };
    for (const auto& c : cases) {
        // Null removes the variable and an empty string sets it empty, two states the cases tell
        // apart. Each row sets all three, so no row sees values left by the one before.
        const auto set = [](const char* name, const char* value) {
            if (value) ::setenv(name, value, 1);
            else ::unsetenv(name);
        };
        set("LC_ALL", c.all);
        set("LC_MESSAGES", c.messages);
        set("LANG", c.lang);
        // An empty LC_ALL is passed over as if unset, but "C" counts as set: it ends the search
        // with "unknown" and does not fall through to nl_BE.
        EXPECT_EQ(locale_from_environment(), c.expected);
    }
}

TEST(ReportFactsTest, ScalesRoundAndStayWithinOneToThree) {
    // Halves round up, so 2.5 gives 3 and not the even 2. Then the limits apply: 4.0 comes down to
    // 3, and 0.4 rounds to 0 and comes up to 1. NAN has no nearest number and gives 1.
    const std::pair<double, uint8_t> cases[] = {{1.0, 1}, {1.25, 1}, {1.5, 2}, {2.5, 3}, {4.0, 3}, {0.4, 1}, {NAN, 1}};
    for (const auto& [factor, scale] : cases) EXPECT_EQ(scale_of(factor), scale) << factor;
    // Known faces pass through by their whole name; a longer name that starts with a known one is
    // still "other".
    EXPECT_EQ(face_of("DejaVu Sans Mono"), "DejaVu Sans Mono");
    EXPECT_EQ(face_of("Berkeley Mono"), "Berkeley Mono");
    EXPECT_EQ(face_of("DejaVu Sans Mono Bold"), "other");
    // The value depends on the machine running the test, so only its form is checked.
    const std::string version = system_version();
    EXPECT_TRUE(version == "unknown" || version.find_first_not_of("0123456789.") == std::string::npos) << version;
}

TEST(ReportTest, TheBodyKeepsItsKeyOrderAndAMonthsCohort) {
    TempFolder folder;
    Tally tally;
    tally.data_file = folder / "telemetry.json";
    tally.today = [] { return date(2026, 12, 16); };
    // Listed out of order on purpose: the body below has app.launched before take.forked.
    tally.days[date(2026, 12, 14)] = {{"take.forked", 3}, {"app.launched", 1}};
    // Even without counts, this stored day keeps November's cohort alive when the tally is saved;
    // otherwise only December's, the month of today, would stay.
    tally.days[date(2026, 11, 30)] = {};
    ReportFacts facts{"6.1.0", "en-GB", 2, "dark", "other"};

    const std::string first = build_report(tally, date(2026, 12, 14), tally.days[date(2026, 12, 14)], facts);
    // The cohort is random, so it is read back from the tally and placed in the expected text.
    ASSERT_EQ(tally.cohorts.size(), 1u);
    const std::string cohort = updates::to_string(tally.cohorts.at("2026-12"));
    // Comparing the whole string fixes the key order. Version, target and channel are not among
    // the facts passed in, so this text must change along with them.
    EXPECT_EQ(first, "{\"schema\":1,\"cohort_id\":\"" + cohort +
                         "\",\"day\":\"2026-12-14\",\"version\":\"0.3.2\",\"target\":\"x86_64-unknown-linux-gnu\","
                         "\"channel\":\"stable\",\"os_version\":\"6.1.0\",\"locale\":\"en-GB\",\"scale\":2,"
                         "\"appearance\":\"dark\",\"face\":\"other\",\"counts\":{\"app.launched\":1,\"take.forked\":3}}");
    EXPECT_NE(written(*tally.data_file).find(cohort), std::string::npos) << "a new cohort is saved first";

    // The 15th shares December's cohort with the 14th, and a day without counts still writes an
    // empty object.
    const std::string same_month = build_report(tally, date(2026, 12, 15), {}, facts);
    EXPECT_NE(same_month.find(cohort), std::string::npos);
    EXPECT_NE(same_month.find("\"counts\":{}"), std::string::npos);
    const std::string last_month = build_report(tally, date(2026, 11, 30), {}, facts);
    EXPECT_EQ(last_month.find(cohort), std::string::npos);
    EXPECT_EQ(tally.cohorts.size(), 2u);
    // Waiting writes must land before the folder is removed at the end of the test.
    updates::flush_small_files();
}

TEST(UsageLogTest, AppendingDropsLinesOlderThanNinetyDaysAndKeepsDamagedOnes) {
    const Date today = date(2026, 12, 16);
    // The limit includes its last day: 90 days before 16 December is 17 September, which stays,
    // and the 16th goes.
    const std::string old_text =
        "{\"schema\":1,\"day\":\"2026-09-16\"}\r\n"  // 91 days before
        "{\"schema\":1,\"day\":\"2026-09-17\"}\r\n"  // 90 days before
        "   \n"
        "hello\n"
        "{\"day\":\"someday\"}\n"
        "[\"day\"]\n"
        "{\"schema\":1,\"day\":\"2026-12-06\"}";    // 10 days before, no line end
    // Lines whose day cannot be read are kept, blank ones are not. Line ends become plain
    // newlines, and the last old line gets the one it lacked, so the new entry starts on its own
    // line.
    EXPECT_EQ(appended_log(old_text, today, "{\"day\":\"2026-12-15\"}"),
              "{\"schema\":1,\"day\":\"2026-09-17\"}\n"
              "hello\n"
              "{\"day\":\"someday\"}\n"
              "[\"day\"]\n"
              "{\"schema\":1,\"day\":\"2026-12-06\"}\n"
              "{\"day\":\"2026-12-15\"}\n");

    TempFolder folder;
    // Nothing here creates the "data" folder; the first append has to.
    const auto log = folder / "data" / "telemetry.log";
    append_usage_log(log, today, "{\"day\":\"2026-12-14\"}");
    append_usage_log(log, today, "{\"day\":\"2026-12-15\"}");
    EXPECT_EQ(read_file(log), "{\"day\":\"2026-12-14\"}\n{\"day\":\"2026-12-15\"}\n");
}

}  // namespace
}  // namespace penloft::app::telemetry
