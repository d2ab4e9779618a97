/*
 * Reads the settings text into a Settings, edits single keys in it, and words the results for
 * people and for the log line. parse() goes through the JSON tree to settings_of() and then
 * check(), which stops at the first value it cannot accept. The write functions meet in
 * write_key(), which puts the text through the same reading before it edits, so a text that
 * parse() refuses is refused there as well. Failures come back as one message, with syntax offsets
 * turned into a line and column.
 */
#include "penloft/app/settings/settings.h"

#include <fmt/format.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

#include "penloft/app/settings/jsonc/edit.h"
#include "penloft/app/settings/jsonc/tree.h"

namespace penloft::app::settings {
namespace {

using jsonc::Value;

// Line and column of `offset`, from 1: a line ends at a line feed, or at a carriage return
// not followed by one; columns count characters.
std::pair<size_t, size_t> line_and_column(std::string_view text, size_t offset) {
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
            ++line;
            column = 1;
        } else if (c != '\r' && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so a
            // two-byte letter moves the column by one.
            ++column;
        }
    }
    return {line, column};
}

std::string syntax_message(std::string_view text, const jsonc::SyntaxError& error) {
    const auto [line, column] = line_and_column(text, error.offset);
    return fmt::format("line {}, column {}: {}", line, column, lowercase_first(error.description));
}

bool is_blank_text(std::string_view text) {
    return text.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

// Null when the name is absent. The last of several equal names wins, the same one set_member()
// replaces, so a value just written is the value read back. The pointer is into `object` and lasts
// no longer than it.
const Value* member(const Value& object, std::string_view key) {
    const Value* found = nullptr;
    for (const auto& entry : object.members) {
        if (entry.key == key) found = &entry.value;
    }
    return found;
}

// Keys not looked up here are ignored, and an absent key leaves its field as a new Settings has
// it. A key present with null is not absent: it fails the kind test. Problems surface in the order
// of the checks below, not in file order.
std::expected<Settings, std::string> check(const Value& object) {
    Settings settings;
    if (const Value* value = member(object, "appearance")) {
        if (value->kind != Value::Kind::string) {
            return std::unexpected(R"("appearance" can be "system", "light" or "dark")");
        }
        if (value->text == "system") {
            settings.appearance = Appearance::system;
        } else if (value->text == "light") {
            settings.appearance = Appearance::light;
        } else if (value->text == "dark") {
            settings.appearance = Appearance::dark;
        } else {
            return std::unexpected(fmt::format(
                R"("appearance" is "{}"; it can be "system", "light" or "dark")", value->text));
        }
    }
    if (const Value* value = member(object, "composer_font_family")) {
        if (value->kind != Value::Kind::string || is_blank_text(value->text)) {
            return std::unexpected(R"("composer_font_family" is the name of a font, in quotes)");
        }
        // Measured on the decoded name and in bytes, so letters outside ASCII count more than
        // once.
        if (value->text.size() > kMostFontFamilyBytes) {
            return std::unexpected(fmt::format(R"("composer_font_family" is {} bytes long; it can be at most {})",
                                               value->text.size(), kMostFontFamilyBytes));
        }
        settings.composer_font_family = value->text;
    }
    // Each row ties a key to the field it fills, so all on/off settings share one check and one
    // message.
    const std::pair<std::string_view, std::optional<bool> Settings::*> switches[] = {
        {"telemetry", &Settings::telemetry},
        {"show_welcome", &Settings::show_welcome},
        {"show_context_bar", &Settings::show_context_bar},
        {"check_for_updates", &Settings::check_for_updates},
    };
    for (const auto& [key, field] : switches) {
        const Value* value = member(object, key);
        if (!value) continue;
        if (value->kind != Value::Kind::boolean) {
            // Shows the offending value as compact JSON, so even an array or object written over
            // several lines fits in the message.
            return std::unexpected(fmt::format(R"("{}" is {}; it can be true or false)", key,
                                               jsonc::compact_json(*value)));
        }
        settings.*field = value->boolean;
    }
    return settings;
}

// The settings a read text holds, or why it holds none.
std::expected<Settings, std::string> settings_of(const jsonc::Tree& tree) {
    // An empty file, one with only comments, and a bare null all mean that nothing is set.
    if (!tree.root || tree.root->kind == Value::Kind::null) return Settings{};
    if (tree.root->kind != Value::Kind::object) {
        return std::unexpected("the settings are not an object between { and }");
    }
    return check(*tree.root);
}

std::expected<std::string, std::string> write_key(std::string_view text, std::string_view key,
                                                  std::string_view value_json) {
    // One reading serves both the check and the edit: a text near the size bound is slow to read.
    auto tree = jsonc::parse_tree(text);
    if (!tree) return std::unexpected(syntax_message(text, tree.error()));
    // Besides refusing bad settings, this meets set_member()'s requirement that the root, if any,
    // is null or an object.
    if (auto valid = settings_of(*tree); !valid) return std::unexpected(valid.error());
    // The tree's positions are offsets into `text`, so the two must be passed on together and
    // unchanged.
    std::string out = jsonc::set_member(text, *tree, key, value_json);
    if (!out.ends_with('\n')) out += '\n';
    return out;
}

// A text as a debug string: in double quotes, with quotes, backslashes and control characters
// escaped.
std::string debug_quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(c));
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string debug_option(const std::optional<std::string>& text) {
    // The quotes keep a font that is really named None apart from no font at all.
    return text ? "Some(" + debug_quoted(*text) + ")" : "None";
}

}  // namespace

