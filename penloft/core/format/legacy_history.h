// The reader of a legacy bundle's "checkpoints.json": its steps, paths, current path and
// version into a History, through the assembly that repairs what it can. Draws a ULID from the
// clock only for a trunk it must invent; any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <variant>

#include "penloft/core/history/assembly.h"
#include "penloft/core/history/history.h"

namespace penloft::core::file {

class LegacyHistoryError {
public:
    // The JSON reader's message.
    struct Json {
        std::string error;
        bool operator==(const Json&) const = default;
    };
    // Old-style checkpoints without steps: the one failure that fails opening the bundle.
    using Variant = std::variant<Json, LegacyCheckpoints>;

    template <class T>
    requires std::is_constructible_v<Variant, T> LegacyHistoryError(T value)
        : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const LegacyHistoryError&) const = default;

private:
    Variant value_;
};

// Only white space may follow the record, but a refusal of old-style checkpoints comes first.
[[nodiscard]] std::expected<History, LegacyHistoryError> read_legacy_history(
    std::string_view text);

}  // namespace penloft::core::file
