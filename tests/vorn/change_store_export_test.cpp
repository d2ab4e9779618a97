// The change store through its key-value store: flushing blocks with the meta keys, exporting
// the whole store or a version range, and importing the blob into a fresh store.
#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/encoding/version_codec.h"
#include "vorn/kv_store/mem_store.h"
#include "vorn/oplog/change_store.h"
#include "vorn/oplog/log.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using testing::deps_of;
using testing::map_change;
using testing::Entries;
using testing::vv;

// The numbers order the peers: A's blocks are listed before B's and B's before C's, which the
// expected lists of blocks and changes below rely on.
constexpr PeerID A = 1;
constexpr PeerID B = 2;
constexpr PeerID C = 3;


// Each call makes its own atomic, so two stores in one test do not share the setting.
std::shared_ptr<std::atomic<int64_t>> interval() {
    return std::make_shared<std::atomic<int64_t>>(1000);
}

// A0-A5 in two blocks (the second change has a second dep and fills the first block), B0-B2
// after A2, C0 after both.
struct History {
    // The declaration order matters: the containers are registered in the arena and the store
    // takes a handle to it, so the arena has to be constructed first.
    std::shared_ptr<SharedArena> arena = testing::new_arena();
    testing::Containers c{*arena};
    ChangeStore store{arena, interval()};
    std::vector<Change> changes;
    // A version holds the first counter not yet seen, so A's last op 1365 gives 1366. The
    // frontiers hold the last ops themselves, and B2 is not among them because both A1360 and C0
    // depend on it.
    VersionVector version = vv({{A, 1366}, {B, 3}, {C, 1}});
    Frontiers frontiers = deps_of({{A, 1365}, {C, 0}});

    History() {
        // Each lamport is one more than the largest lamport among the deps. B0 follows A1359 and
        // gets 1360; A1360 follows A1359 and B2, whose lamport is 1362, and gets 1363; C0 follows
        // A1365 at 1368 and gets 1369. From A1360 on, A's lamports therefore run 3 ahead of its
        // counters, which the lamport lookups below make use of.
        add(map_change(c.map, {A, 0}, 0, {}, 1360));
        add(map_change(c.map, {B, 0}, 1360, Frontiers(ID{A, 1359}), 3));
        add(map_change(c.map, {A, 1360}, 1363, deps_of({{A, 1359}, {B, 2}}), 6));
        add(map_change(c.map, {C, 0}, 1369, deps_of({{A, 1365}, {B, 2}})));
    }
    void add(Change change) {
        // The copy has to be taken before the change is moved into the store; the tests compare
        // what they read back against it.
        changes.push_back(change);
        // The flags say that the change is not to be cut into pieces and that it was not made
        // locally; the null pointer means no journal of replaced blocks is kept.
        store.insert_change(std::move(change), false, false, nullptr);
    }
    // The stored entries: block keys and meta keys.
    std::vector<std::pair<Bytes, kv::SharedBytes>> entries() {
        // The cell is declared before the lock, so the mutex outlives the guard that holds it. The
        // scan runs wholly under the lock, and the keys are copied out so that the result can be
        // used after the lock is released.
        auto cell = store.external_kv();
        std::lock_guard lock(cell->mutex);
        std::vector<std::pair<Bytes, kv::SharedBytes>> out;
        auto it = cell->store->scan(kv::Bound::unbounded(), kv::Bound::unbounded());
        while (auto pair = it->next())
            out.emplace_back(Bytes(pair->first.span().begin(), pair->first.span().end()),
                             pair->second);
        return out;
    }
};

