/*
 * Keeps one record of the settings in step with the file. A change comes in one of two ways:
 * reload checks the file's text and replaces the record, while the setters change the record first
 * and then rewrite one key in the file. Both remember the accepted text in last_text, so the
 * reload set off by a setter's own write finds nothing new and stops. A failure to read, check or
 * write leaves the record as it stands and becomes the problem, which a later good read or write
 * clears.
 */
#include "penloft/app/settings/store.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <fmt/format.h>

#include "penloft/app/settings/apply.h"
#include "penloft/app/settings/settings_file_io.h"
#include "penloft/app/telemetry/counting.h"
#include "penloft/app/updates/small_files.h"
#include "ui/core/app.h"
#include "ui/kit/theme.h"
#include "ui/window/platform.h"

namespace penloft::app::settings {
namespace {

Store& store_of(ui::App& app) {
    if (!app.has_global<Store>()) app.set_global(Store{});
    return app.global<Store>();
}

void update_store(ui::App& app, const std::function<void(Store&)>& change) {
    // Called for its side effect: the global exists by the time update_global asks for it.
    store_of(app);
    app.update_global<Store>([&](Store& store, ui::App&) { change(store); });
}

// The format is chosen at run time, hence fmt::runtime; it must hold two placeholders, the file
// name and then the reason, as in "settings.json could not be read: the text is not UTF-8".
std::string error_message(std::string_view format, const std::string& reason) {
    return fmt::format(fmt::runtime(format), kFileName, reason);
}

constexpr std::string_view kHasError = "{} has an error ({}). Penloft is using your last settings.";
constexpr std::string_view kCouldNotRead = "{} could not be read: {}";
constexpr std::string_view kCouldNotWrite = "{} could not be written: {}";
constexpr std::string_view kCouldNotMake = "{} could not be made: {}";
constexpr std::string_view kCouldNotOpen = "{} could not be opened: {}";
constexpr std::string_view kNoProgramOpensIt = "no program on this system opens it";

std::optional<std::filesystem::path> last_good_file(ui::App& app) {
    const auto* store = app.try_global<Store>();
    return store ? store->last_good_file : std::nullopt;
}

// Failures are let go: the copy only matters when the file breaks at a later start.
void keep_as_last_good(ui::App& app, std::string_view text) {
    const auto file = last_good_file(app);
    if (!file) return;
    const auto kept = read_settings_text(*file);
    // An equal copy is not written again; one that is missing or cannot be read is replaced.
    if (kept && *kept == text) return;
    (void)updates::replace_small_file(*file, text);
}

void forget_last_good(ui::App& app) {
    const auto file = last_good_file(app);
    std::error_code ignored;
    if (file) std::filesystem::remove(*file, ignored);
}

// The setters' shared steps: the value in force at once, then the key written into the file.
void set_and_write(ui::App& app, const std::function<void(Settings&)>& put,
                   const std::function<std::expected<std::string, std::string>(std::string_view)>& write) {
    // A copy, because the update below overwrites the record and apply needs the values from
    // before it.
    const Settings before = current(app);
    update_store(app, [&](Store& store) { put(store.settings); });
    apply(before, false, app);
    report_in_force(app);

    const auto path = settings_file(app);
    if (!path) return;
    auto text = read_settings_text(*path);
    // A missing file goes on with an empty text. Any other read failure stops here: writing then
    // would replace contents that were never seen. The new value stays in force for this run all
    // the same.
    if (!text && text.error().kind != ReadError::Kind::missing) {
        set_problem(app, error_message(kCouldNotRead, text.error().description));
        return;
    }
    auto written = write(text ? std::string_view(*text) : std::string_view());
    if (!written) {
        set_problem(app, error_message(kHasError, written.error()));
        return;
    }
    if (auto stored = write_settings_text(*path, *written); !stored) {
        set_problem(app, error_message(kCouldNotWrite, stored.error()));
        return;
    }
    // Before the update, which moves the text out of written.
    keep_as_last_good(app, *written);
    update_store(app, [&](Store& store) {
        // The folder watcher will notice this write; with the same text stored here, and no
        // problem standing, its reload returns early.
        store.last_text = std::move(*written);
        store.problem.reset();
    });
    report_in_force(app);
}

}  // namespace

Settings current(ui::App& app) {
    const auto* store = app.try_global<Store>();
    return store ? store->settings : Settings{};
}

std::optional<std::string> problem(ui::App& app) {
    const auto* store = app.try_global<Store>();
    return store ? store->problem : std::nullopt;
}

std::optional<std::filesystem::path> settings_file(ui::App& app) {
    const auto* store = app.try_global<Store>();
    return store ? store->settings_file : std::nullopt;
}

void set_problem(ui::App& app, std::optional<std::string> problem) {
    // The same failure met again is neither stored nor reported twice, so repeated reads of a file
    // that stays broken are quiet.
    if (store_of(app).problem == problem) return;
    update_store(app, [&](Store& store) { store.problem = std::move(problem); });
    report_in_force(app);
}

void report_in_force(ui::App& app) {
    ui::refresh_windows(app);
    const auto* store = app.try_global<Store>();
    if (!store || !store->report) return;
    const std::string line = in_force_line(store->settings, store->problem);
    std::fprintf(stderr, "%s\n", line.c_str());
}

void reload(ui::App& app) {
    const auto* store = app.try_global<Store>();
    if (!store || !store->settings_file) return;
    const Settings before = store->settings;
    auto text = read_settings_text(*store->settings_file);
    if (!text && text.error().kind == ReadError::Kind::missing) {
        // The defaults are in force, so they, not an older file, are the last good settings.
        forget_last_good(app);
        // No accepted text and no problem means nothing to undo. The watcher calls reload at every
        // poll while the folder is missing, and this keeps those calls from applying and redrawing
        // each time.
        if (!store->last_text && !store->problem) return;
        update_store(app, [](Store& changed) {
            changed.settings = {};
            changed.last_text.reset();
            changed.problem.reset();
        });
    } else if (!text) {
        // The settings and last_text stay as they were, so the last accepted values remain in
        // force.
        set_problem(app, error_message(kCouldNotRead, text.error().description));
        return;
    } else {
        // With a problem standing even the same text is parsed again: a file broken and then put
        // back to its former text must get through to clear the problem.
        if (!store->problem && store->last_text == *text) return;
        auto parsed = parse(*text);
        if (!parsed) {
            set_problem(app, error_message(kHasError, parsed.error()));
            return;
        }
        // Only a text that has passed parse is kept, and it is kept before the update moves it
        // away.
        keep_as_last_good(app, *text);
        update_store(app, [&](Store& changed) {
            changed.settings = std::move(*parsed);
            changed.last_text = std::move(*text);
            changed.problem.reset();
        });
    }
    apply(before, false, app);
    report_in_force(app);
}

void recall_last_good(ui::App& app) {
    const auto* store = app.try_global<Store>();
    // Acts only when no text has been accepted in this run. A file that is merely missing sets no
    // problem, so it keeps the plain defaults.
    if (!store || !store->problem || store->last_text) return;
    const Settings before = store->settings;
    // Stays at the defaults when there is no copy, or when the copy cannot be read or parsed.
    Settings recalled;
    if (const auto file = last_good_file(app)) {
        if (auto text = read_settings_text(*file)) {
            if (auto parsed = parse(*text)) recalled = std::move(*parsed);
        }
    }
    // The writer may have broken the file while turning counting off.
    recalled.telemetry = false;
    // last_text stays unset and the problem stands, so the next reload parses whatever the file
    // then holds.
    update_store(app, [&](Store& changed) { changed.settings = std::move(recalled); });
    apply(before, false, app);
    report_in_force(app);
}

// Both closures must name the same setting, here and in the setters below: the first changes the
// record, the second the key in the file. If they differed, the next read of a changed file would
// undo the choice.
void set_telemetry(ui::App& app, bool value) {
    set_and_write(app, [value](Settings& s) { s.telemetry = value; },
                  [value](std::string_view text) { return write_bool_key(text, "telemetry", value); });
}

void set_show_welcome(ui::App& app, bool value) {
    set_and_write(app, [value](Settings& s) { s.show_welcome = value; },
                  [value](std::string_view text) { return write_bool_key(text, "show_welcome", value); });
}

void set_show_context_bar(ui::App& app, bool value) {
    set_and_write(app, [value](Settings& s) { s.show_context_bar = value; }, [value](std::string_view text) {
        return write_bool_key(text, "show_context_bar", value);
    });
}

void set_appearance(ui::App& app, Appearance appearance) {
    set_and_write(app, [appearance](Settings& s) { s.appearance = appearance; },
                  [appearance](std::string_view text) {
                      return write_string_key(text, "appearance", file_word(appearance));
                  });
}

// The closures may hold family by reference because set_and_write calls them before it returns and
// does not keep them.
void set_composer_font_family(ui::App& app, std::optional<std::string> family) {
    if (!family) return;
    set_and_write(app, [&family](Settings& s) { s.composer_font_family = *family; },
                  [&family](std::string_view text) {
                      return write_string_key(text, "composer_font_family", *family);
                  });
}

void open_settings_file(ui::App& app) {
    const auto path = settings_file(app);
    if (!path) return;
    if (auto made = make_settings_file_if_missing(*path); !made) {
        set_problem(app, error_message(kCouldNotMake, made.error()));
        return;
    }
    // With no program to take the file the writer is told, not left waiting for an editor.
    auto* platform = app.platform();
    // Built ahead because it serves twice: as the problem to set, and as the text that tells this
    // failure from others below.
    const std::string no_program = error_message(kCouldNotOpen, std::string(kNoProgramOpensIt));
    if (platform && !platform->open_url(file_url(resolved_settings_path(*path)))) {
        set_problem(app, no_program);
        return;
    }
    // Only this failure is mended by a later open; a file's own error stays until it is read again.
    if (problem(app) == no_program) set_problem(app, std::nullopt);
    // Counts only while the telemetry setting allows it.
    telemetry::count_event(app, telemetry::TelemetryEvent::SettingsFileOpened);
}

}  // namespace penloft::app::settings
