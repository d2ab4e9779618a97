/*
 * Reads a copied fragment in two separate stages. The first parses the JSON text into records,
 * turning wire nodes into document nodes and stopping at the first error, without comparing ids or
 * ranges with the trees. The second indexes the nodes by id, refuses repeats, and then trims
 * labels, configuration and marks to what the nodes really hold. A fragment from outside needs
 * both, in that order, before it is pasted.
 */
#include <algorithm>
#include <array>
#include <tuple>
#include <unordered_map>

#include <fmt/format.h>

#include "penloft/core/format/fragment.h"
#include "penloft/core/format/json_value.h"
#include "penloft/core/format/record_reader.h"
#include "penloft/core/format/wire_node.h"

namespace penloft::core {
namespace {

using format::Field;
using format::JsonValue;
using format::Read;
using format::WireNode;
using Need = Field::Need;

// The longest fragment text a paste takes: a hundred times a long novel, and little enough that
// reading it stays within a few hundred megabytes. A longer one is refused unread, saying so.
constexpr size_t max_fragment_bytes = size_t{16} << 20;

Read<Ulid> parse_id(const std::string& text) {
    auto id = Ulid::parse(text);
    if (!id) return std::unexpected(std::string(id.error()));
    return *id;
}

Read<Ulid> read_id(const JsonValue& value) {
    return parse_id(TRY(format::read_string(value)));
}

// The node's own id is parsed before its children, so a bad parent id is the error reported. One
// failing descendant fails the whole tree.
Read<DocNode> node_from_wire(const WireNode& wire) {
    return std::visit(
        [&](const auto& n) -> Read<DocNode> {
            using T = std::decay_t<decltype(n)>;
            const Ulid id = TRY(parse_id(n.id));
            if constexpr (std::is_same_v<T, format::WireText>) {
                return DocNode(TextNode{id, Rope(n.content)});
            } else if constexpr (std::is_same_v<T, format::WireMarker>) {
                return DocNode(MarkerNode{id, n.kind});
            } else {
                std::vector<DocNode> children;
                children.reserve(n.children.size());
                for (const WireNode& child : n.children)
                    children.push_back(TRY(node_from_wire(child)));
                if constexpr (std::is_same_v<T, format::WireSeq>) {
                    return DocNode(SeqNode{id, std::move(children)});
                } else {
                    // The labels are passed on as read; their number may differ from the
                    // children's until fit_labels has run.
                    return DocNode(AltNode{id, std::move(children), n.labels, n.name});
                }
            }
        },
        wire.value);
}

Read<DocNode> read_fragment_node(const JsonValue& value) {
    return node_from_wire(TRY(format::read_node(value, format::NodeForm::Fragment)));
}

// Start and end; unlike the other records, a range admits no other key.
Read<std::pair<uint64_t, uint64_t>> read_range(const JsonValue& value) {
    // A value that is no object skips this check and is left to read_record to take or refuse.
    if (value.kind == JsonValue::Kind::Object) {
        for (const auto& [key, member] : value.members()) {
            if (key != "start" && key != "end")
                return std::unexpected("unknown field `" + key + "`, expected `start` or `end`");
        }
    }
    static constexpr std::array<Field, 2> fields{{{"start"}, {"end"}}};
    std::pair<uint64_t, uint64_t> range;
    // The index is the position in fields, so the order of that array decides which value is the
    // start and which the end. The two are not compared here.
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        (i == 0 ? range.first : range.second) = TRY(format::read_u64(v));
        return {};
    };
    TRY(format::read_record(value, fields, "struct Range", "struct Range with 2 elements",
                            read_field));
    return range;
}

Read<MarkRange> read_mark_range(const JsonValue& value) {
    static constexpr std::array<Field, 2> fields{{{"mark"}, {"range"}}};
    MarkRange range;
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        if (i == 0) range.mark = TRY(format::read_mark_name(v));
        if (i == 1) std::tie(range.start, range.end) = TRY(read_range(v));
        return {};
    };
    TRY(format::read_record(value, fields, "struct MarkRange", "struct MarkRange with 2 elements",
                            read_field));
    return range;
}

Read<AltConfiguration> read_configuration(const JsonValue& value) {
    if (value.kind != JsonValue::Kind::Object)
        return std::unexpected(format::invalid_type(value, "a map"));
    // Repeated keys survive parsing, so an alt may come twice; the later take then replaces the
    // earlier one.
    AltConfiguration configuration;
    for (const auto& [alt, take] : value.members())
        configuration.insert_or_assign(TRY(parse_id(alt)), TRY(read_id(take)));
    return configuration;
}

