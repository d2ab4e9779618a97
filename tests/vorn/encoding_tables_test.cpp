// The tables of a change block (keys, positions, containers) and the op contents built from
// its values.
#include <gtest/gtest.h>

#include "tests/vorn/change_block_test_support.h"
#include "vorn/columnar/records.h"
#include "vorn/common/leb128.h"
#include "vorn/common/op_size.h"
#include "vorn/encoding/block_tables.h"
#include "vorn/encoding/op_content_codec.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace test;
using V = OpValue;
using columnar::PositionRow;

// Falls back to the general message for other error kinds, so a mismatch shows what the error was
// instead of dereferencing null.
std::string decode_error_text(const VornError& error) {
    const auto* e = error.get<VornError::DecodeError>();
    return e ? e->text : error.message();
}

// The table stores no key count: strings follow one another, each behind its length, until the
// bytes run out. An empty key is therefore legal and takes one zero byte, while an empty section
// means no keys.
TEST(KeyTable, ReadsUntilTheSectionEnds) {
    const std::vector<InternalString> keys{InternalString("a"), InternalString(""),
                                           InternalString("a key of some length")};
    EXPECT_EQ(decode_key_table(encode_key_table(keys)), keys);
    EXPECT_EQ(decode_key_table({}), std::vector<InternalString>{});
    const VornError corrupt = VornError::DecodeDataCorruptionError{};
    // The length promises two bytes and only one follows.
    EXPECT_EQ(decode_key_table(Bytes{0x02, 'a'}).error(), corrupt);
    // The length is right, but 0xC3 opens a two-byte UTF-8 sequence that never completes.
    EXPECT_EQ(decode_key_table(Bytes{0x01, 0xC3}).error(), corrupt);
}

TEST(PositionArena, PrefixCompressedRowsReadBack) {
    const std::vector<FractionalIndex> keys{position({0x50}), position({0x50, 0x80}),
                                            position({0x51})};
    const Bytes bytes = encode_position_table(keys);
    const auto rows = columnar::decode_position_arena_rows(bytes);
    ASSERT_TRUE(rows.has_value());
    // Each row is the number of leading bytes shared with the previous key, then the rest. {0x50,
    // 0x80} shares one byte with {0x50} and keeps only 0x80; {0x51} shares none and is stored
    // whole.
    EXPECT_EQ(*rows,
              (std::vector<PositionRow>{{0, Bytes{0x50}}, {1, Bytes{0x80}}, {0, Bytes{0x51}}}));
    EXPECT_EQ(decode_position_table(bytes), keys);
    // An empty list becomes zero bytes, not a table with zero rows, so the decoder has to accept
    // empty input as well.
    EXPECT_TRUE(encode_position_table({}).empty());
    EXPECT_EQ(decode_position_table({}), std::vector<FractionalIndex>{});
}

TEST(PositionArena, Failures) {
    const Bytes one{1};
    const Bytes none{};
    struct Case {
        const char* name;
        std::vector<PositionRow> rows;
        const char* text;
    };
    // A prefix may be at most as long as the previous key. The first row has no previous key, so
    // only 0 fits there. After the one-byte key, 2 is the smallest bad value, and UINT64_MAX plus
    // the one-byte rest would wrap to 0 if the two were added before the range check.
    const Case cases[] = {
        {"first prefix", {{2, one}}, "first common prefix is nonzero"},
        {"prefix past the key", {{0, one}, {2, none}}, "common prefix out of range"},
        {"a huge prefix", {{0, one}, {UINT64_MAX, one}}, "common prefix out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = decode_position_arena(c.rows);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(decode_error_text(got.error()),
                  std::string("Decode position arena failed: ") + c.text);
    }
    // A long key shared again and again stands for far more bytes than the table holds.
    const Bytes long_key(1 << 20, 0x41);
    // The first row spells out 1 MiB, and each of the 300 rows after it shares all of that and
    // adds nothing. No single key exceeds 1 MiB, yet all of them together would expand to 301 MiB,
    // so the limit has to apply to the running total.
    std::vector<PositionRow> rows{{0, long_key}};
    for (int i = 0; i < 300; ++i)
        rows.push_back({long_key.size(), none});
    const auto big = decode_position_arena(rows);
    ASSERT_FALSE(big.has_value());
    EXPECT_EQ(decode_error_text(big.error()),
              "Decode position arena failed: position length overflow");
}

