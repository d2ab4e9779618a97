/*
 * Turns the update state into JSON text and back, and ties it to its file. Reading is strict about
 * the two keys it knows and passes others through as parsed values, so saving does not drop them.
 * Loading falls back to a new state whenever reading yields nothing, and writes that state at once
 * so the new identifier persists.
 */
#include "penloft/app/updates/state.h"

#include "penloft/app/updates/json_text.h"
#include "penloft/app/updates/small_files.h"
#include "penloft/core/format/json_value.h"

namespace penloft::app::updates {

namespace format = penloft::core::format;

std::optional<UpdateState> read_state(std::string_view text) {
    // Repeated keys are kept so that a second "install_id" or "last_check" reaches the loop and is
    // refused there. Repeats of other keys all land in extra.
    auto parsed = format::parse_json(text, format::RepeatedKeys::Kept);
    if (!parsed || parsed->kind != format::JsonValue::Kind::Object) return std::nullopt;
    UpdateState state;
    bool has_id = false;
    bool has_last = false;
    for (const auto& [key, value] : parsed->members()) {
        if (key == "install_id") {
            if (has_id || value.kind != format::JsonValue::Kind::String) return std::nullopt;
            auto id = parse_uuid(value.string());
            if (!id) return std::nullopt;
            state.install_id = *id;
            has_id = true;
        } else if (key == "last_check") {
            if (has_last) return std::nullopt;
            // Tracked apart from the value because null leaves last_check empty: null followed by
            // a string is still a repeat.
            has_last = true;
            if (value.kind == format::JsonValue::Kind::String) {
                // Taken as it stands; whether the text is a date is not checked here.
                state.last_check = value.string();
            } else if (value.kind != format::JsonValue::Kind::Null) {
                return std::nullopt;
            }
        } else {
            state.extra.emplace_back(key, value);
        }
    }
    if (!has_id) return std::nullopt;
    return state;
}

std::string state_text(const UpdateState& state) {
    format::JsonValue object = format::JsonValue::of_kind(format::JsonValue::Kind::Object);
    auto& members = object.members_to_fill();
    members.emplace_back("install_id", format::JsonValue::of_string(to_string(state.install_id)));
    if (state.last_check) {
        members.emplace_back("last_check", format::JsonValue::of_string(*state.last_check));
    }
    // The known keys come first whatever their place in the file was, and a null "last_check" is
    // left out on saving.
    members.insert(members.end(), state.extra.begin(), state.extra.end());
    std::string text;
    append_pretty_json(text, object, 0);
    return text;
}

void save_state(const UpdateState& state) {
    if (!state.path) return;
    (void)replace_small_file(*state.path, state_text(state));
}

UpdateState load_state(std::optional<std::filesystem::path> path) {
    if (path) {
        if (auto text = read_small_file(*path)) {
            if (auto state = read_state(*text)) {
                state->path = std::move(path);
                return std::move(*state);
            }
        }
    }
    // Also reached when a file exists but is too large or breaks a rule; saving then replaces it,
    // and its further keys are lost. The path is still whole here, as it is moved from above only
    // on the way to returning.
    UpdateState fresh{std::move(path), std::nullopt, {}, random_uuid()};
    save_state(fresh);
    return fresh;
}

}  // namespace penloft::app::updates
