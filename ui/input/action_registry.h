// The action registry: every action type of the process, found by qualified name or type
// identity, with its builder from JSON and its documentation text. Static registrations fill it
// before `main` (ActionRegistration); after that it is only read, from any thread.
#pragma once

#include <expected>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/input/action.h"

namespace ui {

// A builder's refusal, with its fixed text ("penloft::SetHeading cannot be built from JSON").
struct ActionRefusal {
    std::string text;
};

using ActionBuilder =
    std::expected<std::unique_ptr<Action>, ActionRefusal> (*)(const nlohmann::json& value);

struct ActionEntry {
    std::string_view name;
    ActionTypeId type_id = nullptr;
    ActionBuilder build = nullptr;
    std::optional<std::string_view> documentation;
};

class BuildActionError {
public:
    enum class Kind { UnknownAction, BadJson, Refused };

    static BuildActionError unknown_action(std::string_view name);
    static BuildActionError bad_json(std::string_view reason);
    static BuildActionError refused(ActionRefusal refusal);

    Kind kind() const { return kind_; }
    const std::string& message() const { return message_; }

private:
    BuildActionError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

    Kind kind_;
    std::string message_;
};

class ActionRegistry {
public:
    // The process's registry; built on first use, so registrations in other files' static
    // initialisers find it whatever their order.
    static ActionRegistry& global();

    // Requires a name not registered yet: a second registration of one name is fatal.
    void add(ActionEntry entry);

    const ActionEntry* find(std::string_view name) const;
    const ActionEntry* find_type(ActionTypeId type_id) const;
    std::optional<std::string_view> documentation(std::string_view name) const;

    // Builds the action named `name` from a JSON value, or from JSON text.
    [[nodiscard]] std::expected<std::unique_ptr<Action>, BuildActionError> build(
        std::string_view name, const nlohmann::json& value) const;
    [[nodiscard]] std::expected<std::unique_ptr<Action>, BuildActionError> build_from_text(
        std::string_view name, std::string_view json_text) const;

    const std::vector<ActionEntry>& entries() const { return entries_; }

private:
    std::vector<ActionEntry> entries_;
};

namespace detail {
template <class A>
std::expected<std::unique_ptr<Action>, ActionRefusal> build_ignoring_value(const nlohmann::json&) {
    return std::make_unique<A>();
}
}  // namespace detail

// Defined at namespace scope, one per action type, to register it before `main`:
//   const ui::ActionRegistration<MoveLeft> register_move_left;
// An action without `static ... build(const nlohmann::json&)` is built from any value, which it
// never reads; one that has it is built by it. `A::kDocumentation`, when present, is its doc text.
template <class A>
struct ActionRegistration {
    ActionRegistration() {
        ActionEntry entry{.name = A::kName,
                          .type_id = action_type_id<A>(),
                          .build = nullptr,
                          .documentation = std::nullopt};
        if constexpr (requires { A::build; }) {
            entry.build = &A::build;
        } else {
            entry.build = &detail::build_ignoring_value<A>;
        }
        if constexpr (requires { A::kDocumentation; }) {
            entry.documentation = A::kDocumentation;
        }
        ActionRegistry::global().add(entry);
    }
};

}  // namespace ui
