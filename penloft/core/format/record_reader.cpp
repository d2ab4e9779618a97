/*
 * Reads JsonValue nodes into plain C++ values and returns a message as the error when a node does
 * not fit. Records may come as objects or as arrays: read_record brings both into Entries, and
 * read_fields matches these with a table of fields and hands each match to the caller's callback
 * by its table index. In the integer readers, an integer out of range is an invalid value, and
 * anything that is not an integer an invalid type.
 */
#include "penloft/core/format/record_reader.h"

#include <limits>

#include <fmt/format.h>

namespace penloft::core::format {

std::string missing_field(std::string_view key) {
    return fmt::format("missing field `{}`", key);
}

std::string duplicate_field(std::string_view key) {
    return fmt::format("duplicate field `{}`", key);
}

std::string invalid_type(const JsonValue& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(found), expected);
}

std::string invalid_value(const JsonValue& found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", describe(found), expected);
}

std::string invalid_length(size_t length, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string unknown_variant(std::string_view found, std::span<const std::string_view> names) {
    std::string list;
    for (const std::string_view name : names) {
        if (!list.empty()) list += ", ";
        list += fmt::format("`{}`", name);
    }
    // The found text is shortened by excerpt, the names are listed whole: unknown variant `x`,
    // expected one of `a`, `b`.
    return fmt::format("unknown variant `{}`, expected one of {}", excerpt(found), list);
}

Read<std::string> read_string(const JsonValue& value) {
    if (value.kind != JsonValue::Kind::String)
        return std::unexpected(invalid_type(value, "a string"));
    return value.string();
}

Read<std::optional<std::string>> read_optional_string(const JsonValue& value) {
    if (value.kind == JsonValue::Kind::Null) return std::optional<std::string>();
    return read_string(value);
}

Read<bool> read_bool(const JsonValue& value) {
    if (value.kind != JsonValue::Kind::Bool)
        return std::unexpected(invalid_type(value, "a boolean"));
    return value.boolean;
}

Read<uint64_t> read_u64(const JsonValue& value) {
    if (value.kind == JsonValue::Kind::UInt) return value.unsigned_integer;
    // Int holds negative integers, so none of them fits.
    if (value.kind == JsonValue::Kind::Int) return std::unexpected(invalid_value(value, "u64"));
    return std::unexpected(invalid_type(value, "u64"));
}

Read<int64_t> read_i64(const JsonValue& value) {
    if (value.kind == JsonValue::Kind::Int) return value.integer;
    if (value.kind == JsonValue::Kind::UInt) {
        // Compared as unsigned, before the cast: 9223372036854775808 is refused here instead of
        // turning negative.
        if (value.unsigned_integer > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return std::unexpected(invalid_value(value, "i64"));
        return static_cast<int64_t>(value.unsigned_integer);
    }
    return std::unexpected(invalid_type(value, "i64"));
}

// 255 passes, 256 and -1 are invalid values, and 1.0 is an invalid type because it is held as
// Float.
Read<uint8_t> read_u8(const JsonValue& value) {
    if (value.kind == JsonValue::Kind::UInt) {
        if (value.unsigned_integer > 255) return std::unexpected(invalid_value(value, "u8"));
        return static_cast<uint8_t>(value.unsigned_integer);
    }
    if (value.kind == JsonValue::Kind::Int) return std::unexpected(invalid_value(value, "u8"));
    return std::unexpected(invalid_type(value, "u8"));
}

Read<size_t> read_variant_name(const JsonValue& value, std::span<const std::string_view> names,
                               bool by_index) {
    if (value.kind == JsonValue::Kind::String) {
        size_t index = 0;
        for (const std::string_view name : names) {
            if (name == value.string()) return index;
            ++index;
        }
        return std::unexpected(unknown_variant(value.string(), names));
    }
    // With two names, the numbers 0 and 1 give those indexes and 2 is refused. A negative number,
    // or any number when by_index is false, falls through to the type error.
    if (by_index && value.kind == JsonValue::Kind::UInt) {
        if (value.unsigned_integer < names.size())
            return static_cast<size_t>(value.unsigned_integer);
        return std::unexpected(
            invalid_value(value, fmt::format("variant index 0 <= i < {}", names.size())));
    }
    return std::unexpected(invalid_type(value, "variant identifier"));
}

Entries object_entries(const JsonValue& object) {
    Entries entries;
    entries.keyed.reserve(object.members().size());
    for (const auto& [key, member] : object.members())
        entries.keyed.emplace_back(key, &member);
    return entries;
}

Read<void> read_fields(const Entries& entries, std::span<const Field> fields,
                       std::string_view length_expected, const FieldReader& on_field) {
    if (entries.is_array) {
        // Too long an array is refused before the callback sees any element.
        if (entries.positional.size() > fields.size())
            return std::unexpected(
                invalid_length(entries.positional.size(), "fewer elements in array"));
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i < entries.positional.size()) {
                // A short array passes if the fields past its end are all Optional: one element is
                // enough for five fields when the last four are. OptionalInObject counts as needed
                // here, since leaving out an element would shift those after it.
                TRY(on_field(i, entries.positional[i]));
            } else if (fields[i].need != Field::Need::Optional) {
                return std::unexpected(invalid_length(entries.positional.size(), length_expected));
            }
        }
        return {};
    }
    std::vector<bool> seen(fields.size(), false);
    for (const auto& [key, value] : entries.keyed) {
        for (size_t i = 0; i < fields.size(); ++i) {
            // A key that matches no field runs through the loop and is ignored, even when it
            // repeats; a repeat is an error for known keys.
            if (fields[i].key != key) continue;
            if (seen[i]) return std::unexpected(duplicate_field(key));
            seen[i] = true;
            TRY(on_field(i, *value));
            break;
        }
    }
    // Checked after all members, so a bad value is reported ahead of a missing field, and among
    // missing fields the first in table order is named.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].need == Field::Need::Required && !seen[i])
            return std::unexpected(missing_field(fields[i].key));
    }
    return {};
}

Read<void> read_record(const JsonValue& value, std::span<const Field> fields,
                       std::string_view type_expected, std::string_view length_expected,
                       const FieldReader& on_field) {
    if (value.kind == JsonValue::Kind::Object) {
        return read_fields(object_entries(value), fields, length_expected, on_field);
    }
    if (value.kind == JsonValue::Kind::Array) {
        Entries entries;
        entries.positional = value.items();
        entries.is_array = true;
        return read_fields(entries, fields, length_expected, on_field);
    }
    // type_expected serves this message alone; length_expected is for arrays that are too short.
    return std::unexpected(invalid_type(value, type_expected));
}

}  // namespace penloft::core::format
