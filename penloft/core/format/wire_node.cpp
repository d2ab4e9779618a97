/*
 * Turns a parsed JsonValue tree into WireNodes by recursive descent. read_node_at finds the tag
 * "type", gathers what is left into Entries and hands them to the reader of that variant; seq and
 * alt come back to it through read_children. The record readers pair a table of fields with a
 * lambda that picks its target by the field's index, so a table's order and the numbers in its
 * lambda must change together. The first error ends the read and is returned as text in place of a
 * node. The NodeForm goes down unchanged, so texts at every depth follow the same rules.
 */
#include <algorithm>
#include <array>

#include "penloft/core/format/wire_node.h"

namespace penloft::core::format {
namespace {

using Need = Field::Need;

Read<WireNode> read_node_at(const JsonValue& value, NodeForm form, bool in_children);

// Calls back into read_node_at with `in_children` true, which is what lets a child give its tag as
// a position. One bad child fails the whole list.
Read<std::vector<WireNode>> read_children(const JsonValue& value, NodeForm form) {
    if (value.kind != JsonValue::Kind::Array)
        return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<WireNode> children;
    children.reserve(value.items().size());
    for (const JsonValue& item : value.items())
        children.push_back(TRY(read_node_at(item, form, true)));
    return children;
}

Read<WireRange> read_range(const JsonValue& value) {
    // No Need is given, so all three are Required. The table's order is also that of the array
    // form: ["c1", 4, 9] gives id "c1", start 4 and end 9.
    static constexpr std::array<Field, 3> fields{{{"id"}, {"start"}, {"end"}}};
    WireRange range;
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        if (i == 0) range.id = TRY(read_string(v));
        if (i == 1) range.start = TRY(read_u64(v));
        if (i == 2) range.end = TRY(read_u64(v));
        return {};
    };
    TRY(read_record(value, fields, "struct WireRange", "struct WireRange with 3 elements",
                    read_field));
    return range;
}

// Built like read_range, but the first field goes through read_mark_name, so both spellings of a
// mark are accepted here.
Read<WireMark> read_wire_mark(const JsonValue& value) {
    static constexpr std::array<Field, 3> fields{{{"mark"}, {"start"}, {"end"}}};
    WireMark mark;
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        if (i == 0) mark.mark = TRY(read_mark_name(v));
        if (i == 1) mark.start = TRY(read_u64(v));
        if (i == 2) mark.end = TRY(read_u64(v));
        return {};
    };
    TRY(read_record(value, fields, "struct WireMark", "struct WireMark with 3 elements",
                    read_field));
    return mark;
}

Read<WireNode> read_text(const Entries& entries, NodeForm form) {
    static constexpr std::array<Field, 4> file_fields{
        {{"id"}, {"content"}, {"comments", Need::Optional}, {"marks", Need::Optional}}};
    // A fragment sees only the first two fields. "comments" and "marks" in a fragment's object are
    // then unlisted keys, which are skipped, and both vectors stay empty. Since the shorter table
    // is a prefix of the full one, the indexes in the lambda hold for both forms.
    const std::span<const Field> fields = form == NodeForm::File
                                              ? std::span<const Field>(file_fields)
                                              : std::span<const Field>(file_fields).first(2);
    WireText text;
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        if (i == 0) text.id = TRY(read_string(v));
        if (i == 1) text.content = TRY(read_string(v));
        if (i == 2) text.comments = TRY(read_list<WireRange>(v, read_range));
        if (i == 3) text.marks = TRY(read_list<WireMark>(v, read_wire_mark));
        return {};
    };
    TRY(read_fields(entries, fields,
                    form == NodeForm::File ? "struct variant WireNode::Text with 4 elements"
                                           : "struct variant Node::Text with 2 elements",
                    read_field));
    return WireNode{std::move(text)};
}

Read<WireNode> read_seq(const Entries& entries, NodeForm form) {
    static constexpr std::array<Field, 2> fields{{{"id"}, {"children"}}};
    WireSeq seq;
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        if (i == 0) seq.id = TRY(read_string(v));
        // The recursion step: `form` must be passed on, or texts below this node would be read by
        // the wrong table.
        if (i == 1) seq.children = TRY(read_children(v, form));
        return {};
    };
    TRY(read_fields(entries, fields, "struct variant WireNode::Seq with 2 elements", read_field));
    return WireNode{std::move(seq)};
}

