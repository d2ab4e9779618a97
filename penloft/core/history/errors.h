// HistoryError: the failure of the history (checkpoints, paths, steps); it wraps the document
// model's Error. Each variant has one fixed text (message()). Plain value.
#pragma once

#include <string>
#include <system_error>
#include <variant>

#include "penloft/core/model/errors.h"
#include "penloft/core/model/ulid.h"

namespace penloft::core {

class HistoryError {
public:
    struct Io {
        std::error_code error;
        bool operator==(const Io&) const = default;
    };
    // The JSON reader's message.
    struct Json {
        std::string error;
        bool operator==(const Json&) const = default;
    };
    struct CheckpointNotFound {
        Ulid id;
        bool operator==(const CheckpointNotFound&) const = default;
    };
    struct PathNotFound {
        std::string name;
        bool operator==(const PathNotFound&) const = default;
    };
    struct PathIdNotFound {
        Ulid id;
        bool operator==(const PathIdNotFound&) const = default;
    };
    struct PathExists {
        std::string name;
        bool operator==(const PathExists&) const = default;
    };
    struct PathBegun {
        bool operator==(const PathBegun&) const = default;
    };
    struct NoHistory {
        bool operator==(const NoHistory&) const = default;
    };
    struct CheckpointTrimmed {
        Ulid id;
        bool operator==(const CheckpointTrimmed&) const = default;
    };
    // `id`: the checkpoint to check out first.
    struct TrimDropsCurrent {
        Ulid id;
        bool operator==(const TrimDropsCurrent&) const = default;
    };
    // Prints "Document error: " before the model's text.
    struct Document {
        Error error;
        bool operator==(const Document&) const = default;
    };
    using Variant =
        std::variant<Io, Json, CheckpointNotFound, PathNotFound, PathIdNotFound, PathExists,
                     PathBegun, NoHistory, CheckpointTrimmed, TrimDropsCurrent, Document>;

    template <class T>
    requires std::is_constructible_v<Variant, T> HistoryError(T value) : value_(std::move(value)) {}
    HistoryError(std::error_code error) : value_(Io{error}) {}
    HistoryError(Error error) : value_(Document{std::move(error)}) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const HistoryError&) const = default;

private:
    Variant value_;
};

}  // namespace penloft::core
