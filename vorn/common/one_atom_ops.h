// The contents of ops that take one atom each beside the tree's: a map entry written or
// deleted, and the kinds newer than the list, map and tree ones. Plain values; copies share
// interned keys and value payloads.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <variant>

#include "vorn/common/internal_string.h"
#include "vorn/common/optional_value.h"

namespace vorn {

// A map entry written (value) or deleted (no value).
struct MapSet {
    InternalString key;
    OptionalValue value;
    bool operator==(const MapSet&) const = default;
};

// The value of an op in the change-block form (vorn/encoding/op_value.h).
struct OwnedOpValue;

// Content kinds newer than the list, map and tree ones: the counter increment, and the op of
// a container kind this build does not know, kept as the change block gave it.
class FutureContent {
public:
    struct Counter {
        double value = 0;
        bool operator==(const Counter&) const = default;
    };
    struct Unknown {
        int32_t prop = 0;
        std::shared_ptr<const OwnedOpValue> value;  // never null
        // By the values, not their boxes.
        friend bool operator==(const Unknown& a, const Unknown& b);
    };
    using Variant = std::variant<Counter, Unknown>;

    template <class T>
    requires std::is_constructible_v<Variant, T> FutureContent(T value)
        : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    bool operator==(const FutureContent&) const = default;

private:
    Variant value_;
};

}  // namespace vorn
