/*
 * Covers the tally of daily event counts through its whole life: counting, saving, reading back,
 * and picking the days to keep or send. Counting and clearing both write the tally without a
 * separate save. Reading leaves day names as plain strings, and a later step turns them into dates
 * and drops those that are none. The tests share a fixture with a temporary folder and a date they
 * control.
 */
#include <gtest/gtest.h>

#include <limits>

#include "penloft/app/telemetry/tally.h"
#include "penloft/app/updates/small_files.h"
#include "tests/app/support/telemetry_files.h"
#include "tests/app/support/temp_folder.h"

namespace penloft::app::telemetry {
namespace PENLOFT_FILE_LOCAL {

using testing::date;
using testing::read_file;
using testing::TempFolder;
using testing::written;

class TallyTest : public ::testing::Test {
protected:
    // Nothing may be written into the folder once it is gone.
    void TearDown() override { updates::flush_small_files(); }

    Tally tally() {
        Tally made;
        made.data_file = folder / "data" / "telemetry.json";
        // Reads the fixture's date at each call, so the tally follows a change to it and must not
        // outlive the fixture.
        made.today = [this] { return today; };
        return made;
    }

    TempFolder folder;
    Date today = date(2026, 12, 16);
};

TEST_F(TallyTest, CountingWritesTheDayAndNeverWraps) {
    Tally counts = tally();
    // An earlier day with the same event shows that counting touches only today's entry: both days
    // end at 2, this one as set and the 16th from two counts.
    counts.days[date(2026, 12, 15)]["app.launched"] = 2;
    counts.count(TelemetryEvent::AppLaunched);
    counts.count(TelemetryEvent::WritingActiveMinutes);
    counts.count(TelemetryEvent::AppLaunched);
    // The exact text fixes the layout: days in date order, events by name, two spaces a level and
    // no newline at the end.
    EXPECT_EQ(written(*counts.data_file),
              "{\n"
              "  \"days\": {\n"
              "    \"2026-12-15\": {\n"
              "      \"app.launched\": 2\n"
              "    },\n"
              "    \"2026-12-16\": {\n"
              "      \"app.launched\": 2,\n"
              "      \"writing.active_minutes\": 1\n"
              "    }\n"
              "  },\n"
              "  \"cohorts\": {}\n"
              "}");
    // At the largest value another count leaves it there; wrapping would turn it into 0.
    counts.days[today]["export.word"] = std::numeric_limits<uint64_t>::max();
    // The number picks the format: 2 from the Markdown export is "export.word", the entry just
    // filled.
    counts.count(export_event(TelemetryEvent::ExportMarkdown, 2));
    EXPECT_EQ(counts.days[today]["export.word"], std::numeric_limits<uint64_t>::max());
    // All twenty digits must survive, which a count passed through a double would not manage.
    EXPECT_NE(written(*counts.data_file).find("\"export.word\": 18446744073709551615"), std::string::npos);
}

TEST_F(TallyTest, SavingKeepsOnlyCohortsOfTodaysOrAStoredDaysMonth) {
    Tally counts = tally();
    // A day without counts is enough to hold its month's cohort.
    counts.days[date(2026, 11, 30)] = {};
    for (const char* month : {"2026-10", "2026-11", "2026-12"}) counts.cohorts[month] = updates::random_uuid();
    counts.save();
    // November stays for the stored day and December for today. October has neither, and saving
    // removes it from the tally in memory as well as from what is written.
    EXPECT_EQ(counts.cohorts.size(), 2u);
    EXPECT_FALSE(counts.cohorts.contains("2026-10"));
    // Clearing drops December's cohort too, although it is today's month.
    counts.clear();
    EXPECT_EQ(written(*counts.data_file), "{\n  \"days\": {},\n  \"cohorts\": {}\n}");
}

TEST_F(TallyTest, ReadsBothFormsAndRefusesDamagedFiles) {
    // Unknown keys are ignored and "x" is accepted as a day. The repeated date takes the place of
    // its first entry, so two days remain with the date in front. The uppercase id comes back in
    // lower case.
    auto read = read_tally(R"({"other": 1, "days": {"2026-12-15": {"b": 1, "a": 18446744073709551615},
                               "x": {}, "2026-12-15": {"c": 3}}, "cohorts": {"2026-12": "0F8FAD5B-D9CB-469F-A165-70867728950E"}})");
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->days.size(), 2u);
    EXPECT_EQ(read->days[0].first, "2026-12-15");
    EXPECT_EQ(read->days[0].second, (DayCounts{{"c", 3}})) << "a repeated day keeps the later counts whole";
    EXPECT_EQ(updates::to_string(read->cohorts.at("2026-12")), "0f8fad5b-d9cb-469f-a165-70867728950e");
    // A bare array is accepted and gives no days; an object may leave out its cohorts.
    EXPECT_TRUE(read_tally("[]") && read_tally("[]")->days.empty());
    EXPECT_TRUE(read_tally(R"({"days": {}})"));
    // One bad entry refuses the whole text. A repeated "days" key is refused although a repeated
    // day inside it is not, and 18446744073709551616 is one more than a count can hold.
    const char* damaged[] = {
        R"({"days": {}, "days": {}})",
        R"({"days": {"2026-12-15": {"a": -1}}})",
        R"({"days": {"2026-12-15": {"a": 1.5}}})",
        R"({"days": {"2026-12-15": {"a": "1"}}})",
        R"({"days": {"2026-12-15": {"a": 18446744073709551616}}})",
        R"({"days": {"2026-12-15": [1]}})",
        R"({"cohorts": {"2026-12": "nope"}})",
        R"({"cohorts": {"2026-12": 7}})",
        R"({"days": {}} {})",
        "7",
        "",
    };
    for (const char* text : damaged) EXPECT_FALSE(read_tally(text)) << text;
}

