/*
 * Converts between the JSON text of the view state file and a map of records. Reading parses the
 * text, checks each entry with read_record and gives up on the first bad one, so callers get a
 * whole map or nothing. Writing goes through the map in key order and puts the height before the
 * kept members, wherever it stood when read.
 */
#include "penloft/app/view_state/file_text.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "penloft/app/updates/json_text.h"
#include "penloft/core/format/json_writer.h"

namespace penloft::app::view_state {
namespace {

using core::format::JsonValue;

constexpr std::string_view kPaneHeight = "pane_height";

std::optional<Record> read_record(const JsonValue& entry) {
    if (entry.kind != JsonValue::Kind::Object) return std::nullopt;
    Record record;
    bool height_seen = false;
    for (const auto& [name, value] : entry.members()) {
        if (name != kPaneHeight) {
            // Another member given twice keeps its later value, in the place of the first.
            auto same = std::find_if(record.kept.begin(), record.kept.end(),
                                     [&](const auto& member) { return member.first == name; });
            if (same != record.kept.end()) {
                same->second = value;
            } else {
                record.kept.emplace_back(name, value);
            }
            continue;
        }
        // The flag, not the optional, detects a repeat, because a null height counts as seen yet
        // leaves pane_height unset.
        if (height_seen) return std::nullopt;
        height_seen = true;
        switch (value.kind) {
            case JsonValue::Kind::Null: break;
            case JsonValue::Kind::Int: record.pane_height = static_cast<float>(value.integer); break;
            case JsonValue::Kind::UInt:
                record.pane_height = static_cast<float>(value.unsigned_integer);
                break;
            case JsonValue::Kind::Float: record.pane_height = static_cast<float>(value.floating); break;
            default: return std::nullopt;
        }
    }
    return record;
}

// The shortest text that reads back as the same 32-bit float, kept a fraction ("300.0").
std::string height_text(float height) {
    // JSON has no infinity or NaN; null reads back as an absent height.
    if (!std::isfinite(height)) return "null";
    std::string text = fmt::format("{}", height);
    // 300 gets a fraction and becomes 300.0, while text such as 1e+20 already reads as a float.
    if (text.find_first_of(".eE") == std::string::npos) text += ".0";
    return text;
}

}  // namespace

std::optional<Entries> read_entries(std::string_view text) {
    // Repeated keys are kept so that they reach read_record, which refuses a second pane_height; a
    // parser that merged them would hide it.
    auto parsed = core::format::parse_json(text, core::format::RepeatedKeys::Kept);
    if (!parsed || parsed->kind != JsonValue::Kind::Object) return std::nullopt;
    Entries entries;
    for (const auto& [key, entry] : parsed->members()) {
        auto record = read_record(entry);
        if (!record) return std::nullopt;
        entries.insert_or_assign(key, std::move(*record));
    }
    return entries;
}

std::string write_entries(const Entries& entries) {
    if (entries.empty()) return "{}";
    std::string out = "{";
    bool first_entry = true;
    for (const auto& [key, record] : entries) {
        if (!first_entry) out += ',';
        first_entry = false;
        out += "\n  ";
        core::format::append_json_string(out, key);
        out += ": ";
        if (record.empty()) {
            out += "{}";
            continue;
        }
        out += '{';
        bool first_member = true;
        // Writes the separator and the name; the value must follow at once. The comma goes before
        // every member but the first, so the height and the kept members need not know of each
        // other.
        auto begin_member = [&](std::string_view name) {
            if (!first_member) out += ',';
            first_member = false;
            out += "\n    ";
            core::format::append_json_string(out, name);
            out += ": ";
        };
        if (record.pane_height) {
            begin_member(kPaneHeight);
            out += height_text(*record.pane_height);
        }
        for (const auto& [name, value] : record.kept) {
            begin_member(name);
            updates::append_pretty_json(out, value, 2);
        }
        out += "\n  }";
    }
    out += "\n}";
    return out;
}

}  // namespace penloft::app::view_state
