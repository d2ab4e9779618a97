/*
 * Loads the settings file into a SettingsStore global at start-up and writes single keys back when
 * the user changes them. Reading and writing share one lenient parser, so text that does not parse
 * gives defaults on load and counts as an empty object on a write. load_settings has to run first:
 * without its global the setters return before touching memory or disk, and current_settings gives
 * unset keys.
 */
#include "penloft/app/startup/settings.h"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "penloft/app/updates/small_files.h"
#include "ui/core/app.h"

namespace penloft::app::startup {
namespace {

using Json = nlohmann::ordered_json;

// With exceptions off, a syntax error comes back as a discarded value. An array or a bare scalar
// is refused too, because the callers look keys up by name.
std::optional<Json> parse(std::string_view text) {
    Json value = Json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    if (value.is_discarded() || !value.is_object()) return std::nullopt;
    return value;
}

void write_key(ui::App& app, const char* key, bool value) {
    const auto* store = app.try_global<SettingsStore>();
    if (!store || !store->file) return;
    const auto& file = *store->file;
    Json settings = Json::object();
    // Starts from the file's present contents, not from store->current, so keys that Settings does
    // not model survive the write; ordered_json keeps them in their order.
    if (auto text = updates::read_small_file(file)) {
        if (auto read = parse(*text)) settings = std::move(*read);
    }
    settings[key] = value;
    if (auto error = updates::replace_small_file(file, settings.dump(2) + "\n")) {
        std::fprintf(stderr, "penloft: could not write %s: %s\n", file.c_str(),
                     error.message().c_str());
    }
}

}  // namespace

Settings read_settings(std::string_view text) {
    Settings settings;
    const auto value = parse(text);
    if (!value) return settings;
    if (auto found = value->find("appearance"); found != value->end() && found->is_string()) {
        const auto name = found->get<std::string>();
        // The match is exact: "Dark" leaves the appearance unset, just as a missing key does.
        if (name == "system" || name == "light" || name == "dark") settings.appearance = name;
    }
    if (auto found = value->find("telemetry"); found != value->end() && found->is_boolean()) {
        settings.telemetry = found->get<bool>();
    }
    if (auto found = value->find("show_welcome"); found != value->end() && found->is_boolean()) {
        settings.show_welcome = found->get<bool>();
    }
    return settings;
}

void load_settings(ui::App& app, const std::optional<std::filesystem::path>& config_folder,
                   bool scripted) {
    SettingsStore store;
    if (config_folder) store.file = *config_folder / "settings.json";
    if (store.file) {
        if (auto text = updates::read_small_file(*store.file)) store.current = read_settings(*text);
    }
    if (scripted) {
        if (store.file) {
            std::fprintf(stdout, "settings: file %s\n", store.file->c_str());
        } else {
            std::fprintf(stdout, "settings: none, there is no config directory\n");
        }
        std::fflush(stdout);
    }
    // Set even when there is no folder, so the setters still change the value for this run;
    // write_key then returns early.
    app.set_global(std::move(store));
}

Settings current_settings(ui::App& app) {
    const auto* store = app.try_global<SettingsStore>();
    return store ? store->current : Settings{};
}

void set_show_welcome(ui::App& app, bool show) {
    if (!app.has_global<SettingsStore>()) return;
    // Memory changes before the file does, so a failed write still leaves the choice in force for
    // this run.
    app.update_global<SettingsStore>([&](SettingsStore& store, ui::App&) { store.current.show_welcome = show; });
    write_key(app, "show_welcome", show);
}

void set_telemetry(ui::App& app, bool allow) {
    if (!app.has_global<SettingsStore>()) return;
    app.update_global<SettingsStore>([&](SettingsStore& store, ui::App&) { store.current.telemetry = allow; });
    write_key(app, "telemetry", allow);
}

}  // namespace penloft::app::startup
