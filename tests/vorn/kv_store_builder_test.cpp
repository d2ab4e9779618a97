// Writing block tables: when blocks close, when a value gets a large block, how keys share
// their block's first key, when compression is dropped and when old blocks are copied whole.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "kv_store_test_util.h"
#include "vorn/kv_store/block.h"
#include "vorn/kv_store/coding.h"
#include "vorn/kv_store/sstable_builder.h"

namespace vorn::kv {
namespace PENLOFT_FILE_LOCAL {

using testing::build_table;
using testing::Model;
using testing::sb;
using testing::str;

TEST(BlockBuilder, LargeBlocksTakeValuesBeyondABlockOrSixtyFourK) {
    struct Case {
        uint64_t block_size;
        size_t value_len;
        bool large;
    };
    // Either limit is enough. With blocks of 100,000 bytes a value of 70,000 would fit, but it is
    // longer than 65,535, so it still gets a large block.
    const Case cases[] = {
        {4096, 4097, true}, {4096, 4096, false}, {100'000, 70'000, true}, {100'000, 65'535, false}};
    for (const Case& c : cases) {
        const SsTable table = build_table({{"k", std::string(c.value_len, 'v')}}, c.block_size);
        ASSERT_EQ(table.meta().size(), 1u);
        EXPECT_EQ(table.meta()[0].is_large, c.large) << c.block_size << " " << c.value_len;
        // A large block holds a single entry, so its first key is also its last and last_key stays
        // empty.
        EXPECT_EQ(table.meta()[0].last_key.has_value(), !c.large);
        EXPECT_EQ(table.get(as_bytes("k"))->size(), c.value_len);
    }
}

TEST(BlockBuilder, ALargeBlockRefusesEveryFurtherEntry) {
    BlockBuilder builder(4096);
    // 5000 bytes exceed the block size of 4096, so this entry makes the block large. After that
    // even an entry with an empty key is refused.
    EXPECT_TRUE(builder.add(as_bytes("a"), Bytes(5000, 1)));
    EXPECT_FALSE(builder.add(as_bytes("b"), as_bytes("x")));
    EXPECT_FALSE(builder.add({}, as_bytes("x")));
    // The table builder answers the refusal by closing the block and starting the next one with
    // the refused entry, so b opens the second block.
    const SsTable table = build_table({{"a", std::string(5000, 'v')}, {"b", "x"}});
    ASSERT_EQ(table.meta().size(), 2u);
    EXPECT_EQ(str(table.meta()[1].first_key), "b");
}

TEST(BlockBuilder, EntriesShareAtMost255BytesOfTheFirstKey) {
    // The two keys agree in their first 260 bytes, but the shared length is stored in one byte. It
    // stops at 255, and the suffix repeats the last five common bytes.
    const std::string long_a = std::string(260, 'p') + std::string(40, 'a');
    const std::string long_b = std::string(260, 'p') + std::string(40, 'b');
    struct Case {
        std::string first;
        std::string key;
        uint8_t prefix;
        std::string suffix;
    };
    const Case cases[] = {
        {"abc", "abcd", 3, "d"},
        {"abc", "abd", 2, "d"},
        {"abc", "b", 0, "b"},
        {long_a, long_b, 255, long_b.substr(255)},
    };
    for (const Case& c : cases) {
        BlockBuilder builder(4096);
        ASSERT_TRUE(builder.add(as_bytes(c.first), as_bytes("1")));
        ASSERT_TRUE(builder.add(as_bytes(c.key), as_bytes("2")));
        const Block block = std::move(builder).build();
        // The first entry is stored as its value alone, because its key is kept as the block's
        // first key. A later entry is the shared length in one byte, the suffix length in two
        // bytes with the low one first, the suffix and the value. For "abcd" after "abc" that
        // gives "1", then 3, 1, 0, "d" and "2".
        std::string expected = "1";
        expected += char(c.prefix);
        expected += char(c.suffix.size() & 0xFF);
        expected += char(c.suffix.size() >> 8);
        expected += c.suffix + "2";
        EXPECT_EQ(str(block.data()), expected) << c.key;
        EXPECT_EQ(str(block.last_key()), c.key);
    }
}

TEST(BlockBuilder, BlocksCloseAtTheBlockSize) {
    // Entry 0 costs its value; each further entry 3 + suffix + value; the block 2 per entry + 6.
    BlockBuilder builder(30);
    EXPECT_TRUE(builder.add(as_bytes("a"), as_bytes("0123456789")));  // 10
    EXPECT_TRUE(builder.add(as_bytes("b"), as_bytes("012345")));      // 20, + 2*1 + 6 = 28
    EXPECT_FALSE(builder.add(as_bytes("c"), as_bytes("")));           // 24 + 2*2 + 6 = 34
    // Two entries are in, so the size is 20 + 2*2 + 6 = 30. The refused entry has added nothing.
    EXPECT_EQ(builder.estimated_size(), 20u + 4 + 6);
    // The entries region stays within u16 offsets whatever the block size.
    BlockBuilder wide(1'000'000);
    EXPECT_TRUE(wide.add(as_bytes("a"), Bytes(65'000, 1)));
    EXPECT_TRUE(wide.add(as_bytes("b"), Bytes(531, 1)));  // 65,000 + 3 + 1 + 531 = 65,535
    EXPECT_FALSE(wide.add(as_bytes("c"), Bytes(0, 1)));   // 65,539
}

TEST(SsTableBuilder, IncompressibleBlocksAreStoredRaw) {
    std::string noise(3000, '\0');
    // A fixed start value gives the same noise on each run.
    uint32_t x = 1;
    for (char& c : noise)
        c = char((x = x * 1103515245 + 12345) >> 16);
    // Two values of 3000 bytes do not fit together in 4096, so each gets its own block and its own
    // choice of compression.
    const SsTable table = build_table({{"k", noise}, {"z", std::string(3000, 'z')}}, 4096);
    ASSERT_EQ(table.meta().size(), 2u);
    EXPECT_EQ(table.meta()[0].compression_type, CompressionType::None);
    EXPECT_EQ(table.meta()[1].compression_type, CompressionType::LZ4);
    // Decoding the finished bytes shows that the choice made for each block is stored with the
    // table and obeyed on reading.
    auto again = decode_sstable(table.data(), true);
    ASSERT_TRUE(again);
    EXPECT_EQ(str(*again->get(as_bytes("k"))), noise);
}

TEST(SsTableBuilder, TombstonesAreDroppedUnlessKept) {
    // An empty value marks a tombstone, so b is the deleted key here.
    const Model entries = {{"a", "1"}, {"b", ""}, {"c", "3"}};
    const SsTable dropped = build_table(entries, 4096, CompressionType::LZ4, false);
    EXPECT_FALSE(dropped.contains_key(as_bytes("b")));
    const SsTable kept = build_table(entries, 4096, CompressionType::LZ4, true);
    EXPECT_TRUE(kept.contains_key(as_bytes("b")));
    // A kept tombstone is still found as a key, with an empty value, so a reader can tell it from
    // a key the table does not have.
    EXPECT_EQ(kept.get(as_bytes("b"))->size(), 0u);
}

// A block of an older table passes into the new one as its stored bytes, checksum included.
TEST(SsTableBuilder, WholeBlocksAreCopiedByteForByte) {
    Model entries;
    for (int i = 0; i < 400; ++i)
        entries[fmt::format("key{:04}", i)] = std::string(40, char('a' + i % 26));
    for (CompressionType type : {CompressionType::None, CompressionType::LZ4}) {
        auto old = decode_sstable(build_table(entries, 1024, type).data(), true);
        ASSERT_TRUE(old);
        ASSERT_GT(old->meta().size(), 4u);
        const auto block = read_sstable_block(*old, 2);
        SsTableBuilder builder(1024, type, false);
        // Keys go in ascending order: "a" sorts before every key of the copied block, and "zz"
        // after them.
        builder.add(sb("a"), sb("before"));
        builder.add_block(block);
        builder.add(sb("zz"), sb("after"));
        const SsTable fresh = finish_sstable(std::move(builder));
        // The copied block is not merged with its neighbours: "a" is in the first block, the copy
        // is the second and "zz" is in the third.
        ASSERT_EQ(fresh.meta().size(), 3u);
        const ByteSpan stored = block->stored()->bytes;
        const size_t at = fresh.meta()[1].offset;
        EXPECT_TRUE(std::equal(stored.begin(), stored.end(), fresh.data().span().begin() + at));
        EXPECT_EQ(fresh.meta()[1].first_key, old->meta()[2].first_key);
        EXPECT_EQ(fresh.meta()[1].last_key, old->meta()[2].last_key);
        auto reread = decode_sstable(fresh.data(), true);
        ASSERT_TRUE(reread);
        // Reading the entry behind the copy shows that the offsets after it are right; "after" has
        // five bytes.
        EXPECT_EQ(reread->get(as_bytes("zz"))->size(), 5u);
    }
}

TEST(SsTableBuilder, SmallOrTombstoneHoldingBlocksAreReAddedEntryByEntry) {
    const SsTable small = build_table({{"m", "1"}, {"n", "2"}}, 4096, CompressionType::LZ4, true);
    SsTableBuilder merged(4096, CompressionType::LZ4, false);
    merged.add(sb("a"), sb("x"));
    // The two entries of this small block are added one by one to the block that "a" opened.
    // Copying it whole would have closed that block and left two.
    merged.add_block(read_sstable_block(small, 0));
    const SsTable one = finish_sstable(std::move(merged));
    EXPECT_EQ(one.meta().size(), 1u);  // shares the block with "a"

    Model with_tombstone;
    for (int i = 0; i < 200; ++i)
        with_tombstone[fmt::format("k{:03}", i)] = i == 7 ? "" : "value";
    // A block size of 1 MiB puts all 200 entries, with the tombstone k007 among them, into one
    // block.
    const SsTable old = build_table(with_tombstone, 1 << 20, CompressionType::LZ4, true);
    ASSERT_EQ(old.meta().size(), 1u);
    // This builder drops tombstones. A whole copy would carry k007 along, so the block has to be
    // taken apart.
    SsTableBuilder builder(64, CompressionType::LZ4, false);
    builder.add_block(read_sstable_block(old, 0));
    const SsTable fresh = finish_sstable(std::move(builder));
    // Added one by one, the entries are split again by the new block size of 64; a whole copy
    // would have given one block.
    EXPECT_GT(fresh.meta().size(), 1u);
    EXPECT_FALSE(fresh.contains_key(as_bytes("k007")));
    // The neighbour of the tombstone survives, so just the deleted key is dropped.
    EXPECT_TRUE(fresh.contains_key(as_bytes("k008")));
}

}  // namespace
}  // namespace vorn::kv
