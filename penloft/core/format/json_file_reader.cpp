/*
 * Reads a document file in two stages: the JSON text becomes plain wire records, then the records
 * become model values. The first stage ends at the first failure and leaves no partial result. The
 * second stage sends node, alternative, take and checkpoint ids through one IdMap, in a fixed
 * order: tree, configuration, comments, starred entries, history. Since ids are drawn as the texts
 * are met, changing that order changes which ULID a new text gets. The map moves into the result
 * last, when nothing needs it any more.
 */
#include "penloft/core/format/json_file_reader.h"

#include <algorithm>
#include <array>
#include <map>
#include <unordered_map>

#include <fmt/format.h>

#include "penloft/core/format/comment_records.h"
#include "penloft/core/format/history_records.h"
#include "penloft/core/format/wire_node.h"

namespace penloft::core::file {
namespace {

using format::Field;
using format::JsonValue;
using format::Read;
using format::WireNode;
using Need = Field::Need;
using WireConfiguration = std::map<std::string, std::string>;

// Days since 1970-01-01 of the first and the last day of the years -262143 to 262142, the
// span of the date-time type that checkpoint times must lie in.
constexpr int64_t first_day = -96465292;
constexpr int64_t last_day = 95026236;

// The id stays text all the way into the result; only the ids inside `configuration` go through
// the id map.
struct WireStarred {
    std::string id;
    std::optional<std::string> name;
    WireConfiguration configuration;
};

// `version` and `structure` are optional only to tell an absent member from one that was read.
// Once read_file_record succeeds both hold a value, and read_json dereferences them without asking
// again.
struct WireFile {
    std::optional<uint64_t> version;
    std::optional<WireNode> structure;
    WireConfiguration configuration;
    std::map<std::string, Comment> comments;
    std::vector<WireStarred> starred;
    std::optional<format::WireHistory> history;
};

JsonFileError json_error(std::string message) {
    return JsonFileError(JsonFileError::Json{std::move(message)});
}

Read<WireConfiguration> read_configuration(const JsonValue& value) {
    if (value.kind != JsonValue::Kind::Object)
        return std::unexpected(format::invalid_type(value, "a map"));
    // The map sorts by key, so configuration_from_wire later draws ids in byte order of the texts,
    // not in file order. If a key comes twice in the member list, the later value stays.
    WireConfiguration configuration;
    for (const auto& [alt, take] : value.members())
        configuration.insert_or_assign(alt, TRY(format::read_string(take)));
    return configuration;
}

Read<WireStarred> read_starred_entry(const JsonValue& value) {
    static constexpr std::array<Field, 3> fields{
        {{"id"}, {"name", Need::OptionalInObject}, {"configuration", Need::Optional}}};
    WireStarred starred;
    // The index is the position in `fields`: 0 is the id, 1 the name, 2 the configuration.
    // Reordering the array without these tests would read members into the wrong place.
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        if (i == 0) starred.id = TRY(format::read_string(v));
        if (i == 1) starred.name = TRY(format::read_optional_string(v));
        if (i == 2) starred.configuration = TRY(read_configuration(v));
        return {};
    };
    TRY(format::read_record(value, fields, "struct WireStarred",
                            "struct WireStarred with 3 elements", read_field));
    return starred;
}

Read<uint64_t> read_version(const JsonValue& value) {
    const uint64_t version = TRY(format::read_u64(value));
    // read_json casts the version to 32 bits when it reports an unsupported one. Without this
    // bound 4294967297 would be reported as version 1.
    if (version > UINT32_MAX) return std::unexpected(format::invalid_value(value, "u32"));
    return version;
}

// The members of the top object in file order; the first that fails ends the read.
Read<WireFile> read_file_record(const JsonValue& top) {
    WireFile file;
    // Keys not named below are passed over without an error, among them `format`, which is_penloft
    // has checked by then.
    for (const auto& [key, value] : top.members()) {
        if (key == "version") {
            file.version = TRY(read_version(value));
        } else if (key == "structure") {
            file.structure = TRY(format::read_node(value, format::NodeForm::File));
        } else if (key == "configuration") {
            file.configuration = TRY(read_configuration(value));
        } else if (key == "comments") {
            file.comments = TRY(format::read_comments(value));
        } else if (key == "starred") {
            // Null counts as an empty list here, whereas a null configuration is refused by
            // read_configuration.
            file.starred.clear();
            if (value.kind != JsonValue::Kind::Null)
                file.starred = TRY(format::read_list<WireStarred>(value, read_starred_entry));
        } else if (key == "history") {
            file.history = TRY(format::read_history(value));
        }
    }
    // Asked only after the loop, so an error inside a present member is reported before a missing
    // one. With both absent, the version is the one named.
    if (!file.version) return std::unexpected(format::missing_field("version"));
    if (!file.structure) return std::unexpected(format::missing_field("structure"));
    return file;
}

// Text that is already a ULID is used as it stands; other text gets its ULID from the map. Both
// the comment ranges in the tree and the keys of the comments object must come through here, or an
// anchor would no longer match its comment.
Ulid comment_ulid(const std::string& text, IdMap& ids) {
    if (const auto id = Ulid::parse(text)) return *id;
    return ids.ulid_for(text);
}

// Anchors and marks of the tree's texts go to `doc`'s maps; ids are drawn depth first, each
// node before its children, a text's own id before its comments'.
DocNode node_from_wire(const WireNode& wire, IdMap& ids, AnchorsMap& anchors, MarksMap& marks) {
    return std::visit(
        [&](const auto& n) -> DocNode {
            using T = std::decay_t<decltype(n)>;
            // Nodes that repeat an id text share one ULID, so their anchors and marks below gather
            // in one list.
            const Ulid id = ids.ulid_for(n.id);
            if constexpr (std::is_same_v<T, format::WireText>) {
                // Put in order once the whole tree is read: a file may hold very many.
                for (const format::WireRange& range : n.comments)
                    anchors[id].push_back({comment_ulid(range.id, ids), range.start, range.end});
                for (const format::WireMark& mark : n.marks)
                    marks[id].push_back({mark.start, mark.end, mark.mark});
                return TextNode{id, Rope(n.content)};
            } else if constexpr (std::is_same_v<T, format::WireMarker>) {
                return MarkerNode{id, n.kind};
            } else {
                // The recursion goes through the children in list order, which is also the order
                // in which their ids are drawn.
                std::vector<DocNode> children;
                children.reserve(n.children.size());
                for (const WireNode& child : n.children)
                    children.push_back(node_from_wire(child, ids, anchors, marks));
                if constexpr (std::is_same_v<T, format::WireSeq>) {
                    return SeqNode{id, std::move(children)};
                } else {
                    // `n` is const, so labels and name are taken from a wire tree that stays whole
                    // until read_json drops it.
                    return AltNode{id, std::move(children), n.labels, n.name};
                }
            }
        },
        wire.value);
}

// Anchors by start, end and comment, each once: texts that share an id share one list, which
// would otherwise grow with every save and read. Marks in their normal form.
void order_anchors_and_marks(Document& doc) {
    // std::unique only removes neighbours, so the sort has to come first. Ranges 5-9, 2-4, 5-9 of
    // one comment become 2-4, 5-9.
    for (auto& [node, anchors] : doc.anchors) {
        std::sort(anchors.begin(), anchors.end(), anchor_order);
        anchors.erase(std::unique(anchors.begin(), anchors.end()), anchors.end());
    }
    // Filled as a new map because the loop is still walking the old one; it replaces doc.marks
    // once every node is done.
    MarksMap marks;
    for (auto& [node, ranges] : doc.marks)
        set_node_marks(marks, node, std::move(ranges));
    doc.marks = std::move(marks);
}

AltConfiguration configuration_from_wire(const WireConfiguration& wire, IdMap& ids) {
    AltConfiguration configuration;
    for (const auto& [alt, take] : wire) {
        // Kept as a statement of its own so that the alternative's id is drawn before the take's.
        // In a single assignment C++ evaluates the right side first, which would swap the two.
        const Ulid alt_id = ids.ulid_for(alt);
        configuration[alt_id] = ids.ulid_for(take);
    }
    return configuration;
}

struct WireState {
    std::optional<WireNode> structure;
    WireConfiguration configuration;
};

// A state text is parsed on its own, so a repeated key in it is refused.
Read<WireState> read_state(std::string_view text) {
    // Lines and columns in an error count from the start of this state text, not from the start of
    // the file.
    const JsonValue value = TRY(format::parse_json(text, format::RepeatedKeys::Kept));
    static constexpr std::array<Field, 2> fields{
        {{"structure"}, {"configuration", Need::Optional}}};
    WireState state;
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        if (i == 0) state.structure = TRY(format::read_node(v, format::NodeForm::File));
        if (i == 1) state.configuration = TRY(read_configuration(v));
        return {};
    };
    TRY(format::read_record(value, fields, "struct WireState", "struct WireState with 2 elements",
                            read_field));
    return state;
}

