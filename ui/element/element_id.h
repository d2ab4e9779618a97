// Element ids: a name or a number an element gives itself, and the global id made of the ids on
// the path from the root to it, which keys the state an element keeps across frames. Plain
// values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ui {

struct ElementId {
    std::variant<std::string, uint64_t> value;

    ElementId(std::string_view name) : value(std::string(name)) {}
    ElementId(const std::string& name) : value(name) {}
    ElementId(const char* name) : value(std::string(name)) {}
    ElementId(uint64_t number) : value(number) {}
    ElementId(int number) : value(static_cast<uint64_t>(number)) {}
    friend bool operator==(const ElementId&, const ElementId&) = default;
};

struct GlobalElementId {
    std::vector<ElementId> path;
    friend bool operator==(const GlobalElementId&, const GlobalElementId&) = default;
};

}  // namespace ui

template <>
struct std::hash<ui::ElementId> {
    size_t operator()(const ui::ElementId& id) const noexcept {
        return std::hash<std::variant<std::string, uint64_t>>{}(id.value);
    }
};

template <>
struct std::hash<ui::GlobalElementId> {
    size_t operator()(const ui::GlobalElementId& id) const noexcept {
        size_t hash = id.path.size();
        for (const auto& part : id.path)
            hash = hash * 1000003 ^ std::hash<ui::ElementId>{}(part);
        return hash;
    }
};