TEST(PositionArena, AShortRestColumnBoundsTheRows) {
    // The table is put together by hand so that its columns can differ in length: two prefixes
    // against a single rest.
    columnar::RleEncoder<uint64_t> prefixes;
    prefixes.push(0);
    prefixes.push(1);
    Bytes table{1, 2};
    write_len_prefixed_bytes(table, std::move(prefixes).finish());
    write_len_prefixed_bytes(table, Bytes{1, 1, 0x50});  // one rest
    // The second prefix has no rest to pair with, so the result stops after one row instead of
    // failing or inventing an empty rest.
    EXPECT_EQ(decode_position_table(table), std::vector<FractionalIndex>{position({0x50})});
    // Failures in the column layer carry its own text in front, unlike the "Decode position arena
    // failed" errors, which come from the row contents.
    EXPECT_TRUE(decode_error_text(decode_position_table(Bytes{1, 1}).error())
                    .starts_with("Failed to decode Columnar: "));
}

TEST(ContainerArena, RowsAndTheirIds) {
    const std::vector<ContainerArenaRow> rows{{true, 0, 0, 1}, {false, 2, 1, -5}, {false, 9, 0, 3}};
    const Bytes bytes = encode_container_arena(rows);
    // The first byte counts the rows, and each row opens with its field count, 4. The last field
    // is zigzag coded: 1 becomes 2, -5 becomes 9 and 3 becomes 6.
    EXPECT_EQ(bytes, (Bytes{3, 4, 1, 0, 0, 2, 4, 0, 2, 1, 9, 4, 0, 9, 0, 6}));
    EXPECT_EQ(decode_container_arena(bytes), rows);
    const std::vector<PeerID> peers{5, 6};
    const std::vector<InternalString> keys{InternalString("k"), InternalString("root")};
    // The last field of a row has two meanings. For a root it indexes the keys, so 1 selects
    // "root" and the peer index goes unused; otherwise it is the counter, and the peer index
    // selects the peer, so index 1 gives peer 6. An unfamiliar type such as 9 is kept as unknown,
    // not refused.
    EXPECT_EQ(decode_container_table(bytes, peers, keys),
              (std::vector<ContainerID>{root("root", ContainerType::Map),
                                        ContainerID::normal(6, -5, ContainerType::Text),
                                        ContainerID::normal(5, 3, ContainerType::unknown(9))}));

    const VornError corrupt = VornError::DecodeDataCorruptionError{};
    // Key index 0 is already out of range when the key table is empty.
    EXPECT_EQ(container_id_from_row({true, 0, 0, 0}, peers, {}).error(), corrupt);
    // The field is signed because it doubles as a counter, so a root row can hold a negative key
    // index, which has to be refused.
    EXPECT_EQ(container_id_from_row({true, 0, 0, -1}, peers, keys).error(), corrupt);
    // Two peers allow the indexes 0 and 1 only.
    EXPECT_EQ(container_id_from_row({false, 0, 2, 0}, peers, keys).error(), corrupt);
}

