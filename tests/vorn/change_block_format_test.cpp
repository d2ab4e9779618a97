// The byte layout of a block and the errors of its header, frame and change decoding.
#include <gtest/gtest.h>

#include "tests/vorn/change_block_test_support.h"
#include "vorn/columnar/bool_rle.h"
#include "vorn/columnar/delta_of_delta.h"
#include "vorn/columnar/records.h"
#include "vorn/columnar/rle.h"
#include "vorn/common/leb128.h"
#include "vorn/encoding/block_tables.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// A block's thirteen fields, to be changed one by one and assembled again.
struct Parts {
    // The fields stand in the order of the encoded block: five numbers, then eight sections. The
    // aggregate initialization in of() depends on this order.
    uint32_t counter_start = 0;
    uint32_t counter_len = 0;
    uint32_t lamport_start = 0;
    uint32_t lamport_len = 0;
    uint32_t n_changes = 1;
    Bytes header, change_meta, cids, keys, positions, ops, delete_id_starts, values;

    static Parts of(ByteSpan bytes) {
        const EncodedBlock b = *decode_block_sections(bytes);
        const auto copy = [](ByteSpan s) { return Bytes(s.begin(), s.end()); };
        return {b.counter_start, b.counter_len,     b.lamport_start,     b.lamport_len,
                b.n_changes,     copy(b.header),    copy(b.change_meta), copy(b.cids),
                copy(b.keys),    copy(b.positions), copy(b.ops),         copy(b.delete_id_starts),
                copy(b.values)};
    }

    // Writes the five numbers as LEB128 and then the eight sections, each with a length prefix
    // taken from its present size. A test can therefore damage the inside of a section while the
    // frame around it stays whole, and the error comes from the section's own decoder.
    Bytes assemble() const {
        Bytes out;
        for (const uint32_t n : {counter_start, counter_len, lamport_start, lamport_len, n_changes})
            write_leb128(out, n);
        for (const Bytes* s :
             {&header, &change_meta, &cids, &keys, &positions, &ops, &delete_id_starts, &values})
            write_len_prefixed_bytes(out, *s);
        return out;
    }
};

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes leb(uint64_t v) {
    Bytes out;
    write_leb128(out, v);
    return out;
}

// The count comes first as LEB128, then eight bytes per peer with the low byte first. The ids are
// not compressed, so a table of one peer takes nine bytes.
Bytes peers_of(std::initializer_list<PeerID> peers) {
    Bytes out = leb(peers.size());
    for (const PeerID p : peers) {
        for (int b = 0; b < 8; ++b)
            out.push_back(static_cast<uint8_t>(p >> (8 * b)));
    }
    return out;
}

// finish() is called on an rvalue, so the encoder is moved from and must not be used again; the
// same goes for the helpers below.
Bytes bools(std::initializer_list<bool> values) {
    columnar::BoolRleEncoder e;
    for (const bool v : values)
        e.push(v);
    return std::move(e).finish();
}

Bytes rle(std::initializer_list<uint64_t> values) {
    columnar::RleEncoder<uint64_t> e;
    for (const uint64_t v : values)
        e.push(v);
    return std::move(e).finish();
}

Bytes dod(std::initializer_list<int64_t> values) {
    columnar::DeltaOfDeltaEncoder e;
    // A push can fail, so a value that cannot be encoded shows up as a test failure here and not
    // as an odd stream later.
    for (const int64_t v : values)
        EXPECT_TRUE(e.push(v).has_value());
    return std::move(e).finish();
}

// A header for n changes of peer 1 with the given lengths, deps only on self, lamports 0.
Bytes plain_header(std::initializer_list<uint64_t> lengths, size_t n) {
    // The lengths follow the peer table directly, without a count. The decoder expects n - 1 of
    // them, since the last length is what remains of counter_len.
    Bytes out = peers_of({1});
    for (const uint64_t len : lengths)
        write_leb128(out, len);
    std::vector<bool> flags(n, false);
    columnar::BoolRleEncoder on_self;
    columnar::RleEncoder<uint64_t> dep_lens;
    columnar::DeltaOfDeltaEncoder lamports;
    for (size_t i = 0; i < n; ++i) {
        on_self.push(false);
        dep_lens.push(0);
        // Like the lengths, the lamports are written for all changes but the last, whose lamport
        // follows from lamport_start, lamport_len and its own length.
        if (i + 1 < n) {
            EXPECT_TRUE(lamports.push(0).has_value());
        }
    }
    // The order of the streams is fixed: self flags, dep counts, dep peer indexes, dep counters,
    // lamports. An empty delta-of-delta stream still takes two bytes, so it has to be written even
    // when it holds no values.
    return cat({out, std::move(on_self).finish(), std::move(dep_lens).finish(), rle({}), dod({}),
                std::move(lamports).finish()});
}