// Splits the time into whole seconds and a remainder that is never negative, also before 1970.
// Division in C++ rounds towards zero, so one is taken off when a negative remainder is left: -1
// ms gives second -1 and 999 ms, while -1000 ms gives second -1 and 0 ms.
std::optional<UtcTime> time_of(int64_t milliseconds) {
    const int64_t seconds = milliseconds / 1000 - (milliseconds % 1000 < 0);
    const auto millis = static_cast<uint32_t>(milliseconds - seconds * 1000);
    // Days round down in the same way, so second -1 belongs to day -1 and not to day 0.
    const int64_t day = seconds / 86400 - (seconds % 86400 < 0);
    if (day < first_day || day > last_day) return std::nullopt;
    return UtcTime{seconds, millis * 1'000'000};
}

std::expected<LoadedHistory, JsonFileError> history_from_wire(const format::WireHistory& wire,
                                                              IdMap& ids, uint64_t rebuild_budget) {
    LoadedHistory history;
    // Holds the full text of each checkpoint taken so far, under its id text. It fills in list
    // order, so a delta can only build on a checkpoint that stands before it.
    std::unordered_map<std::string, std::string> states;
    for (const format::WireCheckpoint& checkpoint : wire.checkpoints) {
        std::string text;
        // A full state wins over a delta when a checkpoint has both.
        if (checkpoint.state) {
            text = *checkpoint.state;
        } else if (checkpoint.delta && checkpoint.parent_id &&
                   states.contains(*checkpoint.parent_id)) {
            const std::string& parent = states.at(*checkpoint.parent_id);
            // At most the whole parent and the replacement; counted before anything is built.
            // Cutting a surrogate pair at both ends can add 4 bytes of replacement characters.
            const uint64_t size = parent.size() + checkpoint.delta->r.size() + 4;
            // Compared before the subtraction, so the unsigned budget cannot wrap. A parent of
            // 1,000,000 bytes with a replacement of 200 costs 1,000,204, however little of the
            // parent is kept; states given in full cost nothing.
            if (size > rebuild_budget) {
                return std::unexpected(
                    json_error("the checkpoint states rebuild to more than the file can hold"));
            }
            rebuild_budget -= size;
            text = apply_delta(parent, *checkpoint.delta);
        } else {
            // With no state, and no parent text to apply a delta to, the checkpoint is left out
            // without an error. It adds no text either, so deltas that build on it are left out in
            // turn.
            continue;
        }
        auto state = read_state(text);
        if (!state) return std::unexpected(json_error(std::move(state).error()));
        // The conversion needs somewhere to put anchors and marks, but a checkpoint's document is
        // made without them, so these maps end with the iteration.
        AnchorsMap dropped_anchors;
        MarksMap dropped_marks;
        DocNode root = node_from_wire(*state->structure, ids, dropped_anchors, dropped_marks);
        AltConfiguration configuration = configuration_from_wire(state->configuration, ids);
        // The text is moved away here and must not be used below. A repeated id replaces the
        // earlier text, and later deltas then build on the new one.
        states.insert_or_assign(checkpoint.id, std::move(text));
        LoadedCheckpoint loaded{
            .id = ids.ulid_for(checkpoint.id),
            .parent = std::nullopt,
            .at = {},
            .name = checkpoint.name,
            .excerpt = checkpoint.excerpt,
            .auto_made = checkpoint.auto_made,
            .state = Document{std::move(root), std::move(configuration), {}, {}, {}}};
        // Set whether or not the parent itself was loaded, so a parent id need not belong to a
        // checkpoint in the list.
        if (checkpoint.parent_id) loaded.parent = ids.ulid_for(*checkpoint.parent_id);
        const auto at = time_of(checkpoint.timestamp);
        // One time out of range fails the whole read. Checkpoints left out above never come this
        // far, so their times are not checked.
        if (!at) return std::unexpected(JsonFileError::TimestampOutOfRange{checkpoint.timestamp});
        loaded.at = *at;
        history.checkpoints.push_back(std::move(loaded));
    }
    if (wire.current_id) history.current = ids.ulid_for(*wire.current_id);
    return history;
}

