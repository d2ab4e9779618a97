// The settings "settings.json" holds: reading and checking a text into a `Settings` record, the
// messages for a text that does not do, and writing one key back into a text so that its comments
// and layout stay. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace penloft::app::settings {

enum class Appearance : uint8_t { system, light, dark };

// "system", "light" or "dark", as the file spells it.
std::string_view file_word(Appearance appearance);
// "System", "Light" or "Dark", as the in-force line prints it.
std::string_view display_name(Appearance appearance);

// What the file sets: a key left out stays unset, apart from the value it stands for.
struct Settings {
    std::optional<std::string> composer_font_family;
    std::optional<bool> telemetry;
    std::optional<bool> show_welcome;
    std::optional<bool> show_context_bar;
    std::optional<Appearance> appearance;
    // "check_for_updates": false stops the daily update check; Check for Updates still works.
    std::optional<bool> check_for_updates;

    Appearance effective_appearance() const { return appearance.value_or(Appearance::system); }
    bool operator==(const Settings&) const = default;
};

// A font's name is short; a longer "composer_font_family" is refused before any face is sought.
inline constexpr size_t kMostFontFamilyBytes = 256;

// The file's settings, or the sentence that says what is wrong: the first failing check decides.
[[nodiscard]] std::expected<Settings, std::string> parse(std::string_view text);

// `text` with `key` set, ending in a line feed; the message of `parse` when `text` does not pass
// it, for a file that does not is never edited.
[[nodiscard]] std::expected<std::string, std::string> write_bool_key(std::string_view text,
                                                                     std::string_view key, bool value);
[[nodiscard]] std::expected<std::string, std::string> write_string_key(std::string_view text,
                                                                       std::string_view key,
                                                                       std::string_view value);

// The text with its first character in lower case (the full mapping, which may lengthen it).
std::string lowercase_first(std::string_view text);

// What a newly made file holds: the comment block naming the keys, and an empty object.
extern const std::string_view kNewFileText;

// "settings: in force appearance … · problem …", without its line feed.
std::string in_force_line(const Settings& settings, const std::optional<std::string>& problem);

}  // namespace penloft::app::settings
