// OptionalValue: a value or none, read as std::optional<VornValue>. Whether one is there lives
// in the value's own spare bytes, so it takes no more room than the value: the map sets of a
// document are among its most numerous ops. Plain value.
#pragma once

#include <optional>
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/value.h"

namespace vorn {

class OptionalValue {
public:
    OptionalValue() = default;
    OptionalValue(std::nullopt_t) {}
    OptionalValue(VornValue value) : value_(std::move(value)), present_(true) {}
    OptionalValue(std::optional<VornValue> value)
        : value_(value ? std::move(*value) : VornValue()), present_(value.has_value()) {}

    bool has_value() const { return present_; }
    explicit operator bool() const { return present_; }
    // Each requires a value (a fatal error otherwise).
    const VornValue& operator*() const { return value(); }
    const VornValue* operator->() const { return &value(); }
    const VornValue& value() const {
        if (!present_) fatal("a value that is not there was read");
        return value_;
    }
    operator std::optional<VornValue>() const {
        return present_ ? std::optional<VornValue>(value_) : std::nullopt;
    }

    // None holds a null value, so none equals none.
    bool operator==(const OptionalValue&) const = default;
    friend bool operator==(const OptionalValue& a, std::nullopt_t) { return !a.present_; }

private:
    [[no_unique_address]] VornValue value_;
    bool present_ = false;
};

static_assert(sizeof(OptionalValue) == sizeof(VornValue));

}  // namespace vorn
