/*
 * Turns the JSON text of an old checkpoint record into a History in three stages: the text becomes
 * a JsonValue tree, the tree a StoredHistory, and checkpoint::read_legacy builds the History from
 * that. The record readers in between share one pattern: a table of fields, and a callback that
 * receives a field's index in that table and fills the result. Table order and callback indexes
 * must therefore change together. The first failure ends the reading and comes back as the error.
 */
#include "penloft/core/format/legacy_history.h"

#include <array>
#include <cstdint>

#include "penloft/core/format/comment_records.h"
#include "penloft/core/format/json_value.h"
#include "penloft/core/format/record_reader.h"
#include "vorn/common/overloaded.h"

namespace penloft::core::file {
namespace {

using format::Field;
using format::JsonValue;
using format::Read;
using Need = Field::Need;

// The peer stays text here, because the record holds it as a JSON string; parse_peer turns it into
// a number later.
struct Operation {
    std::string peer;
    vorn::Counter counter = 0;
};

// Decimal digits after an optional plus, as the writer's integer parsing took them.
Read<vorn::PeerID> parse_peer(std::string_view text) {
    if (text.empty()) return std::unexpected(std::string("cannot parse integer from empty string"));
    if (text.front() == '+') text.remove_prefix(1);
    // Reached with a lone "+", which gets the message for a bad digit, not the one for empty text.
    if (text.empty()) return std::unexpected(std::string("invalid digit found in string"));
    vorn::PeerID peer = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::unexpected(std::string("invalid digit found in string"));
        const auto digit = static_cast<vorn::PeerID>(c - '0');
        // Tested before multiplying, since the unsigned product would wrap silently. With
        // 1844674407370955161 read so far, a next digit 5 gives exactly UINT64_MAX and passes,
        // while 6 lowers the bound to 1844674407370955160 and is refused.
        if (peer > (UINT64_MAX - digit) / 10)
            return std::unexpected(std::string("number too large to fit in target type"));
        peer = peer * 10 + digit;
    }
    return peer;
}

Read<vorn::Counter> read_counter(const JsonValue& value) {
    // One bound for each kind is enough: Int holds negative integers and UInt the others. So
    // -2147483648 and 2147483647 pass, and 2147483648 does not.
    const bool in_range =
        (value.kind == JsonValue::Kind::Int && value.integer >= INT32_MIN) ||
        (value.kind == JsonValue::Kind::UInt && value.unsigned_integer <= INT32_MAX);
    if (in_range) {
        return static_cast<vorn::Counter>(value.kind == JsonValue::Kind::Int
                                              ? value.integer
                                              : static_cast<int64_t>(value.unsigned_integer));
    }
    // An integer outside the range is reported as a wrong value; a string or a number such as 1.5
    // as a wrong type.
    if (value.kind == JsonValue::Kind::Int || value.kind == JsonValue::Kind::UInt)
        return std::unexpected(format::invalid_value(value, "i32"));
    return std::unexpected(format::invalid_type(value, "i32"));
}

Read<Operation> read_operation(const JsonValue& value) {
    static constexpr std::array<Field, 2> fields{{{"peer"}, {"counter"}}};
    Operation operation;
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        if (i == 0) operation.peer = TRY(format::read_string(v));
        if (i == 1) operation.counter = TRY(read_counter(v));
        return {};
    };
    TRY(format::read_record(value, fields, "struct Operation", "struct Operation with 2 elements",
                            read_field));
    return operation;
}

// All operations are read before any peer text is judged.
Read<vorn::Frontiers> read_frontiers(const JsonValue& value) {
    // A bad counter in the second operation is thus reported ahead of a bad peer in the first.
    const auto operations = TRY(format::read_list<Operation>(value, read_operation));
    std::vector<vorn::ID> ids;
    ids.reserve(operations.size());
    for (const Operation& operation : operations)
        ids.push_back(vorn::ID{TRY(parse_peer(operation.peer)), operation.counter});
    return vorn::Frontiers::from_ids(std::move(ids));
}

// Null gives an empty optional. For a key that is absent the callback is not called at all, so the
// target field keeps its initial state.
Read<std::optional<Ulid>> read_optional_ulid(const JsonValue& value) {
    if (value.kind == JsonValue::Kind::Null) return std::optional<Ulid>();
    return format::wire_read_ulid(value);
}

Read<std::optional<UtcTime>> read_optional_time(const JsonValue& value) {
    if (value.kind == JsonValue::Kind::Null) return std::optional<UtcTime>();
    return format::read_utc_time(value);
}

Read<StepKind> read_kind(const JsonValue& value) {
    const std::string name = TRY(format::read_string(value));
    // A name that parse_step_kind does not know becomes Unnamed instead of failing the whole
    // record; a value that is not a string still fails.
    return parse_step_kind(name).value_or(StepKind::Unnamed);
}

Read<std::optional<Checkpoint>> read_checkpoint(const JsonValue& value) {
    // Null means no checkpoint, but an empty object gives a Checkpoint with its initial fields,
    // since none of the three is required. Callers can tell the two apart.
    if (value.kind == JsonValue::Kind::Null) return std::optional<Checkpoint>();
    static constexpr std::array<Field, 3> fields{
        {{"name", Need::Optional}, {"auto", Need::Optional}, {"named_at", Need::Optional}}};
    Checkpoint checkpoint;
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        if (i == 0) checkpoint.name = TRY(format::read_optional_string(v));
        if (i == 1) checkpoint.automatic = TRY(format::read_bool(v));
        if (i == 2) checkpoint.named_at = TRY(read_optional_time(v));
        return {};
    };
    TRY(format::read_record(value, fields, "struct Checkpoint",
                            "struct Checkpoint with 3 elements", read_field));
    return checkpoint;
}

