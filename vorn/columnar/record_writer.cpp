/*
 * Lays rows out as columnar records. The rows of a table are walked once per column: a lambda
 * picks one field, an encoder or a plain loop turns its values into bytes, and these are appended
 * behind their length. Each encode function starts its buffer with the record's field count and
 * writes a column count before each table. Nothing in the bytes names a column or its strategy, so
 * the order of the calls and the choice of encoder are the format, and a change here needs the
 * same change in the matching decode or open function.
 */
#include <algorithm>

#include "vorn/columnar/records.h"
#include "vorn/common/fatal.h"
#include "vorn/common/leb128.h"
#include "vorn/common/value_codec.h"

namespace vorn::columnar {

namespace {

// One column of a table: the field of every row through the encoder, as a byte string.
template <class Encoder, class Row, class Field>
void write_column(Bytes& out, std::span<const Row> rows, Field field) {
    // A fresh encoder for each column keeps runs from crossing from one column into the next.
    Encoder encoder;
    for (const Row& row : rows)
        encoder.push(field(row));
    // finish() flushes the run still held back, so the column would lose its last values without
    // it. The length in front lets a reader slice out or skip the column without decoding it. With
    // no rows an RleEncoder yields no bytes, and the column is the single byte 00.
    write_len_prefixed_bytes(out, std::move(encoder).finish());
}

// The encoder is not tied to a width, so u64, u32, i32 and i64 fields all pass through it; the
// reader's element type decides the width on the way back.
template <class Row, class Field>
void write_delta_column(Bytes& out, std::span<const Row> rows, Field field) {
    write_column<DeltaRleEncoder>(out, rows, field);
}

// The values 5 and 300 give the count 02, then 05 and AC 02, and with the length in front the
// column is 04 02 05 AC 02. With no rows it is 01 00, since the count is still written.
template <class Row, class Field>
void write_plain_u64_column(Bytes& out, std::span<const Row> rows, Field field) {
    Bytes column;
    write_leb128(column, rows.size());
    for (const Row& row : rows)
        write_leb128(column, field(row));
    write_len_prefixed_bytes(out, column);
}

// The column count of a table; one byte, as every table has at most five columns.
void write_column_count(Bytes& out, uint8_t columns) {
    out.push_back(columns);
}

}  // namespace

Bytes encode_list_ids(std::span<const ListIdRow> rows) {
    // The braces make one byte of value 1, the number of fields: a single table.
    Bytes out{1};
    write_column_count(out, 3);
    write_delta_column(out, rows, [](const ListIdRow& r) { return r.peer_index; });
    write_delta_column(out, rows, [](const ListIdRow& r) { return r.counter; });
    write_delta_column(out, rows, [](const ListIdRow& r) { return r.lamport_offset; });
    return out;
}

Bytes encode_position_arena(std::span<const PositionRow> rows) {
    Bytes out{1};
    write_column_count(out, 2);
    write_column<RleEncoder<uint64_t>>(out, rows,
                                       [](const PositionRow& r) { return r.common_prefix; });
    // The byte strings carry two levels of length, one each and one around the whole column. For
    // two rows with the rests "ab" and "" the column is 05 02 02 61 62 00: five bytes, two
    // strings, one of length 2 and one of length 0.
    Bytes rest;
    write_leb128(rest, rows.size());
    for (const PositionRow& row : rows)
        write_len_prefixed_bytes(rest, row.rest);
    write_len_prefixed_bytes(out, rest);
    return out;
}

Bytes encode_richtext_record(std::span<const TextSpanRow> spans,
                             std::span<const InternalString> keys,
                             std::span<const StyleMarkEntry> marks) {
    // Checked before a byte is written, because marks carry no reference to their span and are
    // matched by order alone. Two spans of length 0 with one mark stop here.
    const auto starts = std::count_if(spans.begin(), spans.end(),
                                      [](const TextSpanRow& r) { return r.length == 0; });
    if (static_cast<size_t>(starts) != marks.size()) {
        fatal("rich-text record: style starts and marks differ in number");
    }
    Bytes out{3};
    write_column_count(out, 4);
    write_delta_column(out, spans, [](const TextSpanRow& r) { return r.peer_index; });
    write_delta_column(out, spans, [](const TextSpanRow& r) { return r.counter; });
    write_delta_column(out, spans, [](const TextSpanRow& r) { return r.lamport_offset; });
    write_delta_column(out, spans, [](const TextSpanRow& r) { return r.length; });
    // The keys and marks each count as one field of the three, written as an element count with
    // the elements straight after it.
    write_leb128(out, keys.size());
    for (const InternalString& key : keys)
        write_len_prefixed_bytes(out, as_bytes(key.as_str()));
    write_leb128(out, marks.size());
    for (const StyleMarkEntry& mark : marks) {
        // Each mark is a small record with its own field count. read_mark rejects any count but 3,
        // so a fourth part would make the marks unreadable to it.
        out.push_back(3);
        write_leb128(out, mark.key_index);
        encode_value(mark.value, out);
        out.push_back(mark.info);
    }
    return out;
}

// The element type given to RleEncoder has to match the decoder type in OpRowReader, as it sets
// the byte form of the values. Three rows with value_kind 7 give the column 02 06 07: two bytes, a
// run of three, the value.
Bytes encode_op_record(std::span<const OpRow> rows) {
    Bytes out{1};
    write_column_count(out, 4);
    write_delta_column(out, rows, [](const OpRow& r) { return r.container; });
    write_delta_column(out, rows, [](const OpRow& r) { return r.property; });
    write_column<RleEncoder<uint8_t>>(out, rows, [](const OpRow& r) { return r.value_kind; });
    write_column<RleEncoder<uint32_t>>(out, rows, [](const OpRow& r) { return r.length; });
    return out;
}

Bytes encode_delete_starts(std::span<const DeleteStartRow> rows) {
    Bytes out{1};
    write_column_count(out, 3);
    write_delta_column(out, rows, [](const DeleteStartRow& r) { return r.peer_index; });
    write_delta_column(out, rows, [](const DeleteStartRow& r) { return r.counter; });
    // This must stay the last column written, since decode_delete_starts reads no further than the
    // third.
    write_delta_column(out, rows, [](const DeleteStartRow& r) { return r.length; });
    return out;
}

// The two tables may have different numbers of rows, as each column carries its own length. The
// positions must already be encoded; they are only framed here.
Bytes encode_tree_record(std::span<const TreeNodeIdRow> node_ids,
                         std::span<const TreeNodeRow> nodes, ByteSpan positions) {
    Bytes out{4};
    write_column_count(out, 2);
    write_delta_column(out, node_ids, [](const TreeNodeIdRow& r) { return r.peer_index; });
    write_delta_column(out, node_ids, [](const TreeNodeIdRow& r) { return r.counter; });
    write_column_count(out, 5);
    write_delta_column(out, nodes, [](const TreeNodeRow& r) { return r.parent; });
    write_delta_column(out, nodes, [](const TreeNodeRow& r) { return r.peer_index; });
    write_delta_column(out, nodes, [](const TreeNodeRow& r) { return r.counter; });
    write_delta_column(out, nodes, [](const TreeNodeRow& r) { return r.lamport_offset; });
    write_plain_u64_column(out, nodes, [](const TreeNodeRow& r) { return r.position; });
    write_len_prefixed_bytes(out, positions);
    // Writes the single byte 00. The field has to be present even when empty, because
    // decode_tree_record requires four fields.
    write_len_prefixed_bytes(out, {});
    return out;
}

// The four fields are four tables, in the order in which open_movable_list_record frames them.
Bytes encode_movable_list_record(std::span<const MovableItemRow> items,
                                 std::span<const MovableItemIdRow> list_item_ids,
                                 std::span<const MovableIdRow> element_ids,
                                 std::span<const MovableIdRow> last_set_ids) {
    Bytes out{4};
    write_column_count(out, 3);
    write_delta_column(out, items, [](const MovableItemRow& r) { return r.invisible_after; });
    write_column<BoolRleEncoder>(out, items,
                                 [](const MovableItemRow& r) { return r.item_is_element; });
    write_column<BoolRleEncoder>(out, items,
                                 [](const MovableItemRow& r) { return r.element_is_last_set; });
    write_column_count(out, 3);
    write_delta_column(out, list_item_ids, [](const MovableItemIdRow& r) { return r.peer_index; });
    write_delta_column(out, list_item_ids, [](const MovableItemIdRow& r) { return r.counter; });
    write_delta_column(out, list_item_ids,
                       [](const MovableItemIdRow& r) { return r.lamport_offset; });
    // Both id tables have the same shape, so only their order tells them apart: element ids first,
    // then last-set ids.
    for (const auto ids : {element_ids, last_set_ids}) {
        write_column_count(out, 2);
        write_delta_column(out, ids, [](const MovableIdRow& r) { return r.peer_index; });
        write_delta_column(out, ids, [](const MovableIdRow& r) { return r.lamport; });
    }
    return out;
}

}  // namespace vorn::columnar
