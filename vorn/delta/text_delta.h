// The text instance of the delta rope: each Replace inserts a StringSlice, lengths count Unicode
// scalar values, and items carry style attributes (a style key's text to its value; null means
// the style no longer applies there). Plain values; one thread at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "vorn/common/debug.h"
#include "vorn/common/value.h"
#include "vorn/delta/delta_builder.h"
#include "vorn/delta/delta_rope.h"
#include "vorn/delta/string_slice.h"

namespace vorn {

// Ordered by key, so that equal attributes print and walk alike everywhere.
using StyleMap = std::map<std::string, VornValue, std::less<>>;

// The attributes of text delta items; the empty map means none.
struct TextMeta {
    StyleMap map;
    bool operator==(const TextMeta&) const = default;
};

// TextMeta({"bold": Bool(true)})
void debug_fmt(DebugOut& out, const TextMeta& meta);

// Each key of `over` replaces the item's value for that key; a null value is stored as null.
void compose_attributes(TextMeta& into, const TextMeta& over);

struct TextValuePolicy {
    using Value = StringSlice;

    // Owned, with room for 32 bytes.
    static Value empty() { return {}; }
    static uint64_t length(const Value& text) { return text.char_len(); }
    static Value split_off(Value& text, uint64_t at) { return text.split_off(at); }
    static bool can_merge(const Value& left, const Value& right) {
        return left.can_merge_right(right);
    }
    static void merge(Value& left, Value&& right) { left.merge_right(right); }
    static bool try_insert(Value& into, uint64_t at, const Value& text) {
        return into.try_insert_in_place(at, text);
    }
    static bool equal(const Value& a, const Value& b) { return a == b; }
};

using TextDeltaRope = DeltaRope<TextValuePolicy, TextMeta>;
using TextDeltaItem = DeltaItem<TextValuePolicy, TextMeta>;
using TextDeltaRopeBuilder = DeltaRopeBuilder<TextValuePolicy, TextMeta>;

extern template class DeltaRope<TextValuePolicy, TextMeta>;

}  // namespace vorn
