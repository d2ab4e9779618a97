// Actions that the input tests bind, dispatch and build; action_registry_test.cpp registers
// them.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "ui/input/action_registry.h"

namespace ui::test_actions {

struct MoveLeft : ActionOf<MoveLeft> {
    static constexpr std::string_view kName = "test::MoveLeft";
    bool operator==(const MoveLeft&) const = default;
};

struct Save : ActionOf<Save> {
    static constexpr std::string_view kName = "test::Save";
    static constexpr std::string_view kDocumentation = "Save the document.\nUnder its own name.";
    bool operator==(const Save&) const = default;
};

// Carries a parameter and is built from {"level": n} with 0 <= n <= 255.
struct SetLevel : ActionOf<SetLevel> {
    static constexpr std::string_view kName = "test::SetLevel";
    uint8_t level = 0;

    explicit SetLevel(uint8_t level_ = 0) : level(level_) {}
    bool operator==(const SetLevel&) const = default;

    static std::expected<std::unique_ptr<Action>, ActionRefusal> build(
        const nlohmann::json& value) {
        if (!value.is_object() || !value.contains("level") ||
            !value["level"].is_number_unsigned() || value["level"].get<uint64_t>() > 255) {
            return std::unexpected(ActionRefusal{"test::SetLevel needs a level from 0 to 255"});
        }
        return std::make_unique<SetLevel>(static_cast<uint8_t>(value["level"].get<uint64_t>()));
    }
};

// Made only in code, as actions with parameters that must not come from data are.
struct ReplaceWord : ActionOf<ReplaceWord> {
    static constexpr std::string_view kName = "test::ReplaceWord";
    bool operator==(const ReplaceWord&) const = default;

    static std::expected<std::unique_ptr<Action>, ActionRefusal> build(const nlohmann::json&) {
        return std::unexpected(ActionRefusal{"test::ReplaceWord cannot be built from JSON"});
    }
};

}  // namespace ui::test_actions
