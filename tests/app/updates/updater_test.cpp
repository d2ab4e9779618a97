/*
 * Drives an Updater through check, download and install with scripted jobs, and checks its
 * statuses, notices, log lines and saved day. A test sets the result fields, makes an updater,
 * starts a cycle and calls settle(), which runs the dispatcher until the cycle ends. Gates hold
 * the check and download jobs until the test opens them, so a test can act in the middle of a
 * cycle. An observer writes each notification into `seen`, which makes both the order of statuses
 * and the number of notifications testable. The last group of tests goes through start_updates,
 * which decides whether an updater exists and whether it checks today.
 */
#include <gtest/gtest.h>

#include <future>

#include "penloft/app/actions/actions.h"
#include "penloft/app/platform/app_commands.h"
#include "penloft/app/telemetry/counting.h"
#include "penloft/app/updates/install.h"
#include "penloft/app/updates/notice.h"
#include "penloft/app/updates/startup.h"
#include "penloft/app/updates/updater.h"
#include "tests/app/support/temp_folder.h"
#include "ui/core/manual_dispatcher.h"

namespace penloft::app::updates {
namespace PENLOFT_FILE_LOCAL {

using testing::TempFolder;

const Version kNewer{0, 4, 0, "", ""};
const Date kDay{std::chrono::year(2026), std::chrono::December, std::chrono::day(16)};

Release newer_release(bool required = false) {
    Release release;
    release.file_name = "penloft-0.4.0.run";
    release.version = kNewer;
    release.required = required;
    return release;
}

// Turns a status into one line, so that a whole cycle can be compared as a list of strings. A
// failure without a version shows "-" in its place, as in "Failed Check - the update server
// answered 404".
std::string describe(const UpdateStatus& status) {
    return std::visit(
        [](const auto& s) -> std::string {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, StatusIdle>) return "Idle";
            if constexpr (std::is_same_v<S, StatusChecking>) return "Checking";
            if constexpr (std::is_same_v<S, StatusUpToDate>) return "UpToDate";
            if constexpr (std::is_same_v<S, StatusDownloading>) return "Downloading " + s.version.to_string();
            if constexpr (std::is_same_v<S, StatusInstalling>) return "Installing " + s.version.to_string();
            if constexpr (std::is_same_v<S, StatusReady>) {
                return "Ready " + s.installed.string() + " " + s.version.to_string() + (s.required ? " required" : "");
            }
            if constexpr (std::is_same_v<S, StatusFailed>) {
                return "Failed " + std::string(step_name(s.step)) + " " +
                       (s.version ? s.version->to_string() : "-") + " " + s.message;
            }
        },
        status);
}

// An Updater whose jobs answer as the test scripts them; a job may wait behind a gate.
class UpdaterTest : public ::testing::Test {
protected:
    // The jobs capture the fixture and read its fields when they run, not when they are made. A
    // test can therefore change a result or `telemetry_on` after the updater exists.
    UpdaterServices services() {
        UpdaterServices made;
        made.check = [this](const CheckRequest& request) {
            {
                std::lock_guard lock(mutex);
                // One entry per check, telling whether the request carried an install id; the size
                // of the list is thus the number of checks.
                sent_ids.push_back(request.install_id.has_value());
            }
            // Blocks until the test opens the gate. An open gate stays open, so later checks pass
            // straight through.
            check_gate.wait();
            return check_result;
        };
        made.download = [this](const Release&, const std::string& key) -> std::expected<Downloaded, UpdateError> {
            EXPECT_EQ(key, "key line");
            download_gate.wait();
            // An error text chooses failure; an empty one chooses success. The install job below
            // follows the same rule.
            if (!download_error.empty()) return std::unexpected(UpdateError::http(download_error));
            return Downloaded{"download", "download/penloft-0.4.0.run"};
        };
        made.install = [this](const std::filesystem::path& file, const std::filesystem::path& over)
            -> std::expected<std::filesystem::path, UpdateError> {
            EXPECT_EQ(file, "download/penloft-0.4.0.run");
            if (!install_error.empty()) return std::unexpected(UpdateError::install_failed(install_error));
            // Hands back the path it was asked to replace, which then appears in the Ready status.
            return over;
        };
        made.os_version = [] { return std::optional<std::string>("6.1.0"); };
        made.telemetry_allowed = [this](ui::App&) { return telemetry_on; };
        made.log = [this](std::string_view line) { log.emplace_back(line); };
        return made;
    }

