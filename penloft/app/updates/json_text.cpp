/*
 * Turns a JSON value tree into indented text by one recursive function that appends to the
 * caller's string. Scalars are written directly, while arrays and objects write their brackets and
 * call the function again one level deeper for each element.
 */
#include "penloft/app/updates/json_text.h"

#include <fmt/format.h>

#include "penloft/core/format/json_writer.h"

namespace penloft::app::updates {

using core::format::JsonValue;

// Neither the start nor the end of the value gets a line break or indent; the caller places it. At
// level 0, {"a":[1]} puts "a" two spaces in, the 1 four spaces in and the last brace at the
// margin.
void append_pretty_json(std::string& out, const JsonValue& value, int level) {
    const auto newline = [&](int depth) {
        out += '\n';
        out.append(static_cast<size_t>(depth) * 2, ' ');
    };
    switch (value.kind) {
        case JsonValue::Kind::Null:
            out += "null";
            return;
        case JsonValue::Kind::Bool:
            out += value.boolean ? "true" : "false";
            return;
        case JsonValue::Kind::Int:
            out += fmt::format("{}", value.integer);
            return;
        case JsonValue::Kind::UInt:
            out += fmt::format("{}", value.unsigned_integer);
            return;
        case JsonValue::Kind::Float: {
            // Shortest round-trip form, kept a fraction ("1.0", "-0.0") so it reads back as one.
            const std::string number = fmt::format("{}", value.floating);
            out += number;
            // fmt prints 1.0 as "1", which would read back as an integer, so ".0" is added;
            // "1e+30" already has an exponent and stays.
            if (number.find_first_of(".eE") == std::string::npos) out += ".0";
            return;
        }
        case JsonValue::Kind::String:
            core::format::append_json_string(out, value.string());
            return;
        case JsonValue::Kind::Array: {
            if (value.items().empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const auto& item : value.items()) {
                if (!first) out += ',';
                first = false;
                // The comma comes before each element but the first, so none trails the last.
                newline(level + 1);
                append_pretty_json(out, item, level + 1);
            }
            newline(level);
            out += ']';
            return;
        }
        case JsonValue::Kind::Object: {
            if (value.members().empty()) {
                out += "{}";
                return;
            }
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.members()) {
                if (!first) out += ',';
                first = false;
                newline(level + 1);
                // Keys go through the same string writer as string values.
                core::format::append_json_string(out, key);
                out += ": ";
                append_pretty_json(out, member, level + 1);
            }
            newline(level);
            out += '}';
            return;
        }
    }
}

}  // namespace penloft::app::updates
