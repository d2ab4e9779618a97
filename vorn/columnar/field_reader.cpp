/*
 * Reads the fields of a serialized record: byte strings, interned strings, whole columns and
 * nested tables. A FieldSequence counts the fields still to come over a shared ByteReader, so
 * fields must be read in order and each one consumed in full. The optional readers return nullopt
 * once the sequence has run out, which keeps an absent field apart from an empty one. Whole
 * columns are first cut out as a byte span and then decoded, and a decoding failure is printed and
 * reduced to a single error kind.
 */
#include "vorn/columnar/field_reader.h"

#include <algorithm>
#include <cstdio>

#include <fmt/format.h>

#include "vorn/columnar/limits.h"
#include "vorn/common/leb128.h"

namespace vorn::columnar {

namespace {

// The one report of a failed whole-column read; the caller words its own message.
SerialErrorKind column_failed(const ColumnarError& error) {
    // The detail goes to stderr because the returned kind is the same for every cause.
    fmt::print(stderr, "Column Deserialize Error: {}\n", debug(error));
    return SerialErrorKind::DeserializeCustom;
}

// Collects values until the decoder reports its end. It uses the lenient try_next, so what counts
// as the end is up to the decoder.
template <class T, class Decoder>
ColumnarResult<std::vector<T>> drain(Decoder decoder) {
    std::vector<T> values;
    while (true) {
        const std::optional<T> value = TRY(decoder.try_next());
        if (!value) return values;
        // A few bytes of run-length data can stand for a huge number of values, so the input size
        // does not bound the vector. Checked only once a further value exists, so a column of
        // exactly kMaxColumnValues passes.
        if (values.size() == kMaxColumnValues) {
            return std::unexpected(ColumnarError::OverflowError{});
        }
        values.push_back(*value);
    }
}

// The field is taken off the sequence before decoding starts, so a column that fails to decode
// does not leave the shared reader in its middle.
template <class T, class Decoder>
SerialResult<std::optional<std::vector<T>>> read_whole_column(FieldSequence& fields) {
    const std::optional<ByteSpan> bytes = TRY(read_bytes_field(fields));
    if (!bytes) return std::nullopt;
    auto values = drain<T>(Decoder(*bytes));
    if (!values) return std::unexpected(column_failed(values.error()));
    return std::move(*values);
}

// A plain column: the count, then `read_one` that many times.
template <class T, class ReadOne>
SerialResult<std::optional<std::vector<T>>> read_plain_column(FieldSequence& fields,
                                                              ReadOne read_one) {
    const std::optional<ByteSpan> bytes = TRY(read_bytes_field(fields));
    if (!bytes) return std::nullopt;
    ByteReader in(*bytes);
    const auto read_all = [&]() -> SerialResult<std::vector<T>> {
        const uint64_t count = TRY(read_leb128_u64(in));
        std::vector<T> values;
        // The count comes from the input, so it may ask for far more than follows. Room is capped
        // here, and the loop stops at the first element that cannot be read.
        values.reserve(std::min<uint64_t>(count, kPresizeValues));
        for (uint64_t i = 0; i < count; ++i)
            values.push_back(TRY(read_one(in)));
        return values;
    };
    // The lambda gives TRY a function to return from, so that a bad count and a bad element both
    // pass through column_failed below.
    auto values = read_all();
    if (!values) return std::unexpected(column_failed(values.error()));
    return std::move(*values);
}

}  // namespace

// The sequence keeps using the caller's reader, which now stands at the first field.
SerialResult<FieldSequence> FieldSequence::open(ByteReader& reader) {
    const uint64_t count = TRY(read_leb128_u64(reader));
    return FieldSequence(reader, count);
}

SerialResult<std::optional<ByteSpan>> read_bytes_field(FieldSequence& fields) {
    if (!fields.take()) return std::nullopt;
    return TRY(read_len_prefixed_bytes(fields.reader()));
}

// Returns an owned copy, unlike read_bytes_field, which hands out a span.
SerialResult<Bytes> read_byte_vec_field(ByteReader& in) {
    const uint64_t count = TRY(read_leb128_u64(in));
    if (count > in.remaining()) {
        // As a byte-by-byte read would: consume what is there, then fail.
        (void)in.take(in.remaining());
        return std::unexpected(SerialErrorKind::UnexpectedEnd);
    }
    const ByteSpan bytes = TRY(in.take(count));
    return Bytes(bytes.begin(), bytes.end());
}

SerialResult<std::optional<InternalString>> read_interned_string_field(FieldSequence& fields) {
    if (!fields.take()) return std::nullopt;
    return TRY(read_interned_string(fields.reader()));
}

template <DeltaElement T>
SerialResult<std::optional<std::vector<T>>> read_delta_column(FieldSequence& fields) {
    return read_whole_column<T, DeltaRleDecoder<T>>(fields);
}

template <RleElement T>
SerialResult<std::optional<std::vector<T>>> read_rle_column(FieldSequence& fields) {
    return read_whole_column<T, RleDecoder<T>>(fields);
}

SerialResult<std::optional<std::vector<uint64_t>>> read_plain_u64_column(FieldSequence& fields) {
    return read_plain_column<uint64_t>(fields, [](ByteReader& in) { return read_leb128_u64(in); });
}

// The elements are spans, not copies, so the bytes they view must outlive the vector.
SerialResult<std::optional<std::vector<ByteSpan>>> read_plain_bytes_column(FieldSequence& fields) {
    return read_plain_column<ByteSpan>(fields,
                                       [](ByteReader& in) { return read_len_prefixed_bytes(in); });
}

// The columns are told apart by position alone: peer_index first, lamport second. Fewer than two
// is an error, while a missing table is nullopt.
SerialResult<std::optional<MovableIdReader>> read_lazy_id_table(FieldSequence& fields) {
    if (!fields.take()) return std::nullopt;
    FieldSequence columns = TRY(FieldSequence::open(fields.reader()));
    if (columns.remaining() < 2) return std::unexpected(SerialErrorKind::DeserializeCustom);
    auto peer_index = TRY(required(read_lazy_column<DeltaRleDecoder<uint64_t>>(columns)));
    auto lamport = TRY(required(read_lazy_column<DeltaRleDecoder<uint32_t>>(columns)));
    // The table shares its reader with the outer sequence, so further columns must be passed over
    // or the next outer field would start inside this table. With four columns, two are read and
    // two skipped.
    TRY(skip_columns(columns));
    return MovableIdReader(std::move(peer_index), std::move(lamport));
}

// Here a missing table is an error. The caller must use up the columns, for instance with
// skip_columns, before reading the record's next field.
SerialResult<FieldSequence> open_table(FieldSequence& record) {
    if (!record.take()) return std::unexpected(SerialErrorKind::DeserializeCustom);
    return FieldSequence::open(record.reader());
}

SerialResult<void> skip_columns(FieldSequence& columns) {
    // Each column costs at least its length byte, so this ends with the input.
    while (columns.take())
        TRY(read_len_prefixed_bytes(columns.reader()));
    return {};
}

// The template bodies live in this file, so other files can link only against the element types
// listed here; a new one needs its own line.
template SerialResult<std::optional<std::vector<uint64_t>>> read_delta_column(FieldSequence&);
template SerialResult<std::optional<std::vector<int64_t>>> read_delta_column(FieldSequence&);
template SerialResult<std::optional<std::vector<uint32_t>>> read_delta_column(FieldSequence&);
template SerialResult<std::optional<std::vector<int32_t>>> read_delta_column(FieldSequence&);
template SerialResult<std::optional<std::vector<uint8_t>>> read_rle_column(FieldSequence&);
template SerialResult<std::optional<std::vector<uint32_t>>> read_rle_column(FieldSequence&);
template SerialResult<std::optional<std::vector<uint64_t>>> read_rle_column(FieldSequence&);

}  // namespace vorn::columnar