bool is_penloft(const JsonValue& top) {
    if (top.kind != JsonValue::Kind::Object) return false;
    const auto format = std::find_if(top.members().begin(), top.members().end(),
                                     [](const auto& member) { return member.first == "format"; });
    return format != top.members().end() && format->second.kind == JsonValue::Kind::String &&
           format->second.string() == "penloft";
}

}  // namespace

namespace {

// The parsed text lives only while the records are read out of it.
std::expected<WireFile, JsonFileError> read_wire(std::string_view text) {
    // In the file itself a repeated key is accepted at any depth and its later value stays, unlike
    // in a state text.
    auto top = format::parse_json(text, format::RepeatedKeys::LaterWins);
    if (!top) return std::unexpected(json_error(std::move(top).error()));
    if (!is_penloft(*top)) return std::unexpected(JsonFileError::NotAFile{});
    auto wire = read_file_record(*top);
    if (!wire) return std::unexpected(json_error(std::move(wire).error()));
    return std::move(*wire);
}

}  // namespace

std::expected<Loaded, JsonFileError> read_json(std::string_view text, ReadLimits limits) {
    auto wire = read_wire(text);
    if (!wire) return std::unexpected(std::move(wire).error());
    // Compared after the whole record has been read: a file of version 2 whose structure cannot be
    // read gives the JSON error, not this one.
    if (*wire->version != 1) {
        return std::unexpected(
            JsonFileError::UnsupportedVersion{static_cast<uint32_t>(*wire->version)});
    }

    IdMap ids;
    AnchorsMap anchors;
    MarksMap marks;
    DocNode root = node_from_wire(*wire->structure, ids, anchors, marks);
    // Frees the wire tree early, so that it does not take up memory next to the finished tree
    // while history is rebuilt.
    wire->structure.reset();
    Loaded loaded{
        Document{std::move(root), {}, {}, std::move(anchors), std::move(marks)}, {}, {}, {}};
    order_anchors_and_marks(loaded.document);
    loaded.document.configuration = configuration_from_wire(wire->configuration, ids);
    // In byte order of the id texts, so of two texts of one ULID the last stays.
    for (auto& [id_text, comment] : wire->comments)
        loaded.document.comments.insert_or_assign(comment_ulid(id_text, ids), std::move(comment));
    for (WireStarred& starred : wire->starred) {
        loaded.starred.push_back(Starred{std::move(starred.id), std::move(starred.name),
                                         configuration_from_wire(starred.configuration, ids)});
    }
    if (wire->history) {
        // With the default limits a file of 1 MiB may rebuild 64 + 32 = 96 MiB of states.
        const uint64_t budget =
            limits.rebuilt_state_bytes + limits.rebuilt_state_bytes_per_file_byte * text.size();
        loaded.history = TRY(history_from_wire(*wire->history, ids, budget));
    }
    loaded.ids = std::move(ids);
    return loaded;
}

}  // namespace penloft::core::file
