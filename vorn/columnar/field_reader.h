// Readers of the fields of columnar records and tables. A record is its field count (a
// varint) and its fields; a table is its column count and one byte string per column. The
// readers borrow from the caller's bytes; they keep no state between calls.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "vorn/columnar/bool_rle.h"
#include "vorn/columnar/columnar_error.h"
#include "vorn/columnar/delta_rle.h"
#include "vorn/columnar/rle.h"
#include "vorn/columnar/row_reader.h"
#include "vorn/common/bytes.h"
#include "vorn/common/internal_string.h"
#include "vorn/common/value.h"
#include "vorn/common/value_codec.h"

namespace vorn::columnar {

// The fields still to read of the record or table at the reader. A field reader takes one
// from the count, or reports the field absent when the count is spent; the structure's
// decoder turns an absent field it needs into DeserializeCustom.
class FieldSequence {
  public:
    FieldSequence(ByteReader& reader, uint64_t count) : reader_(&reader), remaining_(count) {}
    // Reads the field count that opens a record or a table.
    static SerialResult<FieldSequence> open(ByteReader& reader);

    // False when the count is spent.
    bool take() {
        if (remaining_ == 0) return false;
        --remaining_;
        return true;
    }
    uint64_t remaining() const { return remaining_; }
    ByteReader& reader() const { return *reader_; }

  private:
    ByteReader* reader_;
    uint64_t remaining_;
};

// A byte string, borrowed from the input.
SerialResult<std::optional<ByteSpan>> read_bytes_field(FieldSequence& fields);
// A byte string copied out. Nothing is reserved for a stated count that passes the end of the
// input: the read consumes what is there and fails with UnexpectedEnd.
SerialResult<Bytes> read_byte_vec_field(ByteReader& in);
// A UTF-8 string: inline when 7 bytes or shorter, interned otherwise.
SerialResult<std::optional<InternalString>> read_interned_string_field(FieldSequence& fields);
// A value in the value codec's form.
inline SerialResult<VornValue> read_value_field(ByteReader& in) {
    return decode_value(in);
}

// Whole-column reads: every value of a strategy or plain column at once. A column whose
// decoder fails, whose sums do not fit T or which holds more than kMaxColumnValues values
// writes "Column Deserialize Error: <debug form of the columnar error>" to standard error
// and fails with DeserializeCustom.
template <DeltaElement T>
SerialResult<std::optional<std::vector<T>>> read_delta_column(FieldSequence& fields);
template <RleElement T>
SerialResult<std::optional<std::vector<T>>> read_rle_column(FieldSequence& fields);

inline SerialResult<std::optional<std::vector<uint64_t>>> read_delta_u64_column(
    FieldSequence& fields) {
    return read_delta_column<uint64_t>(fields);
}
inline SerialResult<std::optional<std::vector<int32_t>>> read_delta_i32_column(
    FieldSequence& fields) {
    return read_delta_column<int32_t>(fields);
}
// A plain column: a varint count, then that many varints; bytes after them are ignored.
SerialResult<std::optional<std::vector<uint64_t>>> read_plain_u64_column(FieldSequence& fields);
// A plain column of byte strings, each borrowed from the input.
SerialResult<std::optional<std::vector<ByteSpan>>> read_plain_bytes_column(FieldSequence& fields);

// A decoder over the column's borrowed bytes; malformed values fail only when pulled.
template <class Decoder>
SerialResult<std::optional<Decoder>> read_lazy_column(FieldSequence& fields) {
    const std::optional<ByteSpan> bytes = TRY(read_bytes_field(fields));
    if (!bytes) return std::nullopt;
    return Decoder(*bytes);
}

// The rows of a (peer index, lamport) id table, pulled lazily.
using MovableIdReader =
    RowReader<MovableIdRow, DeltaRleDecoder<uint64_t>, DeltaRleDecoder<uint32_t>>;
// Reads a nested id table: its column count (fewer than 2 is DeserializeCustom), two lazy
// columns, and skips any further columns.
SerialResult<std::optional<MovableIdReader>> read_lazy_id_table(FieldSequence& fields);

// A nested table that a record field holds: takes the field (absent is DeserializeCustom) and
// reads the column count.
SerialResult<FieldSequence> open_table(FieldSequence& record);
// Skips the columns of a table that its reader does not know, so that the record's next
// field is read from its own bytes.
SerialResult<void> skip_columns(FieldSequence& columns);

// An absent field that the structure needs is DeserializeCustom.
template <class T>
SerialResult<T> required(SerialResult<std::optional<T>> field) {
    std::optional<T> value = TRY(std::move(field));
    if (!value) return std::unexpected(SerialErrorKind::DeserializeCustom);
    return std::move(*value);
}

extern template SerialResult<std::optional<std::vector<uint64_t>>> read_delta_column(
    FieldSequence&);
extern template SerialResult<std::optional<std::vector<int64_t>>> read_delta_column(FieldSequence&);
extern template SerialResult<std::optional<std::vector<uint32_t>>> read_delta_column(
    FieldSequence&);
extern template SerialResult<std::optional<std::vector<int32_t>>> read_delta_column(FieldSequence&);
extern template SerialResult<std::optional<std::vector<uint8_t>>> read_rle_column(FieldSequence&);
extern template SerialResult<std::optional<std::vector<uint32_t>>> read_rle_column(FieldSequence&);
extern template SerialResult<std::optional<std::vector<uint64_t>>> read_rle_column(FieldSequence&);

}  // namespace vorn::columnar
