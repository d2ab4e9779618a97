/*
 * Opens the Settings window from the main one, changes the appearance, the typeface and usage data
 * by keyboard, then edits the settings file from outside and waits for the app to notice. The
 * order counts, because each stage starts from the settings the last one left. Input goes to one
 * of two windows, so the window is passed with each press. After each stage probe prints the same
 * readings from the main view, the typeface field, the settings and the file, so that they can be
 * compared down the log.
 */
#include "penloft/app/tour/steps/the_settings_window.h"

#include <chrono>
#include <fstream>
#include <iterator>
#include <vector>

#include "penloft/app/actions/actions.h"
#include "penloft/app/settings/store.h"
#include "penloft/app/settings/window/open.h"
#include "penloft/app/settings/window/settings_window.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/startup/folders.h"
#include "penloft/app/startup/typefaces.h"
#include "penloft/app/tour/input.h"
#include "penloft/app/tour/pacing.h"
#include "penloft/app/tour/report.h"
#include "penloft/app/tour/shell.h"
#include "penloft/canvas/document/document_view.h"
#include "penloft/core/fatal.h"
#include "ui/core/app.h"
#include "ui/kit/select.h"
#include "ui/window/window.h"

namespace penloft::app::tour::the_settings_window {
namespace {

namespace fs = std::filesystem;
using settings::window::SettingsWindow;
using Clock = std::chrono::steady_clock;

// Shared by both waits. With 200 polls the list of families is given about 10 seconds (200 × 50
// ms).
constexpr std::chrono::milliseconds kPoll{50};
// The "not seen in 5s" messages spell this figure out, so they must change with it.
constexpr std::chrono::seconds kWatcherWait{5};
constexpr int kFamilyPolls = 200;
// Limits the names printed, not the count: with 20 families the line says 20 and names 8.
constexpr size_t kFamiliesShown = 8;

// A lost app is fatal here, where in_window passes over it quietly.
ui::App& app_of(const Run& run) {
    if (!run.app.is_alive()) penloft::fatal("the application outlives the tour");
    return run.app.app();
}

// None means there is no path or the file would not open; a file that opens but is empty gives an
// empty string, so the two stay apart in the log.
std::optional<std::string> file_text(ui::App& app) {
    const auto file = settings::settings_file(app);
    if (!file) return std::nullopt;
    std::ifstream in(*file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string on_one_line(const std::optional<std::string>& text) {
    if (!text) return "(no file)";
    // Works on a copy and swaps each line break for one space, keeping the indent: kMended comes
    // out with three spaces after its opening brace.
    std::string line = *text;
    std::ranges::replace(line, '\n', ' ');
    return line;
}

// None has two meanings: no face has been recorded for the app, or the recorded one is not
// missing.
std::optional<std::string> missing_face(ui::App& app) {
    const auto* face = app.try_global<startup::ComposerFace>();
    return face ? face->missing_family : std::nullopt;
}

// The user's own configuration folder, whatever folder this run was given instead.
std::optional<fs::path> user_config_folder() {
    const auto environment = startup::process_environment();
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask: "/u/cfg" gives /u/cfg/penloft,
    // while "cfg" falls through to .config under the home folder.
    if (environment.xdg_config_home && environment.xdg_config_home->starts_with('/'))
        return fs::path(*environment.xdg_config_home) / "penloft";
    if (environment.home) return fs::path(*environment.home) / ".config" / "penloft";
    return std::nullopt;
}

struct Opened {
    ui::WindowId window;
    ui::Entity<SettingsWindow> view;
};

// After a change, run draws the main window before calling this, as the style is read from the
// document view there and not from the Settings window.
void probe(const Run& run, const Opened& opened) {
    ui::App& app = app_of(run);
    report::print(tour::shell::print_appearance(run.shell, app));
    const auto& style = run.shell.read(app).document_view().read(app).style();
    report::line("settings", " the penloft is set in {}, a cell of {:.3f}em, a measure of {:.0f}px",
                 *style.font_family, style.advance_ratio,
                 measure(style.advance_ratio, style.font_size));
    // Stays none when the typeface field does not exist yet and when it has no label selected.
    std::optional<std::string> ticked;
    if (const auto& select = opened.view.read(app).font_select()) {
        if (const std::string* label = select->read(app).selected_label(app)) ticked = *label;
    }
    report::line("settings", " the field ticks {} · missing {} · reported {}",
                 report::quoted_option(ticked), report::quoted_option(missing_face(app)),
                 report::quoted_option(settings::problem(app)));
    report::line("settings", " the file holds {}", on_one_line(file_text(app)));
}

// Tests at once, then every 50 ms until the deadline 5 s away.
template <class Condition>
ui::Task<bool> watcher_took(const Run& run, Condition condition) {
    const auto deadline = Clock::now() + kWatcherWait;
    // The clock is looked at before the condition, so a change that arrives during a wait running
    // past the deadline is not counted. A condition that already holds returns true with no wait,
    // so callers must ask for something the write itself brings about.
    while (Clock::now() < deadline) {
        if (condition(app_of(run))) co_return true;
        co_await run.app.foreground().timer(kPoll);
    }
    co_return false;
}

template <class F>
void in_window(const Run& run, ui::WindowId window, F f) {
    if (!run.app.is_alive()) return;
    (void)run.app.update_window(window, f);
}

ui::Task<void> press_and_settle(const Run& run, ui::WindowId window, std::string_view chord) {
    input::press(window, run.app, chord);
    co_await pacing::settle(run.pace, window, run.app);
}

size_t windows_open(const Run& run) {
    return app_of(run).windows().size();
}

}  // namespace

// Differs from kMended only by the doubled comma, which is not valid JSON.
const std::string_view kBroken = "{\n  \"appearance\": \"light\",,\n}\n";
const std::string_view kMended = "{\n  \"appearance\": \"light\"\n}\n";
// Keeps the appearance of kMended, so the typeface is the one setting that changes between the two
// saves.
const std::string_view kFace =
    "{\n  \"appearance\": \"light\",\n  \"composer_font_family\": \"S\u00f6hne Mono\"\n}\n";

// Writes a sibling and renames it over the file, so a watcher does not meet half-written text. A
// failure on the way returns silently and leaves the old file in place; callers find out only by
// the change not being seen.
void write_settings(const fs::path& file, std::string_view text) {
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error) return;
    fs::path sibling = file;
    // The new extension takes the place of the old one: settings.json gives settings.json.swp in
    // the same folder, which keeps the rename within one file system.
    sibling.replace_extension("json.swp");
    {
        std::ofstream out(sibling, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes what is still buffered, so the test after it also catches a write that
        // fails only then.
        out.close();
        if (!out) return;
    }
    fs::rename(sibling, file, error);
}

// Compares text and does not parse it: exactly one space must follow the colon. No file counts as
// false.
bool file_holds_telemetry_off(const std::optional<std::string>& text) {
    return text && text->find("\"telemetry\": false") != std::string::npos;
}

bool outside_config_folder(const fs::path& file, const std::optional<fs::path>& config_folder) {
    if (!config_folder) return true;
    // Compares the paths as written, without following links. Against /u/.config/penloft, a
    // settings.json inside it gives "settings.json", which is inside; /tmp/run/settings.json gives
    // a path that begins with "..", which is outside. An empty result means the two cannot be
    // related, as with one absolute and one relative path, and counts as outside.
    const fs::path relative =
        file.lexically_normal().lexically_relative(config_folder->lexically_normal());
    return relative.empty() || *relative.begin() == "..";
}

// The width of 65 cells in pixels: a ratio of 0.6 at size 16 gives 39, then 624.
float measure(float advance_ratio, float size) {
    const float cells = 65.0f * advance_ratio;
    return cells * size;
}

ui::Task<void> run(Run run) {
    co_await press_and_settle(run, run.window, "secondary-,");
    const auto window = settings::window::open_window(app_of(run));
    const auto view = settings::window::open_view(app_of(run));
    if (!window || !view) {
        report::print("drive: settings  the settings key opened no window");
        co_return;
    }
    const Opened opened{*window, *view};
    report::line("settings", " the settings key opened the Settings window · {} windows",
                 windows_open(run));

    // Stops as soon as the list exists. If the polls run out first, the step goes on and reports 0
    // families.
    for (int polls = 0; polls < kFamilyPolls && !opened.view.read(app_of(run)).families(); ++polls)
        co_await run.app.foreground().timer(kPoll);
    pacing::draw_now(opened.window, run.app);
    std::vector<std::string> names;
    if (const auto& families = opened.view.read(app_of(run)).families()) {
        for (const auto& item : *families)
            names.push_back(*item.family);
    }
    std::string shown;
    for (size_t at = 0; at < std::min(names.size(), kFamiliesShown); ++at)
        shown += (at ? ", " : "") + names[at];
    report::line("settings", " {} monospaced families listed: {}", names.size(), shown);

    // Sent to the main window again, so the count printed next shows whether a second window was
    // opened.
    co_await press_and_settle(run, run.window, "secondary-,");
    report::line("settings", " the key again · {} windows, the same Settings window",
                 windows_open(run));
    probe(run, opened);
    pacing::draw_now(opened.window, run.app);
    co_await pacing::shot("settings, light: System chosen", run.shots, run.app);

    // The arrows act on the focused control, so the focus goes first to the appearance now in
    // force and the two presses start from there.
    in_window(run, opened.window, [&](ui::Window& open, ui::App& cx) {
        const auto appearance = settings::current(cx).effective_appearance();
        opened.view.read(cx).appearance_focus(appearance).focus(open.focus());
    });
    for (int twice = 0; twice < 2; ++twice)
        co_await press_and_settle(run, opened.window, "right");
    pacing::draw_now(run.window, run.app);
    probe(run, opened);
    pacing::draw_now(opened.window, run.app);
    co_await pacing::shot("settings, dark: Dark chosen with the arrows", run.shots, run.app);

    in_window(run, opened.window, [&](ui::Window& open, ui::App& cx) {
        if (const auto& select = opened.view.read(cx).font_select())
            select->read(cx).field_focus().focus(open.focus());
    });
    // The first "down" opens the list, the next moves within it and "enter" takes the entry, so
    // the shot has to come between them.
    co_await press_and_settle(run, opened.window, "down");
    pacing::draw_now(opened.window, run.app);
    co_await pacing::shot("settings: the typeface list open", run.shots, run.app);
    co_await press_and_settle(run, opened.window, "down");
    co_await press_and_settle(run, opened.window, "enter");
    pacing::draw_now(run.window, run.app);
    probe(run, opened);

    // Relies on the usage data switch coming next after the typeface field in the tab order. Space
    // is then sent as a press and a release, with the settle after both.
    co_await press_and_settle(run, opened.window, "tab");
    input::space(opened.window, run.app, true);
    input::space(opened.window, run.app, false);
    co_await pacing::settle(run.pace, opened.window, run.app);
    pacing::draw_now(opened.window, run.app);
    {
        ui::App& app = app_of(run);
        const auto file = settings::settings_file(app);
        // Checks the change in memory and on disk, and that the file written lies outside the
        // user's own configuration folder. With no settings file the last answer is false.
        report::line(
            "settings",
            " telemetry {} · the file holds \"telemetry\": false {} · the run's own file {}",
            settings::current(app).telemetry == false ? "off" : "on",
            file_holds_telemetry_off(file_text(app)),
            file.has_value() && outside_config_folder(*file, user_config_folder()));
    }
    co_await pacing::shot("settings: usage data off", run.shots, run.app);

    const auto file = settings::settings_file(app_of(run));
    if (!file) {
        report::print("drive: settings  there is no settings file to edit");
        co_return;
    }
    // Each of these saves replaces the whole file, so the typeface and usage data choices made
    // above are gone from it from here on.
    write_settings(*file, kBroken);
    if (co_await watcher_took(run,
                              [](ui::App& app) { return settings::problem(app).has_value(); })) {
        report::line("settings", " a broken save was seen: {}",
                     settings::problem(app_of(run)).value_or(""));
    } else {
        report::print("drive: settings  a broken save was not seen in 5s");
    }
    // Both windows are drawn because the shot is meant to show the problem in each.
    pacing::draw_now(run.window, run.app);
    pacing::draw_now(opened.window, run.app);
    probe(run, opened);
    co_await pacing::shot("settings: a broken file, in both windows", run.shots, run.app);

    write_settings(*file, kMended);
    if (co_await watcher_took(run, [](ui::App& app) {
            // Both halves are needed. Had the broken save gone unseen, there would be no problem
            // to clear, and the first half alone would pass before the mended file was read.
            return !settings::problem(app) &&
                   settings::current(app).effective_appearance() == settings::Appearance::light;
        })) {
        report::print("drive: settings  the mended save was seen, and the app went light");
    } else {
        report::print("drive: settings  the mended save was not seen in 5s");
    }
    pacing::draw_now(run.window, run.app);
    probe(run, opened);

    write_settings(*file, kFace);
    // Waits only for the setting to be read; whether the face was found missing is shown by the
    // probe below.
    const bool face_seen = co_await watcher_took(run, [](ui::App& app) {
        return settings::current(app).composer_font_family == std::string("S\u00f6hne Mono");
    });
    report::line("settings", " a face the machine does not have was {}",
                 face_seen ? "seen" : "not seen");
    pacing::draw_now(run.window, run.app);
    pacing::draw_now(opened.window, run.app);
    probe(run, opened);
    co_await pacing::shot("settings: a chosen face that is not installed", run.shots, run.app);

    in_window(run, opened.window,
              [](ui::Window& open, ui::App&) { (void)open.dispatch_action(app::CloseWindow{}); });
    // Settles on the main window, since the Settings window has just been told to close.
    co_await pacing::settle(run.pace, run.window, run.app);
    report::line("settings", " closed · {} windows · Settings open {}", windows_open(run),
                 settings::window::open_window(app_of(run)).has_value());
}

}  // namespace penloft::app::tour::the_settings_window
