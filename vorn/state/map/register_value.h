// RegisterValue: the value a map key's register holds, none when the key is deleted. Used as
// a std::optional of a value is; unlike one, it leaves the value's last word free, so that
// the register's lamport shares it and a map entry is five words long instead of seven. A
// plain value.
#pragma once

#include <optional>
#include <utility>

#include "vorn/common/fatal.h"
#include "vorn/common/value.h"

namespace vorn {

class RegisterValue {
public:
    RegisterValue() = default;
    RegisterValue(std::nullopt_t) {}
    RegisterValue(VornValue value) : value_(std::move(value)), present_(true) {}
    RegisterValue(std::optional<VornValue> value)
        : value_(value ? std::move(*value) : VornValue()), present_(value.has_value()) {}

    bool has_value() const { return present_; }
    explicit operator bool() const { return present_; }
    // Each requires a value (a fatal error otherwise).
    const VornValue& operator*() const { return value(); }
    const VornValue* operator->() const { return &value(); }
    const VornValue& value() const {
        if (!present_) fatal("the value of a deleted map key was read");
        return value_;
    }
    // As an optional, for the records that keep one.
    operator std::optional<VornValue>() const {
        return present_ ? std::optional<VornValue>(value_) : std::nullopt;
    }

    friend bool operator==(const RegisterValue& a, const RegisterValue& b) {
        return a.present_ == b.present_ && (!a.present_ || a.value_ == b.value_);
    }
    friend bool operator==(const RegisterValue& a, std::nullopt_t) { return !a.present_; }

private:
    // Null while none is held.
    [[no_unique_address]] VornValue value_;
    bool present_ = false;
};

}  // namespace vorn
