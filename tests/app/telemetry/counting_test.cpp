/*
 * Runs the telemetry start-up, counting and daily sending against a temporary folder, with
 * settings and clocks that the test holds in its own fields. A launch loads the stored tally,
 * later events add to it, and finished days are posted to a loopback server whose answers decide
 * whether a day is dropped or kept. The tally file is written on another thread, so tests flush
 * that writer before reading it. Sending also crosses threads, which is why those tests pump the
 * dispatcher and lock the recorded requests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "penloft/app/telemetry/counting.h"
#include "penloft/app/telemetry/sending.h"
#include "penloft/app/telemetry/startup.h"
#include "penloft/app/updates/server.h"
#include "tests/app/support/loopback_server.h"
#include "penloft/app/updates/small_files.h"
#include "tests/app/support/telemetry_files.h"
#include "tests/app/support/temp_folder.h"
#include "ui/core/manual_dispatcher.h"

namespace penloft::app::telemetry {
namespace PENLOFT_FILE_LOCAL {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;
using testing::written;
using testing::date;


// Going through sys_days makes the subtraction cross month ends properly: 20 days before
// 2026-12-16 is 2026-11-26.
Date days_before(Date day, int count) {
    return Date{std::chrono::sys_days(day) - std::chrono::days(count)};
}

class CountingTest : public ::testing::Test {
protected:
    void SetUp() override { ::unsetenv("PENLOFT_UPDATE_SERVER"); }
    // Nothing may be written into the folder once it is gone.
    void TearDown() override { updates::flush_small_files(); }

    // The clock and settings callbacks read the fixture's fields at each call, so a test moves
    // time or changes a setting by assigning a field, even after the start.
    TelemetryLaunch launch() {
        TelemetryLaunch made;
        made.installed_exe = folder / "Penloft" / "penloft";
        made.data_folder = folder / "data";
        made.settings = [this](ui::App&) { return settings; };
        // Keeps the program's callback instead of watching anything, so that change_settings can
        // fire it by hand.
        made.observe_settings = [this](ui::App&, std::function<void(ui::App&)> apply) {
            settings_changed = std::move(apply);
            return ui::Subscription();
        };
        made.today = [this] { return today; };
        made.minute_clock = [this] { return minute; };
        made.wall_clock = [this] { return now; };
        return made;
    }

    // The field is set before the callback runs, since the callback gets the new value through the
    // settings function. It needs an earlier start that registered the callback, as calling an
    // empty std::function throws. An empty optional stands for a settings file without the key.
    void change_settings(std::optional<bool> telemetry) {
        settings.telemetry = telemetry;
        settings_changed(app);
    }

    Counting& counting() { return app.global<Counting>(); }
    std::filesystem::path tally_file() const { return folder / "data" / "telemetry.json"; }

    // Runs the loop until no sending pass is running.
    void finish_sending() {
        dispatcher.run_until_idle();
        // Waits in steps of 10 ms, at most 500 of them, so a pass that hangs fails after about
        // five seconds instead of blocking the run.
        for (int i = 0; i < 500 && counting().sending->busy; ++i) dispatcher.wait_and_run(std::chrono::milliseconds(10));
        ASSERT_FALSE(counting().sending->busy);
    }

    // Declared before the app that is built on it, so it is destroyed after the app.
    ui::ManualDispatcher dispatcher;
    ui::App app{dispatcher, 1};
    TempFolder folder;
    TelemetrySettings settings;
    std::function<void(ui::App&)> settings_changed;
    // The day, the minute and the wall clock are separate values, and the dispatcher has its own
    // clock for timers. Moving one doesn't move the others, so a test that passes midnight has to
    // set each one it relies on.
    Date today = date(2026, 12, 16);
    int64_t minute = 29'000'000;
    std::chrono::system_clock::time_point now = std::chrono::sys_days(date(2026, 12, 16)) + std::chrono::hours(9);
};

TEST_F(CountingTest, OnlyAnInstalledUnscriptedRunCounts) {
    TelemetryLaunch scripted = launch();
    scripted.scripted = true;
    ::testing::internal::CaptureStdout();
    start_telemetry(app, scripted);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "telemetry: none, a scripted run counts nothing\n");
    TelemetryLaunch elsewhere = launch();
    elsewhere.installed_exe.reset();
    ::testing::internal::CaptureStderr();
    start_telemetry(app, elsewhere);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "telemetry: not running from an installed app, so not counting\n");
    EXPECT_FALSE(Counting::global(app));
    // With no Counting global this must be a harmless call, and it must not create the data folder
    // either.
    count_event(app, TelemetryEvent::DocumentSaved);
    EXPECT_FALSE(std::filesystem::exists(folder / "data"));
}

TEST_F(CountingTest, LoadingKeepsAWeekAndCountsTheLaunch) {
    std::filesystem::create_directories(folder / "data");
    // Doubled braces are how fmt writes a literal brace. With today at 2026-12-16 the entries are
    // 12-08, 12-09 and today, plus a date that doesn't exist. The first is too old and the last is
    // skipped without spoiling the rest, which leaves two days.
    write_file(tally_file(), fmt::format(R"({{"days": {{"{}": {{"a": 1}}, "{}": {{"b": 2}}, "{}": {{"c": 3}},
                                            "2026-02-30": {{}}}}}})",
                                         updates::format_date(days_before(today, 8)),
                                         updates::format_date(days_before(today, 7)), updates::format_date(today)));
    start_telemetry(app, launch());
    const auto& days = counting().tally.days;
    ASSERT_EQ(days.size(), 2u);
    EXPECT_EQ(days.begin()->first, days_before(today, 7));
    // The launch is added to the counts already stored for today instead of replacing them.
    EXPECT_EQ(days.at(today), (DayCounts{{"app.launched", 1}, {"c", 3}}));
    EXPECT_TRUE(counting().enabled);
    EXPECT_EQ(counting().sending->server, updates::kDefaultServer);
    EXPECT_EQ(counting().sending->usage_log, folder / "data" / "telemetry.log");
}

TEST_F(CountingTest, ADamagedTallyStartsAfresh) {
    std::filesystem::create_directories(folder / "data");
    // A negative count discards the whole tally, unlike the impossible date above, which costs
    // just its own entry. Yesterday is recent enough to be kept otherwise, so its absence shows
    // the difference.
    write_file(tally_file(), R"({"days": {"2026-12-15": {"a": -1}}})");
    start_telemetry(app, launch());
    EXPECT_EQ(counting().tally.days.size(), 1u);
    EXPECT_EQ(counting().tally.days.at(today), (DayCounts{{"app.launched", 1}}));
}

TEST_F(CountingTest, TelemetryOffAtStartEmptiesTheFileAndCountsNothing) {
    std::filesystem::create_directories(folder / "data");
    // The cohort identifier has to go as well as the counts when telemetry is off.
    write_file(tally_file(), R"({"days": {"2026-12-15": {"a": 1}}, "cohorts": {"2026-12": "0f8fad5b-d9cb-469f-a165-70867728950e"}})");
    settings.telemetry = false;
    start_telemetry(app, launch());
    EXPECT_EQ(written(tally_file()), "{\n  \"days\": {},\n  \"cohorts\": {}\n}");
    EXPECT_FALSE(counting().enabled);
    count_event(app, TelemetryEvent::DocumentSaved);
    count_active_minute(app);
    EXPECT_TRUE(counting().tally.days.empty());
}

TEST_F(CountingTest, ActiveMinutesCountOncePerMinute) {
    start_telemetry(app, launch());
    count_active_minute(app);
    count_active_minute(app);
    ++minute;
    count_active_minute(app);
    // Two calls in minute 29,000,000 count once, and the call in 29,000,001 makes two.
    EXPECT_EQ(counting().tally.days.at(today).at("writing.active_minutes"), 2u);
    // A new start forgets the last minute, so the first edit counts even in the same minute.
    app.remove_global<Counting>();
    updates::flush_small_files();  // as the ending process does
    // Today's count of 2 comes back from the file, which is why the writer had to be flushed
    // first. The minute is still 29,000,001, yet the count rises to 3.
    start_telemetry(app, launch());
    count_active_minute(app);
    EXPECT_EQ(counting().tally.days.at(today).at("writing.active_minutes"), 3u);
}

TEST_F(CountingTest, TurningTelemetryOffClearsTheTallyOnce) {
    start_telemetry(app, launch());
    count_event(app, TelemetryEvent::FindOpened);
    change_settings(false);
    EXPECT_EQ(written(tally_file()), "{\n  \"days\": {},\n  \"cohorts\": {}\n}");
    EXPECT_FALSE(counting().enabled);
    // Plants a marker that a second clearing would wipe out, so the next change shows whether
    // turning off twice clears twice.
    app.update_global<Counting>([&](Counting& c, ui::App&) { c.tally.days[today]["kept"] = 1; });
    change_settings(false);
    EXPECT_EQ(counting().tally.days.size(), 1u) << "already off: nothing cleared again";
    change_settings(std::nullopt);
    EXPECT_TRUE(counting().enabled) << "a removed key turns counting on";
    count_event(app, TelemetryEvent::FindOpened);
    // One and not two, because the event counted before the switch-off was cleared with the rest.
    EXPECT_EQ(counting().tally.days.at(today).at("find.opened"), 1u);
}

TEST(WakeUpTest, TheTaskWakesAtOneMinutePastUtcMidnight) {
    using namespace std::chrono;
    const auto midnight = sys_days(date(2026, 12, 17));
    EXPECT_EQ(until_next_wakeup(midnight - minutes(1)), minutes(2));
    // At midnight exactly the wait runs to 00:01 of the following day, not to the 00:01 one minute
    // away. The rule is the next midnight strictly after now, plus one minute, so 00:00:30 waits
    // 24 hours and 30 seconds.
    EXPECT_EQ(until_next_wakeup(midnight), hours(24) + minutes(1));
    EXPECT_EQ(until_next_wakeup(midnight + seconds(30)), hours(24) + seconds(30));
    EXPECT_EQ(until_next_wakeup(midnight - hours(23) + nanoseconds(1)), hours(23) + minutes(1) - nanoseconds(1));
}

class SendingTest : public CountingTest {
protected:
    // The handler is registered before the server starts, and the server's address is set before a
    // test launches telemetry. The handler runs off the test's thread, so it takes the mutex
    // before touching the answers and requests.
    void SetUp() override {
        server.server.Post("/api/telemetry/penloft", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            requests.push_back({req.path, req.get_header_value("User-Agent"), req.get_header_value("Content-Type"), req.body});
            // Answers are used up in order, one per request; once they run out the server says
            // 503, so an unexpected request is not accepted.
            res.status = answers.empty() ? 503 : answers.front();
            if (!answers.empty()) answers.erase(answers.begin());
        });
        server.start();
        ::setenv("PENLOFT_UPDATE_SERVER", (server.base() + "//").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("PENLOFT_UPDATE_SERVER");
        CountingTest::TearDown();
    }

    // Writes the oldest day first and gives each day its age as the count: for 3 that is 12-13
    // with 3, 12-14 with 2 and 12-15 with 1. Today gets no entry.
    void store_finished_days(int count) {
        std::filesystem::create_directories(folder / "data");
        std::string days;
        for (int i = count; i >= 1; --i) {
            if (!days.empty()) days += ", ";
            days += fmt::format(R"("{}": {{"take.forked": {}}})", updates::format_date(days_before(today, i)), i);
        }
        write_file(tally_file(), "{\"days\": {" + days + "}}");
    }

    struct Seen {
        std::string path, agent, type, body;
    };
    testing::LoopbackServer server;
    std::mutex mutex;
    std::vector<int> answers;
    std::vector<Seen> requests;
};

TEST_F(SendingTest, AcceptedRefusedAndKeptDaysAreHandledInOrder) {
    // Reports go out oldest first, so 12-13 is accepted, 12-14 is refused for good and 12-15 is
    // kept for another try.
    answers = {204, 400, 503};
    store_finished_days(3);
    ::testing::internal::CaptureStderr();
    start_telemetry(app, launch());
    finish_sending();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, fmt::format("telemetry: Kilnhouse refused the report of {}; it is not sent again\n"
                                  "telemetry: the report was answered 503; kept for the next try\n",
                                  updates::format_date(days_before(today, 2))));
    std::lock_guard lock(mutex);
    ASSERT_EQ(requests.size(), 3u);
    for (const Seen& seen : requests) {
        // The server address was set with two trailing slashes, so this also checks that they
        // don't end up in the request path.
        EXPECT_EQ(seen.path, "/api/telemetry/penloft");
        EXPECT_EQ(seen.agent, "Penloft/0.3.2");
        EXPECT_EQ(seen.type, "application/json");
    }
    EXPECT_NE(requests[0].body.find(fmt::format("\"day\":\"{}\"", updates::format_date(days_before(today, 3)))),
              std::string::npos);
    EXPECT_EQ(requests[0].body.find("install_id"), std::string::npos) << "nothing identifying";
    // The log holds the accepted report alone, exactly as it was sent; the refused and the
    // postponed ones leave no line.
    EXPECT_EQ(read_file(folder / "data" / "telemetry.log"), requests[0].body + "\n");
    std::vector<Date> left;
    for (const auto& [day, counts] : counting().tally.days) left.push_back(day);
    EXPECT_EQ(left, (std::vector<Date>{days_before(today, 1), today}));
}

TEST_F(SendingTest, NothingIsSentWhileTelemetryIsOffAndTheNextWakeUpSends) {
    store_finished_days(1);
    settings.telemetry = false;
    start_telemetry(app, launch());
    dispatcher.run_until_idle();
    EXPECT_TRUE(counting().tally.days.empty()) << "cleared at start";
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(requests.empty());
    }
    // Telemetry was off at the start, so the day that is sent later consists of counts made from
    // here on.
    change_settings(true);
    count_event(app, TelemetryEvent::DocumentSaved);
    // Midnight passes: the counted day is finished and goes out at 00:01 UTC.
    today = date(2026, 12, 17);
    now = std::chrono::sys_days(today) + std::chrono::seconds(1);
    answers = {204};
    // Started at 09:00 UTC, the task sleeps until 00:01.
    dispatcher.advance_clock(std::chrono::hours(15) + std::chrono::seconds(59));
    // Waits a little in real time, so that a request sent too early would have a chance to arrive
    // and be noticed.
    dispatcher.wait_and_run(std::chrono::milliseconds(50));
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(requests.empty()) << "not before 00:01";
    }
    // The last second: 09:00 plus 15 hours and 60 seconds is 00:01.
    dispatcher.advance_clock(std::chrono::seconds(1));
    finish_sending();
    std::lock_guard lock(mutex);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_NE(requests[0].body.find("\"day\":\"2026-12-16\""), std::string::npos);
    EXPECT_TRUE(counting().tally.days.contains(today)) << "the wake-up makes today's entry";
}

TEST_F(SendingTest, AnUnreachableServiceKeepsEveryDay) {
    store_finished_days(2);
    ::setenv("PENLOFT_UPDATE_SERVER", "http://unreachable.example", 1);
    ::testing::internal::CaptureStderr();
    start_telemetry(app, launch());
    finish_sending();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "telemetry: the report could not be sent: http://unreachable.example/api/telemetry/penloft is refused: "
              "only https, or http to this machine, is allowed; kept for the next try\n");
    // Two stored days plus today's entry. The error appears once although two days were waiting,
    // so the pass ends at the first failure.
    EXPECT_EQ(counting().tally.days.size(), 3u);
}

}  // namespace
}  // namespace penloft::app::telemetry