// Gives the bare text of a DecodeError, without the wrapping that message() adds. A header that
// decodes by mistake is reported here and then also fails the caller's comparison through the
// empty string.
std::string error_text(const Result<ChangesBlockHeader, VornError>& r) {
    EXPECT_FALSE(r.has_value());
    if (r) return "";
    const auto* e = r.error().get<VornError::DecodeError>();
    return e ? e->text : r.error().message();
}

TEST(ChangeBlockFormat, OneMapDeleteBlockBytes) {
    SharedArena arena;
    const ContainerIdx map = arena.register_container(root("m", ContainerType::Map));
    // A MapSet without a value is a delete, which is why the expected row carries the DeleteEntry
    // type and the values section is empty.
    const Bytes bytes = encode_block(
        arena, {make_change({1, 0}, 0, {}, {Op{MapSet{InternalString("a"), {}}, 0, map}})});
    // The section lengths can be checked by hand. The header is 0x10 = 16 bytes: nine for the peer
    // table, one for the flag, two for the dep lengths, two for the dep counters and two for the
    // lamports; the empty dep peer stream adds none. The ops are 0x0E = 14 bytes: two of table
    // head and four columns of three. The op's key enters the key table before the root's name, so
    // prop is 0 and the container's key is 1, and a change in that order would alter both.
    const Bytes expected = {
        0x00, 0x01, 0x00, 0x01, 0x01,                    // counter 0 + 1, lamport 0 + 1, one change
        0x10,                                            // header
        0x01, 0x01, 0,    0,    0,    0,    0,    0, 0,  // one peer: 1
        0x01,                                            // dep_on_self: a run of one false
        0x01, 0x00,                                      // dep lengths: a literal run of [0]
        0x00, 0x00,                                // dep counters: no head, no bits (no dep peers)
        0x00, 0x00,                                // lamports: none
        0x05, 0x01, 0x00, 0x00,                    // change meta: timestamps [0]
        0x01, 0x00,                                // message lengths [0]
        0x06, 0x01, 0x04, 0x01, 0x00, 0x00, 0x02,  // cids: one root map named key 1
        0x04, 0x01, 'a',  0x01, 'm',               // keys: the op's key, then the root's name
        0x00,                                      // positions
        0x0E, 0x01, 0x04,                          // ops: one table of four columns
        0x02, 0x01, 0x00,                          // container_index [0]
        0x02, 0x01, 0x00,                          // prop [0]
        0x02, 0x01, 0x08,                          // value_type [DeleteEntry]
        0x02, 0x01, 0x01,                          // len [1]
        0x00,                                      // delete_id_starts
        0x00,                                      // values
    };
    EXPECT_EQ(bytes, expected);
}

