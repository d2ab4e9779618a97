// Reading a block table: lookups through the block cache and double-ended range iteration,
// checked against a plain map over many ranges and table shapes.
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "kv_store_test_util.h"
#include "vorn/kv_store/sstable.h"

namespace vorn::kv {
namespace PENLOFT_FILE_LOCAL {

using testing::build_table;
using testing::drain;
using testing::Model;
using testing::sb;
using testing::str;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// 400 keys "k000" to "k399" in blocks of a few entries.
Model numbered(int n, size_t value_len = 30) {
    // Zero padding to three digits keeps text order equal to number order up to 999. Values repeat
    // one letter chosen by i % 26, so neighbouring keys hold different values and a mix-up shows.
    Model m;
    for (int i = 0; i < n; ++i)
        m[fmt::format("k{:03}", i)] = std::string(value_len, char('a' + i % 26));
    return m;
}

TEST(SsTableRead, LookupsOutsideTheKeyRangeReadNoBlock) {
    const SsTable table = build_table(numbered(400), 512);
    EXPECT_FALSE(table.get(as_bytes("a")));
    EXPECT_FALSE(table.get(as_bytes("z")));
    EXPECT_FALSE(table.contains_key(as_bytes("k400")));
    // The three keys lie before k000 or after k399, so the key range alone settles them and the
    // cache stays empty.
    EXPECT_EQ(table.block_cache().entry_count(), 0u);
    // 123 % 26 is 19, so the value is thirty times the letter t. This lookup falls inside the
    // range and brings in exactly one block.
    EXPECT_EQ(str(*table.get(as_bytes("k123"))), std::string(30, 'a' + 123 % 26));
    EXPECT_EQ(table.block_cache().entry_count(), 1u);
}

TEST(SsTableRead, AKeyBetweenBlocksReadsTheEarlierBlockOnly) {
    Model m;
    for (int block = 0; block < 6; ++block) {
        // Three values of 1200 bytes come to 3600 and fit in a 4096-byte block, while a fourth
        // would make 4800. Each b group therefore fills one block. The even suffixes 0, 2 and 4
        // leave gaps for keys that are absent.
        for (int i = 0; i < 3; ++i)
            m[fmt::format("b{}k{}", block, 2 * i)] = std::string(1200, 'v');
    }
    const SsTable table = build_table(m, 4096, CompressionType::None);
    // The later checks index block 3 and rely on this layout, so the test stops here if the
    // entries were split differently.
    ASSERT_EQ(table.meta().size(), 6u);
    EXPECT_EQ(str(*table.meta()[3].last_key), "b3k4");
    // b3k5 sorts after b3k4, the last key of block 3, and before b4k0, the first of block 4. The
    // miss must be decided from one block without loading its neighbour.
    EXPECT_FALSE(table.get(as_bytes("b3k5")));
    EXPECT_EQ(table.block_cache().entry_count(), 1u);
    EXPECT_EQ(table.find_front_block_idx(as_bytes("b3k5")), 3u);
}

TEST(SsTableRead, TombstonesAreEntries) {
    const SsTable table = build_table({{"a", "1"}, {"b", ""}}, 4096, CompressionType::LZ4, true);
    // A tombstone is found and has size zero, whereas an absent key gives no value at all. Callers
    // have to tell the two apart, or a deleted key would look like one this table knows nothing
    // about.
    EXPECT_EQ(table.get(as_bytes("b"))->size(), 0u);
    EXPECT_TRUE(table.contains_key(as_bytes("b")));
    EXPECT_FALSE(table.contains_key(as_bytes("c")));
}

TEST(SsTableRead, RangeEndsOnAndAroundBlockBoundaries) {
    const SsTable table = build_table(numbered(400), 256);
    ASSERT_GT(table.meta().size(), 6u);
    // Blocks 4 and 5 are neighbours, so these two keys sit on either side of one block boundary.
    const std::string first5 = str(table.meta()[5].first_key);
    const std::string last4 = str(*table.meta()[4].last_key);
    // Leaves the start open and asks only for the last pair, which shows where the end bound
    // placed the back of the iterator.
    auto back_of = [&](const Bound& end) {
        SsTableIter it = table.iter_range(Bound::unbounded(), end);
        auto pair = it.next_back();
        return pair ? str(pair->first) : std::string("none");
    };
    // Including the first key of block 5 must reach into that block for a single entry; excluding
    // it must step back to the last entry of block 4.
    EXPECT_EQ(back_of(Bound::included(as_bytes(first5))), first5);
    EXPECT_EQ(back_of(Bound::excluded(as_bytes(first5))), last4);

    // Equal bounds are the narrowest ranges: excluded on both sides they hold nothing, included on
    // both sides they hold exactly k100.
    SsTableIter empty =
        table.iter_range(Bound::excluded(as_bytes("k100")), Bound::excluded(as_bytes("k100")));
    EXPECT_FALSE(empty.next());
    EXPECT_FALSE(empty.next_back());
    SsTableIter one =
        table.iter_range(Bound::included(as_bytes("k100")), Bound::included(as_bytes("k100")));
    EXPECT_EQ(drain(one), (Pairs{{"k100", std::string(30, 'a' + 100 % 26)}}));
}

TEST(SsTableRead, TablesOfLargeBlocksOnly) {
    Model m;
    // Each value alone exceeds the default block size of 4096, so each entry gets a large block of
    // its own. Lengths from 5000 to 5004 and a different digit per key reveal a swapped block.
    for (int i = 0; i < 5; ++i)
        m[fmt::format("big{}", i)] = std::string(5000 + i, char('0' + i));
    const SsTable table = build_table(m);
    for (const BlockMeta& meta : table.meta())
        EXPECT_TRUE(meta.is_large);
    SsTableIter forward = table.iter_range(Bound::unbounded(), Bound::unbounded());
    EXPECT_EQ(drain(forward), Pairs(m.begin(), m.end()));
    // The start is included and the end excluded, so reading from the back begins at big3 and
    // finishes with big1.
    SsTableIter backward =
        table.iter_range(Bound::included(as_bytes("big1")), Bound::excluded(as_bytes("big4")));
    EXPECT_EQ(drain(backward, true),
              (Pairs{{"big3", m["big3"]}, {"big2", m["big2"]}, {"big1", m["big1"]}}));
}

Bound random_bound(std::mt19937_64& rng) {
    // A quarter of the bounds are open, a quarter excluded and half included. Bound keys have up
    // to four letters and table keys up to five, so bounds fall on keys, between them and on their
    // prefixes.
    switch (rng() % 4) {
        case 0:
            return Bound::unbounded();
        case 1:
            return Bound::excluded(as_bytes(testing::random_key(rng, 4)));
        default:
            return Bound::included(as_bytes(testing::random_key(rng, 4)));
    }
}

// The reference answer for a range, found by comparing the key with each bound and knowing nothing
// of blocks. An unbounded side matches neither of its checks and so excludes nothing.
bool in_range(const std::string& key, const Bound& start, const Bound& end) {
    const ByteSpan k = as_bytes(key);
    if (start.kind == Bound::Kind::Included && compare_keys(k, start.key) < 0) return false;
    if (start.kind == Bound::Kind::Excluded && compare_keys(k, start.key) <= 0) return false;
    if (end.kind == Bound::Kind::Included && compare_keys(k, end.key) > 0) return false;
    if (end.kind == Bound::Kind::Excluded && compare_keys(k, end.key) >= 0) return false;
    return true;
}

// Every shape of table against a plain map: forward, backward and alternating ends.
TEST(SsTableRead, RangesMatchAPlainMapFromBothEnds) {
    std::mt19937_64 rng(7);
    for (int round = 0; round < 60; ++round) {
        Model m;
        const int n = int(rng() % 300);
        for (int i = 0; i < n; ++i) {
            std::string value = testing::random_value(rng);
            // build_table is called here without should_encode_none, so empty values are replaced
            // to keep each model entry an ordinary one.
            if (value.empty()) value = "v";
            m[testing::random_key(rng, 5)] = value;
        }
        if (m.empty()) continue;
        // Block size and compression are tied together: 64 and 1024 go uncompressed, 256 and 4096
        // use LZ4. The flag given to decode_sstable follows round % 3, so twelve rounds pair each
        // of the four shapes with both of its settings.
        const uint64_t block_size = std::array<uint64_t, 4>{64, 256, 1024, 4096}[round % 4];
        const CompressionType type = round % 2 ? CompressionType::LZ4 : CompressionType::None;
        // The table is decoded again from its own bytes, so the reads below also depend on the
        // encoded form being right.
        auto table = decode_sstable(build_table(m, block_size, type).data(), round % 3 == 0);
        ASSERT_TRUE(table);
        for (const auto& [k, v] : m)
            ASSERT_EQ(str(*table->get(as_bytes(k))), v);
        for (int q = 0; q < 40; ++q) {
            const Bound start = random_bound(rng);
            const Bound end = random_bound(rng);
            // Ranges whose start lies above their end are not tried. Equal keys are kept,
            // including pairs where one or both sides exclude the key and nothing is expected.
            if (!start.is_unbounded() && !end.is_unbounded() &&
                (compare_keys(start.key, end.key) > 0)) {
                continue;
            }
            Pairs expected;
            for (const auto& [k, v] : m) {
                if (in_range(k, start, end)) expected.emplace_back(k, v);
            }
            SsTableIter forward = table->iter_range(start, end);
            ASSERT_EQ(drain(forward), expected);
            SsTableIter backward = table->iter_range(start, end);
            Pairs reversed(expected.rbegin(), expected.rend());
            ASSERT_EQ(drain(backward, true), reversed);
            SsTableIter both = table->iter_range(start, end);
            Pairs front, back;
            while (true) {
                // A random choice of end makes the two positions meet at varying places, within a
                // block as well as between blocks.
                const bool from_front = rng() % 2;
                auto pair = from_front ? both.next() : both.next_back();
                if (!pair) break;
                (from_front ? front : back).emplace_back(str(pair->first), str(pair->second));
            }
            EXPECT_FALSE(both.next());
            EXPECT_FALSE(both.next_back());
            Pairs joined = front;
            // The back half was collected in descending order, so it is reversed to continue where
            // the front half stopped.
            joined.insert(joined.end(), back.rbegin(), back.rend());
            ASSERT_EQ(joined, expected);
        }
    }
}

TEST(SsTableRead, TheBlockCacheServesSeveralThreads) {
    // From k1000 on the names have four digits and sort between k100 and k101. The model is an
    // ordered map, so the builder still receives its keys in order.
    const Model m = numbered(2000, 100);
    auto table = decode_sstable(build_table(m, 1024).data(), true);
    ASSERT_TRUE(table);
    std::vector<std::thread> readers;
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while threads are running. The table,
        // the model and the counter are shared by reference and outlive the threads, which are
        // joined below.
        readers.emplace_back([&, t] {
            // Steps of 3 from starts 0, 1 and 2 cover all keys. The fourth thread starts at 3 and
            // repeats the first one's keys, so two threads want the same blocks.
            for (int i = t; i < 2000; i += 3) {
                const std::string key = fmt::format("k{:03}", i);
                auto value = table->get(as_bytes(key));
                if (!value || str(*value) != m.at(key)) ++wrong;
            }
        });
    }
    // The join must come before the counter is read, and before the threads are destroyed, since
    // destroying a joinable std::thread ends the program.
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace vorn::kv
