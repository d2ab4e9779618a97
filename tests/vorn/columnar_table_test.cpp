// Record layouts, field readers and their failures.
#include <gtest/gtest.h>

#include "tests/vorn/columnar_test_support.h"
#include "vorn/columnar/records.h"

namespace vorn::columnar {
namespace PENLOFT_FILE_LOCAL {

using namespace test;
using E = ColumnarError;

const auto kDeserializeCustom = std::unexpected(SerialErrorKind::DeserializeCustom);
const auto kUnexpectedEnd = std::unexpected(SerialErrorKind::UnexpectedEnd);

// Runs `read` and returns what it wrote to standard error.
template <class Read>
std::string stderr_of(Read read) {
    ::testing::internal::CaptureStderr();
    read();
    // The capture has to be closed here before another can start. An ASSERT that fails inside a
    // lambda passed as read leaves only that lambda, so this line is still reached.
    return ::testing::internal::GetCapturedStderr();
}

// A table of strategy columns, as a record field holds it.
Bytes table(const std::vector<Bytes>& columns) {
    Bytes out;
    // Each column carries its length in front, which is what lets a reader step over a column it
    // does not know. table({{}, {}}) is 02 00 00.
    write_leb128(out, columns.size());
    for (const Bytes& c : columns)
        write_len_prefixed_bytes(out, c);
    return out;
}

TEST(ColumnarRecords, WritersLayOutTheFixedBytes) {
    // In the expected bytes 01 states one field and 03 three columns. The middle numbers 0 and 1
    // are stored as differences, 03 00 02, while the two constant columns shrink to one repeat run
    // each, 04 00.
    const ListIdRow ids[] = {{0, 0, 0}, {0, 1, 0}};
    const uint8_t ab[] = {'a', 'b'};
    const uint8_t c[] = {'c'};
    // The first column holds the values themselves, 0 and 1 as 03 00 01, not zigzag differences.
    // The second is a plain column: a count, then each byte string behind its length.
    const PositionRow positions[] = {{0, ab}, {1, c}};
    const OpRow ops[] = {{1, 2, 3, 4}, {1, 3, 3, 4}};
    // The last numbers 0, 3 and -1 have differences 0, 3 and -4, written 05 00 06 07. The row of
    // zeros counts as a style start, and it needs the one entry in marks.
    const TextSpanRow spans[] = {{0, 0, 0, 0}, {0, 1, 0, 3}, {0, 4, 0, -1}};
    const InternalString keys[] = {InternalString("bold")};
    const StyleMarkEntry marks[] = {{0, VornValue::from_bool(true), 7}};
    struct Case {
        const char* name;
        Bytes bytes;
        Bytes expected;
    };
    // An empty strategy column has length 0, but an empty plain column still holds its count, so
    // it appears as 01 00. That is why the last column of the empty positions and of the empty
    // tree nodes is not a bare 00.
    const Case cases[] = {
        {"list ids",
         encode_list_ids(ids),
         {0x01, 0x03, 0x02, 0x04, 0x00, 0x03, 0x03, 0x00, 0x02, 0x02, 0x04, 0x00}},
        {"empty list ids", encode_list_ids({}), {0x01, 0x03, 0x00, 0x00, 0x00}},
        {"positions",
         encode_position_arena(positions),
         {0x01, 0x02, 0x03, 0x03, 0x00, 0x01, 0x06, 0x02, 0x02, 'a', 'b', 0x01, 'c'}},
        {"empty positions", encode_position_arena({}), {0x01, 0x02, 0x00, 0x01, 0x00}},
        {"ops",
         encode_op_record(ops),
         {0x01, 0x04, 0x03, 0x03, 0x02, 0x00, 0x03, 0x03, 0x04, 0x02, 0x02, 0x04, 0x03, 0x02, 0x04,
          0x04}},
        {"empty ops", encode_op_record({}), {0x01, 0x04, 0x00, 0x00, 0x00, 0x00}},
        {"empty delete starts", encode_delete_starts({}), {0x01, 0x03, 0x00, 0x00, 0x00}},
        {"rich text",
         encode_richtext_record(spans, keys, marks),
         {0x03, 0x04, 0x02, 0x06, 0x00, 0x04, 0x05, 0x00, 0x02, 0x06,
          0x02, 0x06, 0x00, 0x04, 0x05, 0x00, 0x06, 0x07, 0x01, 0x04,
          'b',  'o',  'l',  'd',  0x01, 0x03, 0x00, 0x01, 0x01, 0x07}},
        {"empty rich text",
         encode_richtext_record({}, {}, {}),
         {0x03, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"empty tree",
         encode_tree_record({}, {}, encode_position_arena({})),
         {0x04, 0x02, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x05, 0x01, 0x02, 0x00,
          0x01, 0x00, 0x00}},
        {"empty movable list",
         encode_movable_list_record({}, {}, {}, {}),
         {0x04, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00,
          0x00}},
    };
    for (const auto& k : cases)
        EXPECT_EQ(k.bytes, k.expected) << k.name;
}

TEST(ColumnarRecords, EmptyRecordsReadBackAsNoRows) {
    EXPECT_EQ(decode_list_ids(encode_list_ids({})), std::vector<ListIdRow>{});
    EXPECT_EQ(decode_position_arena_rows(encode_position_arena({})), std::vector<PositionRow>{});
    EXPECT_EQ(decode_op_record(encode_op_record({})), std::vector<OpRow>{});
    EXPECT_EQ(decode_delete_starts(encode_delete_starts({})), std::vector<DeleteStartRow>{});

    const Bytes positions = encode_position_arena({});
    const Bytes tree_bytes = encode_tree_record({}, {}, positions);
    auto tree = decode_tree_record(tree_bytes);
    ASSERT_TRUE(tree);
    EXPECT_TRUE(tree->node_ids.empty());
    EXPECT_TRUE(tree->nodes.empty());
    EXPECT_EQ(to_bytes(tree->positions), positions);
    EXPECT_TRUE(tree->reserved.empty());

    auto text = decode_richtext_record(encode_richtext_record({}, {}, {}));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->spans.empty() && text->keys.empty() && text->marks.empty());

    auto list = decode_movable_list_record(encode_movable_list_record({}, {}, {}, {}));
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->items.empty() && list->list_item_ids.empty() && list->element_ids.empty() &&
                list->last_set_ids.empty());
}

TEST(ColumnarRecords, RichTextKeysStayInlineUpToSevenBytes) {
    const InternalString keys[] = {InternalString("1234567"), InternalString("12345678")};
    auto text = decode_richtext_record(encode_richtext_record({}, keys, {}));
    ASSERT_TRUE(text);
    ASSERT_EQ(text->keys.size(), 2u);
    EXPECT_EQ(text->keys[0], "1234567");
    EXPECT_TRUE(text->keys[0].is_inline());
    EXPECT_EQ(text->keys[1], "12345678");
    EXPECT_FALSE(text->keys[1].is_inline());

    // Keys field: one key, the two bytes FF FE.
    const Bytes not_utf8 = {0x03, 0x04, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02, 0xFF, 0xFE, 0x00};
    EXPECT_EQ(decode_richtext_record(not_utf8).error(), SerialErrorKind::BadUtf8);
}

TEST(ColumnarRecords, MarkRecordsMustHoldExactlyThreeFields) {
    // This is a record of three fields: four empty span columns, no keys, and the count 1 for the
    // marks. The bytes of c.mark are then the whole of that one mark.
    const Bytes head = {0x03, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
    struct Case {
        const char* name;
        Bytes mark;
        SerialResult<size_t> marks;
    };
    // The accepted mark has key index 0 although there are no keys and no spans: decoding checks
    // the shape of the mark, not what it refers to. In the unknown value case, 09 stands where the
    // tag of a value is expected.
    const Case cases[] = {
        {"three fields", {0x03, 0x00, 0x00, 0x05}, 1},
        // Too few fields for the reader.
        {"two fields", {0x02, 0x00, 0x00, 0x05}, kDeserializeCustom},
        // A fourth field could not be told apart from the next mark.
        {"four fields", {0x04, 0x00, 0x00, 0x05, 0x00}, kDeserializeCustom},
        {"unknown value", {0x03, 0x00, 0x09, 0x05}, kDeserializeCustom},
        {"info missing", {0x03, 0x00, 0x00}, kUnexpectedEnd},
    };
    for (const auto& c : cases) {
        auto text = decode_richtext_record(concat(head, c.mark));
        EXPECT_EQ(map_value(text, [](const RichtextRecord& r) { return r.marks.size(); }), c.marks)
            << c.name;
    }
}

TEST(ColumnarRecords, RichTextWriterRefusesMarksThatDoNotMatchTheStyleStarts) {
    // This one row is a style start with no mark to go with it. The writer ends the process
    // instead of returning an error, so callers must pass as many marks as style starts.
    const TextSpanRow spans[] = {{0, 0, 0, 0}};
    EXPECT_DEATH(encode_richtext_record(spans, {}, {}),
                 "rich-text record: style starts and marks differ in number");
}

TEST(ColumnarRecords, TreeRecordsEndWithTheEmptyReservedField) {
    const TreeNodeIdRow ids[] = {{1, 5}};
    const TreeNodeRow nodes[] = {{0, 1, 5, 2, 0}};
    // AB is no position record, and the writer does not object: it stores the bytes behind their
    // length. The record therefore ends in 01 AB 00, the final 00 being the empty reserved field.
    const Bytes bytes = encode_tree_record(ids, nodes, Bytes{0xAB});
    EXPECT_EQ(bytes.back(), 0x00);
    EXPECT_EQ(bytes[bytes.size() - 3], 0x01);  // positions: one byte, AB
    auto tree = decode_tree_record(bytes);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->node_ids, (std::vector<TreeNodeIdRow>{{1, 5}}));
    EXPECT_EQ(tree->nodes, (std::vector<TreeNodeRow>{{0, 1, 5, 2, 0}}));
    EXPECT_TRUE(tree->reserved.empty());
}

TEST(ColumnarRecords, FramingFailures) {
    struct Case {
        const char* name;
        Bytes bytes;
        SerialResult<size_t> rows;
    };
    // A field count above the known number is accepted without the extra fields being there,
    // whereas unknown columns are skipped by their lengths and must lie inside the input. Eight
    // bytes 80 and then 10 make 16 * 2^56 = 2^60, far more than the bytes left.
    const Case cases[] = {
        {"no input", {}, kUnexpectedEnd},
        {"record of no fields", {0x00}, kDeserializeCustom},
        {"record of more fields than known", {0x02, 0x03, 0x00, 0x00, 0x00}, 0},
        {"table short of a column", {0x01, 0x02, 0x00, 0x00}, kDeserializeCustom},
        {"column passing the end", {0x01, 0x03, 0x05, 0x00}, kUnexpectedEnd},
        {"column length too long", concat({0x01, 0x03}, Bytes(10, 0xFF)),
         std::unexpected(SerialErrorKind::BadVarint)},
        {"stated length of 2^60",
         {0x01, 0x03, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x10},
         kUnexpectedEnd},
        {"unknown column skipped", {0x01, 0x04, 0x00, 0x00, 0x00, 0x01, 0xAA}, 0},
        {"unknown column passing the end",
         {0x01, 0x04, 0x00, 0x00, 0x00, 0x02, 0xAA},
         kUnexpectedEnd},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(map_value(decode_list_ids(c.bytes), [](const auto& rows) { return rows.size(); }),
                  c.rows)
            << c.name;
    }
}

TEST(ColumnarRecords, UnknownColumnsInTheMiddleOfARecordAreSkipped) {
    // node_ids with a third column; nodes must still be read from their own bytes.
    const Bytes bytes =
        concat(concat({0x04}, table({delta<uint64_t>({1}), delta<int32_t>({5}), {0xEE, 0xEE}})),
               concat(table({delta<uint64_t>({0}),
                             delta<uint64_t>({1}),
                             delta<int32_t>({5}),
                             delta<int32_t>({2}),
                             {0x01, 0x00}}),
                      {0x00, 0x00}));
    // If the column EE EE were not skipped, its bytes would be taken for the start of the nodes
    // table. The final 00 00 are the empty positions and reserved fields.
    auto tree = decode_tree_record(bytes);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->node_ids, (std::vector<TreeNodeIdRow>{{1, 5}}));
    EXPECT_EQ(tree->nodes, (std::vector<TreeNodeRow>{{0, 1, 5, 2, 0}}));
}