TEST(ChangeBlockFormat, SectionsOfASampleBlock) {
    SharedArena arena;
    const Bytes bytes = encode_block(arena, SampleBlock().build(arena));
    const auto block = decode_block_sections(bytes);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->counter_start, 100u);
    EXPECT_EQ(block->counter_len, 42u);
    EXPECT_EQ(block->lamport_start, 50u);
    // The lamport range runs to the end of the last change and not to its start: 211 - 50 = 161.
    EXPECT_EQ(block->lamport_len, 200u + 11 - 50);
    EXPECT_EQ(block->n_changes, 3u);
    // The sections are views into the input, and the values come last, so their end is the end of
    // the block. The input must outlive the decoded sections.
    EXPECT_EQ(block->values.data() + block->values.size(), bytes.data() + bytes.size());

    // Positions: [0x50 0x80], [0x50 0x81 0x80] once each, the second sharing one byte.
    const auto rows = columnar::decode_position_arena_rows(block->positions);
    ASSERT_TRUE(rows.has_value());
    ASSERT_EQ(rows->size(), 2u);
    EXPECT_EQ((*rows)[0], (columnar::PositionRow{0, Bytes{0x50, 0x80}}));
    EXPECT_EQ((*rows)[1], (columnar::PositionRow{1, Bytes{0x81, 0x80}}));

    // Peers: the block's, then in op order (deletes, moves, sets, tree targets and parents,
    // the deleted root), then the containers', then the deps'.
    const auto header = decode_block_header(*block);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->peers, (std::vector<PeerID>{7, 3, 6, kPeerIdMax, 5, 4}));

    // Trailing bytes after the thirteenth field are ignored.
    Bytes longer = bytes;
    longer.push_back(0xAA);
    EXPECT_TRUE(decode_block_header_bytes(longer).has_value());
}

TEST(ChangeBlockFormat, ABlockWithoutTreesOrDeletesHasEmptySections) {
    SharedArena arena;
    OpBuilder b{arena};
    const Bytes bytes = encode_block(
        arena, {make_change({2, 0}, 0, {}, {b.text(0, root("t", ContainerType::Text), 0, "x")})});
    // Both sections still have their place and a zero length prefix in the frame, because the
    // fields are found by order alone.
    const EncodedBlock block = *decode_block_sections(bytes);
    EXPECT_TRUE(block.positions.empty());
    EXPECT_TRUE(block.delete_id_starts.empty());
}

TEST(ChangeBlockFormat, CounterIncrementsAreIntegersWhenSmallAndWhole) {
    struct Case {
        double value;
        uint8_t value_type;
    };
    // Kind 3 is the integer form and 4 the floating one. The limit lies between 134217727, which
    // is 2^27 - 1, and 2^27 itself. A fraction, infinity and NaN have no integer form and must
    // take kind 4 as well.
    for (const Case c : {Case{2.0, 3}, Case{-3.0, 3}, Case{134217727, 3}, Case{134217728, 4},
                         Case{0.5, 4}, Case{INFINITY, 4}, Case{NAN, 4}}) {
        SharedArena arena;
        OpBuilder b{arena};
        const Op op = b.content(0, ContainerID::normal(1, 0, ContainerType::Counter),
                                FutureContent(FutureContent::Counter{c.value}));
        const Bytes bytes = encode_block(arena, {make_change({1, 0}, 0, {}, {op})});
        // The kind is read from the raw ops table, since a decoded counter value would not show
        // which form was stored.
        const auto rows = columnar::decode_op_record(decode_block_sections(bytes)->ops);
        ASSERT_TRUE(rows.has_value());
        EXPECT_EQ(rows->at(0).value_kind, c.value_type) << c.value;
    }
}

TEST(ChangeBlockFormat, SelfDepIsOnlyAFlag) {
    SharedArena arena;
    OpBuilder b{arena};
    const ContainerID text = root("t", ContainerType::Text);
    // The dep on the block's own peer is written as a flag whatever its counter, and read back
    // as the counter just before the change.
    const std::vector<Change> changes{
        make_change({1, 10}, 3, Frontiers::from_ids({{1, 4}, {2, 8}}), {b.text(10, text, 0, "a")})};
    const auto header = decode_block_header_bytes(encode_block(arena, changes));
    ASSERT_TRUE(header.has_value());
    // The change starts at 10, so its self dep reads back as 10 - 1 = 9 and the 4 given above is
    // lost. The dep on peer 2 keeps its counter 8.
    EXPECT_EQ(header->deps[0], Frontiers::from_ids({{1, 9}, {2, 8}}));
    // The block's own peer always takes the first entry; the self dep needs none of its own.
    EXPECT_EQ(header->peers, (std::vector<PeerID>{1, 2}));
}

struct HeaderCase {
    const char* name;
    Parts parts;
    const char* text;
};

