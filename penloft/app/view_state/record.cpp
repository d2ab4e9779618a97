/*
 * Compares records field by field, turning each kept member's value into JSON text so that values
 * of different shape can be compared as strings.
 */
#include "penloft/app/view_state/record.h"

#include <string>

#include "penloft/app/updates/json_text.h"

namespace penloft::app::view_state {
namespace {

std::string text_of(const core::format::JsonValue& value) {
    std::string text;
    updates::append_pretty_json(text, value, 0);
    return text;
}

}  // namespace

bool operator==(const Record& a, const Record& b) {
    if (a.pane_height.has_value() != b.pane_height.has_value()) return false;
    // Both heights are present or both absent here, so testing one is enough before reading the
    // two.
    if (a.pane_height && !(*a.pane_height == *b.pane_height)) return false;
    if (a.kept.size() != b.kept.size()) return false;
    for (size_t i = 0; i < a.kept.size(); ++i) {
        if (a.kept[i].first != b.kept[i].first) return false;
        if (text_of(a.kept[i].second) != text_of(b.kept[i].second)) return false;
    }
    return true;
}

}  // namespace penloft::app::view_state
