// The in-memory store over its tables: reads, writes, deletions, exports and imports, checked
// case by case and against a plain map through random runs.
#include <random>

#include <gtest/gtest.h>

#include "kv_store_test_util.h"
#include "vorn/kv_store/mem_store.h"

namespace vorn::kv {
namespace PENLOFT_FILE_LOCAL {

using testing::drain;
using testing::Model;
using testing::sb;
using testing::str;
using Pairs = std::vector<std::pair<std::string, std::string>>;

ByteSpan k(std::string_view text) {
    return as_bytes(text);
}

// Pairs come back in the order read, so a backward scan gives descending keys and has to be
// compared with a reversed model.
Pairs scan_all(const KvStore& store, bool backward = false) {
    auto it = store.scan(Bound::unbounded(), Bound::unbounded());
    return drain(*it, backward);
}

// A store holding `entries` as one imported table.
MemKvStore store_with_table(const Model& entries) {
    MemKvStore source;
    // Empty entries would give an empty export, whose import adds no table; callers that look at
    // ss_table()[0] need at least one live entry.
    for (const auto& [key, value] : entries)
        source.set(k(key), sb(value));
    MemKvStore store;
    // An EXPECT, because the ASSERT macros return without a value and cannot be used in a function
    // that returns a store.
    EXPECT_TRUE(store.import_all(source.export_all()));
    return store;
}

TEST(MemKvStore, EngineSettingsAndDebugForm) {
    MemKvStore store;
    store.set(k("k"), sb("v"));
    // The cast makes the debug form go through the base interface, which must still print the
    // concrete store.
    EXPECT_EQ(debug(static_cast<const KvStore&>(store)),
              "MemKvStore { mem_table: {b\"k\": b\"v\"}, ss_table: [], block_size: 4096, "
              "compression_type: LZ4, should_encode_none: false }");
}

TEST(MemKvStore, ATombstoneHidesEveryOlderValue) {
    MemKvStore store = store_with_table({{"a", "1"}, {"b", "2"}});
    // An empty value is a tombstone. It sits in the map above the imported table and hides the "1"
    // stored there.
    store.set(k("a"), {});
    EXPECT_FALSE(store.get(k("a")));
    EXPECT_FALSE(store.contains_key(k("a")));
    EXPECT_EQ(store.len(), 1u);
    EXPECT_EQ(scan_all(store), (Pairs{{"b", "2"}}));
    // The value returned comes from the imported table, as the map has no entry for "b" until this
    // call writes its tombstone.
    EXPECT_EQ(str(*store.remove(k("b"))), "2");
    EXPECT_TRUE(store.is_empty());
}

TEST(MemKvStore, RemovingAnAbsentKeyStillWritesATombstone) {
    MemKvStore store = store_with_table({{"a", "1"}, {"b", "2"}});
    const SharedBytes before = store.export_all();
    EXPECT_FALSE(store.remove(k("zz")));
    // The call reported nothing removed, yet the tombstone is pending, so the next export has a
    // write to merge.
    EXPECT_EQ(store.mem_table().size(), 1u);
    const SharedBytes after = store.export_all();
    MemKvStore reread;
    ASSERT_TRUE(reread.import_all(after));
    EXPECT_EQ(scan_all(reread), (Pairs{{"a", "1"}, {"b", "2"}}));
    // A store that drops tombstones has nothing to add for "zz", so the merge has to end in the
    // same bytes as before.
    EXPECT_EQ(str(after), str(before));
}

TEST(MemKvStore, CompareAndSwap) {
    MemKvStore store = store_with_table({{"live", "1"}, {"dead", "x"}});
    // The table still holds a value for "dead", so the first case shows that a tombstone counts as
    // absent for the comparison.
    store.remove(k("dead"));
    struct Case {
        const char* key;
        std::optional<std::string> expected;
        bool swapped;
    };
    // The cases share one store and run in order. The two refused swaps on "live" must leave "1"
    // in place for the third to succeed. The empty key is refused even though it has no value, as
    // expected.
    const Case cases[] = {
        {"dead", std::nullopt, true},  {"absent", std::nullopt, true},
        {"live", std::nullopt, false}, {"live", "2", false},
        {"live", "1", true},           {"", std::nullopt, false},
    };
    for (const Case& c : cases) {
        const std::optional<SharedBytes> expected =
            c.expected ? std::optional(sb(*c.expected)) : std::nullopt;
        EXPECT_EQ(store.compare_and_swap(k(c.key), expected, sb("new")), c.swapped) << c.key;
    }
    EXPECT_EQ(str(*store.get(k("live"))), "new");
    // An empty new value deletes.
    EXPECT_TRUE(store.compare_and_swap(k("live"), sb("new"), {}));
    EXPECT_FALSE(store.contains_key(k("live")));
}

TEST(MemKvStore, EmptyKeysChangeNothing) {
    MemKvStore store;
    // Dropping the write matters for exports too, since the table reader refuses a block whose
    // first key is empty.
    store.set({}, sb("v"));
    EXPECT_TRUE(store.mem_table().empty());
    EXPECT_FALSE(store.get({}));
    EXPECT_FALSE(store.remove({}));
    EXPECT_FALSE(store.contains_key({}));
    EXPECT_TRUE(store.mem_table().empty());
}

TEST(MemKvStore, TheSecondImportIsTheNewerLayer) {
    MemKvStore a;
    a.set(k("shared"), sb("first"));
    a.set(k("only_a"), sb("a"));
    MemKvStore b;
    b.set(k("shared"), sb("second"));
    MemKvStore store;
    ASSERT_TRUE(store.import_all(a.export_all()));
    ASSERT_TRUE(store.import_all(b.export_all()));
    EXPECT_EQ(str(*store.get(k("shared"))), "second");
    // A write to the map lies above both tables, so "only_a" now reads "map" although the older
    // table still says "a".
    store.set(k("only_a"), sb("map"));
    EXPECT_EQ(scan_all(store), (Pairs{{"only_a", "map"}, {"shared", "second"}}));
    const SharedBytes merged = store.export_all();
    // A successful export replaces all the layers, both tables and the map, with the one table it
    // wrote.
    EXPECT_EQ(store.ss_table().size(), 1u);
    EXPECT_TRUE(store.mem_table().empty());
    MemKvStore reread;
    ASSERT_TRUE(reread.import_all(merged));
    EXPECT_EQ(scan_all(reread), (Pairs{{"only_a", "map"}, {"shared", "second"}}));
}

TEST(MemKvStore, ExportsWithNothingLiveAreEmpty) {
    MemKvStore empty;
    // The export is no bytes at all and not a table with zero blocks, which the reader would
    // refuse on import.
    EXPECT_TRUE(empty.export_all().empty());
    MemKvStore tombstones;
    tombstones.set(k("a"), {});
    EXPECT_TRUE(tombstones.export_all().empty());
    EXPECT_EQ(tombstones.mem_table().size(), 1u);
    // A table whose every key a tombstone hides exports nothing and stays as it was.
    MemKvStore hidden = store_with_table({{"a", "1"}});
    // With an empty export there is no new table to take over, so the tombstone has to stay
    // pending; dropping it while keeping the table would bring "a" back.
    hidden.remove(k("a"));
    EXPECT_TRUE(hidden.export_all().empty());
    EXPECT_EQ(hidden.ss_table().size(), 1u);
    EXPECT_EQ(hidden.mem_table().size(), 1u);
}

TEST(MemKvStore, ImportsOfNothingOrOfBadBytesChangeNothing) {
    MemKvStore store = store_with_table({{"a", "1"}});
    store.set(k("b"), sb("2"));
    // Taken before the imports and compared after them, so that a refused blob that left a layer
    // or bytes behind would show.
    const uint64_t size = store.size();
    EXPECT_TRUE(store.import_all({}));
    EXPECT_EQ(store.ss_table().size(), 1u);
    // The hex escape ends at 'g', which is no hex digit, so the version byte is 1.
    EXPECT_EQ(store.import_all(sb("VORN\x01garbage")).error(),
              "Decode error: (Invalid schema version 1, current support max version is 0)");
    // Nine bytes are enough to get past the length check, so it is the magic that is refused.
    EXPECT_EQ(store.import_all_unverified(sb("nonsense!")).error(),
              "Decode error: (Invalid magic number)");
    EXPECT_EQ(store.size(), size);
    EXPECT_EQ(store.len(), 2u);
    EXPECT_EQ(str(*store.get(k("a"))), "1");
}

TEST(MemKvStore, SizeCountsTheMapAndEachBlob) {
    MemKvStore store = store_with_table({{"a", "1"}});
    EXPECT_EQ(store.size(), store.ss_table()[0].data().size());
    store.set(k("bb"), sb("22"));
    store.set(k("c"), {});
    // The map adds keys and values: "bb" with "22" makes 4, and "c" makes 1, as its tombstone has
    // no value bytes.
    EXPECT_EQ(store.size(), store.ss_table()[0].data().size() + 4 + 1);
}

TEST(MemKvStore, ClonesChangeIndependently) {
    MemKvStore store = store_with_table({{"a", "1"}});
    store.set(k("b"), sb("2"));
    SharedKvStore copy = store.clone_store();
    {
        // The inner scope releases the copy's mutex before it is locked again at the end of the
        // test; one thread must not lock a plain mutex twice.
        std::lock_guard lock(copy->mutex);
        copy->store->set(k("a"), sb("changed"));
        EXPECT_EQ(copy->store->len(), 2u);
    }
    EXPECT_EQ(str(*store.get(k("a"))), "1");
    // The other direction: a removal in the original after cloning must not reach the copy.
    store.remove(k("b"));
    std::lock_guard lock(copy->mutex);
    EXPECT_EQ(str(*copy->store->get(k("b"))), "2");
}

// A second export of an unchanged store is the same blob; after a write past the first blocks,
// those blocks reappear byte for byte in the new blob.
TEST(MemKvStore, ExportsReuseUnchangedBytes) {
    Model entries;
    for (int i = 0; i < 2000; ++i)
        entries[fmt::format("key{:05}", i)] =
            fmt::format("value {} {}", i, std::string(i % 50, 'x'));
    MemKvStore store = store_with_table(entries);
    const SharedBytes first = store.export_all();
    // Compares the pointers and not just the bytes, so an export that rebuilt an equal blob would
    // fail here.
    EXPECT_EQ(store.export_all().data(), first.data());
    store.set(k("key01500"), sb("changed"));
    store.set(k("key01501"), {});
    const SharedBytes second = store.export_all();
    EXPECT_EQ(str(store.export_all()), str(second));
    auto old_table = decode_sstable(first, true);
    auto new_table = decode_sstable(second, true);
    ASSERT_TRUE(old_table && new_table);
    size_t copied = 0;
    for (size_t i = 0; i < old_table->meta().size(); ++i) {
        // Stops at the first block that reaches the changed key, since from there on the blocks
        // may differ. Reading last_key without a check relies on there being no large blocks: the
        // longest value is 60 bytes.
        if (compare_keys(*old_table->meta()[i].last_key, k("key01500")) >= 0) break;
        EXPECT_EQ(old_table->meta()[i].offset, new_table->meta()[i].offset);
        ++copied;
    }
    // Keeps the test from passing with nothing compared, as it would if the loop stopped at its
    // first block.
    EXPECT_GT(copied, 10u);
    // Where the first rewritten block begins. The slices up to here take in the header as well as
    // the copied blocks.
    const size_t end_of_copied = new_table->meta()[copied].offset;
    EXPECT_EQ(str(first.slice(0, end_of_copied)), str(second.slice(0, end_of_copied)));
    entries["key01500"] = "changed";
    entries.erase("key01501");
    MemKvStore reread;
    ASSERT_TRUE(reread.import_all(second));
    EXPECT_EQ(scan_all(reread), Pairs(entries.begin(), entries.end()));
}

struct Config {
    uint64_t block_size;
    CompressionType type;
    bool should_encode_none;
};

// Random writes, deletions, exports, imports and clones, checked after every step against a
// plain map: point reads, whole scans both ways and random ranges.
TEST(MemKvStore, RandomRunsMatchAPlainMap) {
    // A block size of 128 spreads the entries over many blocks, while 70'000 is more than a
    // block's 16-bit entry offsets can address.
    const Config configs[] = {{4096, CompressionType::LZ4, false},
                              {256, CompressionType::None, false},
                              {128, CompressionType::LZ4, true},
                              {70'000, CompressionType::LZ4, false}};
    // One generator runs through all configurations, so an added or removed draw changes every
    // later step and run.
    std::mt19937_64 rng(3);
    for (const Config& config : configs) {
        for (int run = 0; run < 6; ++run) {
            auto store = std::make_unique<MemKvStore>(config.block_size, config.type,
                                                      config.should_encode_none);
            Model model;
            for (int step = 0; step < 400; ++step) {
                const std::string key = testing::random_key(rng, 4);
                // Of ten outcomes, four write, one removes, one exports, one clones and three
                // read.
                switch (rng() % 10) {
                    case 0:
                    case 1:
                    case 2:
                    case 3: {
                        const std::string value = testing::random_value(rng);
                        store->set(k(key), sb(value));
                        // Storing an empty value deletes the key, so the model has to erase it and
                        // not keep an empty string.
                        if (value.empty())
                            model.erase(key);
                        else
                            model[key] = value;
                        break;
                    }
                    case 4: {
                        const auto removed = store->remove(k(key));
                        const auto it = model.find(key);
                        // The result is compared before the model changes, because the erase below
                        // invalidates the iterator.
                        ASSERT_EQ(removed.has_value(), it != model.end());
                        if (removed) {
                            ASSERT_EQ(str(*removed), it->second);
                        }
                        model.erase(key);
                        break;
                    }
                    case 5: {
                        // Export into a fresh store, sometimes keeping the old one going.
                        const SharedBytes blob = store->export_all();
                        // Only this direction is asserted: with an empty model, a store that keeps
                        // tombstones may still export some bytes.
                        if (!model.empty()) {
                            ASSERT_FALSE(blob.empty());
                        }
                        // Going on with the fresh store is right even for an empty blob, which by
                        // the check above occurs only with an empty model.
                        if (rng() % 2) {
                            auto fresh = std::make_unique<MemKvStore>(
                                config.block_size, config.type, config.should_encode_none);
                            ASSERT_TRUE(rng() % 2 ? fresh->import_all(blob)
                                                  : fresh->import_all_unverified(blob));
                            store = std::move(fresh);
                        } else if (!blob.empty() && rng() % 2) {
                            // The same entries again as a newer layer: later exports merge two
                            // tables.
                            ASSERT_TRUE(store->import_all(blob));
                        }
                        break;
                    }
                    case 6: {
                        SharedKvStore copy = store->clone_store();
                        // Declared after the copy, the guard is destroyed first and so unlocks a
                        // mutex that still exists.
                        std::lock_guard lock(copy->mutex);
                        ASSERT_EQ(scan_all(*copy->store), Pairs(model.begin(), model.end()));
                        break;
                    }
                    default: {
                        const auto got = store->get(k(key));
                        const auto it = model.find(key);
                        ASSERT_EQ(got.has_value(), it != model.end()) << key;
                        if (got) {
                            ASSERT_EQ(str(*got), it->second);
                        }
                        ASSERT_EQ(store->contains_key(k(key)), it != model.end());
                    }
                }
                // Whole scans run at every fiftieth step, eight times a run and first after step
                // 0; the other steps check only their own operation.
                if (step % 50 == 0) {
                    ASSERT_EQ(store->len(), model.size());
                    ASSERT_EQ(scan_all(*store), Pairs(model.begin(), model.end()));
                    ASSERT_EQ(scan_all(*store, true), Pairs(model.rbegin(), model.rend()));
                    std::string lo = testing::random_key(rng, 2), hi = testing::random_key(rng, 3);
                    // The range needs its lower bound first. Equal keys are allowed and give an
                    // empty range, as the upper bound is excluded.
                    if (hi < lo) std::swap(lo, hi);
                    auto it = store->scan(Bound::included(k(lo)), Bound::excluded(k(hi)));
                    // Reversing from lower_bound(hi) starts at the greatest key below hi and ends
                    // with the first key not below lo. With keys a, b and c, lo "b" and hi "c",
                    // only b is expected.
                    ASSERT_EQ(drain(*it, true),
                              Pairs(std::make_reverse_iterator(model.lower_bound(hi)),
                                    std::make_reverse_iterator(model.lower_bound(lo))));
                }
            }
            // The final state survives an export and both imports.
            const SharedBytes blob = store->export_all();
            for (bool verified : {true, false}) {
                MemKvStore reread(config.block_size, config.type, config.should_encode_none);
                ASSERT_TRUE(verified ? reread.import_all(blob)
                                     : reread.import_all_unverified(blob));
                ASSERT_EQ(scan_all(reread), Pairs(model.begin(), model.end()));
                // A store holding just the imported table has to export it again byte for byte, by
                // whichever path it came in.
                ASSERT_EQ(str(reread.export_all()), str(blob));
            }
        }
    }
}

}  // namespace
}  // namespace vorn::kv