TEST(ChangeBlockFormat, HeaderErrors) {
    const Bytes one_peer = peers_of({1});
    // The streams of a single change without deps: one false flag, one dep count of 0, and empty
    // dep peers, dep counters and lamports.
    const Bytes no_deps = cat({bools({false}), rle({0}), rle({}), dod({}), dod({})});
    // With the default lamport_len of 1, a single change of one counter gets lamport 0 + 1 - 1 =
    // 0, so rows about other fields do not trip over the lamport check.
    const auto parts = [](uint32_t counter_start, uint32_t counter_len, uint32_t n, Bytes header,
                          uint32_t lamport_len = 1) {
        Parts p;
        p.counter_start = counter_start;
        p.counter_len = counter_len;
        p.lamport_len = lamport_len;
        p.n_changes = n;
        p.header = std::move(header);
        return p;
    };
    // A row is valid up to the field it damages, since the first check that fails decides the
    // text. A count of 2^61 peers at eight bytes each is 2^64 bytes, past 64 bits. Lengths
    // 0x7FFFFFFF and 1 add up to 2^31, one more than a signed 32-bit counter holds. The start
    // 0x80000000 is the smallest such counter, so a self dep at start - 1 cannot exist. With
    // lamport_len 0 the last lamport would be 0 + 0 - 1.
    const HeaderCase cases[] = {
        {"no changes", parts(0, 0, 0, cat({one_peer, no_deps})),
         "Decode block error: empty change block"},
        {"no peers", parts(0, 1, 1, leb(0)), "Decode block error: invalid peer table"},
        {"peer table beyond the header", parts(0, 1, 1, cat({leb(2), Bytes(8, 0)})),
         "Decode block error: invalid peer table"},
        {"peer count of 2^61", parts(0, 1, 1, leb(uint64_t{1} << 61)),
         "Decode block error: peer length overflow"},
        {"peer count cut short", parts(0, 1, 1, {0x80}),
         "Decode block error failed to fill whole buffer"},
        {"peer count past 64 bits",
         parts(0, 1, 1, Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}),
         "Decode block error The number being read is larger than can be represented"},
        {"lengths add past 32 bits", parts(0, 1, 3, cat({one_peer, leb(0x7FFFFFFF), leb(1)})),
         "Decode block error: counter length overflow"},
        {"last length does not fit", parts(0, 1, 2, cat({one_peer, leb(0x80000000)})),
         "Decode block error: invalid counter length"},
        {"dep streams missing", parts(0, 1, 1, one_peer), "Decode block error: invalid deps"},
        {"fewer dep peers than dep lengths",
         parts(0, 1, 1, cat({one_peer, bools({false}), rle({2}), rle({0}), dod({5, 6})})),
         "Decode block error: invalid deps"},
        {"more deps than the header could hold",
         parts(0, 1, 1, cat({one_peer, bools({false}), rle({1000}), rle({0}), dod({})})),
         "Decode block error: invalid deps"},
        {"self dep before the smallest counter",
         parts(0x80000000, 1, 1,
               cat({one_peer, bools({true}), rle({0}), rle({}), dod({}), dod({})})),
         "Decode block error: invalid self dependency"},
        {"dep peer outside the table",
         parts(0, 1, 1, cat({one_peer, bools({false}), rle({1}), rle({1}), dod({3}), dod({})})),
         "Decode block error: invalid peer index"},
        {"counters pass the largest",
         parts(0x7FFFFFFF, 2, 2,
               cat({one_peer, leb(1), bools({false, false}), rle({0, 0}), rle({}), dod({}),
                    dod({0})})),
         "Decode block error: counter overflow"},
        {"lamport stream missing",
         parts(0, 2, 2,
               cat({one_peer, leb(1), bools({false, false}), rle({0, 0}), rle({}), dod({})})),
         "Decode block error: invalid lamport"},
        {"first lamport other than lamport_start",
         parts(0, 2, 2,
               cat({one_peer, leb(1), bools({false, false}), rle({0, 0}), rle({}), dod({}),
                    dod({32})}),
               8),
         "Decode block error: invalid lamport"},
        {"last lamport below zero", parts(0, 1, 1, cat({one_peer, no_deps}), 0),
         "Decode block error: invalid lamport"},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(error_text(decode_block_header_bytes(c.parts.assemble())), c.text);
    }
}