TEST(ContainerArena, MalformedRowsAreColumnarErrors) {
    // In the last input the five counter bytes decode to 2^32, the smallest value that no longer
    // fits in 32 bits.
    const Bytes inputs[] = {
        {1, 3, 1, 0, 0, 0},                             // three fields
        {1, 4, 2, 0, 0, 0},                             // a root byte of 2
        {1, 4, 1, 0, 0},                                // ends early
        {2, 4, 1, 0, 0, 0},                             // fewer rows than counted
        {1, 4, 0, 0, 0, 0x80, 0x80, 0x80, 0x80, 0x10},  // a counter past 32 bits
    };
    for (const Bytes& input : inputs) {
        const auto got = decode_container_arena(input);
        ASSERT_FALSE(got.has_value());
        EXPECT_TRUE(decode_error_text(got.error()).starts_with("Failed to decode Columnar: "))
            << decode_error_text(got.error());
    }
    // A count of 2^40 with no rows behind it. Allocating by the count before reading would request
    // space for all of them.
    Bytes huge;
    write_leb128(huge, uint64_t{1} << 40);
    EXPECT_FALSE(decode_container_arena(huge).has_value());
}

// op_content_from_value over peers [1, 2], keys ["a", "b"] and one position.
struct ContentFixture {
    // Inserted text and values go into this arena and the op keeps slices of it, so tests look up
    // list values here.
    SharedArena arena;
    const std::vector<PeerID> peers{1, 2};
    const std::vector<InternalString> keys{InternalString("a"), InternalString("b")};
    const std::vector<FractionalIndex> positions{position({0x80})};
    // Rows are peer index, counter and signed length: {1, 4, 2} stands for the id {2, 4} with
    // length 2. Declared before deletes, which is initialised from it.
    std::vector<columnar::DeleteStartRow> delete_rows{{1, 4, 2}, {0, 9, -1}};
    // The cursor moves on with each DeleteRange built and is never reset, so within one fixture
    // the order of such build calls decides which row each gets.
    DeleteStartCursor deletes{delete_rows};

    // The meaning of prop depends on the container: a position for text and lists, an index into
    // keys for maps, and a plain number carried along for unknown containers.
    Result<OpContent, VornError> build(ContainerType type, OpValue value, int32_t prop = 0,
                                       ID op_id = {1, 10}) {
        const ContainerID container = ContainerID::normal(3, 0, type);
        return op_content_from_value(container, std::move(value), deletes, arena,
                                     {peers, keys, positions}, prop, op_id);
    }
};