Bytes key(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Gathers the changes in the order the store hands them out, which the tests expect to be by peer
// and then by counter, not by insertion.
std::vector<Change> visit(ChangeStore& store) {
    std::vector<Change> out;
    store.visit_all_changes([&](const Change& change) { out.push_back(change); });
    return out;
}

TEST(ChangeStoreExport, FlushWritesBlocksUnderTheirKeysAndTheMetaKeys) {
    History h;
    h.store.flush_blocks_to_kv(h.version, h.frontiers);
    const auto entries = h.entries();
    std::vector<Bytes> keys;
    for (const auto& [k, value] : entries)
        keys.push_back(k);
    // In key order the four blocks come first and then "fr" before "vv". The checks below count on
    // this: entries 0 to 3 are blocks, 4 is the frontiers and 5 the version.
    const std::vector<Bytes> want = {block_key({A, 0}), block_key({A, 1360}),
                                     block_key({B, 0}), block_key({C, 0}),
                                     key("fr"),         key("vv")};
    EXPECT_EQ(keys, want);
    EXPECT_EQ(decode_version_vector(entries[5].second), h.version);
    EXPECT_EQ(decode_frontiers(entries[4].second), h.frontiers);
    // A flush leaves the blocks in memory but drops their parsed changes, so a later reader has to
    // parse them again from the encoded bytes.
    for (const BlockRef& block : h.store.blocks_in_memory()) {
        EXPECT_TRUE(block->flushed);
        EXPECT_FALSE(block->is_parsed());
    }

    // Nothing changed: only "vv" and "fr" are written again.
    const auto before = h.entries();
    h.store.flush_blocks_to_kv(h.version, h.frontiers);
    EXPECT_EQ(h.entries().size(), before.size());
    // Comparing addresses and not contents shows that the block values were left in place; equal
    // bytes written anew would pass a comparison of contents. The handles in `before` are still
    // held here, so an old address cannot have been reused for a new value.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(h.entries()[i].second.data(), before[i].second.data());
}

TEST(ChangeStoreExport, ASecondExportOfAnUnchangedStoreIsByteIdentical) {
    History h;
    const kv::SharedBytes first = h.store.encode_all(h.version, h.frontiers);
    const kv::SharedBytes second = h.store.encode_all(h.version, h.frontiers);
    // Without this check two empty blobs would also compare equal below.
    EXPECT_FALSE(first.empty());
    EXPECT_EQ(first, second);
}

TEST(ChangeStoreExport, ImportRestoresEveryChangeLazily) {
    History h;
    const kv::SharedBytes blob = h.store.encode_all(h.version, h.frontiers);
    // The new store shares the arena of the exporting one, so container indexes mean the same in
    // both and whole changes can be compared directly.
    ChangeStore back(h.arena, interval());
    const auto info = back.import_all(blob);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->vv, h.version);
    EXPECT_EQ(info->frontiers, h.frontiers);
    // A blob of the whole history has no version it starts from; only an export from a later
    // version sets this.
    EXPECT_FALSE(info->start_version);
    // Only the blocks of the frontiers were brought into memory.
    std::vector<ID> loaded;
    for (const BlockRef& block : back.blocks_in_memory())
        loaded.push_back(block->id_start());
    EXPECT_EQ(loaded, (std::vector<ID>{{A, 1360}, {C, 0}}));

    // B1 lies inside B's only change, so the lookup has to find the block that begins at B0 and
    // then returns the whole change around the ID, not a part cut at B1.
    const auto b1 = back.get_change({B, 1});
    ASSERT_TRUE(b1);
    EXPECT_EQ(b1->change(), h.changes[1]);
    // The two blocks of the frontiers and now B's. A's first block is still only stored.
    EXPECT_EQ(back.blocks_in_memory().size(), 3u);
    // The change at A1360 starts at lamport 1363, so lamport 1364 is one op further in: A1361.
    EXPECT_EQ(back.get_change_for_lamport(A, 1364), (ID{A, 1361}));
    // In A's first change lamport and counter are equal, so lamport 5 is A5. That block was not in
    // memory, so this lookup has to reach the stored one.
    EXPECT_EQ(back.get_change_for_lamport(A, 5), (ID{A, 5}));
    // Sorted by peer and counter, A's second change comes before B's although it was inserted
    // after it and depends on it.
    EXPECT_EQ(visit(back),
              (std::vector<Change>{h.changes[0], h.changes[2], h.changes[1], h.changes[3]}));
}