TEST(ChangeBlockFormat, HeaderOfOneChangeAndOfSharedDeps) {
    Parts p;
    p.counter_start = 10;
    p.counter_len = 4;
    p.lamport_start = 20;
    p.lamport_len = 6;
    // The dep count of 2 leaves out the self dep, which the flag alone carries. Both peer indexes
    // are 1 and so name the second table entry, peer 2. The lamport stream is empty because the
    // lamport of a sole change is derived.
    p.header = cat({peers_of({1, 2}), bools({true}), rle({2}), rle({1, 1}), dod({5, 9}), dod({})});
    const auto header = decode_block_header_bytes(p.assemble());
    ASSERT_TRUE(header.has_value()) << debug(header.error());
    // The second entry is the end of the change, 10 + 4, so there is always one more counter than
    // there are changes.
    EXPECT_EQ(header->counters, (std::vector<Counter>{10, 14}));
    // Counted back from the end of the range: 20 + 6 - 4 = 22. A sole change may thus lie above
    // lamport_start.
    EXPECT_EQ(header->lamports, (std::vector<Lamport>{22}));
    // Two deps on peer 2 keep the larger counter.
    EXPECT_EQ(header->deps[0], Frontiers::from_ids({{1, 9}, {2, 9}}));
}

TEST(ChangeBlockFormat, FrameErrors) {
    SharedArena arena;
    const Bytes bytes = encode_block(arena, SampleBlock().build(arena));
    // Four bytes carry 28 bits, so the 0x10 in the fifth stands for 2^32, one past what a 32-bit
    // field can hold.
    const Bytes bad_varint{0x80, 0x80, 0x80, 0x80, 0x10};
    // Nothing at all, one byte missing at the very end, and a number that is too large. The first
    // two give the same text, as both run out of input.
    for (const Bytes& input : {Bytes{}, Bytes(bytes.begin(), bytes.end() - 1), bad_varint}) {
        const bool end = input != bad_varint;
        const std::string text = std::string("Decode block error ") +
                                 (end ? "Hit the end of buffer, expected more data"
                                      : "Found a varint that didn't terminate. Is the usize too "
                                        "big for this platform?");
        EXPECT_EQ(error_text(decode_block_header_bytes(input)), text);
        SharedArena target;
        const auto changes = decode_block(target, input);
        ASSERT_FALSE(changes.has_value());
        // decode_block passes on the frame error as the header decoder gives it; message() then
        // adds the outer wrapping.
        EXPECT_EQ(changes.error(), VornError(VornError::DecodeError{text}));
        EXPECT_EQ(changes.error().message(), "Decode error: (" + text + ")");
    }
}

// Blocks of peer 1 whose ops are rows over one root text container.
struct RowsCase {
    const char* name;
    uint32_t n_changes;
    // This list does not own its values: they live as long as the table or the call expression it
    // was written in, so a RowsCase must not be copied to outlive that.
    std::initializer_list<uint64_t> lengths;  // of all changes but the last
    uint32_t counter_len;
    std::vector<columnar::OpRow> rows;
    Bytes values;
    std::vector<size_t> ops_per_change;  // empty: the block is corrupt
};

// The lengths are passed apart from n so that a test can give too few of them. The message bytes
// follow the two streams as one piece with no length of their own; the lengths alone say where
// each message ends.
Bytes change_meta(uint32_t n, const std::vector<uint64_t>& message_lens, Bytes messages) {
    columnar::DeltaOfDeltaEncoder times;
    columnar::RleEncoder<uint32_t> lens;
    for (uint32_t i = 0; i < n; ++i)
        EXPECT_TRUE(times.push(0).has_value());
    for (const uint64_t len : message_lens)
        lens.push(static_cast<uint32_t>(len));
    return cat({std::move(times).finish(), std::move(lens).finish(), messages});
}

