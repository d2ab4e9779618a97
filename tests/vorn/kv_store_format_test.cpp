// The block table's byte layout and its reader: header, meta block, checksums, block bodies
// and the LZ4 frames inside them, with every refusal text.
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <lz4frame.h>
#include <xxhash.h>

#include "kv_store_test_util.h"
#include "vorn/common/debug.h"
#include "vorn/kv_store/block.h"
#include "vorn/kv_store/coding.h"
#include "vorn/kv_store/compress.h"
#include "vorn/kv_store/sstable.h"

namespace vorn::kv {
namespace PENLOFT_FILE_LOCAL {

using testing::build_table;
using testing::sb;
using testing::str;

// The seed is the magic "VORN" read as a little-endian u32, written out here on purpose.
uint32_t xxh(ByteSpan bytes) {
    return XXH32(bytes.data(), bytes.size(), 0x4E524F56);
}

void append(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}

Bytes with_checksum(Bytes body) {
    // The argument is evaluated before the call, so the sum covers the body as it was without the
    // four bytes being appended.
    put_u32_le(body, xxh(body));
    return body;
}

// A normal block's raw body: entry 0's value, then (P, suffix, value) entries.
struct Entry {
    // Counts the bytes taken from the start of the block's first key, which is not stored in the
    // body but in the block's meta record.
    uint8_t prefix;
    std::string suffix;
    std::string value;
};
// The body is the entries, one u16 offset per entry, then the u16 entry count. Value "1" followed
// by {1, "b", "2"} gives '1', then 1, 1 0, 'b', '2', then offsets 0 0 and 1 0, then count 2 0.
// Value lengths are not stored: a value runs to the next entry's offset or to the start of the
// offsets.
Bytes normal_body(std::string_view value0, const std::vector<Entry>& rest) {
    Bytes body;
    std::vector<uint16_t> offsets{0};
    append(body, value0);
    for (const Entry& e : rest) {
        // The offset is taken before the entry's own bytes are added. It is cut to 16 bits, so the
        // entries have to stay below 64 KiB for the body to be well formed.
        offsets.push_back(uint16_t(body.size()));
        body.push_back(e.prefix);
        put_u16_le(body, uint16_t(e.suffix.size()));
        append(body, e.suffix);
        append(body, e.value);
    }
    for (uint16_t o : offsets)
        put_u16_le(body, o);
    put_u16_le(body, uint16_t(offsets.size()));
    return body;
}

struct Record {
    Bytes stored;  // body and checksum
    std::string first_key;
    uint8_t flags;
    // Left empty for large blocks, which hold a single entry and have no last key in their record.
    std::optional<std::string> last_key;
};

// A whole blob: header, the blocks back to back, the meta block with a correct checksum.
Bytes blob_of(const std::vector<Record>& records, uint8_t version = 0) {
    // The header takes five bytes, which is why the first block of every blob built here starts at
    // offset 5.
    Bytes out{'V', 'O', 'R', 'N', version};
    std::vector<uint32_t> offsets;
    for (const Record& r : records) {
        offsets.push_back(uint32_t(out.size()));
        out.insert(out.end(), r.stored.begin(), r.stored.end());
    }
    const uint32_t meta_offset = uint32_t(out.size());
    put_u32_le(out, uint32_t(records.size()));
    for (size_t i = 0; i < records.size(); ++i) {
        put_u32_le(out, offsets[i]);
        put_u16_le(out, uint16_t(records[i].first_key.size()));
        append(out, records[i].first_key);
        out.push_back(records[i].flags);
        // Whether a last key is written follows the optional and not the flags, so a test that
        // sets the 0x80 bit has to pass nullopt to get a record that parses.
        if (records[i].last_key) {
            put_u16_le(out, uint16_t(records[i].last_key->size()));
            append(out, *records[i].last_key);
        }
    }
    // The sum starts after the four count bytes and is taken before it is appended itself, so
    // neither the count nor the meta offset that follows is covered by it.
    put_u32_le(out, xxh(ByteSpan(out).subspan(meta_offset + 4)));
    put_u32_le(out, meta_offset);
    return out;
}

std::string decode_failure(const Bytes& blob, bool check_blocks = true) {
    auto table = decode_sstable(SharedBytes(blob), check_blocks);
    // Success comes back as a text too, so one string comparison serves both outcomes and a failed
    // expectation prints what happened.
    if (table) return "decoded";
    return table.error().message();
}

TEST(BlockTableFormat, ASmallTableHasTheExactLayout) {
    const SsTable table = build_table({{"a", "1"}, {"ab", "2"}}, 4096, CompressionType::None);
    // The value of "a" stands alone at offset 0. The entry at offset 1 shares one byte with "a"
    // and adds the suffix "b", which makes "ab". The offsets 0 and 1 and the count 2 close the
    // body.
    const Bytes body = {'1', 1, 1, 0, 'b', '2', 0, 0, 1, 0, 2, 0};
    Bytes expected{'V', 'O', 'R', 'N', 0};
    const Bytes block = with_checksum(body);
    expected.insert(expected.end(), block.begin(), block.end());
    const Bytes records = {5, 0, 0, 0, 1, 0, 'a', 0x00, 2, 0, 'a', 'b'};
    put_u32_le(expected, 1);
    expected.insert(expected.end(), records.begin(), records.end());
    put_u32_le(expected, xxh(records));
    // Five header bytes, twelve body bytes and four checksum bytes put the meta block at 21.
    put_u32_le(expected, 21);
    EXPECT_EQ(Bytes(table.data().span().begin(), table.data().span().end()), expected);
    EXPECT_EQ(table.meta_offset(), 21u);
    EXPECT_EQ(debug(table.meta()),
              "[BlockMeta { offset: 5, is_large: false, compression_type: None, first_key: b\"a\", "
              "last_key: Some(b\"ab\") }]");
}

TEST(BlockTableFormat, ChecksumSeedIsTheMagicReadLittleEndian) {
    EXPECT_EQ(kChecksumSeed, 0x4E524F56u);
    EXPECT_EQ(kChecksumSeed, load_u32_le(kMagic));
}

TEST(BlockTableFormat, HeaderAndMetaRefusals) {
    // Nine bytes get past the first length check, which refuses the eight below with a different
    // message, and fail later for want of a meta block.
    const Bytes nine = {'V', 'O', 'R', 'N', 0, 5, 0, 0, 0};
    const Bytes eight = {'V', 'O', 'R', 'N', 0, 0, 0, 0};
    Bytes bad_magic = blob_of({{with_checksum(normal_body("v", {})), "k", 0, "k"}});
    bad_magic[3] = 'X';
    const Bytes version7 = blob_of({{with_checksum(normal_body("v", {})), "k", 0, "k"}}, 7);
    // Header, count 0, the checksum of nothing, meta offset 5.
    Bytes zero_blocks{'V', 'O', 'R', 'N', 0};
    put_u32_le(zero_blocks, 0);
    put_u32_le(zero_blocks, xxh({}));
    put_u32_le(zero_blocks, 5);
    auto huge_count = [](uint32_t count, size_t meta_len) {
        // meta_len includes the four count bytes: with 16, twelve zero bytes follow the count, far
        // too few for the records of ten million blocks.
        Bytes b{'V', 'O', 'R', 'N', 0};
        put_u32_le(b, count);
        b.resize(b.size() + meta_len - 4, 0);
        put_u32_le(b, 5);
        return b;
    };
    struct Case {
        const char* name;
        Bytes blob;
        std::string message;
    };
    const Case cases[] = {
        {"nine bytes", nine, "Decode error: (Invalid bytes)"},
        {"eight bytes", eight, "Decode error: (Invalid sstable bytes)"},
        {"magic", bad_magic, "Decode error: (Invalid magic number)"},
        {"version 7", version7,
         "Decode error: (Invalid schema version 7, current support max version is 0)"},
        {"zero blocks", zero_blocks, "Decode error: (Invalid bytes)"},
        {"count above the limit", huge_count(10'000'001, 16), "Decode error: (Invalid bytes)"},
        {"count at the limit, meta too short", huge_count(10'000'000, 16),
         "Decode error: (Invalid bytes)"},
        {"meta offset beyond",
         [] {
             Bytes b = blob_of({{with_checksum(normal_body("v", {})), "k", 0, "k"}});
             // The last byte is the highest of the little-endian meta offset, so 0x7F moves the
             // offset to about two billion, far past the end.
             b[b.size() - 1] = 0x7F;
             return b;
         }(),
         "Decode error: (Invalid bytes)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode_failure(c.blob), c.message) << c.name;
    EXPECT_EQ(zero_blocks.size(), 17u);
    // An empty builder writes exactly that refused blob.
    const SsTable empty = build_table({});
    EXPECT_EQ(Bytes(empty.data().span().begin(), empty.data().span().end()), zero_blocks);
}

TEST(BlockTableFormat, RecordFlags) {
    Bytes frame;
    const std::string value(5000, 'z');
    compress_block(frame, as_bytes(value), CompressionType::LZ4);
    // 0x82 is the large-block bit 0x80 plus compression type 2. In 0x7F below that bit is clear,
    // so all of it is the type, 127, and the record carries a last key.
    EXPECT_EQ(decode_failure(blob_of({{with_checksum(frame), "k", 0x82, std::nullopt}})),
              "Decode error: (Invalid compression type: 2)");
    EXPECT_EQ(decode_failure(blob_of({{with_checksum(normal_body("v", {})), "k", 0x7F, "k"}})),
              "Decode error: (Invalid compression type: 127)");
    // 0x81: a large block compressed with LZ4.
    auto table = decode_sstable(
        SharedBytes(blob_of({{with_checksum(frame), "k", 0x81, std::nullopt}})), true);
    ASSERT_TRUE(table) << table.error().message();
    EXPECT_TRUE(table->meta()[0].is_large);
    EXPECT_EQ(table->meta()[0].compression_type, CompressionType::LZ4);
    EXPECT_EQ(str(*table->get(as_bytes("k"))), value);
}

TEST(BlockTableFormat, MetaChecksumCoversTheRecordsOnly) {
    const SsTable table = build_table({{"a", "1"}, {"b", "2"}}, 4096, CompressionType::None);
    const ByteSpan blob = table.data();
    const size_t meta = table.meta_offset();
    EXPECT_EQ(load_u32_le(blob.data() + blob.size() - 8),
              xxh(blob.subspan(meta + 4, blob.size() - 8 - meta - 4)));
    Bytes changed(blob.begin(), blob.end());
    // The sum skips the count's four bytes, then the block offset's four and the key length's two,
    // to reach the 'a' of the first record.
    changed[meta + 4 + 4 + 2] ^= 1;  // the record's first key
    EXPECT_EQ(decode_failure(changed), "Decode error: Checksum mismatch. The data is corrupted.");
}

TEST(BlockTableFormat, BlockBoundsAreChecked) {
    const Bytes block = with_checksum(normal_body("v", {}));
    Bytes at_four = blob_of({{block, "k", 0, "k"}});
    // Re-point the record at offset 4 and fix the meta checksum.
    const size_t meta = load_u32_le(at_four.data() + at_four.size() - 4);
    // This is the low byte of the record's block offset, 5 until now. At 4 the block would begin
    // inside the header.
    at_four[meta + 4] = 4;
    // Without a fresh sum the table would be refused for its checksum, and the bounds check under
    // test would not be what answers.
    const uint32_t sum = xxh(ByteSpan(at_four).subspan(meta + 4, at_four.size() - 8 - meta - 4));
    for (int i = 0; i < 4; ++i)
        at_four[at_four.size() - 8 + i] = uint8_t(sum >> (8 * i));
    EXPECT_EQ(decode_failure(at_four), "Decode error: (Invalid bytes)");
    // Three bytes are fewer than a block's checksum alone takes.
    EXPECT_EQ(decode_failure(blob_of({{Bytes{1, 2, 3}, "k", 0, "k"}})),
              "Decode error: (Invalid bytes)");
}

TEST(BlockTableFormat, UnverifiedImportSkipsBlockChecksums) {
    const SsTable table =
        build_table({{"a", "hello"}, {"b", "world"}}, 4096, CompressionType::None);
    Bytes changed(table.data().span().begin(), table.data().span().end());
    // Entry 0 begins with its value, so the block's first byte at offset 5 is the 'h' of "hello".
    // The meta checksum covers only the records and still matches.
    changed[5] = 'j';  // the first value's first byte
    EXPECT_EQ(decode_failure(changed, true),
              "Decode error: Checksum mismatch. The data is corrupted.");
    auto unverified = decode_sstable(SharedBytes(changed), false);
    ASSERT_TRUE(unverified);
    EXPECT_EQ(str(*unverified->get(as_bytes("a"))), "jello");
}

TEST(BlockTableFormat, AnySharedPrefixLengthRebuildsTheSameKey) {
    for (uint8_t prefix = 0; prefix <= 3; ++prefix) {
        // The first key is "abc" and the second "abd", so prefixes 0, 1 and 2 go with the suffixes
        // "abd", "bd" and "d". At 3 the suffix is empty.
        const std::string suffix = std::string("abd").substr(prefix);
        const Bytes body = normal_body("one", {{prefix, suffix, "two"}});
        auto table =
            decode_sstable(SharedBytes(blob_of({{with_checksum(body), "abc", 0, "abd"}})), true);
        if (prefix == 3) {
            // The rebuilt key "abc" + "" equals the first key: refused as out of order.
            EXPECT_FALSE(table);
            continue;
        }
        ASSERT_TRUE(table) << int(prefix);
        EXPECT_EQ(str(*table->get(as_bytes("abd"))), "two");
        EXPECT_EQ(str(*table->get(as_bytes("abc"))), "one");
    }
}

// Bodies whose checksums are right but whose contents are not: refused on import, by either
// import path, never stopped at read time.
TEST(BlockTableFormat, WellSummedButMalformedBlocksAreRefusedOnImport) {
    Bytes bad_frame;
    compress_block(bad_frame, as_bytes(std::string(3000, 'q')), CompressionType::LZ4);
    bad_frame.resize(bad_frame.size() - 4);  // no end mark
    // Zeros compress to a small frame, so the block looks harmless by its stored size and the
    // excess shows only on decompression.
    Bytes bomb;                              // 1 MiB of zeros as the body of a normal block
    compress_block(bomb, Bytes(1 << 20, 0), CompressionType::LZ4);
    struct Case {
        const char* name;
        Record record;
    };
    // Each body breaks one rule. For example, count 9 needs 18 bytes of offsets where three bytes
    // precede the count, offset 0x40 points 64 bytes into a body of eight, prefix 5 exceeds the
    // one-byte key "k", and a suffix length of 9 has one byte left.
    const Case cases[] = {
        {"count zero", {with_checksum(Bytes{'v', 0, 0}), "k", 0, "k"}},
        {"count beyond the body", {with_checksum(Bytes{'v', 0, 0, 9, 0}), "k", 0, "k"}},
        {"first offset not zero", {with_checksum(Bytes{'v', 1, 0, 1, 0}), "k", 0, "k"}},
        {"offset beyond entries",
         {with_checksum(Bytes{'v', 'w', 0, 0, 0x40, 0, 2, 0}), "k", 0, "k"}},
        {"prefix longer than the first key",
         {with_checksum(normal_body("v", {{5, "x", "w"}})), "k", 0, "kx"}},
        {"suffix beyond the entry",
         {with_checksum(Bytes{'v', 0, 9, 0, 'x', 0, 0, 1, 0, 2, 0}), "k", 0, "x"}},
        {"keys out of order", {with_checksum(normal_body("v", {{0, "a", "w"}})), "k", 0, "a"}},
        {"last key differs from the record",
         {with_checksum(normal_body("v", {{0, "m", "w"}})), "k", 0, "z"}},
        {"empty first key", {with_checksum(normal_body("v", {})), "", 0, ""}},
        {"broken LZ4 frame", {with_checksum(bad_frame), "k", 0x81, std::nullopt}},
        {"frame larger than a normal block", {with_checksum(bomb), "k", 0x01, "k"}},
        {"LZ4 garbage",
         {with_checksum(Bytes{4, 0x22, 0x4D, 0x18, 0x60, 0x40, 0x82, 5, 0, 0,
                              0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0, 0, 0}),
          "k", 0x01, "k"}},
    };
    for (const Case& c : cases) {
        const Bytes blob = blob_of({c.record});
        EXPECT_NE(decode_failure(blob, true), "decoded") << c.name;
        // Skipping the block checksums must not skip the checks on content. Only the refusal is
        // asserted, so the wording of these errors is free to change.
        EXPECT_NE(decode_failure(blob, false), "decoded") << c.name;
    }
    // Each block is well formed by itself; only their order, "m" before "b", is wrong.
    Record out_of_order_blocks[] = {
        {with_checksum(normal_body("v", {})), "m", 0, "m"},
        {with_checksum(normal_body("v", {})), "b", 0, "b"},
    };
    EXPECT_EQ(decode_failure(blob_of({out_of_order_blocks[0], out_of_order_blocks[1]})),
              "Decode error: (Invalid bytes)");
}

TEST(BlockTableFormat, DebugForms) {
    EXPECT_EQ(debug(CompressionType::None), "None");
    EXPECT_EQ(debug(CompressionType::LZ4), "LZ4");
    EXPECT_EQ(debug(Error{}), "Error");
    BlockMeta large{9, true, CompressionType::LZ4, sb("k\x01"), std::nullopt};
    EXPECT_EQ(debug(large),
              "BlockMeta { offset: 9, is_large: true, compression_type: LZ4, first_key: "
              "b\"k\\x01\", last_key: None }");
    const SsTable table = build_table({{"a", "1"}}, 4096, CompressionType::None);
    Bytes blob{'V', 'O', 'R', 'N', 0};
    // Five body bytes (the value, offset 0 and count 1) and a four-byte checksum follow the
    // header, hence the meta offset of 14 below.
    const Bytes block = with_checksum(Bytes{'1', 0, 0, 1, 0});
    blob.insert(blob.end(), block.begin(), block.end());
    const Bytes records = {5, 0, 0, 0, 1, 0, 'a', 0, 1, 0, 'a'};
    put_u32_le(blob, 1);
    blob.insert(blob.end(), records.begin(), records.end());
    put_u32_le(blob, xxh(records));
    put_u32_le(blob, 14);
    // The blob's text comes from debug itself, so this fixes the fields and their order but not
    // how the bytes are escaped. The cache prints as "..", whatever it holds.
    EXPECT_EQ(debug(table),
              "SsTable { data: " + debug(SharedBytes(blob)) +
                  ", first_key: b\"a\", last_key: b\"a\", meta: [BlockMeta { offset: 5, is_large: "
                  "false, compression_type: None, first_key: b\"a\", last_key: Some(b\"a\") }], "
                  "meta_offset: 14, block_cache: Cache { .. } }");
}

}  // namespace
}  // namespace vorn::kv
