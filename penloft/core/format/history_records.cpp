/*
 * Reads a JSON value into a WireHistory from the outside in: the history reads its list of
 * checkpoints, and each checkpoint its delta. Each reader hands read_record a table of fields and
 * a callback that stores one value, told apart by its index. Table order and callback must
 * therefore agree. The first failure is passed up through TRY, so a partly filled record is not
 * returned.
 */
#include "penloft/core/format/history_records.h"

#include <array>

namespace penloft::core::format {
namespace {

using Need = Field::Need;

Read<std::optional<file::StateDelta>> read_delta(const JsonValue& value) {
    // Null is a successful read with no delta, which is why an empty optional is returned rather
    // than an error.
    if (value.kind == JsonValue::Kind::Null) return std::optional<file::StateDelta>();
    static constexpr std::array<Field, 3> fields{{{"p"}, {"s"}, {"r"}}};
    file::StateDelta delta;
    // The callback fills `delta` by reference, so it is complete only once read_record has
    // returned.
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        if (i == 0) delta.p = TRY(read_u64(v));
        if (i == 1) delta.s = TRY(read_u64(v));
        if (i == 2) delta.r = TRY(read_string(v));
        return {};
    };
    TRY(read_record(value, fields, "struct WireDelta", "struct WireDelta with 3 elements",
                    read_field));
    return delta;
}

Read<WireCheckpoint> read_wire_checkpoint(const JsonValue& value) {
    // The position in this table is the case number in the switch below. Inserting a field in the
    // middle shifts the cases after it, and the element count in the text passed to read_record
    // changes too.
    static constexpr std::array<Field, 8> fields{{{"id"},
                                                  {"parentId", Need::OptionalInObject},
                                                  {"timestamp"},
                                                  {"name", Need::OptionalInObject},
                                                  {"excerpt"},
                                                  {"auto"},
                                                  {"state", Need::Optional},
                                                  {"delta", Need::Optional}}};
    WireCheckpoint checkpoint;
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        switch (i) {
            case 0:
                checkpoint.id = TRY(read_string(v));
                break;
            case 1:
                checkpoint.parent_id = TRY(read_optional_string(v));
                break;
            case 2:
                checkpoint.timestamp = TRY(read_i64(v));
                break;
            case 3:
                checkpoint.name = TRY(read_optional_string(v));
                break;
            case 4:
                checkpoint.excerpt = TRY(read_string(v));
                break;
            case 5:
                checkpoint.auto_made = TRY(read_bool(v));
                break;
            case 6:
                checkpoint.state = TRY(read_optional_string(v));
                break;
            // Covers index 7, the delta. A field added at the end would also land here unless it
            // gets a case of its own.
            default:
                checkpoint.delta = TRY(read_delta(v));
        }
        return {};
    };
    TRY(read_record(value, fields, "struct WireCheckpoint", "struct WireCheckpoint with 8 elements",
                    read_field));
    return checkpoint;
}

}  // namespace

Read<std::optional<WireHistory>> read_history(const JsonValue& value) {
    if (value.kind == JsonValue::Kind::Null) return std::optional<WireHistory>();
    static constexpr std::array<Field, 2> fields{
        {{"checkpoints"}, {"currentId", Need::OptionalInObject}}};
    WireHistory history;
    const auto read_field = [&](size_t i, const JsonValue& v) -> Read<void> {
        // The list reader is given read_wire_checkpoint for its elements, so a failure in one
        // checkpoint fails the whole history.
        if (i == 0) history.checkpoints = TRY(read_list<WireCheckpoint>(v, read_wire_checkpoint));
        if (i == 1) history.current_id = TRY(read_optional_string(v));
        return {};
    };
    TRY(read_record(value, fields, "struct WireHistory", "struct WireHistory with 2 elements",
                    read_field));
    return history;
}

}  // namespace penloft::core::format