TEST(ChangeStoreExport, LookupsLoadStoredBlocksOnce) {
    History h;
    ChangeStore back(h.arena, interval());
    ASSERT_TRUE(back.import_all(h.store.encode_all(h.version, h.frontiers)));
    // B is not in the frontiers, so its block was not loaded by the import and this lookup brings
    // it in.
    ASSERT_TRUE(back.get_change({B, 0}));
    // A second lookup finds the block in memory even with the stored one gone.
    {
        auto cell = back.external_kv();
        std::lock_guard lock(cell->mutex);
        // With the stored copy removed, only the block in memory can answer the next lookup.
        cell->store->remove(block_key({B, 0}));
    }
    EXPECT_TRUE(back.get_change({B, 2}));
    // B has the ops 0 to 2, so 3 is one past the end. The block that begins at or below the ID
    // must not be returned when it does not reach the ID.
    EXPECT_FALSE(back.get_change({B, 3}));

    // Loading for the largest counter of a peer without stored blocks loads nothing, even
    // though the key below it belongs to another peer.
    const size_t before = back.blocks_in_memory().size();
    back.load_block_for_id({B + 10, INT32_MAX});
    EXPECT_EQ(back.blocks_in_memory().size(), before);
    back.load_block_for_id({A, INT32_MAX});
    EXPECT_EQ(back.blocks_in_memory().size(), before);  // A1360's block was loaded already
}

TEST(ChangeStoreExport, TheLamportWalkFallsBackToStoredBlocks) {
    History h;
    ChangeStore back(h.arena, interval());
    ASSERT_TRUE(back.import_all(h.store.encode_all(h.version, h.frontiers)));
    // In memory: A's second block only; the lamport of A5 lies in the stored first block.
    const auto found = back.get_change_by_lamport_lte(A, 5);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->change().id, (ID{A, 0}));
    // The block found by the walk has to stay in memory, not just be read for this one answer.
    bool kept = false;
    for (const BlockRef& block : back.blocks_in_memory())
        kept = kept || block->id_start() == ID{A, 0};
    EXPECT_TRUE(kept);
}

TEST(ChangeStoreExport, AHoleBetweenBlocksInMemoryIsFilledFromTheStore) {
    // Three blocks of A; after an import the first and the last are in memory, the middle one
    // is only stored.
    const auto arena = testing::new_arena();
    const testing::Containers c(*arena);
    ChangeStore store(arena, interval());
    store.insert_change(map_change(c.map, {A, 0}, 0, {}, 1360), false, false, nullptr);
    // The second dep keeps this change from joining the previous one, and 1360 sets fill most of a
    // block, so each of A's three changes gets a block of its own: A0, A1360 and A2720.
    store.insert_change(map_change(c.map, {A, 1360}, 1360, deps_of({{A, 1359}, {B, 0}}), 1360),
                        false, false, nullptr);
    store.insert_change(map_change(c.map, {A, 2720}, 2720, deps_of({{A, 2719}, {B, 0}}), 1360),
                        false, false, nullptr);
    store.insert_change(map_change(c.map, {B, 0}, 0, {}), false, false, nullptr);
    ASSERT_EQ(store.blocks_in_memory().size(), 4u);
    ChangeStore back(arena, interval());
    ASSERT_TRUE(
        back.import_all(store.encode_all(vv({{A, 4080}, {B, 1}}), deps_of({{A, 4079}, {B, 0}}))));
    // The import loaded A's last block through the head A4079. This lookup adds the first block,
    // which leaves A1360 to A2719 as the hole.
    ASSERT_TRUE(back.get_change({A, 5}));
    std::vector<std::string> warnings;
    // The sink writes to a local vector by reference, so the previous sink has to be put back
    // before this test returns. That is done ahead of the next assertion, because a failed ASSERT
    // leaves the function at once.
    LogSink previous = set_log_sink([&](const LogEvent& e) { warnings.push_back(e.message); });
    // Counters and lamports are equal for A here, so lamport 1500 lies in the middle block,
    // between the two that are in memory.
    const auto found = back.get_change_by_lamport_lte(A, 1500);
    set_log_sink(std::move(previous));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->change().id, (ID{A, 1360}));
    // The hole is reported once and the right change is still found, so the warning does not stand
    // for a failed lookup.
    EXPECT_EQ(
        warnings,
        (std::vector<std::string>{"There is a hole between the last block and the current block"}));
    EXPECT_EQ(back.get_change_for_lamport(A, 10), (ID{A, 10}));
}

