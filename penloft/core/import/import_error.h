// Why a file could not be imported. The name is the file's last path component (the whole path
// when it has none), invalid UTF-8 replaced, so that no message shows where a file lies.
#pragma once

#include <string>
#include <system_error>
#include <variant>

namespace penloft::core::import {

class ImportError {
public:
    // "could not read {name}: {system text}"
    struct Read {
        std::string name;
        std::error_code error;
        bool operator==(const Read&) const = default;
    };
    // "no reader for {name}"
    struct NoReader {
        std::string name;
        bool operator==(const NoReader&) const = default;
    };
    // "could not import {name}: {reason}"; a reader leaves the name empty for the import to fill.
    struct Format {
        std::string name;
        std::string reason;
        bool operator==(const Format&) const = default;
    };
    using Variant = std::variant<Read, NoReader, Format>;

    template <class T>
    requires std::is_constructible_v<Variant, T> ImportError(T value) : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const ImportError&) const = default;

private:
    Variant value_;
};

}  // namespace penloft::core::import