    // Builds an updater for version 0.3.2, older than the 0.4.0 on offer, and stores it as the
    // global one. The free functions that take just the app, such as check_for_updates and
    // update_notice, need that global to find it.
    ui::Entity<Updater> make_updater() {
        auto made = app.new_entity<Updater>([&](ui::Context<Updater>&) {
            Updater updater;
            updater.server = "https://releases.example";
            updater.target = "x86_64-unknown-linux-gnu";
            updater.channel = "stable";
            updater.installed_exe = "/opt/penloft/penloft";
            updater.public_key = "key line";
            updater.version = Version{0, 3, 2, "", ""};
            // Names the file without creating it, so its existence later shows that the updater
            // saved its state.
            updater.state.path = folder / "updates.json";
            updater.services = services();
            return updater;
        });
        // Each notification adds one line, with " asked" when the user asked for the check.
        // Assigning to `observation` keeps the newest updater's subscription in place of the one
        // before.
        observation = app.observe(made, [this](const ui::Entity<Updater>& updater, ui::App& a) {
            seen.push_back(describe(updater.read(a).status) + (updater.read(a).asked ? " asked" : ""));
        });
        app.set_global(UpdaterGlobal{made});
        return made;
    }

    void check(const ui::Entity<Updater>& updater, bool asked) {
        updater.update(app, [&](Updater& u, ui::Context<Updater>& cx) { u.check(kDay, asked, cx); });
    }

    // Runs the loop until the updater is no longer busy, or Ready.
    void settle(const ui::Entity<Updater>& updater) {
        for (int i = 0; i < 500; ++i) {
            const auto& status = updater.read(app).status;
            // Ready is tested separately because it counts as busy: no new cycle may start from
            // it, yet the current one is over.
            if (!is_busy(status) || std::holds_alternative<StatusReady>(status)) return;
            dispatcher.wait_and_run(std::chrono::milliseconds(10));
        }
        // Reached after 500 rounds of up to 10 ms, about five seconds. FAIL returns from settle()
        // alone, so the calling test goes on with its own checks.
        FAIL() << "the cycle did not end";
    }

    // May be called once per test: setting a promise a second time throws.
    void open_gates() {
        check_open.set_value();
        download_open.set_value();
    }

