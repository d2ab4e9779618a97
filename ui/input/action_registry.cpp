/*
 * Keeps a table of action types and turns a name plus JSON data into an action. Entries are added
 * through add, which refuses incomplete ones and repeated names; lookups then scan the table.
 * build_from_text parses its text and hands over to build, and failures come back as a
 * BuildActionError whose kind tells an unknown name, bad JSON and a builder's refusal apart.
 */
#include "ui/input/action_registry.h"

#include <nlohmann/json.hpp>
#include <string>

#include "ui/core/fatal.h"

namespace ui {

BuildActionError BuildActionError::unknown_action(std::string_view name) {
    return {Kind::UnknownAction, "there is no action named \"" + std::string(name) + "\""};
}

BuildActionError BuildActionError::bad_json(std::string_view reason) {
    return {Kind::BadJson, "the action's data is not JSON: " + std::string(reason)};
}

BuildActionError BuildActionError::refused(ActionRefusal refusal) {
    return {Kind::Refused, std::move(refusal.text)};
}

// The registry is created on the first call, so registrations made by static objects find it ready
// whatever order the files are initialised in.
ActionRegistry& ActionRegistry::global() {
    static ActionRegistry registry;
    return registry;
}

// The checks come before the entry is stored because build calls the builder without testing it,
// and find returns the first match, which would hide a second entry of the same name.
void ActionRegistry::add(ActionEntry entry) {
    if (entry.type_id == nullptr || entry.build == nullptr) {
        fatal("an action was registered without a type identity or a builder");
    }
    if (find(entry.name) != nullptr) {
        fatal("two action types were registered as " + std::string(entry.name));
    }
    entries_.push_back(entry);
}

const ActionEntry* ActionRegistry::find(std::string_view name) const {
    for (const ActionEntry& entry : entries_) {
        if (entry.name == name) return &entry;
    }
    return nullptr;
}

const ActionEntry* ActionRegistry::find_type(ActionTypeId type_id) const {
    for (const ActionEntry& entry : entries_) {
        if (entry.type_id == type_id) return &entry;
    }
    return nullptr;
}

// An empty result means either that the name is unknown or that the action has no documentation.
std::optional<std::string_view> ActionRegistry::documentation(std::string_view name) const {
    const ActionEntry* entry = find(name);
    return entry != nullptr ? entry->documentation : std::nullopt;
}

std::expected<std::unique_ptr<Action>, BuildActionError> ActionRegistry::build(
    std::string_view name, const nlohmann::json& value) const {
    const ActionEntry* entry = find(name);
    if (entry == nullptr) return std::unexpected(BuildActionError::unknown_action(name));
    auto built = entry->build(value);
    if (!built) return std::unexpected(BuildActionError::refused(std::move(built.error())));
    return std::move(*built);
}

std::expected<std::unique_ptr<Action>, BuildActionError> ActionRegistry::build_from_text(
    std::string_view name, std::string_view json_text) const {
    // The name is checked first so that a wrong name is reported as such whatever the data.
    if (find(name) == nullptr) return std::unexpected(BuildActionError::unknown_action(name));
    nlohmann::json value;
    try {
        // Empty text is a parse error too, so it ends as BadJson and never reaches the builder.
        value = nlohmann::json::parse(json_text);
    } catch (const nlohmann::json::parse_error& error) {
        return std::unexpected(BuildActionError::bad_json(error.what()));
    }
    return build(name, value);
}

}  // namespace ui