// A walk after some containers passes over the loaded blocks without them, a run at once, and
// stops at a block with one of them, however many others the blocks hold.
TEST(ChangeStoreExport, AWalkPassesOverLoadedRunsOfBlocksWithoutItsContainers) {
    const auto arena = testing::new_arena();
    const testing::Containers c(*arena);
    ChangeStore store(arena, interval());
    store.insert_change(map_change(c.map, {A, 0}, 0, {}, 1360), false, false, nullptr);
    store.insert_change(map_change(c.map, {A, 1360}, 1360, Frontiers(ID{A, 1359}), 1360), false,
                        false, nullptr);
    // The text takes 3000 counters, one for each character, so its block covers A2720 to A5719 and
    // the next map change begins at A5720.
    store.insert_change(testing::text_change(*arena, c.text, {A, 2720}, 2720,
                                             Frontiers(ID{A, 2719}), std::string(3000, 'x')),
                        false, false, nullptr);
    store.insert_change(map_change(c.map, {A, 5720}, 5720, Frontiers(ID{A, 5719}), 1360), false,
                        false, nullptr);
    ASSERT_EQ(store.blocks_in_memory().size(), 4u);
    ChangeStore back(arena, interval());
    ASSERT_TRUE(back.import_all(store.encode_all(vv({{A, 7080}}), Frontiers(ID{A, 7079}))));
    const ContainerID text = *arena->idx_to_id(c.text);
    const ContainerID map = *arena->idx_to_id(c.map);
    const ContainerID list = *arena->idx_to_id(c.list);
    // `end` is the counter at which the walk stops: the start of the first block holding a wanted
    // container, or the end of the last block. It is empty when nothing can be passed over.
    struct Case {
        ID from;
        std::vector<ContainerID> wanted;
        std::optional<Counter> end;
    };
    // The blocks are map 0-1359, map 1360-2719, text 2720-5719 and map 5720-7079. Looking for text
    // from 0 or 2000 passes the map blocks and stops at 2720; from 3000 the walk is already in the
    // text block, so there is no span; from 6000 it reaches the end at 7080. No block holds the
    // list, so the walk from 0 runs to 7080. With the map wanted too, a start at 3000 passes only
    // the text block. Counter 7080 and peer B have no block to start in.
    const Case cases[] = {
        {{A, 0}, {text}, 2720},
        {{A, 2000}, {text}, 2720},
        {{A, 3000}, {text}, std::nullopt},
        {{A, 6000}, {text}, 7080},
        {{A, 0}, {list}, 7080},
        {{A, 0}, {list, map}, std::nullopt},
        {{A, 3000}, {list, map}, 5720},
        {{A, 7080}, {list}, std::nullopt},
        {{B, 0}, {list}, std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(std::to_string(each.from.counter) + " of " + std::to_string(each.from.peer));
        EXPECT_EQ(back.loaded_span_end_without(each.from, each.wanted), each.end);
    }
}

TEST(ChangeStoreExport, SpansLoadTheBlockThatBeginsBeforeThem) {
    History h;
    ChangeStore back(h.arena, interval());
    ASSERT_TRUE(back.import_all(h.store.encode_all(h.version, h.frontiers)));
    // A1000 lies inside the block that begins at A0, so a search for blocks that begin within the
    // span would miss it. That block is also not in memory after the import. The end 1362 is
    // exclusive and falls inside the second block.
    const auto ranges = back.get_blocks_in_span({A, {1000, 1362}});
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].block->id_start(), (ID{A, 0}));
    // This is 0 although the span begins at 1000, so it does not count counters: the change that
    // holds A1000 is the first in its block.
    EXPECT_EQ(ranges[0].from, 0u);
    EXPECT_EQ(ranges[1].block->id_start(), (ID{A, 1360}));
}

