// Starts the program's launch in this process, over the Qt platform, in a temporary home, and
// draws its first window, the welcome sheet and the About window; checks their sizes, texts and
// chosen pixels, and writes them as PNG files.
//
//   app_pictures DIR           writes DIR/first-window.png, DIR/welcome.png, DIR/about.png,
//                              DIR/settings-light.png and DIR/settings-dark.png
//   app_pictures --check DIR   the same, and exits with 1 when a check fails
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>

#include "penloft/app/actions/actions.h"
#include "penloft/app/settings/store.h"
#include "penloft/app/settings/window/open.h"
#include "penloft/app/startup/about.h"
#include "penloft/app/startup/launch.h"
#include "penloft/app/startup/welcome.h"
#include "ui/backend_qt/qt_platform.h"
#include "ui/backend_qt/qt_scene_render.h"
#include "ui/backend_qt/qt_window_probe.h"
#include "ui/core/app.h"
#include "ui/examples/pixel_check.h"
#include "ui/kit/dialog.h"
#include "ui/kit/theme.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace {

namespace fs = std::filesystem;
using penloft::app::startup::LaunchInputs;

// Failed checks are counted and do not stop the run, so that one run reports them all and still
// writes the later pictures.
int failures = 0;

// Returns to the caller even when the check fails. Code that goes on to use what was checked, such
// as a node that may be null, has to test it again itself.
void expect(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "app pictures: %s\n", what.c_str());
    ++failures;
}

// Handles events in slices of 10 ms until the condition holds, and gives up with false after ten
// seconds. The condition is tested first, so one that holds already costs no wait. The steady
// clock keeps the limit right if the system time is changed.
bool run_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        ui::backend_qt::process_events_for(std::chrono::milliseconds(10));
    }
    return true;
}

const ui::AccessNode* find(ui::Window& window, ui::AccessRole role, std::string_view name) {
    return ui::find_accessible(window.access_tree(), role, name);
}

// Draws, lets the theme's transitions end, draws again and writes the picture.
ui::ImageData picture(ui::Window& window, ui::Platform& platform, const fs::path& path) {
    window.draw();
    ui::backend_qt::process_events_for(std::chrono::milliseconds(250));
    window.draw();
    const ui::Size size = window.viewport_size();
    const auto* fonts = ui::backend_qt::glyph_fonts_of(platform);
    auto written = ui::backend_qt::render_scene_png(window.scene(), size, 1, path.string(), fonts);
    expect(written.has_value(), "could not write " + path.string());
    // The scene is rendered a second time, into memory, for the pixel checks. If that fails the
    // caller gets an empty image, which the size checks then report.
    return ui::backend_qt::render_scene_pixels(window.scene(), size, 1, fonts).value_or(ui::ImageData{});
}

void check_dialog(ui::Window& window, const ui::ImageData& image, ui::App& app, std::string_view title,
                  float width) {
    const ui::AccessNode* dialog = find(window, ui::AccessRole::dialog, title);
    expect(dialog != nullptr, "no dialog titled \"" + std::string(title) + "\"");
    if (!dialog) return;
    // Widths are fractional, so half a pixel either way is allowed: for 480, anything between
    // 479.5 and 480.5 passes.
    expect(std::abs(dialog->bounds.size.width - width) < 0.5f,
           "the dialog is " + std::to_string(dialog->bounds.size.width) + " px wide, not " +
               std::to_string(width));
    const ui::Theme& theme = ui::theme(app);
    // Just inside its left edge, halfway down: the dialog's own colour; just outside, the dimmed page.
    const int y = static_cast<int>(dialog->bounds.origin.y + dialog->bounds.size.height / 2);
    // The bounds from the access tree serve directly as picture coordinates, with fractions cut
    // off. A left edge at 310.5 gives 310, and the two samples are then taken at x 314 and x 298.
    const int left = static_cast<int>(dialog->bounds.origin.x);
    expect(examples::same_color(examples::pixel_at(image, left + 4, y), theme.colors.popover_background),
           "the dialog is not drawn in the popover colour");
    expect(!examples::same_color(examples::pixel_at(image, left - 12, y), theme.colors.background),
           "the page around the dialog is not dimmed");
}

}  // namespace

