// Updater: the application's update checker, an entity whose status the status bar shows. One
// cycle at a time checks the release service, downloads and proves a newer release and runs its
// installer; the network and the installer run as background jobs that the cycle awaits, and
// every change of the Updater happens in an update on the main thread. Main thread only.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "penloft/app/updates/check.h"
#include "penloft/app/updates/dates.h"
#include "penloft/app/updates/download.h"
#include "penloft/app/updates/state.h"
#include "penloft/app/updates/status.h"
#include "penloft/app/updates/update_error.h"
#include "ui/core/app.h"

namespace penloft::app::updates {

// What a cycle runs in its background jobs, and what it asks of the rest of the program. The
// three jobs run on pool threads and must not touch the application.
struct UpdaterServices {
    std::function<std::expected<std::optional<Release>, CheckError>(const CheckRequest&)> check;
    std::function<std::expected<Downloaded, UpdateError>(const Release&, const std::string& key)> download;
    std::function<std::expected<std::filesystem::path, UpdateError>(const std::filesystem::path& installer,
                                                                    const std::filesystem::path& installed)>
        install;
    // The system's version, read when a check starts.
    std::function<std::optional<std::string>()> os_version;
    // Whether the telemetry setting allows the install id to go out with a check.
    std::function<bool(ui::App&)> telemetry_allowed;
    // Writes one diagnostic line (standard error in the program).
    std::function<void(std::string_view)> log;
};

// The real network, proofs and installer, and standard error.
UpdaterServices default_updater_services(std::function<bool(ui::App&)> telemetry_allowed);

// How long "Penloft is up to date" stays after a check the user asked for.
inline constexpr std::chrono::seconds kUpToDateShown{5};

class Updater {
public:
    std::string server;
    std::string target;
    std::string channel;
    std::filesystem::path installed_exe;
    std::string public_key;
    Version version;
    UpdateState state;
    UpdateStatus status = StatusIdle{};
    ui::Task<void> task;
    ui::Task<void> notice_task;
    bool asked = false;
    UpdaterServices services;

    // Starts a cycle for local day `day`, unless one is running: then a check the user asked for
    // only marks the running one as asked.
    void check(Date day, bool user_asked, ui::Context<Updater>& cx);
    // Replaces the status and notifies, unless it is equal to the current one.
    void set_status(UpdateStatus next, ui::Context<Updater>& cx);
    // The status bar's Dismiss: withdraws a notice shown because the user asked.
    void dismiss(ui::Context<Updater>& cx);
};

// The application's Updater, which lives as long as this global; absent when the program does
// not check.
struct UpdaterGlobal {
    ui::Entity<Updater> updater;
};

}  // namespace penloft::app::updates