// Element reader for an alt's labels. A null becomes an empty optional that still takes its slot,
// so ["a", null, "b"] yields three entries and "b" stays at index 2.
Read<std::optional<std::string>> read_label(const JsonValue& value) {
    return read_optional_string(value);
}

Read<WireNode> read_alt(const Entries& entries, NodeForm form) {
    static constexpr std::array<Field, 4> fields{
        {{"id"}, {"children"}, {"labels", Need::Optional}, {"name", Need::Optional}}};
    WireAlt alt;
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        if (i == 0) alt.id = TRY(read_string(v));
        if (i == 1) alt.children = TRY(read_children(v, form));
        // The number of labels is not compared with the number of children here; a caller that
        // pairs them by index must allow for a difference.
        if (i == 2) alt.labels = TRY(read_list<std::optional<std::string>>(v, read_label));
        if (i == 3) alt.name = TRY(read_optional_string(v));
        return {};
    };
    TRY(read_fields(entries, fields, "struct variant WireNode::Alt with 4 elements", read_field));
    return WireNode{std::move(alt)};
}

// "level" and "depth": 0..255, then into 1..`most`.
Read<uint8_t> read_clamped(const JsonValue& value, uint8_t most) {
    // With `most` 6, a 0 becomes 1, a 4 stays 4 and a 9 becomes 6. A value that read_u8 refuses is
    // an error and is not clamped.
    const uint8_t read = TRY(read_u8(value));
    return std::clamp<uint8_t>(read, 1, most);
}

// The kind's keys may stand before "kind", so the kind is found first among the entries.
Read<WireNode> read_marker(const Entries& entries) {
    // Markers are read from objects only. The empty array built here just carries the Array kind
    // into the message.
    if (entries.is_array) {
        JsonValue array;
        array.kind = JsonValue::Kind::Array;
        return std::unexpected(invalid_type(array, "struct variant WireNode::Marker"));
    }
    WireMarker marker;
    bool has_id = false;
    std::vector<std::pair<std::string_view, const JsonValue*>> held;
    // First pass: takes "id" and holds every other entry, "kind" among them, in its order. An
    // error in "id" is therefore reported before one in "kind".
    for (const auto& [key, value] : entries.keyed) {
        if (key == "id") {
            if (has_id) return std::unexpected(duplicate_field("id"));
            marker.id = TRY(read_string(*value));
            has_id = true;
        } else {
            held.emplace_back(key, value);
        }
    }
    if (!has_id) return std::unexpected(missing_field("id"));
    std::optional<size_t> kind;
    // Second pass: looks for "kind" alone. Its position is accepted as well as its name, at the
    // root as in children, so 1 means the same as "section".
    for (const auto& [key, value] : held) {
        if (key != "kind") continue;
        if (kind) return std::unexpected(duplicate_field("kind"));
        static constexpr std::array<std::string_view, 4> kinds = {"para", "section", "break",
                                                                  "item"};
        kind = TRY(read_variant_name(*value, kinds, true));
    }
    if (!kind) return std::unexpected(missing_field("kind"));
    // The cases are positions in `kinds`, so reordering that array changes what is built. The
    // default is 3, "item". For "para" and "break" the other held entries are ignored.
    switch (*kind) {
        case 0:
            marker.kind = MarkerKind::para();
            break;
        case 2:
            marker.kind = MarkerKind::line_break();
            break;
        case 1: {
            static constexpr std::array<Field, 1> fields{{{"level", Need::Optional}}};
            // Stays 1 when "level" is absent, because the field is optional.
            uint8_t level = 1;
            const auto read_field = [&](size_t, const JsonValue& v) -> Read<void> {
                level = TRY(read_clamped(v, 6));
                return {};
            };
            // `held` still contains "kind", which read_fields skips as an unlisted key. The length
            // text is empty because it serves only arrays, and these entries are never one.
            TRY(read_fields(Entries{held, {}, false}, fields, "", read_field));
            marker.kind = MarkerKind::section(level);
            break;
        }
        default: {
            // Unlike a section's level, both fields are required here, so the initial values below
            // never reach a marker that is returned.
            static constexpr std::array<Field, 2> fields{{{"ordered"}, {"depth"}}};
            bool ordered = false;
            uint8_t depth = 1;
            const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
                if (i == 0) ordered = TRY(read_bool(v));
                if (i == 1) depth = TRY(read_clamped(v, 9));
                return {};
            };
            TRY(read_fields(Entries{held, {}, false}, fields, "", read_field));
            marker.kind = MarkerKind::item(ordered, depth);
        }
    }
    return WireNode{std::move(marker)};
}