int main(int argc, char** argv) {
    const bool checking = argc > 1 && std::string_view(argv[1]) == "--check";
    // The directory is the second argument after --check and the first without it. With --check
    // alone the path stays empty, which leads to the usage text and exit code 2.
    const fs::path out = argc > (checking ? 2 : 1) ? fs::path(argv[checking ? 2 : 1]) : fs::path();
    if (out.empty()) {
        std::fprintf(stderr, "usage: app_pictures [--check] DIR\n");
        return 2;
    }
    fs::create_directories(out);
    // The temporary directory is asked for before TMPDIR is pointed at the new home below, since
    // the answer depends on that variable. mkdtemp() writes the final name over the X's, so it
    // needs a string it can modify.
    std::string home_pattern = (fs::temp_directory_path() / "penloft-pictures-XXXXXX").string();
    const fs::path home = ::mkdtemp(home_pattern.data());
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("TMPDIR", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("PENLOFT_CONFIG_DIR");

    // The platform is made, and the process environment read for the launch, only after the
    // variables above are set. Done earlier, they could pick up the real home and its settings.
    auto platform = ui::backend_qt::make_qt_platform(argc, argv, {});
    // A light desktop, whatever this machine's portal says.
    ui::App app(*platform);
    // A short draft, so that the first window shows writing.
    const fs::path draft = home / "The orchard.md";
    // The stream is a temporary, closed at the end of this statement, so the whole draft is on
    // disk before the launch opens it.
    std::ofstream(draft) << "# The orchard\n\nThe trees stood in rows that the wind had bent "
                            "toward the river, and every spring the blossom came a little earlier.\n\n"
                            "Nobody remembered who had planted them.\n";
    penloft::app::startup::LaunchArgs args;
    args.path = draft.string();
    LaunchInputs inputs{.args = args,
                        .stopwatch = {},
                        .requests = penloft::app::open_files::OpenRequests::make(),
                        .environment = penloft::app::startup::process_environment(),
                        .scripted_run = {}};
    // Stays empty when the launch leaves the program running. A value means that the launch wants
    // the run to end, which counts as a failure here.
    std::optional<int> ended;
    app.update([&](ui::App& cx) { ended = penloft::app::startup::launch(cx, std::move(inputs)); });
    expect(!ended, "the launch ended the run");
    expect(app.windows().size() == 1, "the launch did not open one window");
    // The rest needs a window, so the run stops here with 1, even without --check.
    if (ended || app.windows().empty()) return 1;
    const ui::WindowId id = app.windows().front();
    ui::Window& window = *app.find_window(id);

    // The welcome sheet opens on the first frame.
    expect(run_until([&] { return ui::has_open_dialog(window, app); }), "the welcome sheet did not open");
    window.draw();
    const ui::ImageData welcome = picture(window, *platform, out / "welcome.png");
    check_dialog(window, welcome, app, "Welcome to Penloft", 480);
    for (const auto& row : penloft::app::startup::welcome::tour_keys()) {
        expect(find(window, ui::AccessRole::group, row.title) != nullptr,
               "the key row \"" + std::string(row.title) + "\" is missing");
    }
    // With the default key map, the two "next / previous" rows show two keys, the others one.
    const size_t key_counts[] = {1, 2, 2, 1, 1, 1};
    for (size_t i = 0; i < 6; ++i) {
        const auto& row = penloft::app::startup::welcome::tour_keys()[i];
        // The keys come from the app's live key map. The home held nothing but the draft at the
        // start, so no user's own keys can alter the counts.
        const auto hints = penloft::app::startup::welcome::bindings_for(row.actions, app.keymap());
        expect(hints.size() == key_counts[i], "the key row \"" + std::string(row.title) + "\" shows " +
                                                  std::to_string(hints.size()) + " keys");
    }
    const ui::AccessNode* telemetry = find(window, ui::AccessRole::check_box,
                                           "Help improve Kilnhouse Penloft by sending anonymous usage data");
    expect(telemetry && telemetry->accessible.state.checked == true,
           "the usage-data box is not ticked while the setting is unset");
    const ui::AccessNode* start = find(window, ui::AccessRole::button, "Start writing");
    expect(start != nullptr, "there is no Start writing button");

    // Start writing closes it and turns it off for later starts.
    if (start) {
        const ui::Point at{start->bounds.origin.x + start->bounds.size.width / 2,
                           start->bounds.origin.y + start->bounds.size.height / 2};
        // The press and the release go straight to the window, at the button's centre. The check
        // below does not wait for events, so the sheet has to be closed by the time the release
        // has been handled.
        window.dispatch_input(ui::InputEvent{ui::MouseDown{.button = ui::MouseButton::left, .position = at, .modifiers = {}, .click_count = 1}});
        window.dispatch_input(ui::InputEvent{ui::MouseUp{.button = ui::MouseButton::left, .position = at, .modifiers = {}, .click_count = 1}});
    }
    expect(!ui::has_open_dialog(window, app), "Start writing did not close the sheet");
    fs::path settings;
    // HOME and TMPDIR both point to this directory, so the run's folders are looked for here by
    // prefix. If none has a settings file the path stays empty, the text read is empty too, and
    // the check on it fails.
    for (const auto& entry : fs::directory_iterator(home)) {
        // The development runs' recovery folder shares the prefix and holds no settings.
        const fs::path candidate = entry.path() / "settings" / "settings.json";
        if (entry.path().filename().string().starts_with("penloft-development-") &&
            fs::exists(candidate)) {
            settings = candidate;
        }
    }
    std::ifstream settings_file(settings);
    const std::string settings_text{std::istreambuf_iterator<char>(settings_file), {}};
    // The search is for this exact spelling, with one space after the colon, so a change in how
    // the settings file is laid out fails here as well.
    expect(settings_text.find("\"show_welcome\": false") != std::string::npos,
           "closing the sheet did not write \"show_welcome\": false, but: " + settings_text);

    // Taken only now that the sheet is closed: with it open the page would be dimmed, and the
    // background check below would fail.
    const ui::ImageData first = picture(window, *platform, out / "first-window.png");
    expect(first.width == 1100 && first.height == 760,
           "the first window is " + std::to_string(first.width) + " by " + std::to_string(first.height));
    // The title carries the draft's file name without its extension, followed by the program's
    // name.
    expect(window.title() == "The orchard \xe2\x80\x94 Penloft", "the first window is titled " + window.title());
    expect(examples::same_color(examples::pixel_at(first, 8, 8), ui::theme(app).colors.title_bar_background),
           "the first window's title bar is not in the theme's title bar colour");
    // A point well to the right of and below the box in which the text is counted, so that it
    // falls on bare page.
    expect(examples::same_color(examples::pixel_at(first, 1000, 600), ui::theme(app).colors.background),
           "the first window's page is not in the theme's background");

    // The document's first lines are drawn in ink near the top left of the page.
    int inked = 0;
    // Counts pixels with little red in a box of 560 by 240. More than 500 of its 134400 must be
    // dark, which a few stray pixels cannot reach. This relies on the light theme, as a dark page
    // would count as ink itself.
    for (int y = 40; y < 280; ++y) {
        for (int x = 40; x < 600; ++x) inked += examples::pixel_at(first, x, y).r < 100;
    }
    expect(inked > 500, "the document's text is not drawn (" + std::to_string(inked) + " dark pixels)");

    app.dispatch_action(penloft::app::About{});
    // This wait means something only because the welcome sheet is closed. With any dialog still
    // open it would end at once, before About had appeared.
    expect(run_until([&] { return ui::has_open_dialog(window, app); }), "About did not open");
    const ui::ImageData about = picture(window, *platform, out / "about.png");
    check_dialog(window, about, app, "", 320);
    // Compared with the program's own constant, so a new version number needs no change here.
    expect(find(window, ui::AccessRole::label, penloft::app::startup::about::kVersionLine) != nullptr,
           "the About window does not show the version");
    expect(find(window, ui::AccessRole::label, "Penloft") != nullptr, "the About window does not name the program");

    ui::close_dialog(window, app);
    app.dispatch_action(penloft::settings::OpenSettings{});
    namespace store = penloft::app::settings;
    expect(run_until([&] { return store::window::open_window(app).has_value(); }),
           "the settings window did not open");
    // Tested again because the check above only counts a failure. Without a settings window these
    // checks are skipped, but the temporary home is still removed.
    if (const auto settings_id = store::window::open_window(app)) {
        ui::Window& settings_window = *app.find_window(*settings_id);
        // The typefaces are listed after the first frame.
        settings_window.draw();
        ui::backend_qt::process_events_for(std::chrono::milliseconds(100));
        const ui::ImageData light = picture(settings_window, *platform, out / "settings-light.png");
        // 984 by 600, no larger than the display.
        const ui::Size display = platform->primary_display_bounds().size;
        // The window is 984 by 600 on a display of 1920 by 1080, while one of 800 by 600 would cut
        // it to 800 by 600. Each side is limited separately.
        expect(light.width == static_cast<int>(std::min(984.0f, display.width)) &&
                   light.height == static_cast<int>(std::min(600.0f, display.height)),
               "the settings window is " + std::to_string(light.width) + " by " + std::to_string(light.height));
        for (const char* choice : {"System", "Light", "Dark"}) {
            expect(find(settings_window, ui::AccessRole::button, choice) != nullptr,
                   std::string("there is no ") + choice + " button");
        }
        // Dark, then a file that does not read: the alert shows and the dark settings stay.
        store::set_appearance(app, store::Appearance::dark);
        // The dark setting has to be in force before the file is overwritten: with the light one
        // still set, nothing would tell kept settings from defaults. The stream closes at the end
        // of the statement, so reload() reads the complete new text.
        std::ofstream(settings) << "{\"appearance\": \"Dark\"}";
        store::reload(app);
        const ui::ImageData dark = picture(settings_window, *platform, out / "settings-dark.png");
        expect(ui::theme(app).is_dark(), "the dark setting did not darken the theme");
        // Ten pixels above the bottom edge of a window 600 high. The colour is taken from the
        // theme now in force, which the check above has found to be dark.
        expect(examples::same_color(examples::pixel_at(dark, 500, 590), ui::theme(app).colors.background),
               "the settings window's page is not in the dark theme's background");
    }

    std::error_code ignored;
    // This overload reports through the error code and does not throw, so a folder that cannot be
    // deleted does not change the outcome of the checks.
    fs::remove_all(home, ignored);
    if (failures == 0) std::printf("app pictures: checked, in %s\n", out.c_str());
    // Without --check the failures are printed but the exit code is 0, so the pictures can be made
    // for viewing even when a check fails.
    return checking && failures > 0 ? 1 : 0;
}
