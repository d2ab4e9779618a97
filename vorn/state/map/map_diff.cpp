/*
 * Prints the map change records in debug form. The overloads for single values name their fields
 * directly, while both delta types go through debug_updated, which prints their tables entry by
 * entry.
 */
#include "vorn/state/map/map_diff.h"

#include <string>

namespace vorn {

namespace {

// A resolved entry's value prints tagged as a value, as events show it.
struct ResolvedValueForm {
    // Refers to the value inside the record being printed, so a form must not outlive that record.
    const VornValue& value;
};

void debug_fmt(DebugOut& out, const ResolvedValueForm& form) {
    DebugTuple(out, "Value").field(form.value).finish();
}

// Name { updated: {key: value, ...} }, the table in its own debug map.
template <class Table>
void debug_updated(DebugOut& out, const char* name, const Table& updated) {
    // The table is rendered into its own text with the outer output's settings and must be
    // finished before that text becomes the field.
    std::string text;
    DebugOut nested(text, out.alternate(), out.hex());
    DebugMap map(nested);
    for (const auto& [key, value] : updated)
        map.item(key, value);
    map.finish();
    DebugStruct(out, name).entry("updated", text).finish();
}

}  // namespace

void debug_fmt(DebugOut& out, const MapValue& value) {
    DebugStruct(out, "MapValue")
        .field("value", std::optional<VornValue>(value.value))
        .field("lamp", value.lamp)
        .field("peer", value.peer)
        .finish();
}

void debug_fmt(DebugOut& out, const MapDelta& delta) {
    debug_updated(out, "MapDelta", delta.updated);
}

void debug_fmt(DebugOut& out, const ResolvedMapValue& value) {
    // Left empty for a deleted key. The reference member rules out assignment, hence the emplace.
    std::optional<ResolvedValueForm> form;
    if (value.value) form.emplace(ResolvedValueForm{*value.value});
    DebugStruct(out, "ResolvedMapValue").field("value", form).field("idlp", value.idlp).finish();
}

void debug_fmt(DebugOut& out, const ResolvedMapDelta& delta) {
    debug_updated(out, "ResolvedMapDelta", delta.updated);
}

}  // namespace vorn
