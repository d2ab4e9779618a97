/*
 * Turns the loosely typed entries of a node's meta map into checked C++ values and back. The
 * readers treat an absent entry and one of the wrong kind alike, as none, so callers need no
 * separate error path for odd data. The writers stop at the first engine error and pass it on,
 * with whatever they recorded before it still in the open transaction. On top of these, the tree
 * helpers at the end find a text node, empty one, or climb to a choice point.
 */
#include "penloft/core/model/attributes.h"

#include "penloft/core/fatal.h"

namespace penloft::core {

using vorn::VornValue;

namespace {

// None for an absent entry and for one that holds a container. Callers keep the entry in a local
// of their own for as long as they use the pointer.
const VornValue* plain_value(const std::optional<vorn::ValueOrHandler>& entry) {
    return entry ? entry->as_value() : nullptr;
}

Result<void> set_value(const vorn::MapHandler& meta, std::string_view key, VornValue value) {
    TRY(meta.insert(key, std::move(value)));
    return {};
}

}  // namespace

std::optional<std::string> read_string_attribute(const vorn::MapHandler& meta, std::string_view key) {
    const auto entry = meta.get(key);
    const VornValue* value = plain_value(entry);
    if (!value || value->kind() != VornValue::Kind::String) return std::nullopt;
    return std::string(value->as_string());
}

std::optional<uint8_t> read_u8_attribute(const vorn::MapHandler& meta, std::string_view key) {
    const auto entry = meta.get(key);
    const VornValue* value = plain_value(entry);
    if (!value || value->kind() != VornValue::Kind::I64) return std::nullopt;
    const int64_t number = value->as_i64();
    // Checked before the cast, which would otherwise wrap: 256 would read as 0.
    if (number < 0 || number > 255) return std::nullopt;
    return static_cast<uint8_t>(number);
}

std::optional<vorn::TextHandler> text_container_of(const vorn::MapHandler& meta) {
    const auto entry = meta.get("text");
    if (!entry || !entry->as_handler()) return std::nullopt;
    if (const vorn::TextHandler* text = entry->as_handler()->as_text()) return *text;
    return std::nullopt;
}

// Callers can compare the result with a kind directly, with no case for a node that has none.
std::string kind_or_kindless(const vorn::MapHandler& meta) {
    return read_string_attribute(meta, "kind").value_or("kindless");
}

std::optional<Ulid> read_ulid_attribute(const vorn::MapHandler& meta) {
    const auto text = read_string_attribute(meta, "ulid");
    if (!text) return std::nullopt;
    const auto id = Ulid::parse(*text);
    return id ? std::optional(*id) : std::nullopt;
}

// Differs from `read_ulid_attribute` only in its parser, which takes the canonical spelling alone.
std::optional<Ulid> read_canonical_ulid_attribute(const vorn::MapHandler& meta) {
    const auto text = read_string_attribute(meta, "ulid");
    if (!text) return std::nullopt;
    const auto id = parse_canonical_ulid(*text);
    return id ? std::optional(*id) : std::nullopt;
}

Result<void> set_optional_string_attribute(const vorn::MapHandler& meta, std::string_view key,
                                           const std::optional<std::string>& value) {
    if (value) return set_value(meta, key, VornValue::from_str(*value));
    return remove_attribute(meta, key);
}

Result<void> remove_attribute(const vorn::MapHandler& meta, std::string_view key) {
    // Looking first means that an absent key succeeds without a deletion being recorded.
    if (!meta.get(key)) return {};
    TRY(meta.delete_(key));
    return {};
}

// Only the entries below the returned count are filled: an item gives 3, a section 2, any other
// marker 1. The caller must not write the rest of `out`.
size_t new_marker_entries(MarkerKind kind, std::span<vorn::MapEntryWrite, 3> out) {
    using Type = MarkerKind::Type;
    out[0] = {"marker", name_value(kind.name())};
    if (kind.type == Type::Section) {
        out[1] = {"level", VornValue::from_i64(kind.level)};
        return 2;
    }
    if (kind.type == Type::Item) {
        out[1] = {"depth", VornValue::from_i64(kind.depth)};
        out[2] = {"ordered", VornValue::from_bool(kind.ordered)};
        return 3;
    }
    return 1;
}

// Ends the program on a name outside the list, so a new node kind or marker name has to be added
// here before it is used.
const VornValue& name_value(std::string_view name) {
    static constexpr std::string_view names[] = {"text", "marker", "seq",     "alt",
                                                 "item", "para",   "section", "break"};
    // Built once, on the first call, and never changed afterwards, so the references handed out
    // stay valid.
    static const std::vector<VornValue> values = [] {
        std::vector<VornValue> made;
        for (const std::string_view text : names) made.push_back(VornValue::from_str(text));
        return made;
    }();
    for (size_t i = 0; i < std::size(names); ++i) {
        if (names[i] == name) return values[i];
    }
    fatal("a node's name is one of its kinds or a marker's");
}

// Handles a marker that changes its kind: an item turned into a section of level 1 gets "marker"
// and "level" set and loses "depth" and "ordered", so nothing of the old kind stays behind.
Result<void> write_marker(const vorn::MapHandler& meta, MarkerKind kind) {
    using Type = MarkerKind::Type;
    TRY(set_value(meta, "marker", VornValue::from_str(kind.name())));
    if (kind.type == Type::Section) {
        TRY(set_value(meta, "level", VornValue::from_i64(kind.level)));
    } else {
        TRY(remove_attribute(meta, "level"));
    }
    if (kind.type == Type::Item) {
        TRY(set_value(meta, "depth", VornValue::from_i64(kind.depth)));
        TRY(set_value(meta, "ordered", VornValue::from_bool(kind.ordered)));
    } else {
        TRY(remove_attribute(meta, "depth"));
        TRY(remove_attribute(meta, "ordered"));
    }
    return {};
}

std::optional<vorn::TreeID> first_text_node(const vorn::TreeHandler& tree, vorn::TreeID node) {
    // An explicit stack: a tree from another peer may be deep.
    std::vector<vorn::TreeID> pending{node};
    while (!pending.empty()) {
        const vorn::TreeID current = pending.back();
        pending.pop_back();
        auto meta = tree.meta_map(current);
        // A node whose map cannot be had is passed over together with its subtree.
        if (!meta) continue;
        if (read_string_attribute(*meta, "kind") == "text") return current;
        if (auto children = tree.children(vorn::TreeParent::node(current))) {
            // Pushed in reverse so that the first child is popped first, which keeps the search in
            // pre-order.
            pending.insert(pending.end(), children->rbegin(), children->rend());
        }
    }
    return std::nullopt;
}

Result<Ulid> clear_text_node(const vorn::TreeHandler& tree, vorn::TreeID node) {
    const vorn::MapHandler meta = TRY(tree.meta_map(node));
    const auto text = text_container_of(meta);
    if (!text) return std::unexpected(Error::Malformed{"text"});
    // The text goes before the ULID is read, so a Malformed "ulid" comes back with the deletion
    // already recorded.
    TRY(text->delete_(0, text->len(), vorn::TextHandler::PosUnit::Unicode));
    const auto id = read_ulid_attribute(meta);
    if (!id) return std::unexpected(Error::Malformed{"ulid"});
    return *id;
}

std::optional<ChoicePointNotes> notes_of_choice_point_above(const vorn::TreeHandler& nodes,
                                                            vorn::TreeID node) {
    // Two steps up: the parent is the take, and its parent must be of kind "alt". A node with
    // fewer than two nodes above it gives none.
    const auto seq = nodes.parent_of(node);
    const auto seq_node = seq ? seq->as_node() : std::nullopt;
    const auto above = seq_node ? nodes.parent_of(*seq_node) : std::nullopt;
    const auto alt = above ? above->as_node() : std::nullopt;
    if (!alt) return std::nullopt;
    const auto meta = nodes.meta_map(*alt);
    if (!meta || read_string_attribute(*meta, "kind") != "alt") return std::nullopt;
    vorn::VornValue value = meta->get_value();
    if (value.kind() != vorn::VornValue::Kind::Map) return std::nullopt;
    return ChoicePointNotes{*alt, std::move(value)};
}

}  // namespace penloft::core