Read<MarksMap> read_marks(const JsonValue& value) {
    if (value.kind != JsonValue::Kind::Object)
        return std::unexpected(format::invalid_type(value, "a map"));
    MarksMap marks;
    for (const auto& [node, ranges] : value.members()) {
        const Ulid id = TRY(parse_id(node));
        // A repeated node id replaces the earlier list; the two are not joined.
        marks.insert_or_assign(id, TRY(format::read_list<MarkRange>(ranges, read_mark_range)));
    }
    return marks;
}

// Every node of the trees, to check their ids and to find alts and texts by id.
void index_nodes(const std::vector<DocNode>& nodes,
                 std::unordered_map<Ulid, const DocNode*, UlidHash>& index, bool& repeated) {
    for (const DocNode& node : nodes) {
        // On a repeat, emplace keeps the first node and the flag is set. The flag is never
        // cleared, so one repeat at any depth is enough.
        if (!index.emplace(node.id(), &node).second) repeated = true;
        if (const auto* children = node.children()) index_nodes(*children, index, repeated);
    }
}

// Gives each alt one label slot per take, or no slots when none is set. With three takes, a single
// label becomes that label and two empty slots; with two takes, a third label is cut off, and if
// the two left are empty the list is cleared. The resize must come first, since it may cut off the
// only label.
void fit_labels(std::vector<DocNode>& nodes) {
    for (DocNode& node : nodes) {
        if (auto* alt = node.get<AltNode>()) {
            alt->labels.resize(alt->children.size());
            if (std::none_of(alt->labels.begin(), alt->labels.end(),
                             [](const auto& label) { return label.has_value(); }))
                alt->labels.clear();
        }
        if (auto* children = node.children()) fit_labels(*children);
    }
}

}  // namespace

std::expected<Fragment, std::string> fragment_from_json(std::string_view text) {
    // Tested before parsing, so an oversized text costs no more than this comparison. Exactly 16
    // MB still passes.
    if (text.size() > max_fragment_bytes) {
        // The size is rounded up: one byte over the limit reads as 17 MB against 16, where
        // rounding down would report 16 MB as more than 16.
        return std::unexpected(
            fmt::format("the copied fragment is {} MB, more than the {} MB one paste takes",
                        (text.size() + (1 << 20) - 1) >> 20, max_fragment_bytes >> 20));
    }
    const JsonValue value = TRY(format::parse_json(text, format::RepeatedKeys::Kept));
    // Text with nodes alone is enough; configuration and marks then stay empty.
    static constexpr std::array<Field, 3> fields{
        {{"nodes"}, {"configuration", Need::Optional}, {"marks", Need::Optional}}};
    Fragment fragment;
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        if (i == 0) fragment.nodes = TRY(format::read_list<DocNode>(v, read_fragment_node));
        if (i == 1) fragment.configuration = TRY(read_configuration(v));
        if (i == 2) fragment.marks = TRY(read_marks(v));
        return {};
    };
    TRY(format::read_record(value, fields, "struct Fragment", "struct Fragment with 3 elements",
                            read_field));
    return fragment;
}

std::expected<Fragment, std::string> checked_fragment(Fragment fragment) {
    std::unordered_map<Ulid, const DocNode*, UlidHash> index;
    bool repeated = false;
    index_nodes(fragment.nodes, index, repeated);
    // Refused before anything is trimmed, because the lookups below need an id to name exactly one
    // node.
    if (repeated) return std::unexpected(std::string("two nodes of the fragment share an id"));
    fit_labels(fragment.nodes);
    // fit_labels changed no node's place: the index still points at them.
    std::erase_if(fragment.configuration, [&](const auto& entry) {
        // The entry stays only if its id names an alt and the take is a direct child of that alt;
        // a node deeper inside a take does not count.
        const auto alt = index.find(entry.first);
        if (alt == index.end() || !alt->second->template get<AltNode>()) return true;
        const auto& takes = alt->second->template get<AltNode>()->children;
        return std::none_of(takes.begin(), takes.end(),
                            [&](const DocNode& take) { return take.id() == entry.second; });
    });
    // Built anew, so marks whose id names no text are left behind.
    MarksMap marks;
    for (auto& [id, ranges] : fragment.marks) {
        const auto node = index.find(id);
        if (node == index.end() || !node->second->get<TextNode>()) continue;
        const uint64_t length = node->second->get<TextNode>()->text.char_count();
        for (MarkRange& range : ranges) {
            // Both ends are clamped to the character count: in a text of 5, the range 3 to 9
            // becomes 3 to 5, and 7 to 9 becomes the empty 5 to 5.
            range.start = std::min(range.start, length);
            range.end = std::min(range.end, length);
        }
        // Runs after the clamping, so the normal form is made from ranges that already fit the
        // text.
        set_node_marks(marks, id, std::move(ranges));
    }
    fragment.marks = std::move(marks);
    return fragment;
}

}  // namespace penloft::core