Parts rows_block(const RowsCase& c) {
    Parts p;
    p.counter_len = c.counter_len;
    // Roomy enough for the rows used here: the last change gets lamport 100 minus its length,
    // which stays above zero.
    p.lamport_len = 100;
    p.n_changes = c.n_changes;
    p.header = plain_header(c.lengths, c.n_changes);
    p.change_meta = change_meta(c.n_changes, std::vector<uint64_t>(c.n_changes, 0), {});
    // One root text container; the last 0 is the index of its name in the key table, the "t" set
    // below.
    const ContainerArenaRow text{true, ContainerType::Text.to_byte(), 0, 0};
    p.cids = encode_container_arena(std::span(&text, 1));
    p.keys = {0x01, 't'};
    p.ops = columnar::encode_op_record(c.rows);
    p.values = c.values;
    return p;
}

TEST(ChangeBlockDecode, OpsFillTheirChangesExactly) {
    const columnar::OpRow end{0, 0, 0, 1};  // a style end: no value, one counter
    const columnar::OpRow two{0, 0, 5, 2};  // a text insert of two characters
    const Bytes ab{0x02, 'a', 'b'};
    // Ops must cover the counters of each change without a gap or an overlap. In the row across
    // two changes, the insert of two starts at 0 while the first change ends at 1. 0xFFFFFFFF is
    // -1 as a signed 32-bit number, so that change would end before it starts. The style end takes
    // one counter, so a row length of 2 contradicts it. Container index 1 is refused as the table
    // has one entry.
    const RowsCase cases[] = {
        {"one op per change", 2, {1}, 2, {end, end}, {}, {1, 1}},
        {"an empty change between", 3, {1, 0}, 2, {end, end}, {}, {1, 0, 1}},
        {"no ops and no counters", 2, {0}, 0, {}, {}, {0, 0}},
        {"no ops for a counter", 1, {}, 1, {}, {}, {}},
        {"an op short of the end", 1, {}, 2, {end}, {}, {}},
        {"an op across two changes", 2, {1}, 3, {two, end}, ab, {}},
        {"an op past the last change", 1, {}, 1, {end, end}, {}, {}},
        {"a row length that is not the op's", 1, {}, 2, {{0, 0, 0, 2}}, {}, {}},
        {"a change that ends before it starts", 2, {0xFFFFFFFF}, 1, {end, end}, {}, {}},
        {"a container index at the table's end", 1, {}, 1, {{1, 0, 0, 1}}, {}, {}},
        {"a value beyond the values", 1, {}, 2, {two}, {0x02, 'a'}, {}},
    };
    for (const RowsCase& c : cases) {
        SCOPED_TRACE(c.name);
        SharedArena arena;
        const auto changes = decode_block(arena, rows_block(c).assemble());
        // An empty list marks a corrupt row. A valid block without ops is told apart by its zeros,
        // {0, 0}, one per change.
        if (c.ops_per_change.empty()) {
            ASSERT_FALSE(changes.has_value());
            // Damage in the ops gives the plain corruption error, without the texts that the
            // header and frame errors carry.
            EXPECT_EQ(changes.error(), VornError(VornError::DecodeDataCorruptionError{}));
            continue;
        }
        ASSERT_TRUE(changes.has_value()) << debug(changes.error());
        ASSERT_EQ(changes->size(), c.ops_per_change.size());
        for (size_t i = 0; i < changes->size(); ++i)
            EXPECT_EQ((*changes)[i].ops.size(), c.ops_per_change[i]) << i;
    }
}

