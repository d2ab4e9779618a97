// Why opening, saving or renaming a window's document failed, and what a rename did. Each error
// has one fixed text (message()) that names files by their last path component only. Plain
// values.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>
#include <variant>

#include "penloft/core/format/errors.h"
#include "penloft/core/import/import_error.h"

namespace penloft::shared::document {

class OpenError {
public:
    // "could not read {name}: {system text}"
    struct Read {
        std::string name;
        std::error_code error;
        bool operator==(const Read&) const = default;
    };
    // "could not open {name}: {storage text}"
    struct Open {
        std::string name;
        core::StorageError error;
        bool operator==(const Open&) const = default;
    };
    // The import error's own text, which names the file already.
    struct Import {
        std::string name;
        core::import::ImportError error;
        bool operator==(const Import&) const = default;
    };
    using Variant = std::variant<Read, Open, Import>;

    template <class T>
    requires std::is_constructible_v<Variant, T> OpenError(T value) : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const OpenError&) const = default;

private:
    Variant value_;
};

class RenameError {
public:
    // "a penloft needs a name"
    struct Empty {
        bool operator==(const Empty&) const = default;
    };
    // "a penloft's name cannot contain {character}"; a control character shows as U+XXXX.
    struct Forbidden {
        char32_t character = 0;
        bool operator==(const Forbidden&) const = default;
    };
    // "{name} cannot name a penloft": "." and "..", which name folders.
    struct NotAFileName {
        std::string name;
        bool operator==(const NotAFileName&) const = default;
    };
    // "{file name} is already in this folder"
    struct Exists {
        std::string file_name;
        bool operator==(const Exists&) const = default;
    };
    // "could not rename to {file name}: {system text}"
    struct Failed {
        std::string file_name;
        std::error_code error;
        bool operator==(const Failed&) const = default;
    };
    using Variant = std::variant<Empty, Forbidden, NotAFileName, Exists, Failed>;

    template <class T>
    requires std::is_constructible_v<Variant, T> RenameError(T value) : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const RenameError&) const = default;

private:
    Variant value_;
};

// "could not save {name}: {storage text}"
struct SaveError {
    std::string name;
    core::StorageError error;

    std::string message() const;
    bool operator==(const SaveError&) const = default;
};

// What a rename did, handed to the other windows on the same document.
struct RenameOutcome {
    struct Unchanged {
        bool operator==(const Unchanged&) const = default;
    };
    // The document has no file: only its name changed.
    struct Named {
        std::string name;
        bool operator==(const Named&) const = default;
    };
    struct Moved {
        std::filesystem::path from;
        std::filesystem::path to;
        bool operator==(const Moved&) const = default;
    };
    std::variant<Unchanged, Named, Moved> value;
    bool operator==(const RenameOutcome&) const = default;
};

}  // namespace penloft::shared::document
