// Damaged block tables: truncated, with flipped bytes, or re-summed after damage so that every
// checksum passes. Each import either fails with an error or gives a store that reads back
// whole; nothing stops the program. Inputs the fuzzer found are kept under
// tests/data/fuzz/block_table/.

#include <gtest/gtest.h>

#include "fuzz_inputs.h"
#include "kv_store_test_util.h"
#include "vorn/kv_store/coding.h"
#include "vorn/kv_store/mem_store.h"

namespace vorn::kv {
namespace PENLOFT_FILE_LOCAL {

using testing::drain;
using testing::Model;
using testing::sb;
using Pairs = std::vector<std::pair<std::string, std::string>>;

Model sample_entries() {
    Model m;
    for (int i = 0; i < 60; ++i)
        m[fmt::format("key{:03}", i * 7)] = fmt::format("value {}", i);
    m["large"] = std::string(5000, 'L');
    m["large2"] = std::string(4500, 'M');
    m["zz"] = "x";
    return m;
}

// Reads a store every way there is; the two scan directions must agree.
void read_everything(const MemKvStore& store) {
    auto forward = store.scan(Bound::unbounded(), Bound::unbounded());
    auto backward = store.scan(Bound::unbounded(), Bound::unbounded());
    Pairs f = drain(*forward);
    Pairs b = drain(*backward, true);
    std::reverse(b.begin(), b.end());
    ASSERT_EQ(f, b);
    for (const auto& [key, value] : f) {
        auto got = store.get(as_bytes(key));
        ASSERT_TRUE(got);
        ASSERT_EQ(testing::str(*got), value);
    }
}

// Recomputes every block checksum and the meta checksum of a table whose layout still parses.
Bytes resum(Bytes blob) {
    if (blob.size() < 17) return blob;
    const size_t meta = load_u32_le(blob.data() + blob.size() - 4);
    if (meta + 8 > blob.size() - 4 || meta < 5) return blob;
    const uint32_t count = load_u32_le(blob.data() + meta);
    ByteReader in(ByteSpan(blob).subspan(meta + 4, blob.size() - 8 - meta - 4));
    std::vector<size_t> offsets;
    for (uint32_t i = 0; i < count && i < 1000; ++i) {
        auto offset = read_u32_le(in);
        auto len = read_u16_le(in);
        if (!offset || !len || !read_bytes(in, *len)) break;
        auto flags = read_u8(in);
        if (!flags) break;
        if (!(*flags & 0x80)) {
            auto last = read_u16_le(in);
            if (!last || !read_bytes(in, *last)) break;
        }
        offsets.push_back(*offset);
    }
    for (size_t i = 0; i < offsets.size(); ++i) {
        const size_t end = i + 1 < offsets.size() ? offsets[i + 1] : meta;
        if (end > meta || end < offsets[i] + 4) continue;
        const uint32_t sum = checksum(ByteSpan(blob).subspan(offsets[i], end - offsets[i] - 4));
        for (int b = 0; b < 4; ++b)
            blob[end - 4 + b] = uint8_t(sum >> (8 * b));
    }
    const uint32_t sum = checksum(ByteSpan(blob).subspan(meta + 4, blob.size() - 8 - meta - 4));
    for (int b = 0; b < 4; ++b)
        blob[blob.size() - 8 + b] = uint8_t(sum >> (8 * b));
    return blob;
}

// Verified imports of damaged bytes either fail or hold exactly the original entries (an empty
// blob imports as nothing); unverified ones either fail or read back consistently.
void check_damaged(const Bytes& damaged, const Model& original, bool must_match) {
    for (bool verified : {true, false}) {
        MemKvStore store;
        auto done = verified ? store.import_all(SharedBytes(damaged))
                             : store.import_all_unverified(SharedBytes(damaged));
        if (!done) {
            EXPECT_FALSE(done.error().empty());
            EXPECT_EQ(store.ss_table().size(), 0u);
            continue;
        }
        read_everything(store);
        if (verified && must_match && !damaged.empty()) {
            auto it = store.scan(Bound::unbounded(), Bound::unbounded());
            ASSERT_EQ(drain(*it), Pairs(original.begin(), original.end()));
        }
        // What was imported exports and imports again; an export passes unchanged blocks on as
        // they were imported, so the unverified path re-imports unverified.
        const SharedBytes again = store.export_all();
        MemKvStore reread;
        ASSERT_TRUE(verified ? reread.import_all(again) : reread.import_all_unverified(again));
    }
}

TEST(DamagedTables, TruncationsAndFlippedBytesNeverGoUnnoticed) {
    const Model entries = sample_entries();
    for (CompressionType type : {CompressionType::LZ4, CompressionType::None}) {
        MemKvStore source(512, type, false);
        for (const auto& [k, v] : entries)
            source.set(as_bytes(k), sb(v));
        const SharedBytes blob = source.export_all();
        const Bytes bytes(blob.span().begin(), blob.span().end());
        for (size_t cut = 0; cut < bytes.size(); ++cut) {
            check_damaged(Bytes(bytes.begin(), bytes.begin() + cut), entries, true);
        }
        for (size_t at = 0; at < bytes.size(); ++at) {
            for (uint8_t flip : {0x01, 0xFF}) {
                Bytes damaged = bytes;
                damaged[at] ^= flip;
                check_damaged(damaged, entries, true);
            }
        }
    }
}

// Damage hidden behind fresh checksums: the content itself has to be checked.
TEST(DamagedTables, ResummedDamageIsRefusedOrReadsConsistently) {
    const Model entries = sample_entries();
    for (CompressionType type : {CompressionType::LZ4, CompressionType::None}) {
        MemKvStore source(512, type, false);
        for (const auto& [k, v] : entries)
            source.set(as_bytes(k), sb(v));
        const SharedBytes blob = source.export_all();
        const Bytes bytes(blob.span().begin(), blob.span().end());
        int refused = 0;
        for (size_t at = 5; at < bytes.size(); ++at) {
            // One bit per byte, a different one at each position.
            Bytes damaged = bytes;
            damaged[at] ^= uint8_t(1u << (at % 8));
            damaged = resum(std::move(damaged));
            MemKvStore probe;
            if (!probe.import_all(SharedBytes(damaged))) ++refused;
            check_damaged(damaged, entries, false);
        }
        EXPECT_GT(refused, 100);
    }
}

// A long table has its blocks decoded on several threads; the error is still the first damaged
// block's, as decoding them in order gives it. The first is damaged otherwise than the rest, so
// that the errors tell which block failed.
TEST(DamagedTables, ALongTableReportsItsFirstDamagedBlock) {
    Model entries;
    for (int i = 0; i < 4000; ++i)
        entries[fmt::format("key{:05}", i)] = fmt::format("value {} of a long table", i);
    MemKvStore source(512, CompressionType::LZ4, false);
    for (const auto& [k, v] : entries)
        source.set(as_bytes(k), sb(v));
    const SharedBytes blob = source.export_all();
    const Result<SsTable, VornError> table = decode_sstable(blob, true);
    ASSERT_TRUE(table.has_value());
    const size_t blocks = table->meta().size();
    ASSERT_GE(blocks, 128u);
    // Blocks whose LZ4 frame loses its magic, and blocks whose frame loses its version.
    const auto import_error = [&](const std::vector<size_t>& without_magic,
                                  const std::vector<size_t>& without_version) {
        Bytes bytes(blob.span().begin(), blob.span().end());
        for (const size_t block : without_magic)
            bytes[table->meta()[block].offset] ^= 0x40;
        for (const size_t block : without_version)
            bytes[table->meta()[block].offset + 4] ^= 0x40;
        MemKvStore store;
        const Result<void, std::string> done = store.import_all(SharedBytes(resum(bytes)));
        EXPECT_FALSE(done.has_value());
        return done ? std::string() : done.error();
    };
    struct Case {
        const char* name;
        size_t first;
        std::vector<size_t> later;
    };
    const std::vector<Case> cases = {
        {"the first and the last", 0, {blocks - 1}},
        {"two neighbours in the middle", blocks / 2 + 1, {blocks / 2 + 2}},
        {"the last two", blocks - 2, {blocks - 1}},
        {"one early, several late", 7, {blocks - 40, blocks - 21, blocks - 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string first_alone = import_error({c.first}, {});
        ASSERT_NE(first_alone, import_error({}, c.later));
        for (int attempt = 0; attempt < 5; ++attempt)
            EXPECT_EQ(import_error({c.first}, c.later), first_alone);
    }
}

TEST(DamagedTables, FuzzerFindsStayFixed) {
    vorn::testing::for_each_fuzz_input("block_table", [](const vorn::testing::FuzzInput& input) {
        check_damaged(input.bytes, {}, false);
    });
}

}  // namespace
}  // namespace vorn::kv
