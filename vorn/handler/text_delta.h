// TextDelta: one item of a styled change to a text as callers hand it over and as the text's
// readers give it back: keep a stretch (optionally restyling it), insert styled text, or remove
// a stretch. Lengths count event positions. Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "vorn/delta/text_delta.h"

namespace vorn {

// Absent attributes and an empty map both mean "no style named".
struct TextDeltaRetain {
    uint64_t retain = 0;
    std::optional<StyleMap> attributes;
    bool operator==(const TextDeltaRetain&) const = default;
};

struct TextDeltaInsert {
    std::string insert;
    std::optional<StyleMap> attributes;
    bool operator==(const TextDeltaInsert&) const = default;
};

struct TextDeltaDelete {
    uint64_t delete_ = 0;
    bool operator==(const TextDeltaDelete&) const = default;
};

using TextDelta = std::variant<TextDeltaRetain, TextDeltaInsert, TextDeltaDelete>;

}  // namespace vorn
