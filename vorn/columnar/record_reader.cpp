/*
 * Decodes columnar records from a byte string into row vectors or into lazy row readers. A decode
 * puts one ByteReader over the bytes, opens the record's field count, then opens each table and
 * reads its columns in the fixed order that the writer uses. The FieldSequence objects of one call
 * share that reader, so only position ties a value to its field, and a table or list must be
 * consumed before the next one is opened. The open_ functions stop once the columns are sliced
 * out; decode_op_record and decode_movable_list_record build on them and then pull the rows.
 */
#include <algorithm>

#include "vorn/columnar/limits.h"
#include "vorn/columnar/records.h"
#include "vorn/common/leb128.h"

namespace vorn::columnar {

namespace {

// Carries a framing failure from an open_ function into the error type that the column decoders
// also report in, so a ColumnarResult caller handles one type.
ColumnarError framing_error(SerialErrorKind kind) {
    return ColumnarError::SerializeError{kind};
}

// A list field: takes the field from the record and reads the element count.
SerialResult<FieldSequence> open_list(FieldSequence& record) {
    // A spent record count means that the list is missing, which is an error; an empty list is a
    // present field whose element count is 0.
    if (!record.take()) return std::unexpected(SerialErrorKind::DeserializeCustom);
    return FieldSequence::open(record.reader());
}

// A mark's fields can only be told apart by position, so a record of any other length than
// three cannot be read without misreading the marks that follow.
SerialResult<StyleMarkEntry> read_mark(ByteReader& in) {
    // For the bytes 03 02, a value, 05, the count 3 is accepted, key_index becomes 2 and info
    // becomes 5. The sequence serves only for its count: the three parts are read straight from
    // the reader, in this order.
    const FieldSequence fields = TRY(FieldSequence::open(in));
    if (fields.remaining() != 3) return std::unexpected(SerialErrorKind::DeserializeCustom);
    const uint64_t key_index = TRY(read_leb128_u64(in));
    VornValue value = TRY(read_value_field(in));
    const uint8_t info = TRY(in.read_u8());
    return StyleMarkEntry{key_index, std::move(value), info};
}

// Leaves the reader at the first byte of the nodes table, where read_tree_nodes has to start.
SerialResult<std::vector<TreeNodeIdRow>> read_tree_node_ids(FieldSequence& record) {
    FieldSequence columns = TRY(open_table(record));
    auto peer_index = TRY(required(read_delta_u64_column(columns)));
    auto counter = TRY(required(read_delta_i32_column(columns)));
    // A column left unread here would be taken for the column count of the next table. If the
    // table announces three columns, two are read above and the third is passed over.
    TRY(skip_columns(columns));
    return zip_columns<TreeNodeIdRow>(std::move(peer_index), std::move(counter));
}

// The position column is plain and states its own count, so its length can differ from that of the
// four delta columns. Five parents with four positions give four rows.
SerialResult<std::vector<TreeNodeRow>> read_tree_nodes(FieldSequence& record) {
    FieldSequence columns = TRY(open_table(record));
    auto parent = TRY(required(read_delta_u64_column(columns)));
    auto peer_index = TRY(required(read_delta_u64_column(columns)));
    auto counter = TRY(required(read_delta_i32_column(columns)));
    auto lamport_offset = TRY(required(read_delta_i32_column(columns)));
    auto position = TRY(required(read_plain_u64_column(columns)));
    TRY(skip_columns(columns));
    return zip_columns<TreeNodeRow>(std::move(parent), std::move(peer_index), std::move(counter),
                                    std::move(lamport_offset), std::move(position));
}

}  // namespace

// In a counter column 03 00 02, the 03 announces two separate deltas, 00 and 02 stand for the
// deltas 0 and 1, and their running sum gives the counters 0 and 1.
SerialResult<std::vector<ListIdRow>> decode_list_ids(ByteSpan bytes) {
    ByteReader in(bytes);
    FieldSequence record = TRY(FieldSequence::open(in));
    FieldSequence columns = TRY(open_table(record));
    auto peer_index = TRY(required(read_delta_u64_column(columns)));
    auto counter = TRY(required(read_delta_i32_column(columns)));
    auto lamport_offset = TRY(required(read_delta_i32_column(columns)));
    TRY(skip_columns(columns));
    return zip_columns<ListIdRow>(std::move(peer_index), std::move(counter),
                                  std::move(lamport_offset));
}

// The common_prefix values are decoded into new storage, while each rest is a span into the given
// bytes.
SerialResult<std::vector<PositionRow>> decode_position_arena_rows(ByteSpan bytes) {
    ByteReader in(bytes);
    FieldSequence record = TRY(FieldSequence::open(in));
    FieldSequence columns = TRY(open_table(record));
    auto common_prefix = TRY(required(read_rle_column<uint64_t>(columns)));
    auto rest = TRY(required(read_plain_bytes_column(columns)));
    TRY(skip_columns(columns));
    return zip_columns<PositionRow>(std::move(common_prefix), std::move(rest));
}

// The spans form a table, but the keys and marks are lists whose elements lie directly in the
// record with no byte length around the list. A list cannot be skipped as a unit, so every element
// must be read for the next field to be found.
SerialResult<RichtextRecord> decode_richtext_record(ByteSpan bytes) {
    ByteReader in(bytes);
    FieldSequence record = TRY(FieldSequence::open(in));
    RichtextRecord out;
    {
        FieldSequence columns = TRY(open_table(record));
        auto peer_index = TRY(required(read_delta_u64_column(columns)));
        auto counter = TRY(required(read_delta_i32_column(columns)));
        auto lamport_offset = TRY(required(read_delta_i32_column(columns)));
        auto length = TRY(required(read_delta_i32_column(columns)));
        TRY(skip_columns(columns));
        out.spans = zip_columns<TextSpanRow>(std::move(peer_index), std::move(counter),
                                             std::move(lamport_offset), std::move(length));
    }
    FieldSequence keys = TRY(open_list(record));
    // The stated count is only a hint. A count of one billion reserves 65,536 entries, and the
    // vector grows beyond that only as keys are really read.
    out.keys.reserve(std::min<uint64_t>(keys.remaining(), kPresizeValues));
    // The field reader takes each key from the count itself, so the loop tests remaining();
    // calling take() here would count every key twice.
    while (keys.remaining() > 0)
        out.keys.push_back(TRY(required(read_interned_string_field(keys))));

    FieldSequence marks = TRY(open_list(record));
    out.marks.reserve(std::min<uint64_t>(marks.remaining(), kPresizeMarkEntries));
    // read_mark does not know the sequence, so the loop takes the field for it. Both work on the
    // same reader, which keeps them at one position.
    while (marks.take())
        out.marks.push_back(TRY(read_mark(in)));
    return out;
}

SerialResult<std::vector<DeleteStartRow>> decode_delete_starts(ByteSpan bytes) {
    ByteReader in(bytes);
    FieldSequence record = TRY(FieldSequence::open(in));
    FieldSequence columns = TRY(open_table(record));
    auto peer_index = TRY(required(read_delta_u64_column(columns)));
    auto counter = TRY(required(read_delta_i32_column(columns)));
    // Read with 64 bits, unlike the 32-bit length of a text span, so a length outside the int32_t
    // range is kept.
    auto length = TRY(required(read_delta_column<int64_t>(columns)));
    // The section ends with its third column: further columns it announces are not looked for.
    return zip_columns<DeleteStartRow>(std::move(peer_index), std::move(counter),
                                       std::move(length));
}

// The order of these reads is the field order, and a record with fewer than four fields fails with
// DeserializeCustom. The positions are handed over undecoded, in the form that
// decode_position_arena_rows accepts.
SerialResult<TreeRecord> decode_tree_record(ByteSpan bytes) {
    ByteReader in(bytes);
    FieldSequence record = TRY(FieldSequence::open(in));
    TreeRecord out;
    out.node_ids = TRY(read_tree_node_ids(record));
    out.nodes = TRY(read_tree_nodes(record));
    out.positions = TRY(required(read_bytes_field(record)));
    out.reserved = TRY(required(read_bytes_field(record)));
    return out;
}

// The decoders hold the byte spans of their columns and not the local reader, so they stay usable
// after the return for as long as the caller's bytes live.
SerialResult<OpRowReader> open_op_record(ByteSpan bytes) {
    ByteReader in(bytes);
    FieldSequence record = TRY(FieldSequence::open(in));
    FieldSequence columns = TRY(open_table(record));
    auto container = TRY(required(read_lazy_column<DeltaRleDecoder<uint32_t>>(columns)));
    auto property = TRY(required(read_lazy_column<DeltaRleDecoder<int32_t>>(columns)));
    auto value_kind = TRY(required(read_lazy_column<RleDecoder<uint8_t>>(columns)));
    auto length = TRY(required(read_lazy_column<RleDecoder<uint32_t>>(columns)));
    TRY(skip_columns(columns));
    return OpRowReader(std::move(container), std::move(property), std::move(value_kind),
                       std::move(length));
}

// Errors come from two stages: framing errors are converted here, while those of collect() are
// already ColumnarErrors and pass through unchanged.
ColumnarResult<std::vector<OpRow>> decode_op_record(ByteSpan bytes) {
    auto reader = open_op_record(bytes);
    if (!reader) return std::unexpected(framing_error(reader.error()));
    return reader->collect();
}

// The tables must be framed in this order, since each one's start is known only when the columns
// before it are passed. Once framed, they can be pulled in any order.
SerialResult<MovableListReaders> open_movable_list_record(ByteSpan bytes) {
    ByteReader in(bytes);
    FieldSequence record = TRY(FieldSequence::open(in));
    FieldSequence items = TRY(open_table(record));
    auto invisible_after = TRY(required(read_lazy_column<DeltaRleDecoder<uint64_t>>(items)));
    auto item_is_element = TRY(required(read_lazy_column<BoolRleDecoder>(items)));
    auto element_is_last_set = TRY(required(read_lazy_column<BoolRleDecoder>(items)));
    TRY(skip_columns(items));

    FieldSequence ids = TRY(open_table(record));
    auto peer_index = TRY(required(read_lazy_column<DeltaRleDecoder<uint64_t>>(ids)));
    auto counter = TRY(required(read_lazy_column<DeltaRleDecoder<int32_t>>(ids)));
    auto lamport_offset = TRY(required(read_lazy_column<DeltaRleDecoder<int32_t>>(ids)));
    TRY(skip_columns(ids));

    auto element_ids = TRY(required(read_lazy_id_table(record)));
    auto last_set_ids = TRY(required(read_lazy_id_table(record)));
    return MovableListReaders{
        MovableItemReader(std::move(invisible_after), std::move(item_is_element),
                          std::move(element_is_last_set)),
        MovableItemIdReader(std::move(peer_index), std::move(counter), std::move(lamport_offset)),
        std::move(element_ids),
        std::move(last_set_ids),
    };
}

// The tables are drained one after another, and the first failure discards the rows already
// collected.
ColumnarResult<MovableListRecord> decode_movable_list_record(ByteSpan bytes) {
    auto readers = open_movable_list_record(bytes);
    if (!readers) return std::unexpected(framing_error(readers.error()));
    MovableListRecord out;
    out.items = TRY(readers->items.collect());
    out.list_item_ids = TRY(readers->list_item_ids.collect());
    out.element_ids = TRY(readers->element_ids.collect());
    out.last_set_ids = TRY(readers->last_set_ids.collect());
    return out;
}

}  // namespace vorn::columnar