TEST(ChangeStoreExport, ExportFromAVersionRange) {
    History h;
    struct Case {
        const char* what;
        Entries start;
        std::vector<ID> start_frontiers;
        Entries latest;
        std::vector<ID> latest_heads;
        std::vector<std::pair<ID, uint64_t>> changes;  // first ID and length of each
    };
    // In the straddling case the export begins at A1358 and B1 and ends before A1362 and B3. A's
    // first change is cut to 1358 and 1359, its second to 1360 and 1361, and B's loses its first
    // op, which leaves two ops in each. C is in neither version and is left out. From the start,
    // the same cutting applies only at the end: all 1360 ops of A's first change and two of B's
    // three.
    const std::vector<Case> cases = {
        {"nothing",
         {{A, 1366}, {B, 3}, {C, 1}},
         {{A, 1365}, {C, 0}},
         {{A, 1366}, {B, 3}, {C, 1}},
         {},
         {}},
        {"straddling both ends",
         {{A, 1358}, {B, 1}},
         {{B, 0}},
         {{A, 1362}, {B, 3}},
         {{A, 1361}},
         {{{A, 1358}, 2}, {{A, 1360}, 2}, {{B, 1}, 2}}},
        {"from the start", {}, {}, {{A, 1360}, {B, 2}}, {{B, 1}}, {{{A, 0}, 1360}, {{B, 0}, 2}}},
    };
    for (const Case& c : cases) {
        const kv::SharedBytes blob = h.store.export_from(vv(c.start), deps_of(c.start_frontiers),
                                                         vv(c.latest), deps_of(c.latest_heads));
        ChangeStore back(h.arena, interval());
        const auto info = back.import_all(blob);
        ASSERT_TRUE(info) << c.what;
        EXPECT_EQ(info->vv, vv(c.latest)) << c.what;
        // An empty start is reported as no start version at all, not as an empty one, so a caller
        // has to test for its presence.
        if (c.start.empty()) {
            EXPECT_FALSE(info->start_version) << c.what;
        } else {
            ASSERT_TRUE(info->start_version) << c.what;
            EXPECT_EQ(info->start_version->first, vv(c.start)) << c.what;
            EXPECT_EQ(info->start_version->second, deps_of(c.start_frontiers)) << c.what;
            // The store itself also takes over the start version, so it knows which ops its
            // history does not contain.
            EXPECT_EQ(back.start_vv(), ImVersionVector::from_vv(vv(c.start))) << c.what;
        }
        std::vector<std::pair<ID, uint64_t>> got;
        // Lengths are compared along with IDs, since a change cut only at its end keeps its first
        // ID.
        for (const Change& change : visit(back))
            got.emplace_back(change.id, change.atom_len());
        EXPECT_EQ(got, c.changes) << c.what;
        const auto meta = [&](std::string_view k) {
            auto cell = back.external_kv();
            std::lock_guard lock(cell->mutex);
            return cell->store->get(as_bytes(k)).has_value();
        };
        // All four keys are present even when the start is empty and the import reports no start
        // version.
        for (const char* k : {"vv", "fr", "sv", "sf"})
            EXPECT_TRUE(meta(k)) << c.what << " " << k;
    }
}

