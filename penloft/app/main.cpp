// The program's entry: reads the command line, refuses the sharing options, makes the
// application over the Qt platform and runs it with the launch.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/app/open_files/open_requests.h"
#include "penloft/app/sharing/endpoint.h"
#include "penloft/app/single_instance/hand_off.h"
#include "penloft/app/single_instance/instance_name.h"
#include "penloft/app/single_instance/listener.h"
#include "penloft/app/single_instance/take_request.h"
#include "penloft/app/startup/large_blocks.h"
#include "penloft/app/startup/launch.h"
#include "penloft/app/startup/launch_args.h"
#include "penloft/app/startup/stopwatch.h"
#include "penloft/app/tour/handoff.h"
#include "penloft/app/tour/report.h"
#include "ui/backend_qt/qt_platform.h"
#include "ui/core/app.h"
#include "ui/window/platform.h"

namespace {

bool has_variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt ends the process when it cannot reach a display; this says so plainly first.
bool display_reachable() {
    return has_variable("QT_QPA_PLATFORM") || has_variable("DISPLAY") || has_variable("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace penloft::app;
    startup::return_large_blocks_to_system();
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    startup::LaunchInputs inputs{.args = startup::read_launch_args(args),
                                 .stopwatch = {},
                                 .requests = open_files::OpenRequests::make(),
                                 .environment = startup::process_environment(),
                                 .scripted_run = tour::hand_off_scripted_run};
    // The desktop entry hands files over as file URLs, read as the desktop's open requests are.
    if (inputs.args.path && inputs.args.path->starts_with("file://")) {
        inputs.args.path = open_files::path_of_request(*inputs.args.path);
    }
    inputs.stopwatch.enabled = inputs.args.scripted();
    // A scripted run's reader may go away: its next line then ends the run with exit code 1
    // instead of the signal killing it.
    if (inputs.args.scripted()) tour::report::ignore_broken_pipe();
    startup::milestone(inputs.stopwatch, "main");
    if (auto refused = startup::refused_sharing_options(inputs.args)) {
        std::fputs(startup::sharing_refusal_line(*refused).c_str(), stderr);
        return startup::kSharingRefusedExitCode;
    }
    // Shared documents travel unencrypted: a server off this machine is never used.
    if (inputs.args.server) {
        if (auto checked = sharing::check_server_option(*inputs.args.server); !checked) {
            std::fputs((checked.error() + "\n").c_str(), stderr);
            return startup::kSharingRefusedExitCode;
        }
    }
    if (!display_reachable()) {
        std::fputs("penloft: there is no display to open a window on (neither DISPLAY nor "
                   "WAYLAND_DISPLAY is set); start it from a desktop session, or offscreen with "
                   "QT_QPA_PLATFORM=offscreen\n",
                   stderr);
        return startup::kWindowFailedExitCode;
    }

    // One program per desktop session: a later start hands its file to the running one and
    // ends. A scripted run stands alone.
    const std::optional<std::string> instance =
        inputs.args.scripted() ? std::nullopt
                               : single_instance::instance_name(single_instance::session_environment());
    const single_instance::Request request = single_instance::request_for(inputs.args.path);
    if (instance && single_instance::hand_over(*instance, request)) return 0;

    auto platform = ui::backend_qt::make_qt_platform(argc, argv, {});
    ui::App app(*platform);
    platform->set_open_urls_callback([requests = inputs.requests, &app](std::vector<std::string> texts) {
        app.update([&](ui::App&) { open_files::accept(*requests, texts); });
    });
    std::unique_ptr<single_instance::Listener> listener;
    if (instance) {
        listener = single_instance::Listener::listen(
            *instance, [requests = inputs.requests, &app](const single_instance::Request& taken) {
                app.update([&](ui::App& cx) { single_instance::take_request(cx, *requests, taken); });
            });
        // Another start began listening meanwhile: it takes this one's file after all.
        if (!listener && single_instance::hand_over(*instance, request)) return 0;
    }
    std::optional<int> ended;
    app.update([&](ui::App& cx) { ended = startup::launch(cx, std::move(inputs)); });
    if (ended) return *ended;
    app.run();
    return 0;
}
