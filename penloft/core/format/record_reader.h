// Reading typed records out of a JsonValue, with the messages the JSON files' readers share
// ("missing field `id`", "invalid type: null, expected a string"...). A record is an object
// whose listed keys may each stand once, others being skipped, or an array of its values in
// declaration order. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "penloft/core/format/json_value.h"
#include "vorn/common/result.h"

namespace penloft::core::format {

template <class T>
using Read = std::expected<T, std::string>;

std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string invalid_type(const JsonValue& found, std::string_view expected);
std::string invalid_value(const JsonValue& found, std::string_view expected);
std::string invalid_length(size_t length, std::string_view expected);
std::string unknown_variant(std::string_view found, std::span<const std::string_view> names);

Read<std::string> read_string(const JsonValue& value);
// Null reads as absent.
Read<std::optional<std::string>> read_optional_string(const JsonValue& value);
Read<bool> read_bool(const JsonValue& value);
Read<uint64_t> read_u64(const JsonValue& value);
Read<int64_t> read_i64(const JsonValue& value);
Read<uint8_t> read_u8(const JsonValue& value);
// The elements of an array, each through `element`.
template <class T>
Read<std::vector<T>> read_list(const JsonValue& value,
                               const std::function<Read<T>(const JsonValue&)>& element) {
    if (value.kind != JsonValue::Kind::Array)
        return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<T> out;
    out.reserve(value.items().size());
    for (const JsonValue& item : value.items()) {
        auto read = element(item);
        if (!read) return std::unexpected(std::move(read).error());
        out.push_back(std::move(*read));
    }
    return out;
}
// A name of `names`, given as its text or, when `by_index`, its position.
Read<size_t> read_variant_name(const JsonValue& value, std::span<const std::string_view> names,
                               bool by_index);

// The entries of a record not yet read: an object's members in order, or an array's items.
struct Entries {
    std::vector<std::pair<std::string_view, const JsonValue*>> keyed;
    std::span<const JsonValue> positional;
    bool is_array = false;
};

struct Field {
    enum class Need : uint8_t {
        Required,
        Optional,
        // Absent from an object reads as none; an array must still hold it.
        OptionalInObject,
    };
    std::string_view key;
    Need need = Need::Required;
};

// Called with the index of the field and its value.
using FieldReader = std::function<Read<void>(size_t, const JsonValue&)>;

// Reads the listed fields of `entries`. `length_expected` is the expectation of an array too
// short for a required field ("struct Reply with 4 elements").
Read<void> read_fields(const Entries& entries, std::span<const Field> fields,
                       std::string_view length_expected, const FieldReader& on_field);
// The same for a whole value, which must be an object or an array; `type_expected` names the
// record otherwise ("struct Reply").
Read<void> read_record(const JsonValue& value, std::span<const Field> fields,
                       std::string_view type_expected, std::string_view length_expected,
                       const FieldReader& on_field);
Entries object_entries(const JsonValue& object);

}  // namespace penloft::core::format