TEST(ChangeBlockDecode, CommitMessages) {
    const columnar::OpRow end{0, 0, 0, 1};
    struct Case {
        const char* name;
        std::vector<uint64_t> lens;
        Bytes bytes;
        bool ok;
    };
    // The lengths cut the joined bytes in order: 2 and 3 split "abcde" into "ab" and "cde".
    // Lengths 2 and 4 ask for six bytes where three are left. In the UTF-8 row the second message
    // is the lone byte 0xFF, which no valid text contains.
    const Case cases[] = {
        {"two messages", {2, 3}, {'a', 'b', 'c', 'd', 'e'}, true},
        {"none and one", {0, 1}, {'x'}, true},
        {"a length past the bytes", {2, 4}, {'a', 'b', 'c'}, false},
        {"not UTF-8", {1, 1}, {'a', 0xFF}, false},
        {"fewer lengths than changes", {1}, {'a'}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parts p = rows_block({"", 2, {1}, 2, {end, end}, {}, {}});
        p.change_meta = change_meta(2, c.lens, c.bytes);
        SharedArena arena;
        const auto changes = decode_block(arena, p.assemble());
        ASSERT_EQ(changes.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(changes.error(), VornError(VornError::DecodeDataCorruptionError{}));
            continue;
        }
        std::string all;
        for (const Change& change : *changes) {
            // A length of 0 must decode to no message and not to an empty one: the expected text
            // is "x|", where an empty message would give "|x|".
            if (change.message) all += *change.message + "|";
        }
        // The std::string on the right makes this compare the text of the names and not two
        // pointers.
        EXPECT_EQ(all, c.name == std::string("two messages") ? "ab|cde|" : "x|");
    }
}

TEST(ChangeBlockDecode, TimesTheEncoderCouldNotWriteAgainAreRefused) {
    const columnar::OpRow end{0, 0, 0, 1};
    // The change_meta bytes below are written by hand because the encoder refuses such times: from
    // -2 to INT64_MAX is 2^63 + 1, while the largest signed 64-bit value is 2^63 - 1. Decoding has
    // to refuse them too, or a decoded block could not be encoded again.
    Parts p = rows_block({"", 2, {1}, 2, {end, end}, {}, {}});
    // Timestamps -2 and INT64_MAX: their difference does not fit 64 bits.
    p.change_meta = {0x01, 0x03, 0x05, 0xFC, 0, 0, 0, 0, 0, 0, 0, 0x08, 0x04, 0x00};
    SharedArena arena;
    const auto changes = decode_block(arena, p.assemble());
    ASSERT_FALSE(changes.has_value());
    EXPECT_EQ(changes.error(), VornError(VornError::DecodeDataCorruptionError{}));
}

TEST(ChangeBlockDecode, OpsTableColumns) {
    const columnar::OpRow end{0, 0, 0, 1};
    Parts p = rows_block({"", 1, {}, 1, {end}, {}, {}});
    Bytes five = p.ops;
    // The second byte is the number of columns. The check keeps the patch below from silently
    // changing some other byte if the layout moves.
    ASSERT_EQ(five[1], 4);
    five[1] = 5;
    five.push_back(0x00);  // an empty fifth column
    p.ops = five;
    SharedArena arena;
    // A column beyond the four known ones is skipped, so a table with more columns still decodes.
    EXPECT_TRUE(decode_block(arena, p.assemble()).has_value());

    // One table of three columns, each two bytes long. Unlike an extra column, a missing one is an
    // error, and it comes as a DecodeError with a prefix, not as the plain corruption error.
    p.ops = {0x01, 0x03, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00, 0x02, 0x01, 0x00};
    const auto three = decode_block(arena, p.assemble());
    ASSERT_FALSE(three.has_value());
    const auto* error = three.error().get<VornError::DecodeError>();
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->text.starts_with("Failed to decode Columnar: ")) << error->text;
}

}  // namespace
}  // namespace vorn
namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Encoding takes its input from the program itself, so a broken change stops the process, where
// decode_block returns an error for broken bytes.
TEST(ChangeBlockEncodeDeathTest, BrokenInputsStop) {
    SharedArena arena;
    OpBuilder b{arena};
    EXPECT_DEATH(encode_block(arena, {}), "Empty block");
    const Op values_in_text = b.values(0, root("t", ContainerType::Text), 0, {VornValue::null()});
    // The expected text is a regular expression: the dots stand in for the brackets and other
    // signs of the message, and the bar is escaped so that it is not read as an alternative.
    EXPECT_DEATH(encode_block(arena, {make_change({1, 0}, 0, {}, {values_in_text})}),
                 "assertion failed: matches!.op.container.get_type.., ContainerType::List \\|\n"
                 "    ContainerType::MovableList.");
    // The op is well formed by itself; what is wrong is the pairing of text content with a map
    // container, which has to be noticed before anything is written for it.
    const Op text_in_map = b.text(0, root("m", ContainerType::Map), 0, "x");
    EXPECT_DEATH(encode_block(arena, {make_change({1, 0}, 0, {}, {text_in_map})}),
                 "does not fit its container's type");
}

}  // namespace
}  // namespace vorn
