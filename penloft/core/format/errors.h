// The errors of the document files: StorageError (saving and opening a file), FormatError (the
// binary file) and JsonFileError (the JSON file). Each variant has one fixed text (message()).
// Plain values.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "penloft/core/history/configuration_problems.h"

namespace penloft::core {

class FormatError {
public:
    // The binary file format this version reads.
    static constexpr uint16_t supported_format = 1;

    struct NotAFile {
        bool operator==(const NotAFile&) const = default;
    };
    struct NewerFormat {
        uint16_t major = 0;
        uint16_t minor = 0;
        bool operator==(const NewerFormat&) const = default;
    };
    struct Truncated {
        bool operator==(const Truncated&) const = default;
    };
    struct LaterChunk {
        std::string tag;
        bool operator==(const LaterChunk&) const = default;
    };
    struct MissingChunk {
        std::string_view tag;
        bool operator==(const MissingChunk&) const = default;
    };
    struct DuplicateChunk {
        std::string tag;
        bool operator==(const DuplicateChunk&) const = default;
    };
    struct Damaged {
        std::string tag;
        std::string_view reason;
        bool operator==(const Damaged&) const = default;
    };
    using Variant = std::variant<NotAFile, NewerFormat, Truncated, LaterChunk, MissingChunk,
                                 DuplicateChunk, Damaged>;

    template <class T>
    requires std::is_constructible_v<Variant, T> FormatError(T value) : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const FormatError&) const = default;

private:
    Variant value_;
};

class JsonFileError {
public:
    struct NotAFile {
        bool operator==(const NotAFile&) const = default;
    };
    struct UnsupportedVersion {
        uint32_t version = 0;
        bool operator==(const UnsupportedVersion&) const = default;
    };
    struct TimestampOutOfRange {
        int64_t value = 0;
        bool operator==(const TimestampOutOfRange&) const = default;
    };
    // The JSON reader's message.
    struct Json {
        std::string error;
        bool operator==(const Json&) const = default;
    };
    using Variant = std::variant<NotAFile, UnsupportedVersion, TimestampOutOfRange, Json>;

    template <class T>
    requires std::is_constructible_v<Variant, T> JsonFileError(T value)
        : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const JsonFileError&) const = default;

private:
    Variant value_;
};

class StorageError {
public:
    // The one file a bundle must hold.
    static constexpr std::string_view bundle_document = "penloft.json";

    struct Format {
        FormatError error;
        bool operator==(const Format&) const = default;
    };
    struct NotABundle {
        bool operator==(const NotABundle&) const = default;
    };
    // The zip reader's message.
    struct Container {
        std::string error;
        bool operator==(const Container&) const = default;
    };
    struct Json {
        JsonFileError error;
        bool operator==(const Json&) const = default;
    };
    struct Io {
        std::error_code error;
        bool operator==(const Io&) const = default;
    };
    struct InvalidConfiguration {
        std::vector<ConfigurationProblem> problems;
        bool operator==(const InvalidConfiguration&) const = default;
    };
    struct BeforeDecision009 {
        std::string detail;
        bool operator==(const BeforeDecision009&) const = default;
    };
    // Saving: the engine's text of why its history could not be exported.
    struct Export {
        std::string error;
        bool operator==(const Export&) const = default;
    };
    // Saving: a part of the binary file would pass what a reader accepts.
    struct TooLarge {
        bool operator==(const TooLarge&) const = default;
    };
    // Saving: a tree nests deeper than the JSON document file reads back.
    struct TooDeepForJson {
        bool operator==(const TooDeepForJson&) const = default;
    };
    // Saving: the file opened without all it holds, and could not be kept beside itself
    // before being written over; the system's error.
    struct DamagedNotKept {
        std::error_code error;
        bool operator==(const DamagedNotKept&) const = default;
    };
    // Saving: another Penloft holds the file open; who, as its lock says.
    struct OpenElsewhere {
        std::string holder;
        bool operator==(const OpenElsewhere&) const = default;
    };
    using Variant = std::variant<Format, NotABundle, Container, Json, Io, InvalidConfiguration,
                                 BeforeDecision009, Export, TooLarge, TooDeepForJson,
                                 DamagedNotKept, OpenElsewhere>;

    template <class T>
    requires std::is_constructible_v<Variant, T> StorageError(T value) : value_(std::move(value)) {}
    StorageError(FormatError error) : value_(std::in_place_type<Format>, std::move(error)) {}
    StorageError(JsonFileError error) : value_(Json{std::move(error)}) {}
    StorageError(std::error_code error) : value_(Io{error}) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const StorageError&) const = default;

private:
    Variant value_;
};

}  // namespace penloft::core
