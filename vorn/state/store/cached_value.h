// CachedValue: the decoded value part of a container entry whose state is not decoded yet,
// enough to answer value, length and look-up questions without building the state. A plain
// value owned by one container wrapper.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "vorn/common/value.h"

namespace vorn {

class CachedValue {
public:
    // Lists and movable lists (a list value), counters (a Double), unknown containers (Null).
    struct Plain {
        VornValue value;
    };
    // A text's String value with its lengths, counted once while reading.
    struct Text {
        uint64_t unicode_len = 0;  // code points
        uint64_t utf16_len = 0;    // UTF-16 code units
        VornValue text;
    };
    // A map's live keys in byte order of their UTF-8 text (a prefix first).
    struct Map {
        std::map<std::string, VornValue, std::less<>> entries;
        // The engine map value of `entries`, built by the first value() and kept.
        std::optional<VornValue> map_value;
    };
    using Variant = std::variant<Plain, Text, Map>;

    template <class T>
    requires std::is_constructible_v<Variant, T> CachedValue(T value) : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    T* get() {
        return std::get_if<T>(&value_);
    }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }

    // The container's value; a map's is built once and kept.
    VornValue value();
    // The same without keeping anything: a map not asked before builds a fresh value.
    VornValue value_readonly() const;

private:
    Variant value_;
};

}  // namespace vorn