TEST(OpContentFromValue, BuildsEachPairing) {
    ContentFixture f;
    const auto list = [](std::vector<VornValue> v) { return V::Nested{VornValue::from_list(v)}; };
    EXPECT_EQ(f.build(ContainerType::Text, V::Null{}), OpContent(L(L::StyleEnd{})));
    // The anchor stores a length, not an end: starting at prop 4 with length 3, the style ends at
    // 7. The info byte 2 is passed through.
    EXPECT_EQ(f.build(ContainerType::Text,
                      V::StyleAnchor{2, 3, InternalString("b"), VornValue::null()}, 4),
              OpContent(L(
                  L::StyleStart{4, 7, InternalString("b"), VornValue::null(), TextStyleInfo(2)})));
    // Deletes take the delete rows in op order; a third finds none.
    EXPECT_EQ(f.build(ContainerType::Text, V::DeleteRange{}, 6),
              OpContent(L(L::Delete{{{2, 4}, {6, 2}}})));
    // Takes the second row, {0, 9, -1}: index 0 is peer 1, and the negative length is kept as it
    // is.
    EXPECT_EQ(f.build(ContainerType::List, V::DeleteRange{}, 1),
              OpContent(L(L::Delete{{{1, 9}, {1, -1}}})));
    EXPECT_EQ(f.build(ContainerType::List, V::DeleteRange{}).error(),
              VornError(VornError::DecodeDataCorruptionError{}));

    const auto text = f.build(ContainerType::Text, V::Str{"h\xC3\xA9"}, 2);
    ASSERT_TRUE(text.has_value());
    const auto* insert = text->get<ListOpContent>()->get<L::InsertText>();
    EXPECT_EQ(insert->slice.as_str(), "h\xC3\xA9");
    // The text is three bytes but two code points, and the length counts code points.
    EXPECT_EQ(insert->unicode_len, 2u);
    EXPECT_EQ(insert->pos, 2u);

    const auto values = f.build(ContainerType::MovableList, list({VornValue::from_i64(1)}), 3);
    ASSERT_TRUE(values.has_value());
    const auto* insert_values = values->get<ListOpContent>()->get<L::Insert>();
    // The op holds only a range in the arena, so the inserted values are checked by looking that
    // range up.
    EXPECT_EQ(f.arena.get_values(insert_values->slice.start, insert_values->slice.end),
              std::vector<VornValue>{VornValue::from_i64(1)});
    EXPECT_EQ(insert_values->pos, 3u);

    // The element id is put together from the value: peer index 1 gives peer 2 and the 8 is kept,
    // making {8, 2}. The source 2 comes from the value and the target 5 from prop.
    EXPECT_EQ(f.build(ContainerType::MovableList, V::ElementMove{2, 1, 8}, 5),
              OpContent(L(L::Move{2, {8, 2}, 5})));
    EXPECT_EQ(f.build(ContainerType::MovableList, V::ElementSet{0, 8, VornValue::from_i64(2)}),
              OpContent(L(L::Set{{8, 1}, VornValue::from_i64(2)})));
    // A deleted entry is a MapSet without a value; prop 0 picks the key "a".
    EXPECT_EQ(f.build(ContainerType::Map, V::DeleteEntry{}, 0),
              OpContent(MapSet{InternalString("a"), std::nullopt}));
    EXPECT_EQ(f.build(ContainerType::Map, V::Nested{VornValue::from_i64(5)}, 1),
              OpContent(MapSet{InternalString("b"), VornValue::from_i64(5)}));
    // Counters hold doubles, so an integer is converted on the way in.
    EXPECT_EQ(f.build(ContainerType::Counter, V::I64{-3}),
              OpContent(FutureContent(FutureContent::Counter{-3.0})));
    EXPECT_EQ(f.build(ContainerType::Counter, V::F64{0.25}),
              OpContent(FutureContent(FutureContent::Counter{0.25})));

    // An unknown container keeps the value, with its bytes copied out of the block.
    Bytes block_bytes{1, 2, 3};
    const auto unknown = f.build(ContainerType::unknown(12), V::Binary{block_bytes}, -2);
    // Overwriting the source after the build exposes a borrowed value: had the op kept a view, it
    // would now read zeros instead of 1, 2, 3.
    block_bytes.assign(3, 0);
    EXPECT_EQ(unknown,
              OpContent(FutureContent(FutureContent::Unknown{
                  -2, std::make_shared<const OwnedOpValue>(OwnedOpValue::Binary{{1, 2, 3}})})));
}

TEST(OpContentFromValue, UnknownContentsAreOneAtomOfSix) {
    const Op op{FutureContent(FutureContent::Unknown{
                    0, std::make_shared<const OwnedOpValue>(OwnedOpValue::Str{"x"})}),
                0, ContainerIdx::from_type_and_slot(ContainerType::unknown(7), 0)};
    // One atom even though the content carries a string, so the payload does not influence the
    // op's length.
    EXPECT_EQ(op_atom_len(op), 1u);
    EXPECT_EQ(estimate_storage_size(op), 6u);
}