TEST_F(TallyTest, LoadingKeepsAWeekAndSendingTakesFinishedDaysOldestFirst) {
    // The last three are no dates: 30 February, plain words, and a month without its leading zero.
    const std::vector<std::pair<std::string, DayCounts>> entries = {
        {"2026-03-02", {}}, {"2026-03-03", {{"a", 1}}}, {"2026-03-10", {}}, {"2026-03-12", {}},
        {"2026-02-30", {}}, {"not a day", {}},           {"2026-3-04", {}},
    };
    // The date passed is the first one kept: the 2nd goes and the 3rd stays. There is no upper
    // limit, so the 12th stays too.
    const auto kept = recent_days(entries, date(2026, 3, 3));
    std::vector<Date> dates;
    for (const auto& [day, counts] : kept) dates.push_back(day);
    EXPECT_EQ(dates, (std::vector<Date>{date(2026, 3, 3), date(2026, 3, 10), date(2026, 3, 12)}));
    // The date passed is itself left out, so with the 10th as today only the 3rd is finished.
    const auto finished = days_before(kept, date(2026, 3, 10));
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].first, date(2026, 3, 3));
    EXPECT_EQ(finished[0].second, (DayCounts{{"a", 1}}));
}

// These names are the keys in the saved tally and in reports, so a changed name would split an
// event's counts in two.
TEST(TelemetryEventTest, NamesFollowTheTable) {
    EXPECT_EQ(event_name(TelemetryEvent::AppLaunched), "app.launched");
    EXPECT_EQ(event_name(export_event(TelemetryEvent::ExportAllMarkdown, 1)), "export_all.text");
    EXPECT_EQ(event_name(TelemetryEvent::TakesSelectedFromCode), "takes.selected_from_code");
    EXPECT_EQ(event_name(TelemetryEvent::FeedbackEmailed), "feedback.emailed");
}

}  // namespace
}  // namespace penloft::app::telemetry
