// The engine's columnar records: writers that lay rows out column by column, and the readers
// that give them back. Writers cannot fail (no strategy they use can); readers take untrusted
// bytes and fail with the varint layer's kinds, or with a ColumnarError for the tables that
// are read lazily. Read rows borrow byte strings from the input, which must outlive them.
//
// Byte form: a record is its field count and its fields; a table field is its column count
// and one byte string per column (the strategy's bytes, or for a plain column a varint count
// and the values). The rows of a table are as many as its shortest column holds.
//
//     ListIdRecord of (0, 0, 0), (0, 1, 0):
//     01 | 03 | 02 04 00 | 03 03 00 02 | 02 04 00
//     fields, columns, peer_index (delta), counter (delta), lamport_offset (delta)
#pragma once

#include <span>
#include <vector>

#include "vorn/columnar/bool_rle.h"
#include "vorn/columnar/columnar_error.h"
#include "vorn/columnar/delta_rle.h"
#include "vorn/columnar/field_reader.h"
#include "vorn/columnar/rle.h"
#include "vorn/columnar/row_reader.h"
#include "vorn/columnar/rows.h"
#include "vorn/common/bytes.h"
#include "vorn/common/internal_string.h"

namespace vorn::columnar {

// Layouts (field: width, strategy):
//   ListIdRecord        ids: [peer_index u64 delta, counter i32 delta, lamport_offset i32 delta]
//   PositionArenaRecord positions: [common_prefix u64 rle, rest plain byte strings]
//   RichtextRecord      spans: [peer_index u64 delta, counter i32 delta, lamport_offset i32
//                       delta, length i32 delta]; keys: list of strings; marks: list of
//                       (03, key_index varint, value codec value, info byte)
//   OpRecord            ops: [container u32 delta, property i32 delta, value_kind u8 rle,
//                       length u32 rle]
//   DeleteStartRecord   starts: [peer_index u64 delta, counter i32 delta, length i64 delta]
//   TreeRecord          node_ids: [peer_index u64 delta, counter i32 delta]; nodes: [parent
//                       u64 delta, peer_index u64 delta, counter i32 delta, lamport_offset i32
//                       delta, position u64 plain]; positions: byte string; reserved: 00
//   MovableListRecord   items: [invisible_after u64 delta, item_is_element bool,
//                       element_is_last_set bool]; list_item_ids: [peer_index u64 delta,
//                       counter i32 delta, lamport_offset i32 delta]; element_ids and
//                       last_set_ids: [peer_index u64 delta, lamport u32 delta]

Bytes encode_list_ids(std::span<const ListIdRow> rows);
Bytes encode_position_arena(std::span<const PositionRow> rows);
// Each style start row (length 0) takes the next mark in order; a count that differs from the
// number of marks is a fatal error.
Bytes encode_richtext_record(std::span<const TextSpanRow> spans,
                             std::span<const InternalString> keys,
                             std::span<const StyleMarkEntry> marks);
Bytes encode_op_record(std::span<const OpRow> rows);
Bytes encode_delete_starts(std::span<const DeleteStartRow> rows);
// `positions` holds an encoded PositionArenaRecord; the reserved field is written empty.
Bytes encode_tree_record(std::span<const TreeNodeIdRow> node_ids,
                         std::span<const TreeNodeRow> nodes, ByteSpan positions);
Bytes encode_movable_list_record(std::span<const MovableItemRow> items,
                                 std::span<const MovableItemIdRow> list_item_ids,
                                 std::span<const MovableIdRow> element_ids,
                                 std::span<const MovableIdRow> last_set_ids);

struct RichtextRecord {
    std::vector<TextSpanRow> spans;
    std::vector<InternalString> keys;
    std::vector<StyleMarkEntry> marks;
};

struct TreeRecord {
    std::vector<TreeNodeIdRow> node_ids;
    std::vector<TreeNodeRow> nodes;
    ByteSpan positions;  // an encoded PositionArenaRecord
    ByteSpan reserved;
};

struct MovableListRecord {
    std::vector<MovableItemRow> items;
    std::vector<MovableItemIdRow> list_item_ids;
    std::vector<MovableIdRow> element_ids;
    std::vector<MovableIdRow> last_set_ids;
};

using OpRowReader = RowReader<OpRow, DeltaRleDecoder<uint32_t>, DeltaRleDecoder<int32_t>,
                              RleDecoder<uint8_t>, RleDecoder<uint32_t>>;
using MovableItemReader =
    RowReader<MovableItemRow, DeltaRleDecoder<uint64_t>, BoolRleDecoder, BoolRleDecoder>;
using MovableItemIdReader = RowReader<MovableItemIdRow, DeltaRleDecoder<uint64_t>,
                                      DeltaRleDecoder<int32_t>, DeltaRleDecoder<int32_t>>;

// The four tables of a movable-list record, each pulled row by row.
struct MovableListReaders {
    MovableItemReader items;
    MovableItemIdReader list_item_ids;
    MovableIdReader element_ids;
    MovableIdReader last_set_ids;
};

// Whole reads. Bytes after the record are ignored, and so are fields beyond those the reader
// knows; unknown columns of a table are skipped, except in the delete starts, which end with
// their third column.
SerialResult<std::vector<ListIdRow>> decode_list_ids(ByteSpan bytes);
SerialResult<std::vector<PositionRow>> decode_position_arena_rows(ByteSpan bytes);
SerialResult<RichtextRecord> decode_richtext_record(ByteSpan bytes);
SerialResult<std::vector<DeleteStartRow>> decode_delete_starts(ByteSpan bytes);
SerialResult<TreeRecord> decode_tree_record(ByteSpan bytes);

// Lazy reads: only the framing is read up front; a malformed column fails when pulled, with
// its strategy's error. The decode_ forms pull every row (framing failures become
// SerializeError).
SerialResult<OpRowReader> open_op_record(ByteSpan bytes);
ColumnarResult<std::vector<OpRow>> decode_op_record(ByteSpan bytes);
SerialResult<MovableListReaders> open_movable_list_record(ByteSpan bytes);
ColumnarResult<MovableListRecord> decode_movable_list_record(ByteSpan bytes);

}  // namespace vorn::columnar