TEST(OpContentFromValue, TreeOps) {
    ContentFixture f;
    // On failure this returns an empty TreeOp, so the caller's comparison reports a mismatch
    // instead of dereferencing nothing. On success the first star follows the pointer from get and
    // the second the TreeOpRef.
    const auto tree = [&](V::TreeMovePeer move, ID op_id) {
        const auto got = f.build(ContainerType::Tree, move, 0, op_id);
        EXPECT_TRUE(got.has_value());
        return got ? **got->get<TreeOpRef>() : TreeOp{};
    };
    const V::TreeParent parent{1, 4};
    // The target is peers[0] with counter 10, or {1, 10}, the same as the op id. That equality is
    // what makes it a create. The parent's peer index 1 resolves to peer 2.
    EXPECT_EQ(tree({0, 10, 0, parent}, {1, 10}),
              (TreeOp{TreeOp::Kind::Create, {1, 10}, TreeID{2, 4}, position({0x80})}));
    // Target {1, 11} differs from the op id {1, 10}, so this is a move; an absent parent stays
    // absent in the result.
    EXPECT_EQ(tree({0, 11, 0, std::nullopt}, {1, 10}),
              (TreeOp{TreeOp::Kind::Move, {1, 11}, std::nullopt, position({0x80})}));

    // The deleted root as parent is a delete, whatever the position index says.
    ContentFixture g;
    // The deleted root is recognised by its peer, kPeerIdMax, together with counter INT32_MAX. The
    // fixture's own peers lack that id, so this case calls op_content_from_value directly instead
    // of build.
    const std::vector<PeerID> with_max{1, kPeerIdMax};
    const auto del =
        op_content_from_value(ContainerID::normal(3, 0, ContainerType::Tree),
                              V::TreeMovePeer{0, 5, 99, V::TreeParent{1, INT32_MAX}}, g.deletes,
                              g.arena, {with_max, g.keys, g.positions}, 0, {1, 10});
    ASSERT_TRUE(del.has_value());
    EXPECT_EQ(**del->get<TreeOpRef>(),
              (TreeOp{TreeOp::Kind::Delete, {1, 5}, kDeletedTreeRoot, std::nullopt}));
    // With a single position, index 1 is out of range, and in a move the index is checked, unlike
    // the 99 in the delete above.
    EXPECT_EQ(f.build(ContainerType::Tree, V::TreeMovePeer{0, 5, 1, std::nullopt}).error(),
              VornError(VornError::DecodeDataCorruptionError{}));
}

TEST(OpContentFromValue, RefusedPairings) {
    struct Case {
        const char* name;
        ContainerType type;
        OpValue value;
        int32_t prop;
    };
    // Several rows sit right at a limit: both the peer and key tables have two entries, so 2 is
    // the first bad index. Others differ from an accepted pairing only in the value: a list takes
    // a nested list but not a nested map, and a counter takes I64 and F64 but not I32.
    const Case cases[] = {
        {"text nested", ContainerType::Text, V::Nested{VornValue::null()}, 0},
        {"list of a map", ContainerType::List, V::Nested{VornValue::from_map({})}, 0},
        {"list move", ContainerType::List, V::ElementMove{0, 0, 0}, 0},
        {"list bool", ContainerType::List, V::True{}, 0},
        {"map string", ContainerType::Map, V::Str{"x"}, 0},
        {"map key past the table", ContainerType::Map, V::DeleteEntry{}, 2},
        {"map negative key", ContainerType::Map, V::DeleteEntry{}, -1},
        {"tree indexed move", ContainerType::Tree, V::IndexedMove{0, 0, 0}, 0},
        {"tree target peer", ContainerType::Tree, V::TreeMovePeer{2, 0, 0, std::nullopt}, 0},
        {"counter i32", ContainerType::Counter, V::I32{1}, 0},
        {"movable set peer", ContainerType::MovableList, V::ElementSet{2, 0, {}}, 0},
        {"movable container index", ContainerType::MovableList, V::ContainerIdx{0}, 0},
        {"text unknown kind", ContainerType::Text, V::Unknown{20, {}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case keeps arena contents and the delete cursor from carrying
        // over.
        ContentFixture f;
        EXPECT_EQ(f.build(c.type, c.value, c.prop).error(),
                  VornError(VornError::DecodeDataCorruptionError{}));
    }
}

}  // namespace
}  // namespace vorn
