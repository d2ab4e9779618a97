/*
 * Brings the program from a ready platform to an open first window, then starts the work that can
 * wait. Settings, commands, usage counting, view state and the recovery folder are in place before
 * any window opens. Documents left behind by an earlier run open first, and one of them may stand
 * in for the document asked for. The id of the window opened last is what the later steps work on:
 * requested paths, the welcome sheet, activation and the scripted run. Only a failure to open that
 * window makes the launch answer an exit code.
 */
#include "penloft/app/startup/launch.h"

#include <cstdio>

#include "penloft/app/clipboard/platform_clipboard.h"
#include "penloft/app/keymap/key_maps.h"
#include "penloft/app/open_files/open_files.h"
#include "penloft/app/platform/app_commands.h"
#include "penloft/app/platform/fatal_message_box.h"
#include "penloft/app/sharing/endpoint.h"
#include "penloft/app/sharing/sharing_server.h"
#include "penloft/app/shell/restarting.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/shell/window_opening.h"
#include "penloft/app/settings/startup.h"
#include "penloft/app/settings/store.h"
#include "penloft/app/settings/window/open.h"
#include "penloft/app/startup/first_document.h"
#include "penloft/app/startup/recovered_documents.h"
#include "penloft/app/startup/theme.h"
#include "penloft/app/startup/typefaces.h"
#include "penloft/app/startup/welcome.h"
#include "penloft/app/telemetry/startup.h"
#include "penloft/app/updates/startup.h"
#include "penloft/app/view_state/store.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/canvas/spelling/hunspell_checker.h"
#include "ui/core/app.h"
#include "ui/kit/init.h"
#include "ui/kit/theme.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace penloft::app::startup {
namespace {

// What start-up leaves running for the whole run.
struct Running {
    // The last window closed ends the run, or restarts it when a restart waits.
    ui::Subscription last_window_closed;
};

// A string_view need not end in a null, hence the explicit length; the flush lets a reader on a
// pipe see the line at once.
void say(std::FILE* stream, std::string_view line) {
    std::fprintf(stream, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stream);
}

// Every open document view takes the mode the theme is in.
void document_views_follow_the_theme(ui::App& app) {
    // The windows are looked up at each call and not captured here, so one opened later follows
    // the theme too.
    theme::set_view_follower(app, [](bool dark, ui::App& cx) {
        for (const shell::DocumentWindow& entry : shell::DocumentWindows::live(cx)) {
            entry.shell.read(cx).document_view().update(
                cx, [dark](canvas::document::DocumentView& view,
                           ui::Context<canvas::document::DocumentView>& vcx) {
                    view.set_dark_appearance(dark, vcx);
                });
        }
    });
}

// The global every sharing socket reads when it is made.
void record_sharing_server(ui::App& app, const std::optional<std::string>& server) {
    // An accepted option replaces the address alone. A refused one is reported and dropped, so the
    // run goes on with the default, and the global is set in either case.
    sharing::SharingServer chosen = sharing::default_sharing_server();
    if (server) {
        if (auto checked = sharing::check_server_option(*server)) {
            chosen.address = *server;
        } else {
            say(stderr, checked.error());
        }
    }
    app.set_global(std::move(chosen));
}

telemetry::TelemetryLaunch telemetry_launch(bool scripted, const Folders& folders) {
    telemetry::TelemetryLaunch launch;
    launch.scripted = scripted;
    launch.installed_exe = folders.installed_program;
    launch.data_folder = folders.data;
    // Reads the settings at each call and not once here, so a later call sees changes made during
    // the run.
    launch.settings = [](ui::App& app) {
        telemetry::TelemetrySettings settings;
        const settings::Settings current = settings::current(app);
        settings.telemetry = current.telemetry;
        settings.appearance = std::string(settings::file_word(current.effective_appearance()));
        if (const auto* face = app.try_global<ComposerFace>()) settings.composer_face = face->family;
        return settings;
    };
    launch.observe_settings = [](ui::App& app, std::function<void(ui::App&)> apply) {
        return app.observe_global<settings::Store>(std::move(apply));
    };
    return launch;
}

// Each path goes to the active document window, else to the first window.
void open_requested_paths(ui::App& app, open_files::OpenRequests& requests, ui::WindowId first) {
    // The handler keeps this after the function returns, so the window id is copied, and the app,
    // held by reference, must outlive the handler.
    auto open = [&app, first](const std::string& path) {
        open_files::open_path_in_active_window(path, first, app);
    };
    requests.set_handler(open);
    // Paths that came in before there was a handler go through the same function, now that a
    // window exists to take them.
    for (const auto& path : requests.take_pending()) open(path);
}

}  // namespace

std::string fatal_message(std::string_view error) {
    return "Penloft couldn't open its window, so it has to close.\n\nThe system said: " +
           std::string(error);
}