// `in_children` decides whether the tag may be a position: {"type": 2, ...} is a seq inside
// "children" but is refused at the root.
Read<WireNode> read_node_at(const JsonValue& value, NodeForm form, bool in_children) {
    static constexpr std::array<std::string_view, 4> tags = {"text", "marker", "seq", "alt"};
    std::optional<size_t> tag;
    Entries entries;
    if (value.kind == JsonValue::Kind::Object) {
        for (const auto& [key, member] : value.members()) {
            if (key != "type") {
                // Entries borrows the key and the address of the member, so `value` must outlive
                // it. The readers fill their nodes before this function returns.
                entries.keyed.emplace_back(key, &member);
                continue;
            }
            if (tag) return std::unexpected(duplicate_field("type"));
            tag = TRY(read_variant_name(member, tags, in_children));
        }
    } else if (value.kind == JsonValue::Kind::Array) {
        // In array form the tag comes first and the rest are the variant's fields: ["text", "a",
        // "hi"] leaves "a" and "hi" as positional. An empty array has no tag and ends as a missing
        // "type".
        if (!value.items().empty()) {
            tag = TRY(read_variant_name(value.items().front(), tags, in_children));
            entries.positional = std::span<const JsonValue>(value.items()).subspan(1);
        }
        entries.is_array = true;
    } else {
        return std::unexpected(invalid_type(value, form == NodeForm::File
                                                       ? "internally tagged enum WireNode"
                                                       : "internally tagged enum Node"));
    }
    if (!tag) return std::unexpected(missing_field("type"));
    // The cases follow the order of `tags`; the default is 3, "alt".
    switch (*tag) {
        case 0:
            return read_text(entries, form);
        case 1:
            return read_marker(entries);
        case 2:
            return read_seq(entries, form);
        default:
            return read_alt(entries, form);
    }
}

}  // namespace

Read<WireNode> read_node(const JsonValue& value, NodeForm form) {
    return read_node_at(value, form, false);
}

Read<Mark> read_mark_name(const JsonValue& value) {
    // `names` and `marks` are parallel: the index found in the first selects from the second, so
    // they must be changed together.
    static constexpr std::array<std::string_view, 4> names = {"emphasis", "strong", "underline",
                                                              "deleted"};
    static constexpr std::array<Mark, 4> marks = {Mark::Emphasis, Mark::Strong, Mark::Underline,
                                                  Mark::Deleted};
    if (value.kind == JsonValue::Kind::String)
        return marks[TRY(read_variant_name(value, names, false))];
    if (value.kind != JsonValue::Kind::Object)
        return std::unexpected(invalid_type(value, "string or map"));
    if (value.members().size() != 1)
        return std::unexpected(invalid_value(value, "map with a single key"));
    const auto& [name, unit] = value.members().front();
    // The key is wrapped as a string value so that it goes through the same lookup, with the same
    // error text, as the plain form. It is checked before the value, so an unknown name is
    // reported first.
    const JsonValue name_value = JsonValue::of_string(name);
    const size_t index = TRY(read_variant_name(name_value, names, false));
    // {"strong": null} and {"strong": {}} both give Mark::Strong, while {"strong": []} is refused.
    const bool empty_unit = unit.kind == JsonValue::Kind::Null ||
                            (unit.kind == JsonValue::Kind::Object && unit.members().empty());
    if (!empty_unit) return std::unexpected(invalid_type(unit, "unit"));
    return marks[index];
}

}  // namespace penloft::core::format
