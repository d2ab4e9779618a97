// An export over one table passes its untouched blocks on as stored; the blob must be the one
// that decoding every old block and handing it to the builder writes, byte for byte.
#include <random>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "kv_store_test_util.h"
#include "vorn/kv_store/mem_store.h"

namespace vorn::kv {
namespace PENLOFT_FILE_LOCAL {

using testing::Model;
using testing::sb;
using testing::str;

struct Config {
    uint64_t block_size;
    CompressionType type;
    bool should_encode_none;
};

// The export of a store with one table and pending writes, every old block decoded on the way.
SharedBytes decoding_export(const MemKvStore& store, const Config& config) {
    // The builder gets the same three settings as the store under test; any difference here would
    // change the bytes for reasons that have nothing to do with passing blocks on.
    SsTableBuilder builder(config.block_size, config.type, config.should_encode_none);
    // Only the front table is read, so the store must hold exactly one: with none, front() has
    // nothing to return, and with more, the other layers would be left out.
    SsTableIter blocks =
        store.ss_table().front().iter_range(Bound::unbounded(), Bound::unbounded());
    const MemTable& writes = store.mem_table();
    auto pending = writes.begin();
    while (pending != writes.end()) {
        std::shared_ptr<const Block> block = blocks.front_block();
        // A block that ends before the next pending key has nothing to merge, so it goes to the
        // builder whole.
        while (block && block->last_key() < pending->first) {
            builder.add_block(block);
            blocks.next_block();
            block = blocks.front_block();
        }
        // The pending key falls in a gap or past the last block. With blocks a..c and k..m and a
        // pending e, the first block has been passed on, k is above e, and e is added alone. The
        // block stays at the front to be compared with the next pending key.
        if (!block || block->first_key() > pending->first) {
            builder.add(pending->first, pending->second);
            ++pending;
            continue;
        }
        BlockIter entries(block);
        while (entries.has_entry()) {
            // The writes can run out in the middle of a block. The rest of its entries then count
            // as smaller, which copies them and keeps the end iterator from being dereferenced.
            const auto c = pending == writes.end() ? std::strong_ordering::less
                                                   : compare_keys(entries.front_key(),
                                                                  pending->first);
            if (c > 0) {
                builder.add(pending->first, pending->second);
                ++pending;
                continue;
            }
            auto pair = entries.next();
            // On equal keys the pending value replaces the old one. It may be empty, a tombstone,
            // and the builder's setting then decides whether it is written.
            builder.add(pair->first, c == 0 ? pending->second : pair->second);
            if (c == 0) ++pending;
        }
        blocks.next_block();
    }
    while (auto block = blocks.front_block()) {
        builder.add_block(block);
        blocks.next_block();
    }
    return finish_sstable(std::move(builder)).data();
}

// Entries whose blocks mix compressible text, incompressible bytes (stored raw under LZ4) and
// values too long for a normal block.
Model mixed_entries(uint64_t block_size) {
    std::mt19937_64 rng(7);
    Model entries;
    for (int i = 0; i < 1500; ++i) {
        std::string value;
        // This holds for entries 399, 799 and 1199, each ten bytes longer than a block.
        if (i % 400 == 399) {
            // Incompressible values come in runs of 60 neighbouring keys (60 to 119, 240 to 299
            // and so on), 2400 value bytes a run, so at the small block sizes they fill whole
            // blocks.
            value = std::string(block_size + 10, 'L');
        } else if ((i / 60) % 3 == 1) {
            for (int n = 0; n < 40; ++n)
                value.push_back(char(rng()));
        } else {
            value = fmt::format("text of {} {}", i, std::string(i % 30, 'x'));
        }
        entries[fmt::format("key{:05}", i)] = value;
    }
    return entries;
}

using Edit = void (*)(Model&, int round);

void set(Model& m, int i, std::string value) {
    m[fmt::format("key{:05}", i)] = std::move(value);
}

const struct EditCase {
    const char* name;
    Edit edit;
} kEdits[] = {
    {"fresh: a key past the last", [](Model& m, int r) { set(m, 9000 + r, "new"); }},
    {"edits in one block", [](Model& m, int r) {
         for (int i = 700; i < 704; ++i)
             set(m, i, fmt::format("changed {}", r));
     }},
    {"edits in many blocks", [](Model& m, int r) {
         for (int i = r; i < 1500; i += 97)
             set(m, i, fmt::format("changed {}", r));
     }},
    {"inserts between and before", [](Model& m, int r) {
         // "a0" sorts before "key00000" and so lands ahead of the first block, while "key00100x0"
         // sorts between key00100 and key00101.
         m[fmt::format("a{}", r)] = "first";
         for (int i = 100; i < 1500; i += 211)
             m[fmt::format("key{:05}x{}", i, r)] = std::string(300, 'i');
     }},
    {"deletes", [](Model& m, int r) {
         // Round 0 already removes 300 to 499, so in round 1 this loop finds nothing left and the
         // next loop, shifted by one, supplies the new deletions.
         for (int i = 300 + r; i < 500; ++i)
             m.erase(fmt::format("key{:05}", i));
         for (int i = r; i < 1500; i += 131)
             m.erase(fmt::format("key{:05}", i));
     }},
};

// Two rounds each, so that the second export reads a table this builder wrote rather than an
// imported one.
TEST(MemKvStoreExport, PassingBlocksAsStoredWritesTheSameBytes) {
    const Config configs[] = {{4096, CompressionType::LZ4, false},
                              {256, CompressionType::LZ4, false},
                              {512, CompressionType::None, true},
                              {512, CompressionType::LZ4, true}};
    for (const Config& config : configs) {
        for (const EditCase& c : kEdits) {
            SCOPED_TRACE(fmt::format("{} at block size {}, {}", c.name, config.block_size,
                                     config.should_encode_none ? "tombstones kept" : "dropped"));
            Model model = mixed_entries(config.block_size);
            MemKvStore source(config.block_size, config.type, config.should_encode_none);
            for (const auto& [key, value] : model)
                source.set(as_bytes(key), sb(value));
            MemKvStore store(config.block_size, config.type, config.should_encode_none);
            ASSERT_TRUE(store.import_all(source.export_all()));
            for (int round = 0; round < 2; ++round) {
                Model edited = model;
                c.edit(edited, round);
                // Only real changes are written, since writing back every entry would touch every
                // block and leave none to pass on. The contains check comes first, so that
                // operator[] never inserts into the model.
                for (const auto& [key, value] : edited)
                    if (!model.contains(key) || model[key] != value)
                        store.set(as_bytes(key), sb(value));
                for (const auto& [key, value] : model)
                    if (!edited.contains(key)) store.remove(as_bytes(key));
                model = std::move(edited);

                // This has to run before export_all, which merges the pending writes into a new
                // table and empties the map they are read from here.
                const SharedBytes expected = decoding_export(store, config);
                const SharedBytes blob = store.export_all();
                ASSERT_EQ(str(blob), str(expected)) << "round " << round;
                MemKvStore reread(config.block_size, config.type, config.should_encode_none);
                ASSERT_TRUE(reread.import_all(blob));
                // Equal bytes would not show a mistake common to both ways of exporting, so the
                // blob is also read back and compared with the model.
                auto it = reread.scan(Bound::unbounded(), Bound::unbounded());
                ASSERT_EQ(testing::drain(*it), (std::vector<std::pair<std::string, std::string>>(
                                                   model.begin(), model.end())));
            }
        }
    }
}

}  // namespace
}  // namespace vorn::kv
