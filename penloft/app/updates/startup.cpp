/*
 * Decides at launch whether this run can update itself, and if so builds the Updater and publishes
 * it as an app global. Scripted and uninstalled runs return before that, so the global's absence
 * is what tells the menu command that there is nothing to check with. Both the daily check and the
 * command end in Updater::check and differ in the flag that says whether the user asked.
 */
#include "penloft/app/updates/startup.h"

#include <cstdio>

#include <fmt/format.h>

#include "penloft/app/updates/build_info.h"
#include "penloft/app/updates/embedded_key.h"
#include "penloft/app/updates/install.h"
#include "penloft/app/updates/server.h"
#include "penloft/app/updates/signature.h"
#include "penloft/core/fatal.h"

namespace penloft::app::updates {

void start_updates(ui::App& app, const UpdatesLaunch& launch, UpdaterServices services) {
    if (launch.scripted) {
        fmt::print(stdout, "updates: none, a scripted run never checks\n");
        std::fflush(stdout);
        return;
    }
    if (!launch.installed_exe) {
        fmt::print(stderr, "updates: not running from an installed app, so not checking\n");
        return;
    }
    remove_aside(*launch.installed_exe);
    auto version = parse_version(kVersion);
    // Must not return: the version is dereferenced below without another test.
    if (!version) penloft::fatal("the build's version is a version");
    std::optional<std::filesystem::path> state_path;
    // Without a data folder the path stays empty, so each launch gets a new identifier and no
    // recorded day, and the daily check, if on, runs at each start.
    if (launch.data_folder) state_path = *launch.data_folder / "updates.json";
    UpdateState state = load_state(std::move(state_path));

    auto updater = app.new_entity<Updater>([&](ui::Context<Updater>&) {
        Updater made;
        made.server = update_server();
        made.target = std::string(kTarget);
        made.channel = std::string(kChannel);
        made.installed_exe = *launch.installed_exe;
        made.public_key = std::string(key_line_of(kReleaseKeyFile));
        made.version = std::move(*version);
        made.state = std::move(state);
        made.services = std::move(services);
        return made;
    });
    app.set_global(UpdaterGlobal{updater});
    const Date today = local_today();
    const auto& last = updater.read(app).state.last_check;
    // Compares for equality, not order: a recorded day later than today, as after the clock was
    // set back, does not hold off the check.
    const bool checked_today = last && parse_date(*last) == today;
    if (launch.daily_check && !checked_today) {
        updater.update(app, [&](Updater& u, ui::Context<Updater>& cx) { u.check(today, false, cx); });
    }
}

bool check_for_updates(ui::App& app) {
    const auto* global = app.try_global<UpdaterGlobal>();
    if (!global) return false;
    const auto updater = global->updater;
    updater.update(app, [](Updater& u, ui::Context<Updater>& cx) { u.check(local_today(), true, cx); });
    // True also when a cycle was already running and the request merely marked it as asked.
    return true;
}

}  // namespace penloft::app::updates