std::optional<int> launch(ui::App& app, LaunchInputs inputs) {
    const LaunchArgs& args = inputs.args;
    const Stopwatch& stopwatch = inputs.stopwatch;
    const bool scripted = args.scripted();
    milestone(stopwatch, "running");

    ui::init(app);
    milestone(stopwatch, "kit init");
    set_up_typefaces(app);
    ui::update_theme(app, theme::customise);

    // Settled before anything that stores: settings, usage counting, view state, recovery, the
    // word checker and updates all take their folders from here.
    const Folders folders = choose_folders(scripted, inputs.environment);
    settings::start_up(app, folders.config, scripted, folders.data);
    record_sharing_server(app, args.server);

    app.bind_keys(keymap::application_bindings());
    platform::register_app_commands(app);
    settings::window::register_settings_commands(app, scripted);
    app.bind_keys(keymap::appearance_choice_bindings());
    // Kept as a global because a local subscription would end with this function, while the last
    // window closes after it.
    app.set_global(Running{shell::end_after_last_window(app)});
    document_views_follow_the_theme(app);
    telemetry::start_telemetry(app, telemetry_launch(scripted, folders));
    view_state::load(app, folders.data);
    // Must come before any window opens, as it also sets the folder in which windows keep their
    // own journals.
    std::vector<shared::recovery::LeftBehind> recovered = take_up_recovery(folders.recovery, app);

    const std::optional<size_t> in_place = recovered_in_place_of(recovered, args.path);
    std::optional<FirstDocument> first;
    // From here on exactly one of `in_place` and `first` is set, which is what lets the window
    // step below read `first` without a check.
    if (!in_place) first = open_first_document(args.path);
    milestone(stopwatch, "opened");
    if (first) count_first_document(*first, args.path.has_value(), app);
    clipboard::install_clipboard(app);

    // The run's one word checker, which every window opened from this one shares, its learned
    // words in the data folder; none without a dictionary or a folder to keep learned words in,
    // which leaves the views unmarked.
    auto checker = folders.data ? canvas::open_word_checker(*folders.data) : nullptr;
    shell::set_run_checker(app, checker);
    // Built afresh for each recovered window, since open_recovered takes its Opening by value and
    // fills in the notice and the recovery base.
    auto opening = [&] {
        return shell::Opening{.notice = {}, .scripted = scripted, .checker = checker};
    };
    // The others first, so that the window of what was asked for opens last, in front.
    for (size_t i = 0; i < recovered.size(); ++i) {
        // An absent `in_place` differs from every index, so all open here. With three left behind
        // and `in_place` 1, documents 0 and 2 open now and 1 follows below. One that fails to open
        // is passed over, and its journals are not discarded.
        if (i != in_place) (void)open_recovered(app, std::move(recovered[i]), opening());
    }
    auto window = in_place ? open_recovered(app, std::move(recovered[*in_place]), opening())
                           : shell::open_document_window(app, std::move(first->document),
                                                         shell::Opening{.notice = first->notice(),
                                                                        .scripted = scripted,
                                                                        .checker = checker});
    // Ends the run even if other recovered windows did open; a scripted run gets the exit code
    // without the box.
    if (!window) {
        if (!scripted) platform::fatal_message_box(fatal_message(window.error()));
        return kWindowFailedExitCode;
    }
    const ui::WindowId first_window = window->window;
    theme::watch_appearance(app);
    milestone(stopwatch, "window drawn");

    open_requested_paths(app, *inputs.requests, first_window);

    if (scripted) {
        say(stdout, "welcome: none, a scripted run never shows it");
    } else if (settings::current(app).show_welcome.value_or(true)) {
        // An absent show_welcome counts as true, so only a stored false keeps the sheet away from
        // an unscripted run.
        welcome::open_on_next_frame(first_window, app);
    }

    if (!scripted) {
        (void)app.update_window(first_window, [](ui::Window& open, ui::App&) { open.activate(); });
    }
    // As with the welcome sheet, an absent setting counts as yes to the check.
    updates::start_updates(app,
                           updates::UpdatesLaunch{scripted, folders.installed_program, folders.data,
                                                  settings::current(app).check_for_updates.value_or(true)},
                           updates::default_updater_services(telemetry::telemetry_allowed));

    (void)app.update_window(first_window, [stopwatch](ui::Window& open, ui::App&) {
        // Asked for before the refresh below, so that the frame it brings is not missed. The
        // stopwatch is copied because this callback may run after launch has returned.
        open.platform_window().on_next_frame([stopwatch] { milestone(stopwatch, "settled"); });
        // A frame must come for the milestone to be taken, whatever else asked for one.
        open.refresh();
    });
    if (args.shots) say(stdout, "window-id: unavailable \xe2\x80\x94 use a region capture");
    // `--shots` alone makes the run scripted yet starts no script; that takes `--drive` and a
    // function handed in.
    if (args.drive && inputs.scripted_run) inputs.scripted_run(app, first_window, inputs.environment, folders.data, args.shots);
    return std::nullopt;
}

}  // namespace penloft::app::startup
