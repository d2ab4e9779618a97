// Version codes: the name of one version at one step of the history, "0199c3a4e7f2-31": the
// step id's millisecond as 12 lower-case hexadecimal digits, a hyphen, the version number in
// hexadecimal. Exported files carry it at the end of their names. Pure functions; from_code
// works on its own copy of the engine document.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gmpxx.h>

#include "penloft/core/history/history.h"
#include "penloft/core/history/loaded_peer.h"
#include "penloft/core/model/document.h"

namespace penloft::core::versions {

struct Code {
    // The top 48 bits of the step's id.
    uint64_t millisecond = 0;
    mpz_class number;

    std::string to_string() const;
    bool operator==(const Code&) const = default;
};

// Why a code names no version.
struct CodeError {
    // No step's id carries the code's millisecond.
    struct NoStep {
        bool operator==(const NoStep&) const = default;
    };
    // Steps carry it, but at none could the document be read with its versions.
    struct Trimmed {
        bool operator==(const Trimmed&) const = default;
    };
    // No step has that many versions; `count` is the last such step's.
    struct TooLarge {
        mpz_class count;
        bool operator==(const TooLarge&) const = default;
    };
    struct Ambiguous {
        std::vector<Ulid> steps;
        bool operator==(const Ambiguous&) const = default;
    };
    struct Document {
        Error error;
        bool operator==(const Document&) const = default;
    };
    std::variant<NoStep, Trimmed, TooLarge, Ambiguous, Document> value;
    bool operator==(const CodeError&) const = default;
};

// The step a code names, with the choice of takes of its version.
struct CodedVersion {
    Step step;
    AltConfiguration configuration;
};

// The code that ends exactly at byte `end` of `text`: twelve hexadecimal digits not preceded
// by another, a hyphen, one or more hexadecimal digits; either case.
std::optional<Code> parse_code(std::string_view text, size_t end);
// The code at the end of a file name or path, before any of its extensions.
std::optional<Code> code_in_name(std::string_view text);
// Reads the document at each step of the code's millisecond on a copy of `peer`.
std::expected<CodedVersion, CodeError> from_code(const LoadedPeer& peer, const History& history,
                                                 const Code& code);

}  // namespace penloft::core::versions
