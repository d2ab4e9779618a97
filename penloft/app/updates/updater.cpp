/*
 * Runs the update cycle as one coroutine: check, download, install, each as a background job built
 * from the services. Between jobs it goes back to the Updater through a weak handle to record the
 * day and move the status on, and it ends at the first failure. Updater::check is the way in; it
 * refuses while the status is busy and copies what the cycle needs. The asked flag runs beside the
 * status and says whether the user is waiting for the answer.
 */
#include "penloft/app/updates/updater.h"

#include <sys/utsname.h>

#include <cstdio>

#include <fmt/format.h>

#include "penloft/app/updates/install.h"

namespace penloft::app::updates {

namespace {

std::optional<std::string> kernel_version() {
    utsname names{};
    if (::uname(&names) != 0) return std::nullopt;
    // "6.1.0-18-amd64" is sent as "6.1.0": the numbers, not the build's name.
    const std::string_view release(names.release);
    // For "6.1.0-18-amd64" this is 5, the place of the first dash. With nothing but digits and
    // dots it is npos, and substr takes the whole text. "6.9.rc1" gives "6.9.", whose last dot is
    // then removed.
    const size_t end = release.find_first_not_of("0123456789.");
    std::string numbers(release.substr(0, end));
    while (!numbers.empty() && numbers.back() == '.') numbers.pop_back();
    if (numbers.empty()) return std::nullopt;
    return numbers;
}

// Waits out the display time, then clears asked; the status itself stays UpToDate.
ui::Task<void> finish_task(ui::WeakEntity<Updater> self, ui::AsyncApp cx) {
    co_await cx.foreground().timer(kUpToDateShown);
    (void)self.update(cx.app(), [](Updater& updater, ui::Context<Updater>& ucx) {
        updater.asked = false;
        // The stored task is this very coroutine, so it is moved out and detached instead of being
        // dropped while it runs.
        auto finished = std::exchange(updater.notice_task, {});
        std::move(finished).detach();
        ucx.notify();
    });
}

// Parameters are taken by value because the coroutine outlives the call that made it; a reference
// could dangle after the first co_await.
ui::Task<void> updater_task(ui::WeakEntity<Updater> self, ui::AsyncApp cx, CheckRequest request,
                            Date day, std::string key, std::filesystem::path installed,
                            UpdaterServices services) {
    // Each job is built before its co_await: g++ 12 mishandles a lambda made inside one.
    auto check_job = cx.background().spawn([check = services.check, request] { return check(request); });
    auto found = co_await std::move(check_job);
    // Logs first, so the line is written even when the Updater is already gone.
    const auto fail = [&](UpdateStep step, const std::string& text, std::optional<Version> version) {
        services.log(fmt::format("updates: {} failed: {}", step_name(step), text));
        (void)self.update(cx.app(), [&](Updater& updater, ui::Context<Updater>& ucx) {
            updater.set_status(StatusFailed{text, std::move(version), step}, ucx);
        });
    };
    // Returns before the day is recorded, so a failed check does not count as today's and the next
    // start tries again.
    if (!found) {
        fail(UpdateStep::Check, found.error().message(), std::nullopt);
        co_return;
    }
    auto recorded = self.update(cx.app(), [&](Updater& updater, ui::Context<Updater>& ucx) {
        // Recorded as soon as the check succeeds, before the download: if that fails, the daily
        // check does not retry until another day. The day is the one the cycle started on, even if
        // midnight has passed.
        updater.state.last_check = format_date(day);
        save_state(updater.state);
        if (found->has_value()) {
            updater.set_status(StatusDownloading{(*found)->version}, ucx);
            return;
        }
        updater.set_status(StatusUpToDate{}, ucx);
        // Read now, not at the start, so a user who asked while an automatic check was running
        // gets the timed notice too.
        if (updater.asked) {
            updater.notice_task = ucx.spawn([](ui::WeakEntity<Updater> weak, ui::AsyncApp acx) {
                return finish_task(std::move(weak), std::move(acx));
            });
        }
    });
    // Stops when the Updater is gone or there is no newer release; past this line both levels of
    // found hold a value.
    if (!recorded || !found->has_value()) co_return;
    const Release release = std::move(**found);

    auto download_job = cx.background().spawn([download = services.download, release, key] { return download(release, key); });
    auto downloaded = co_await std::move(download_job);
    if (!downloaded) {
        fail(UpdateStep::Download, downloaded.error().message(), release.version);
        co_return;
    }
    // If the Updater went away during the download, the installer is not started.
    if (!self.update(cx.app(), [&](Updater& updater, ui::Context<Updater>& ucx) {
            updater.set_status(StatusInstalling{release.version}, ucx);
        })) {
        co_return;
    }
    auto install_job = cx.background().spawn(
        [install = services.install, file = downloaded->file, installed] { return install(file, installed); });
    auto done = co_await std::move(install_job);
    if (!done) {
        fail(UpdateStep::Install, done.error().message(), release.version);
        co_return;
    }
    (void)self.update(cx.app(), [&](Updater& updater, ui::Context<Updater>& ucx) {
        updater.set_status(StatusReady{*done, release.version, release.required}, ucx);
    });
}

}  // namespace

UpdaterServices default_updater_services(std::function<bool(ui::App&)> telemetry_allowed) {
    UpdaterServices services;
    services.check = fetch_release;
    // Wrapped in a lambda to supply the default options, which the service's signature has no
    // place for.
    services.download = [](const Release& release, const std::string& key) {
        return download_release(release, key, default_download_options());
    };
    services.install = install_release;
    services.os_version = kernel_version;
    services.telemetry_allowed = std::move(telemetry_allowed);
    services.log = [](std::string_view line) { fmt::print(stderr, "{}\n", line); };
    return services;
}

void Updater::check(Date day, bool user_asked, ui::Context<Updater>& cx) {
    if (is_busy(status)) {
        // Only the first request during a cycle changes anything, so repeated ones cause no
        // further redraws.
        if (user_asked && !asked) {
            asked = true;
            cx.notify();
        }
        return;
    }
    // Overwritten, not combined: an automatic check clears a flag left from an earlier request,
    // and the old notice timer is let go so it cannot cut short the new notice.
    asked = user_asked;
    notice_task = {};
    // Set before the task is spawned, so another call already finds the Updater busy.
    set_status(StatusChecking{}, cx);
    CheckRequest request{server, target, channel, services.os_version(), version, std::nullopt};
    // The request starts without an identifier and gets one only when the setting allows it, asked
    // afresh for each cycle.
    if (services.telemetry_allowed(cx.app())) request.install_id = state.install_id;
    // The lambda holds copies of the key, path and services, so the coroutine need not reach into
    // the Updater outside an update.
    task = cx.spawn([request = std::move(request), day, key = public_key, installed = installed_exe,
                     services = services](ui::WeakEntity<Updater> self, ui::AsyncApp acx) {
        return updater_task(std::move(self), std::move(acx), request, day, key, installed, services);
    });
}

void Updater::set_status(UpdateStatus next, ui::Context<Updater>& cx) {
    // An equal status sends no notification, so code that also changes asked has to notify by
    // itself.
    if (next == status) return;
    status = std::move(next);
    cx.notify();
}

// Touches only the notice: a running cycle goes on and its status is kept.
void Updater::dismiss(ui::Context<Updater>& cx) {
    if (!asked) return;
    asked = false;
    notice_task = {};
    cx.notify();
}

}  // namespace penloft::app::updates