    ui::ManualDispatcher dispatcher;
    ui::App app{dispatcher, 1};
    TempFolder folder;
    std::mutex mutex;
    std::vector<bool> sent_ids;
    // Starts as a successful answer with no release, so a test that sets nothing gets a cycle that
    // ends in UpToDate.
    std::expected<std::optional<Release>, CheckError> check_result = std::optional<Release>();
    std::string download_error;
    std::string install_error;
    bool telemetry_on = true;
    std::promise<void> check_open;
    // Shared, because several checks may wait on the same gate; a plain future could be used only
    // once.
    std::shared_future<void> check_gate = check_open.get_future().share();
    std::promise<void> download_open;
    std::shared_future<void> download_gate = download_open.get_future().share();
    std::vector<std::string> log;
    std::vector<std::string> seen;
    ui::Subscription observation;
};

TEST_F(UpdaterTest, ACycleMovesThroughItsStatusesAndLogsEachFailure) {
    struct Case {
        const char* name;
        std::expected<std::optional<Release>, CheckError> check;
        std::string download_error;
        std::string install_error;
        std::vector<std::string> seen;
        std::vector<std::string> log;
        // Whether the day is saved as checked. That depends on the check alone: a download or
        // install that fails afterwards still leaves the day on record, while a failed check does
        // not.
        bool recorded;
    };
    // Install errors read "Install failed: install failed: ..." in the log because the step name
    // is put before a message that already has its own prefix.
    const Case cases[] = {
        {"nothing newer", std::optional<Release>(), "", "", {"Checking", "UpToDate"}, {}, true},
        {"check fails", std::unexpected(CheckError::answered(404)), "", "",
         {"Checking", "Failed Check - the update server answered 404"},
         {"updates: Check failed: the update server answered 404"}, false},
        {"download fails", std::optional<Release>(newer_release()), "GET u -> 404", "",
         {"Checking", "Downloading 0.4.0", "Failed Download 0.4.0 http error: GET u -> 404"},
         {"updates: Download failed: http error: GET u -> 404"}, true},
        {"install fails", std::optional<Release>(newer_release()), "", "the installer exited with 1; its log is l",
         {"Checking", "Downloading 0.4.0", "Installing 0.4.0",
          "Failed Install 0.4.0 install failed: the installer exited with 1; its log is l"},
         {"updates: Install failed: install failed: the installer exited with 1; its log is l"}, true},
        {"installed", std::optional<Release>(newer_release(true)), "", "",
         {"Checking", "Downloading 0.4.0", "Installing 0.4.0", "Ready /opt/penloft/penloft 0.4.0 required"}, {}, true},
    };
    // Opened once for all cases, since the gates stay open and cannot be set again.
    open_gates();
    for (const Case& c : cases) {
        check_result = c.check;
        download_error = c.download_error;
        install_error = c.install_error;
        seen.clear();
        log.clear();
        // Removes the file saved by the case before, which would otherwise make the `recorded`
        // check pass or fail for the wrong reason.
        std::filesystem::remove(folder / "updates.json");
        auto updater = make_updater();
        check(updater, false);
        settle(updater);
        EXPECT_EQ(seen, c.seen) << c.name;
        EXPECT_EQ(log, c.log) << c.name;
        EXPECT_EQ(updater.read(app).state.last_check.has_value(), c.recorded) << c.name;
        EXPECT_EQ(std::filesystem::exists(folder / "updates.json"), c.recorded) << c.name;
    }
}

TEST_F(UpdaterTest, UpToDateAfterAskingShowsForFiveSeconds) {
    open_gates();
    auto updater = make_updater();
    check(updater, true);
    settle(updater);
    EXPECT_EQ(seen, (std::vector<std::string>{"Checking asked", "UpToDate asked"}));
    EXPECT_EQ(update_notice(app), (UpdateNotice{"Penloft is up to date", NoticeKind::Text}));
    // 4900 ms is just inside the five seconds and the further 200 ms bring it to 5100, just past
    // them. The clock is moved by hand, so the test does not wait.
    dispatcher.advance_clock(std::chrono::milliseconds(4900));
    EXPECT_TRUE(updater.read(app).asked);
    dispatcher.advance_clock(std::chrono::milliseconds(200));
    EXPECT_FALSE(updater.read(app).asked);
    // The status itself stays; what runs out is the mark that the user asked, and the notice goes
    // with it.
    EXPECT_EQ(seen.back(), "UpToDate");
    EXPECT_EQ(update_notice(app), std::nullopt);
}

TEST_F(UpdaterTest, AskingDuringACycleOnlyMarksItAsked) {
    check_result = std::optional<Release>(newer_release());
    // Opens the check gate alone. The cycle then comes to rest in Downloading, where the test can
    // ask while it is under way.
    check_open.set_value();
    auto updater = make_updater();
    check(updater, false);
    while (!std::holds_alternative<StatusDownloading>(updater.read(app).status)) {
        dispatcher.wait_and_run(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(update_notice(app), std::nullopt) << "an automatic cycle shows nothing";
    // Joins the running cycle: the status stays the same, `asked` turns true and observers hear of
    // it once.
    check_for_updates(app);
    EXPECT_EQ(seen.back(), "Downloading 0.4.0 asked");
    EXPECT_EQ(update_notice(app), (UpdateNotice{"Downloading update…", NoticeKind::Text}));
    const size_t notified = seen.size();
    check_for_updates(app);
    EXPECT_EQ(seen.size(), notified) << "already asked: no notification";
    download_open.set_value();
    settle(updater);
    EXPECT_EQ(sent_ids.size(), 1u) << "one cycle";
    EXPECT_EQ(update_notice(app), (UpdateNotice{"Restart to update", NoticeKind::Restart}));
    // A finished install waits for a restart, and another check would gain nothing, so asking
    // leaves it as it is.
    check_for_updates(app);
    EXPECT_EQ(sent_ids.size(), 1u) << "Ready starts nothing";
}

// The permission is read again for each check, so turning telemetry off takes effect without a new
// updater.
TEST_F(UpdaterTest, TheInstallIdGoesOutOnlyWhileTelemetryIsAllowed) {
    open_gates();
    auto updater = make_updater();
    check(updater, false);
    settle(updater);
    telemetry_on = false;
    // The same day again, and it still runs: the once-a-day rule belongs to start_updates, not to
    // the updater's own check.
    check(updater, false);
    settle(updater);
    EXPECT_EQ(sent_ids, (std::vector<bool>{true, false}));
}

TEST_F(UpdaterTest, AnEqualStatusNotifiesOnce) {
    auto updater = make_updater();
    // Equality covers message, version and step. The first call changes Idle to this status and
    // notifies; the second finds an equal one and stays silent.
    const StatusFailed failed{"the update server answered 500", std::nullopt, UpdateStep::Check};
    for (int i = 0; i < 2; ++i) {
        updater.update(app, [&](Updater& u, ui::Context<Updater>& cx) { u.set_status(failed, cx); });
    }
    EXPECT_EQ(seen.size(), 1u);
    updater.update(app, [&](Updater& u, ui::Context<Updater>& cx) {
        u.set_status(StatusFailed{failed.message, kNewer, UpdateStep::Check}, cx);
    });
    EXPECT_EQ(seen.size(), 2u) << "another version is another status";
}

TEST_F(UpdaterTest, DismissWithdrawsOnlyANoticeTheUserAskedFor) {
    check_result = std::unexpected(CheckError::answered(500));
    open_gates();
    auto updater = make_updater();
    check(updater, true);
    settle(updater);
    // This notice exists because the check was asked for; the same failure in an automatic check
    // shows nothing.
    EXPECT_EQ(update_notice(app), (UpdateNotice{"Couldn’t check for updates", NoticeKind::Dismissable}));
    const size_t notified = seen.size();
    dismiss_clicked(app);
    EXPECT_EQ(update_notice(app), std::nullopt);
    EXPECT_EQ(seen.size(), notified + 1);
    dismiss_clicked(app);
    EXPECT_EQ(seen.size(), notified + 1) << "nothing to withdraw: no notification";
}

// Sets Ready directly instead of running a cycle, so both gates can stay shut. A click before
// Ready returns false and leaves the app without a program to restart into.
TEST_F(UpdaterTest, RestartStartsTheInstalledProgramOnlyWhenReady) {
    auto updater = make_updater();
    EXPECT_FALSE(restart_clicked(app));
    EXPECT_EQ(app.restart_program(), "");
    updater.update(app, [&](Updater& u, ui::Context<Updater>& cx) {
        u.set_status(StatusReady{"/opt/penloft/penloft", kNewer, false}, cx);
    });
    EXPECT_TRUE(restart_clicked(app));
    EXPECT_EQ(app.restart_program(), "/opt/penloft/penloft");
}

// Tests the form of update_notice that takes a status and a flag, with no app or updater. Unasked,
// the user sees just what needs attention: a restart that is due or an install that failed. Asked,
// each status but Idle and Checking has a text.
TEST(UpdateNoticeTest, TextsFollowTheStatusAndWhetherTheUserAsked) {
    struct Case {
        UpdateStatus status;
        std::optional<UpdateNotice> unasked;
        std::optional<UpdateNotice> asked;
    };
    using N = UpdateNotice;
    const Case cases[] = {
        {StatusIdle{}, std::nullopt, std::nullopt},
        {StatusChecking{}, std::nullopt, std::nullopt},
        {StatusUpToDate{}, std::nullopt, N{"Penloft is up to date", NoticeKind::Text}},
        {StatusDownloading{kNewer}, std::nullopt, N{"Downloading update…", NoticeKind::Text}},
        {StatusInstalling{kNewer}, std::nullopt, N{"Installing update…", NoticeKind::Text}},
        {StatusReady{"p", kNewer, false}, N{"Restart to update", NoticeKind::Restart},
         N{"Restart to update", NoticeKind::Restart}},
        {StatusReady{"p", kNewer, true}, N{"Restart to install required update", NoticeKind::Restart},
         N{"Restart to install required update", NoticeKind::Restart}},
        {StatusFailed{"m", std::nullopt, UpdateStep::Check}, std::nullopt,
         N{"Couldn\u2019t check for updates", NoticeKind::Dismissable}},
        {StatusFailed{"m", kNewer, UpdateStep::Download}, std::nullopt,
         N{"Couldn\u2019t download update", NoticeKind::Dismissable}},
        {StatusFailed{"m", kNewer, UpdateStep::Install}, N{"Couldn\u2019t install update", NoticeKind::Text},
         N{"Couldn\u2019t install update", NoticeKind::Text}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(update_notice(c.status, false), c.unasked) << describe(c.status);
        EXPECT_EQ(update_notice(c.status, true), c.asked) << describe(c.status);
    }
    // Checks that an ellipsis typed into this source and the escaped one are the same bytes, which
    // the comparisons with typed texts above rely on.
    EXPECT_EQ(std::string("Downloading update…"), "Downloading update\u2026");
}

// Reuses the scripted services and gates but leaves it to start_updates to make the updater, as at
// a real start.
class StartUpdatesTest : public UpdaterTest {
protected:
    // Facts for an ordinary start: not scripted, with an installed program on disk and a data
    // folder that does not exist yet.
    UpdatesLaunch launch() {
        std::filesystem::create_directories(folder / "Penloft");
        testing::write_file(folder / "Penloft" / "penloft", "program");
        return {false, folder / "Penloft" / "penloft", folder / "data"};
    }
};

TEST_F(StartUpdatesTest, RunsOnlyFromTheInstalledLocationOutsideScriptedRuns) {
    ::testing::internal::CaptureStdout();
    // Gives an installed path as well, so the scripted flag alone is what stops the start.
    start_updates(app, {true, folder / "x", folder / "data"}, services());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "updates: none, a scripted run never checks\n");
    ::testing::internal::CaptureStderr();
    start_updates(app, {false, std::nullopt, folder / "data"}, services());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "updates: not running from an installed app, so not checking\n");
    EXPECT_FALSE(app.has_global<UpdaterGlobal>());
    // Leaving early also means writing nothing: neither an updater nor a state file comes out of a
    // refused start.
    EXPECT_FALSE(std::filesystem::exists(folder / "data"));
    check_for_updates(app);  // no updater: nothing at all
}

TEST_F(StartUpdatesTest, ChecksOncePerLocalDay) {
    open_gates();
    auto facts = launch();
    // Stands for the copy that an earlier install moved aside; the next start is where it gets
    // cleaned up.
    testing::write_file(aside_path(*facts.installed_exe), "the program before the last update");
    start_updates(app, facts, services());
    EXPECT_FALSE(std::filesystem::exists(aside_path(*facts.installed_exe)));
    ASSERT_TRUE(app.has_global<UpdaterGlobal>());
    auto updater = app.global<UpdaterGlobal>().updater;
    EXPECT_TRUE(std::filesystem::exists(folder / "data" / "updates.json")) << "a fresh state is saved at once";
    settle(updater);
    EXPECT_EQ(sent_ids.size(), 1u);
    // The day is kept as text and compared with the local date, so the user's own midnight opens
    // the next check.
    EXPECT_EQ(updater.read(app).state.last_check, format_date(local_today()));

    // Dropping the global and starting again stands for a new run of the program; what carries
    // over is the state file.
    app.remove_global<UpdaterGlobal>();
    start_updates(app, facts, services());
    // Needs no settle(): start_updates finds today's date in the file and leaves the updater Idle.
    EXPECT_TRUE(std::holds_alternative<StatusIdle>(app.global<UpdaterGlobal>().updater.read(app).status));
    EXPECT_EQ(sent_ids.size(), 1u) << "today is on record";

    // Text that is not a date reads without error but cannot count as today, so it leads to a
    // check rather than blocking checks for good.
    testing::write_file(folder / "data" / "updates.json",
                        R"({"install_id": "0f8fad5b-d9cb-469f-a165-70867728950e", "last_check": "yesterday"})");
    app.remove_global<UpdaterGlobal>();
    start_updates(app, facts, services());
    settle(app.global<UpdaterGlobal>().updater);
    EXPECT_EQ(sent_ids.size(), 2u) << "a last check that is no date starts one";
}

TEST_F(StartUpdatesTest, WithTheDailyCheckOffOnlyTheCommandChecks) {
    open_gates();
    auto facts = launch();
    // The updater is still made and stored, which is what lets the command work; just the check at
    // the start is left out.
    facts.daily_check = false;
    start_updates(app, facts, services());
    auto updater = app.global<UpdaterGlobal>().updater;
    // Returns at once, as an Idle updater is not busy.
    settle(updater);
    EXPECT_EQ(sent_ids.size(), 0u);
    EXPECT_EQ(updater.read(app).state.last_check, std::nullopt);
    check_for_updates(app);
    settle(updater);
    EXPECT_EQ(sent_ids.size(), 1u);
}

// Counts uses of the command, not cycles: two commands add 2 to the tally while one check runs.
// Without an updater the command does nothing and is not counted.
TEST_F(StartUpdatesTest, TheCommandCountsEvenWhenTheUpdaterIsBusy) {
    telemetry::Counting counting;
    // A fixed day gives the tally a known key to look up.
    counting.tally.today = [] { return kDay; };
    counting.settings = [](ui::App&) { return telemetry::TelemetrySettings{}; };
    // The app takes the object over, so the counts are read back through app.global from here on.
    app.set_global(std::move(counting));
    platform::register_app_commands(app);
    app.dispatch_action(CheckForUpdates{});
    EXPECT_FALSE(app.global<telemetry::Counting>().tally.days.contains(kDay)) << "no updater: no check";
    auto updater = make_updater();
    app.dispatch_action(CheckForUpdates{});
    app.dispatch_action(CheckForUpdates{});
    EXPECT_EQ(app.global<telemetry::Counting>().tally.days.at(kDay).at("update.checked"), 2u);
    EXPECT_EQ(sent_ids.size(), 0u) << "the check job waits behind its gate";
    open_gates();
    settle(updater);
    // The second command joined the cycle already under way instead of queuing another check
    // behind it.
    EXPECT_EQ(sent_ids.size(), 1u);
}

}  // namespace
}  // namespace penloft::app::updates