TEST(ChangeStoreExport, ImportFailures) {
    History h;
    // The given entries are written after the flush, so they replace the flushed "vv" or "fr"
    // while the blocks and the other entry stay intact. Without blocks the blob holds just the
    // given entries.
    const auto blob_with = [&](const std::vector<std::pair<std::string_view, Bytes>>& meta,
                               bool with_blocks) {
        ChangeStore out(h.arena, interval());
        if (with_blocks) {
            for (const Change& change : h.changes)
                out.insert_change(change, false, false, nullptr);
            out.flush_blocks_to_kv(h.version, h.frontiers);
        }
        auto cell = out.external_kv();
        std::lock_guard lock(cell->mutex);
        for (const auto& [k, value] : meta)
            cell->store->set(as_bytes(k), kv::SharedBytes(value));
        // The blob is made before the lock is released, as locals are destroyed only after the
        // return value has been built.
        return cell->store->export_all();
    };
    const VornError corrupt = VornError::DecodeDataCorruptionError{};
    struct Case {
        const char* what;
        kv::SharedBytes blob;
        // Empty means that the import is expected to succeed.
        std::optional<VornError> error;
    };
    // The cases with blocks each change one entry. The blocks end at A1365, B2 and C0, so a
    // version that claims A1400 promises ops that are not stored, while a version without C leaves
    // a stored block unaccounted for. Both directions are refused. An empty version with empty
    // frontiers and no blocks is consistent and is accepted.
    const std::vector<Case> cases = {
        // The key-value store's own text, carried unchanged.
        {"not a block table", kv::SharedBytes(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}),
         VornError::DecodeError{"Decode error: (Invalid magic number)"}},
        {"vv missing", blob_with({{"vv", {}}, {"fr", {0}}}, false), corrupt},
        {"fr missing", blob_with({{"vv", {0}}}, false), corrupt},
        {"sv malformed", blob_with({{"vv", {0}}, {"fr", {0}}, {"sv", {3}}}, false), corrupt},
        {"sf malformed",
         blob_with({{"vv", {0}}, {"fr", {0}}, {"sv", {1, 1, 2}}, {"sf", {2}}}, false), corrupt},
        {"fr beyond the blocks", blob_with({{"fr", {1, A, 0xFF, 0x1F}}}, true), corrupt},
        {"vv beyond the blocks",
         blob_with({{"vv", encode_version_vector(vv({{A, 1400}, {B, 3}, {C, 1}}))}}, true),
         corrupt},
        {"blocks of a peer the vv lacks",
         blob_with({{"vv", encode_version_vector(vv({{A, 1366}, {B, 3}}))}}, true), corrupt},
        {"no changes", blob_with({{"vv", {0}}, {"fr", {0}}}, false), std::nullopt},
    };
    for (const Case& c : cases) {
        ChangeStore back(h.arena, interval());
        const auto info = back.import_all(c.blob);
        if (!c.error) {
            EXPECT_TRUE(info) << c.what;
            continue;
        }
        ASSERT_FALSE(info) << c.what;
        // The messages are compared as well as the kind of failure, so the text from the key-value
        // store has to come through the import as it is.
        EXPECT_EQ(info.error().message(), c.error->message()) << c.what;
    }
}

// A blob of hand-made blocks: each list of changes encoded under the key of the given ID.
kv::SharedBytes blob_of(const SharedArena& arena,
                        const std::vector<std::pair<ID, std::vector<Change>>>& blocks,
                        const VersionVector& version, const Frontiers& heads) {
    // The blob is put together in a bare key-value store, because inserting through a change store
    // would derive the keys from the changes and stop at a gap between counters.
    kv::MemKvStore store;
    for (const auto& [key, changes] : blocks)
        store.set(block_key(key), kv::SharedBytes(encode_block(arena, changes)));
    store.set(as_bytes("vv"), kv::SharedBytes(encode_version_vector(version)));
    store.set(as_bytes("fr"), kv::SharedBytes(encode_frontiers(heads)));
    return store.export_all();
}