TEST(ColumnarRecords, ColumnsOfDifferentLengthsGiveTheShortestCountOfRows) {
    const Bytes bytes = concat(
        {0x01}, table({delta<uint64_t>({1, 2}), delta<int32_t>({3}), delta<int32_t>({4, 5, 6})}));
    EXPECT_EQ(decode_list_ids(bytes), (std::vector<ListIdRow>{{1, 3, 4}}));
    EXPECT_EQ(zip_columns<ListIdRow>(std::vector<uint64_t>{1, 2}, std::vector<int32_t>{},
                                     std::vector<int32_t>{1}),
              std::vector<ListIdRow>{});
}

TEST(ColumnarRecords, FailedWholeColumnsWriteOneLineAndFailTheField) {
    Bytes huge;  // a billion zero differences in four bytes and a value
    write_leb128(huge, zigzag_encode(1'000'000'000));
    huge.push_back(0x00);
    struct Case {
        const char* name;
        Bytes bytes;
        std::string line;
    };
    // Each failing column stands beside an empty one, yet the record fails instead of giving no
    // rows, so an empty column does not hide an error in another. A run of a billion is within the
    // limit for a single run; the last case is stopped by the limit on the column.
    const Case cases[] = {
        {"counter reaching 2^31",
         concat({0x01}, table({delta<uint64_t>({0}), delta<int64_t>({2147483648}), {}})),
         "Column Deserialize Error: RleDecodeError(\"2147483648 cannot be safely converted from "
         "i128\")\n"},
        {"run header 0", concat({0x01}, table({{0x00}, {}, {}})),
         "Column Deserialize Error: RleDecodeError(\"Invalid count\")\n"},
        {"value cut short", concat({0x01}, table({{0x01}, {}, {}})),
         "Column Deserialize Error: SerializeError(UnexpectedEnd)\n"},
        {"more values than a column may hold", concat({0x01}, table({huge, {}, {}})),
         "Column Deserialize Error: OverflowError\n"},
    };
    for (const auto& c : cases) {
        // The line on standard error carries the cause, while the caller gets only
        // DeserializeCustom. rows starts out as a success with no rows, so the check below cannot
        // pass unless the call stored an error.
        SerialResult<std::vector<ListIdRow>> rows;
        EXPECT_EQ(stderr_of([&] { rows = decode_list_ids(c.bytes); }), c.line) << c.name;
        EXPECT_EQ(rows, kDeserializeCustom) << c.name;
    }
}

TEST(ColumnarRecords, FailedPlainColumnsWriteOneLineAndFailTheField) {
    // Tree nodes whose position column states two values and holds one.
    const Bytes bytes = concat(concat({0x04}, table({{}, {}})),
                               concat(table({{}, {}, {}, {}, {0x02, 0x00}}), {0x00, 0x00}));
    SerialResult<TreeRecord> tree;
    EXPECT_EQ(stderr_of([&] { tree = decode_tree_record(bytes); }),
              "Column Deserialize Error: SerializeError(UnexpectedEnd)\n");
    EXPECT_EQ(tree.error(), SerialErrorKind::DeserializeCustom);

    // Bytes after the stated values are ignored.
    const Bytes extra = concat(concat({0x04}, table({delta<uint64_t>({1}), delta<int32_t>({5})})),
                               concat(table({delta<uint64_t>({0}),
                                             delta<uint64_t>({1}),
                                             delta<int32_t>({5}),
                                             delta<int32_t>({2}),
                                             {0x01, 0x07, 0xFF}}),
                                      {0x00, 0x00}));
    auto nodes = decode_tree_record(extra);
    ASSERT_TRUE(nodes);
    // The count 1 takes in the 07 and leaves FF unread, so the node ends in 7. The column's own
    // length, not the count, decides where the next field begins.
    EXPECT_EQ(nodes->nodes, (std::vector<TreeNodeRow>{{0, 1, 5, 2, 7}}));
}

TEST(ColumnarRecords, LazyTablesFailWhenPulledAndWriteNothing) {
    // Ops whose container column has ended and whose property column is malformed: the error
    // wins over the end.
    const Bytes bytes = concat({0x01}, table({{}, {0x00}, {}, {}}));
    // Lazy reads hand the ColumnarError itself to the caller and print nothing, unlike the tables
    // decoded as whole columns, which print it and return DeserializeCustom.
    std::string line = stderr_of([&] {
        auto reader = open_op_record(bytes);
        // Opening succeeds because the framing is sound; the bad header shows when the first row
        // is pulled. That call must read on past the ended first column, or the 00 in the second
        // would be missed.
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->next().error(), E(E::RleDecodeError{"Invalid count"}));
        EXPECT_EQ(decode_op_record(bytes).error(), E(E::RleDecodeError{"Invalid count"}));
    });
    EXPECT_EQ(line, "");
    EXPECT_EQ(decode_op_record(Bytes{0x00}).error(), E(SerialErrorKind::DeserializeCustom));

    // Strict reads: a column cut inside a run header ends; a malformed one fails.
    const Bytes cut =
        concat({0x01}, table({{0x01, 0x0E, 0x80}, {0x02, 0x00}, {0x04, 0x01}, {0x04, 0x02}}));
    // The first column yields 7 and then a header cut after 80, which counts as its end. The last
    // two columns have a second value each, but without the first two there is no second row.
    EXPECT_EQ(decode_op_record(cut), (std::vector<OpRow>{{7, 0, 1, 2}}));
    const Bytes malformed = concat(
        {0x01},
        table({concat({0x01, 0x0E}, Bytes(10, 0xFF)), {0x04, 0x00}, {0x04, 0x01}, {0x04, 0x02}}));
    // Here the second column has a second value too, but the overlong header in the first is met
    // on the second row. The error replaces the row that could already be read.
    EXPECT_EQ(decode_op_record(malformed).error(), E(SerialErrorKind::BadVarint));
}

TEST(ColumnarRecords, LazyReadsStopAtTheRowLimit) {
    Bytes huge;
    write_leb128(huge, zigzag_encode(1'000'000'000));
    huge.push_back(0x00);
    const Bytes bytes = concat({0x01}, table({huge, huge, huge, huge}));
    // Each run of a billion passes the check on single runs, so what stops this read is the limit
    // on rows. A few bytes of input could otherwise grow into a billion rows in memory.
    EXPECT_EQ(decode_op_record(bytes).error(), E(E::OverflowError{}));
}

TEST(ColumnarRecords, IdTablesNeedTwoColumns) {
    const Bytes items = table({{}, {}, {}});
    for (size_t columns : {0, 1}) {
        std::vector<Bytes> id_columns(columns);
        const Bytes bytes = concat(concat(concat({0x04}, items), concat(items, table(id_columns))),
                                   table({{}, {}}));
        EXPECT_EQ(decode_movable_list_record(bytes).error(), E(SerialErrorKind::DeserializeCustom))
            << columns;
    }
    // A third column is skipped, so the last table is read from its own bytes.
    const Bytes three =
        concat(concat(concat({0x04}, items), concat(items, table({{}, {}, {0x01}}))),
               table({delta<uint64_t>({3}), delta<uint32_t>({4})}));
    // The extra column 01 is a literal run without its value and would fail if decoded. Success
    // here shows that its bytes are passed over unread.
    auto list = decode_movable_list_record(three);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->last_set_ids, (std::vector<MovableIdRow>{{3, 4}}));
}

TEST(ColumnarFields, ByteStringsAndSpentSequences) {
    const Bytes bytes = {0x02, 0xAA, 0xBB, 0x00};
    ByteReader in(bytes);
    FieldSequence fields(in, 2);
    auto first = read_bytes_field(fields);
    ASSERT_TRUE(first && *first);
    EXPECT_EQ(to_bytes(**first), (Bytes{0xAA, 0xBB}));
    // The length 00 gives a field that is present and empty, which differs from an absent one.
    EXPECT_EQ(map_value(read_bytes_field(fields), [](auto f) { return f->size(); }), 0u);
    const auto present = [](const auto& field) { return field.has_value(); };
    // Spent: every reader reports the field absent.
    EXPECT_EQ(map_value(read_bytes_field(fields), present), false);
    // The input is used up as well, so a reader that ignored the sequence's count would report
    // UnexpectedEnd instead of an absent field.
    EXPECT_EQ(map_value(read_interned_string_field(fields), present), false);
    EXPECT_EQ(map_value(read_delta_u64_column(fields), present), false);
}

TEST(ColumnarFields, ByteVectorsNeverReserveFromTheStatedCount) {
    struct Case {
        const char* name;
        Bytes bytes;
        SerialResult<Bytes> result;
        size_t consumed;
    };
    Bytes trillion;
    write_leb128(trillion, 1'000'000'000'000);
    const size_t head = trillion.size();
    // The count of 10^12 fails only after the three bytes present have been consumed, so the
    // reader then stands at head + 3. In the first case the trailing 09 lies beyond the stated
    // count and stays unread.
    const Case cases[] = {
        {"three bytes", {0x03, 0x01, 0x02, 0x03, 0x09}, Bytes{0x01, 0x02, 0x03}, 4},
        {"empty", {0x00}, Bytes{}, 1},
        {"count of 10^12 over three bytes", concat(trillion, {0x01, 0x02, 0x03}), kUnexpectedEnd,
         head + 3},
        {"no count", {}, kUnexpectedEnd, 0},
    };
    for (const auto& c : cases) {
        ByteReader in(c.bytes);
        EXPECT_EQ(read_byte_vec_field(in), c.result) << c.name;
        EXPECT_EQ(in.position(), c.consumed) << c.name;
    }
}

TEST(ColumnarFields, ValuesAreReadInTheValueCodecsForm) {
    const Bytes bytes = {0x04, 0x03, 'a', 'b', 'c', 0x09};
    ByteReader in(bytes);
    // 04 is the tag of a string and 03 its length. The read has to stop right after c, as the next
    // one starts at 09, a tag it must refuse.
    EXPECT_EQ(read_value_field(in), VornValue::from_str("abc"));
    EXPECT_EQ(read_value_field(in), std::unexpected(SerialErrorKind::DeserializeCustom));
}

}  // namespace
}  // namespace vorn::columnar
