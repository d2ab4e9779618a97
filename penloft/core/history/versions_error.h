// VersionsError: the failure of numbering and choosing versions over choice points. Counts of
// versions grow past any machine word, so this header brings in GMP; include it only where
// versions are handled. Plain value.
#pragma once

#include <string>
#include <variant>

#include <gmpxx.h>

#include "penloft/core/model/ulid.h"

namespace penloft::core {

class VersionsError {
public:
    struct NoSuchVersion {
        mpz_class asked;
        mpz_class count;
        bool operator==(const NoSuchVersion&) const = default;
    };
    struct NoSuchTake {
        Ulid alt;
        Ulid take;
        bool operator==(const NoSuchTake&) const = default;
    };
    struct NoTakes {
        Ulid alt;
        bool operator==(const NoTakes&) const = default;
    };
    using Variant = std::variant<NoSuchVersion, NoSuchTake, NoTakes>;

    template <class T>
    requires std::is_constructible_v<Variant, T> VersionsError(T value)
        : value_(std::move(value)) {}

    const Variant& variant() const { return value_; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&value_);
    }
    std::string message() const;
    bool operator==(const VersionsError&) const = default;

private:
    Variant value_;
};

}  // namespace penloft::core
