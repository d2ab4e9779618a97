// The document model's errors: Error, which every fallible model operation returns, and the
// configuration error inside it. Each variant has one fixed text (message()) and a debug form
// naming the variant and its fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "penloft/core/model/ulid.h"
#include "vorn/common/debug.h"
#include "vorn/common/errors.h"
#include "vorn/doc/cursor_resolution.h"

namespace penloft::core {

class ConfigurationError {
public:
    struct InvalidConfiguration {
        Ulid alt;
        Ulid missing_child;
        bool operator==(const InvalidConfiguration&) const = default;
    };
    struct EmptyAlt {
        Ulid alt;
        bool operator==(const EmptyAlt&) const = default;
    };
    using Variant = std::variant<InvalidConfiguration, EmptyAlt>;

    template <class T>
    requires std::is_constructible_v<Variant, T> ConfigurationError(T value)
        : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const ConfigurationError&) const = default;

private:
    Variant value_;
};

class Error {
public:
    struct NoDocument {
        bool operator==(const NoDocument&) const = default;
    };
    struct NoSuchNode {
        Ulid id;
        bool operator==(const NoSuchNode&) const = default;
    };
    // `wanted` is "a text", "an alt" or "a marker"; `found` the node's kind or "kindless".
    struct WrongKind {
        Ulid id;
        std::string found;
        std::string_view wanted;
        bool operator==(const WrongKind&) const = default;
    };
    // `what` names the missing part: "kind", "ulid", "parent", "siblings", "sibling order"...
    struct Malformed {
        std::string_view what;
        bool operator==(const Malformed&) const = default;
    };
    struct OutOfRange {
        Ulid id;
        uint64_t start;
        uint64_t end;
        uint64_t len;
        bool operator==(const OutOfRange&) const = default;
    };
    struct EmptyAlt {
        Ulid id;
        bool operator==(const EmptyAlt&) const = default;
    };
    struct CannotDeleteRoot {
        bool operator==(const CannotDeleteRoot&) const = default;
    };
    struct NotSiblings {
        Ulid first;
        Ulid second;
        bool operator==(const NotSiblings&) const = default;
    };
    struct Reversed {
        Ulid first;
        Ulid second;
        bool operator==(const Reversed&) const = default;
    };
    struct DestinationInRun {
        Ulid id;
        bool operator==(const DestinationInRun&) const = default;
    };
    struct NotAnAlternative {
        Ulid alt;
        Ulid child;
        bool operator==(const NotAnAlternative&) const = default;
    };
    struct Unreachable {
        bool operator==(const Unreachable&) const = default;
    };
    struct Vorn {
        vorn::VornError error;
        bool operator==(const Vorn&) const = default;
    };
    struct Encode {
        vorn::VornEncodeError error;
        bool operator==(const Encode&) const = default;
    };
    struct Render {
        ConfigurationError error;
        bool operator==(const Render&) const = default;
    };
    struct Anchor {
        vorn::CursorError kind;
        bool operator==(const Anchor&) const = default;
    };
    // A tree from another peer nested deeper than the model reads.
    struct TooDeep {
        bool operator==(const TooDeep&) const = default;
    };
    using Variant = std::variant<NoDocument, NoSuchNode, WrongKind, Malformed, OutOfRange, EmptyAlt,
                                 CannotDeleteRoot, NotSiblings, Reversed, DestinationInRun,
                                 NotAnAlternative, Unreachable, Vorn, Encode, Render, Anchor,
                                 TooDeep>;
    // The deepest nesting of nodes a document may have.
    static constexpr size_t max_depth = 1000;

    template <class T>
    requires std::is_constructible_v<Variant, T> Error(T value) : value_(std::move(value)) {}
    // Engine failures arrive wrapped.
    Error(vorn::VornError error) : value_(Vorn{std::move(error)}) {}
    Error(vorn::VornEncodeError error) : value_(Encode{std::move(error)}) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const Error&) const = default;

private:
    Variant value_;
};

void debug_fmt(vorn::DebugOut& out, const Ulid& id);
void debug_fmt(vorn::DebugOut& out, const ConfigurationError& error);
void debug_fmt(vorn::DebugOut& out, const Error& error);

}  // namespace penloft::core