TEST(ChangeStoreExport, AStoredHistoryThatTheGraphCannotLoadIsRefused) {
    History h;
    const auto change = [&](ID id, Lamport lamport, std::vector<ID> deps) {
        return map_change(h.c.map, id, lamport, deps_of(std::move(deps)));
    };
    struct Case {
        const char* what;
        std::vector<std::pair<ID, std::vector<Change>>> blocks;
        VersionVector version;
        std::vector<ID> heads;
        bool accepted;
    };
    // B0 depends on A0 and has lamport 1, so B0 alone is the true head. In the second history
    // neither depends on the other, so both are heads.
    const std::vector<std::pair<ID, std::vector<Change>>> a_then_b = {
        {{A, 0}, {change({A, 0}, 0, {})}}, {{B, 0}, {change({B, 0}, 1, {{A, 0}})}}};
    const std::vector<std::pair<ID, std::vector<Change>>> a_beside_b = {
        {{A, 0}, {change({A, 0}, 0, {})}}, {{B, 0}, {change({B, 0}, 0, {})}}};
    // In the refused cases the blocks can be decoded one by one; it is their relation to the keys,
    // the version, the heads or each other that is wrong. In the gap, A2 depends on A1, which no
    // block holds although the version claims three ops. In the cycle, A0 and B0 each wait for the
    // other, so there is no order in which they could be loaded.
    const std::vector<Case> cases = {
        {"whole", a_then_b, vv({{A, 1}, {B, 1}}), {{B, 0}}, true},
        // Older writers could store a head that another covers.
        {"a covered head beside the real one",
         a_then_b,
         vv({{A, 1}, {B, 1}}),
         {{A, 0}, {B, 0}},
         true},
        {"heads that leave the last change out", a_then_b, vv({{A, 1}, {B, 1}}), {{A, 0}}, false},
        {"one of two concurrent heads", a_beside_b, vv({{A, 1}, {B, 1}}), {{B, 0}}, false},
        {"no heads", a_beside_b, vv({{A, 1}, {B, 1}}), {}, false},
        {"a block under another key",
         {{{A, 1}, {change({A, 0}, 0, {})}}},
         vv({{A, 1}}),
         {{A, 0}},
         false},
        {"a gap",
         {{{A, 0}, {change({A, 0}, 0, {})}}, {{A, 2}, {change({A, 2}, 2, {{A, 1}})}}},
         vv({{A, 3}}),
         {{A, 2}},
         false},
        {"a dep outside the history",
         {{{A, 0}, {change({A, 0}, 5, {{B, 0}})}}},
         vv({{A, 1}}),
         {{A, 0}},
         false},
        {"a dependency cycle",
         {{{A, 0}, {change({A, 0}, 1, {{B, 0}})}}, {{B, 0}, {change({B, 0}, 1, {{A, 0}})}}},
         vv({{A, 1}, {B, 1}}),
         {{A, 0}, {B, 0}},
         false},
    };
    for (const Case& c : cases) {
        ChangeStore back(h.arena, interval());
        const auto info = back.import_all(blob_of(*h.arena, c.blocks, c.version, deps_of(c.heads)));
        EXPECT_EQ(info.has_value(), c.accepted) << c.what;
        if (!info) {
            // The causes are not told apart: each refusal gives the same corruption error.
            EXPECT_EQ(info.error(), VornError(VornError::DecodeDataCorruptionError{})) << c.what;
        }
    }
}

TEST(ChangeStoreExport, ADamagedStoredBlockIsSkippedWithAWarning) {
    History h;
    ChangeStore back(h.arena, interval());
    ASSERT_TRUE(back.import_all(h.store.encode_all(h.version, h.frontiers)));
    {
        auto cell = back.external_kv();
        std::lock_guard lock(cell->mutex);
        // The block is replaced after the import, since the import would refuse it. B is not in
        // the frontiers, so its block is not in memory yet and the next lookup has to decode these
        // bytes.
        cell->store->set(block_key({B, 0}), kv::SharedBytes(Bytes{0, 3, 0, 3, 1, 9, 9}));
    }
    std::vector<std::string> warnings;
    LogSink previous = set_log_sink([&](const LogEvent& e) { warnings.push_back(e.message); });
    EXPECT_FALSE(back.get_change({B, 1}));
    // The walk goes on past the damaged block and still returns A's two changes and C's.
    EXPECT_EQ(visit(back).size(), 3u);
    set_log_sink(std::move(previous));
    // One warning comes from the lookup and one from the walk: the failure is not remembered, so
    // each access tries the block again.
    EXPECT_EQ(warnings, (std::vector<std::string>{"failed to decode external change block",
                                                  "failed to decode external change block"}));
}