// The words check() accepts for "appearance"; the two must change together, or a word written to
// the file would be refused when read.
std::string_view file_word(Appearance appearance) {
    switch (appearance) {
        case Appearance::light: return "light";
        case Appearance::dark: return "dark";
        // Leaves the switch for the return below, which also answers for a value outside the
        // enumeration.
        case Appearance::system: break;
    }
    return "system";
}

std::string_view display_name(Appearance appearance) {
    switch (appearance) {
        case Appearance::light: return "Light";
        case Appearance::dark: return "Dark";
        case Appearance::system: break;
    }
    return "System";
}

std::expected<Settings, std::string> parse(std::string_view text) {
    auto tree = jsonc::parse_tree(text);
    if (!tree) return std::unexpected(syntax_message(text, tree.error()));
    return settings_of(*tree);
}

std::expected<std::string, std::string> write_bool_key(std::string_view text, std::string_view key,
                                                       bool value) {
    return write_key(text, key, value ? "true" : "false");
}

std::expected<std::string, std::string> write_string_key(std::string_view text, std::string_view key,
                                                         std::string_view value) {
    // Quoting escapes quotes, backslashes and control characters, so that the value stays one
    // string in the file.
    return write_key(text, key, jsonc::quoted(value));
}

std::string lowercase_first(std::string_view text) {
    // Needed for the end of the function as well: substr(1) on an empty view would throw.
    if (text.empty()) return {};
    const auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Steps over a whole character, even one that takes two UTF-16 units.
    const int32_t first_end = unicode.moveIndex32(0, 1);
    icu::UnicodeString first(unicode, 0, first_end);
    // The root locale keeps the result the same on every machine; under Turkish rules "I" would
    // become a dotless i.
    first.toLower(icu::Locale::getRoot());
    std::string out;
    first.toUTF8String(out);
    // The rest as it was, byte for byte.
    size_t rest = 1;
    while (rest < text.size() && (static_cast<unsigned char>(text[rest]) & 0xC0) == 0x80) ++rest;
    // For a first letter of two bytes, such as É, rest is 2 here and the copy starts right after
    // it.
    out.append(text.substr(rest));
    return out;
}

// Parses as an empty object, so a new file sets nothing, and a first key has an object to go into.
const std::string_view kNewFileText =
    "// Penloft's settings. Only the keys set here are read; anything left\n"
    "// out is the default. Penloft applies this file as soon as it is saved.\n"
    "//\n"
    "// \"appearance\": \"system\", \"light\" or \"dark\"\n"
    "// \"composer_font_family\": the name of an installed monospaced font\n"
    "// \"telemetry\": true or false, whether Penloft shares usage data\n"
    "// \"show_welcome\": true or false, whether the welcome screen shows at launch\n"
    "// \"show_context_bar\": true or false, whether the Context Bar is drawn\n"
    "{\n"
    "}\n";

std::string in_force_line(const Settings& settings, const std::optional<std::string>& problem) {
    // Switches that are not set are shown as true. The bytes \xC2\xB7 are a middle dot in UTF-8,
    // and the space after them also ends the escape, which would otherwise take in any hex digits
    // that followed.
    return fmt::format(
        "settings: in force appearance {} \xC2\xB7 composer face {} \xC2\xB7 telemetry {} \xC2\xB7 "
        "welcome {} \xC2\xB7 context bar {} \xC2\xB7 problem {}",
        display_name(settings.effective_appearance()), debug_option(settings.composer_font_family),
        settings.telemetry.value_or(true), settings.show_welcome.value_or(true),
        settings.show_context_bar.value_or(true), debug_option(problem));
}

}  // namespace penloft::app::settings
