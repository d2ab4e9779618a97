// ConfigurationProblem: one fault of a loaded document's take configuration against its choice
// points, and the text that reports a list of them. Plain value.
#pragma once

#include <span>
#include <string>
#include <variant>

#include "penloft/core/model/ulid.h"

namespace penloft::core {

class ConfigurationProblem {
public:
    struct MissingChild {
        Ulid alt;
        Ulid child;
        bool operator==(const MissingChild&) const = default;
    };
    // An entry for an alt the document does not hold.
    struct Orphan {
        Ulid alt;
        bool operator==(const Orphan&) const = default;
    };
    struct EmptyAlt {
        Ulid alt;
        bool operator==(const EmptyAlt&) const = default;
    };
    using Variant = std::variant<MissingChild, Orphan, EmptyAlt>;

    template <class T>
    requires std::is_constructible_v<Variant, T> ConfigurationProblem(T value)
        : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const ConfigurationProblem&) const = default;

private:
    Variant value_;
};

// The problems' texts in order, joined by "; ".
std::string configuration_problems_text(std::span<const ConfigurationProblem> problems);

}  // namespace penloft::core