TEST(ChangeStoreExport, BlocksForAnUpdatesBody) {
    History h;
    Bytes out;
    // A store without blocks adds nothing, not even a count, so a reader can simply go on until
    // the bytes run out.
    ChangeStore::visit_blocks_for_export(ChangeStore(h.arena, interval()), out);
    EXPECT_TRUE(out.empty());
    ChangeStore::visit_blocks_for_export(h.store, out);
    ByteReader in(out);
    std::vector<Change> decoded;
    // The body is a run of blocks, each behind its length, with no total in front. The end of the
    // input is the only end mark.
    while (!in.empty()) {
        const auto bytes = read_len_prefixed_bytes(in);
        ASSERT_TRUE(bytes);
        auto changes = decode_block(*h.arena, *bytes);
        ASSERT_TRUE(changes);
        decoded.insert(decoded.end(), changes->begin(), changes->end());
    }
    EXPECT_EQ(decoded,
              (std::vector<Change>{h.changes[0], h.changes[2], h.changes[1], h.changes[3]}));
}

TEST(ChangeStoreExport, FinishedBlocksGoOutInKeyOrderAndTheLastStays) {
    Bytes whole;
    {
        History h;
        // The expected bytes come from a history of their own, because taking finished blocks
        // removes them from the store.
        ChangeStore::visit_blocks_for_export(h.store, whole);
    }
    History h;
    Bytes out;
    // Appends the blocks to `out` and removes them, except for the last in key order. That is
    // C0's, so only its change is left to visit.
    h.store.take_finished_blocks_for_export(out);
    EXPECT_EQ(visit(h.store), std::vector<Change>{h.changes[3]});
    // With a single block left there is nothing finished to take. The comparison at the end would
    // also show if this call had written something.
    h.store.take_finished_blocks_for_export(out);
    EXPECT_EQ(visit(h.store), std::vector<Change>{h.changes[3]});
    ChangeStore::visit_blocks_for_export(h.store, out);
    // The blocks taken early followed by the one that stayed give the same bytes as one pass over
    // the whole store, so an export can be done in steps.
    EXPECT_EQ(out, whole);
}

TEST(ChangeStoreExport, AStoredBlockWhoseOpsDoNotParseIsRefusedAtImport) {
    History h;
    // A block whose header reads but whose op values do not.
    ChangeStore source(h.arena, interval());
    source.insert_change(map_change(h.c.map, {A, 0}, 0, {}), false, false, nullptr);
    source.flush_blocks_to_kv(vv({{A, 1}}), Frontiers(ID{A, 0}));
    Bytes damaged;
    {
        auto cell = source.external_kv();
        std::lock_guard lock(cell->mutex);
        const kv::SharedBytes good = *cell->store->get(block_key({A, 0}));
        damaged = Bytes(good.span().begin(), good.span().end());
    }
    const auto sections = decode_block_sections(damaged);
    ASSERT_TRUE(sections);
    // The sections are views into `damaged`, so the difference of the two pointers is the offset
    // of the op values within the block.
    const size_t values_at = static_cast<size_t>(sections->values.data() - damaged.data());
    // Everything before the values stays as it was, so the header can still be read.
    std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(values_at), damaged.end(), 0xFF);
    // These two checks make sure of the kind of damage: reading the header alone would not notice
    // it, only decoding the whole block does.
    ASSERT_TRUE(decode_block_header_bytes(damaged));
    ASSERT_FALSE(decode_block(*h.arena, damaged));

    kv::SharedBytes blob;
    {
        auto cell = source.external_kv();
        std::lock_guard lock(cell->mutex);
        cell->store->set(block_key({A, 0}), kv::SharedBytes(damaged));
        cell->store->set(as_bytes("fr"), kv::SharedBytes(Bytes{0}));
        blob = cell->store->export_all();
    }
    ChangeStore back(h.arena, interval());
    const auto imported = back.import_all(blob);
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error(), VornError(VornError::DecodeDataCorruptionError{}));
}

}  // namespace
}  // namespace vorn
