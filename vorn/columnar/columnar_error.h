// ColumnarError: the one error of the columnar codec, raised by its strategies and offered to
// its callers. Each variant has a fixed display text and a debug form. A plain value.
#pragma once

#include <concepts>
#include <cstdint>
#include <limits>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "vorn/common/bytes.h"
#include "vorn/common/debug.h"
#include "vorn/common/display.h"
#include "vorn/common/leb128.h"

namespace vorn::columnar {

class ColumnarError {
  public:
    struct SerializeError {
        SerialErrorKind kind;
        bool operator==(const SerializeError&) const = default;
    };
    struct ColumnarEncodeError {
        std::string text;
        bool operator==(const ColumnarEncodeError&) const = default;
    };
    struct ColumnarDecodeError {
        std::string text;
        bool operator==(const ColumnarDecodeError&) const = default;
    };
    struct RleEncodeError {
        std::string text;
        bool operator==(const RleEncodeError&) const = default;
    };
    struct RleDecodeError {
        std::string text;
        bool operator==(const RleDecodeError&) const = default;
    };
    struct InvalidStrategy {
        uint8_t code;
        bool operator==(const InvalidStrategy&) const = default;
    };
    struct IOError {
        std::string text;  // the operating system's text for the failure
        bool operator==(const IOError&) const = default;
    };
    struct OverflowError {
        bool operator==(const OverflowError&) const = default;
    };
    struct Unknown {
        bool operator==(const Unknown&) const = default;
    };
    using Variant =
        std::variant<SerializeError, ColumnarEncodeError, ColumnarDecodeError, RleEncodeError,
                     RleDecodeError, InvalidStrategy, IOError, OverflowError, Unknown>;

    template <class T>
    requires std::is_constructible_v<Variant, T> ColumnarError(T value)
        : value_(std::move(value)) {}
    // A failure of the varint layer underneath.
    ColumnarError(SerialErrorKind kind) : value_(SerializeError{kind}) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const ColumnarError&) const = default;

  private:
    Variant value_;
};

template <class T>
using ColumnarResult = Result<T, ColumnarError>;

inline std::string to_string(const ColumnarError& error) {
    return error.message();
}
void debug_fmt(DebugOut& out, const ColumnarError& error);

// A decoded sum that does not fit its column's width: RleDecodeError("<value> cannot be
// safely converted from i128").
ColumnarError unconvertible_from_i128(i128 value);

template <std::integral T>
ColumnarResult<T> narrow_from_i128(i128 value) {
    if (value < static_cast<i128>(std::numeric_limits<T>::min()) ||
        value > static_cast<i128>(std::numeric_limits<T>::max())) {
        return std::unexpected(unconvertible_from_i128(value));
    }
    return static_cast<T>(value);
}

}  // namespace vorn::columnar

template <>
struct fmt::formatter<vorn::columnar::ColumnarError>
    : vorn::DisplayFormatter<vorn::columnar::ColumnarError> {};