Read<Step> read_step(const JsonValue& value) {
    // The order is also the order of elements when a step is written as an array. There parent and
    // merged must hold their places, with null if empty, because OptionalInObject excuses absence
    // in objects alone; checkpoint comes last and may be left off.
    static constexpr std::array<Field, 8> fields{{{"id"},
                                                  {"parent", Need::OptionalInObject},
                                                  {"merged", Need::OptionalInObject},
                                                  {"path"},
                                                  {"version"},
                                                  {"at"},
                                                  {"kind"},
                                                  {"checkpoint", Need::Optional}}};
    Step step;
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        switch (i) {
            case 0:
                step.id = TRY(format::wire_read_ulid(v));
                break;
            case 1:
                step.parent = TRY(read_optional_ulid(v));
                break;
            case 2:
                step.merged = TRY(read_optional_ulid(v));
                break;
            case 3:
                step.path = TRY(format::wire_read_ulid(v));
                break;
            case 4:
                step.version = TRY(read_frontiers(v));
                break;
            case 5:
                step.at = TRY(format::read_utc_time(v));
                break;
            case 6:
                step.kind = TRY(read_kind(v));
                break;
            // Index 7, the checkpoint: read_fields passes no index beyond the table.
            default:
                step.checkpoint = TRY(read_checkpoint(v));
        }
        return {};
    };
    TRY(format::read_record(value, fields, "struct Step", "struct Step with 8 elements",
                            read_field));
    return step;
}

Read<Path> read_path(const JsonValue& value) {
    // With just the id needed, an array holding that one element is a whole path.
    static constexpr std::array<Field, 5> fields{{{"id"},
                                                  {"name", Need::Optional},
                                                  {"forked_from", Need::Optional},
                                                  {"merged_into", Need::Optional},
                                                  {"named_at", Need::Optional}}};
    Path path;
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        if (i == 0) path.id = TRY(format::wire_read_ulid(v));
        if (i == 1) path.name = TRY(format::read_optional_string(v));
        if (i == 2) path.forked_from = TRY(read_optional_ulid(v));
        if (i == 3) path.merged_into = TRY(read_optional_ulid(v));
        if (i == 4) path.named_at = TRY(read_optional_time(v));
        return {};
    };
    TRY(format::read_record(value, fields, "struct Path", "struct Path with 5 elements",
                            read_field));
    return path;
}

Read<StoredHistory> read_stored(const JsonValue& value) {
    // No field is required, so an empty object passes this stage, and whether such a record makes
    // a history is left to checkpoint::read_legacy.
    static constexpr std::array<Field, 5> fields{{{"steps", Need::Optional},
                                                  {"paths", Need::Optional},
                                                  {"on", Need::Optional},
                                                  {"at", Need::Optional},
                                                  {"checkpoints", Need::Optional}}};
    StoredHistory stored;
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        if (i == 0) stored.steps = TRY(format::read_list<Step>(v, read_step));
        if (i == 1) stored.paths = TRY(format::read_list<Path>(v, read_path));
        if (i == 2) stored.current_path = TRY(read_optional_ulid(v));
        // Null is skipped here, so that it leaves saved_version untouched instead of being read as
        // a list of operations.
        if (i == 3 && v.kind != JsonValue::Kind::Null)
            stored.saved_version = TRY(read_frontiers(v));
        // Only whether it holds anything counts; what it holds is never read.
        if (i == 4) stored.legacy = v.kind != JsonValue::Kind::Null;
        return {};
    };
    TRY(format::read_record(value, fields, "struct Stored", "struct Stored with 5 elements",
                            read_field));
    return stored;
}

LegacyHistoryError legacy_json_error(std::string message) {
    return LegacyHistoryError::Json{std::move(message)};
}

}  // namespace

std::string LegacyHistoryError::message() const {
    // std::visit needs one result type from all the lambdas, hence the explicit std::string in the
    // second. A further alternative in Variant needs its own lambda here, or this does not
    // compile.
    return std::visit(vorn::Overloaded{
                          [](const Json& e) { return e.error; },
                          [](const LegacyCheckpoints& e) { return std::string(e.message()); },
                      },
                      value_);
}

std::expected<History, LegacyHistoryError> read_legacy_history(std::string_view text) {
    // Kept lets read_fields see a repeated key and refuse it; with LaterWins the earlier value
    // would vanish unnoticed.
    auto leading = format::parse_leading_json(text, format::RepeatedKeys::Kept);
    if (!leading) return std::unexpected(legacy_json_error(std::move(leading).error()));
    auto stored = read_stored(leading->value);
    if (!stored) return std::unexpected(legacy_json_error(std::move(stored).error()));
    // Takes the record by move, so stored must not be used after this.
    auto history = checkpoint::read_legacy(std::move(*stored));
    if (!history) return std::unexpected(history.error());
    // The parser merely notes text after the value, so it has to become a failure here, or a
    // record followed by stray text would be accepted. Errors in the record's own fields have been
    // returned by now and take precedence.
    if (leading->trailing) return std::unexpected(legacy_json_error(std::move(*leading->trailing)));
    return std::move(*history);
}

}  // namespace penloft::core::file
