// Merged scans: the in-memory map over block tables, newest layer winning each key, tombstones
// hiding older values, readable from both ends.
#include <random>

#include <gtest/gtest.h>

#include "kv_store_test_util.h"
#include "vorn/kv_store/iter.h"

namespace vorn::kv {
namespace PENLOFT_FILE_LOCAL {

using testing::build_table;
using testing::drain;
using testing::Model;
using testing::sb;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Copies the model into the in-memory layer. An empty string in the model becomes an empty value,
// which the merge treats as a tombstone for that key.
MemTable map_of(const Model& m) {
    MemTable out;
    for (const auto& [k, v] : m)
        out.emplace(sb(k), sb(v));
    return out;
}

// Tables are given oldest first, as a store keeps them; sources go newest first.
MergeIterator merge(const MemTable& map, const std::vector<SsTable>& tables, bool skip,
                    const Bound& start = Bound::unbounded(),
                    const Bound& end = Bound::unbounded()) {
    // Each table iterator gets the same bounds as the map, so no layer can contribute a key
    // outside the requested range.
    std::vector<SsTableIter> sources;
    // The walk is reversed because position in sources is the only sign of age passed on here.
    // Tables given as {old, new} become sources {new, old}, and the map goes to the merge
    // separately as the newest layer of all.
    for (auto t = tables.rbegin(); t != tables.rend(); ++t)
        sources.push_back(t->iter_range(start, end));
    // With skip true a key decided by a tombstone is left out of the scan; with false it comes out
    // with an empty value.
    return MergeIterator(map, start, end, SsTableMergeIterator(std::move(sources)), skip);
}

// Turns should_encode_none on, since the layers built here may hold empty values that must survive
// as entries to hide older tables. The block size of 64 is far below the default, so that even
// small layers can span blocks.
SsTable keep_tombstones(const Model& m) {
    return build_table(m, 64, CompressionType::LZ4, true);
}

TEST(MergedScans, TheNewestLayerWinsEachKey) {
    // The keys cover the ways layers can overlap: a is in all three, b is in both tables, c is
    // only in the older table and d only in the newer one.
    const std::vector<SsTable> tables = {
        keep_tombstones({{"a", "old"}, {"b", "old"}, {"c", "old"}}),
        keep_tombstones({{"a", "new"}, {"b", "new"}, {"d", "new"}})};
    const MemTable map = map_of({{"a", "map"}});
    MergeIterator it = merge(map, tables, true);
    EXPECT_EQ(drain(it), (Pairs{{"a", "map"}, {"b", "new"}, {"c", "old"}, {"d", "new"}}));
    // Draining uses an iterator up, so the backward pass needs a fresh merge over the same layers.
    MergeIterator back = merge(map, tables, true);
    EXPECT_EQ(drain(back, true), (Pairs{{"d", "new"}, {"c", "old"}, {"b", "new"}, {"a", "map"}}));
}

TEST(MergedScans, TombstonesHideOlderValues) {
    // Key b is 1 in the older table and a tombstone in the newer. Key c goes from 1 to 2 and is
    // then deleted by the map, so neither the 2 nor the 1 beneath it may reappear. Only a is left.
    const std::vector<SsTable> tables = {keep_tombstones({{"a", "1"}, {"b", "1"}, {"c", "1"}}),
                                         keep_tombstones({{"b", ""}, {"c", "2"}})};
    const MemTable map = map_of({{"c", ""}});
    MergeIterator scan = merge(map, tables, true);
    EXPECT_EQ(drain(scan), (Pairs{{"a", "1"}}));
    MergeIterator scan_back = merge(map, tables, true);
    EXPECT_EQ(drain(scan_back, true), (Pairs{{"a", "1"}}));
    // Exports see the deciding tombstones once each.
    MergeIterator exported = merge(map, tables, false);
    // Key c has an entry in three layers but appears once, with the map's empty value; b takes its
    // empty value from the newer table.
    EXPECT_EQ(drain(exported), (Pairs{{"a", "1"}, {"b", ""}, {"c", ""}}));
}

TEST(MergedScans, OneMapEntryComesOutOnceFromEitherEnd) {
    const MemTable map = map_of({{"k", "v"}});
    // Both ends draw on the same single entry. Whichever end takes it, the other must find nothing
    // rather than give it out again.
    for (bool front_first : {true, false}) {
        MergeIterator it = merge(map, {}, true);
        auto first = front_first ? it.next() : it.next_back();
        ASSERT_TRUE(first);
        EXPECT_EQ(testing::str(first->first), "k");
        EXPECT_FALSE(it.next());
        EXPECT_FALSE(it.next_back());
    }
}

TEST(MergedScans, EmptyRangesYieldNothingFromBothEnds) {
    const std::vector<SsTable> tables = {keep_tombstones({{"a", "1"}, {"m", "1"}, {"z", "1"}})};
    const MemTable map = map_of({{"b", "2"}});
    // Excluding m on both sides leaves no possible key, even though the table does hold m.
    MergeIterator it =
        merge(map, tables, true, Bound::excluded(as_bytes("m")), Bound::excluded(as_bytes("m")));
    EXPECT_FALSE(it.next());
    EXPECT_FALSE(it.next_back());
    // A table whose range is empty from the start never yields.
    MergeIterator only_map =
        merge(map, tables, true, Bound::included(as_bytes("b")), Bound::included(as_bytes("c")));
    // None of the table's keys a, m and z lies between b and c, so the map alone supplies the
    // result.
    EXPECT_EQ(drain(only_map), (Pairs{{"b", "2"}}));
}

TEST(MergedScans, DerivedStepsCountWhatWasMissing) {
    const MemTable map = map_of({{"a", "1"}, {"b", "2"}, {"c", "3"}, {"d", ""}});
    MemTableIter it(map, Bound::unbounded(), Bound::unbounded());
    // The hint promises no minimum and gives no upper limit, although the map holds four entries.
    EXPECT_EQ(it.size_hint(), (std::pair<size_t, std::optional<size_t>>{0, std::nullopt}));
    // nth(1) passes over a and returns b, so both are used up.
    EXPECT_EQ(testing::str(it.nth(1)->first), "b");
    // The last entry, d, is a tombstone, and this iterator passes over it: the first pair from the
    // back is c.
    EXPECT_EQ(testing::str(it.nth_back(0)->first), "c");
    // Nothing is left by now, so the result is the number of steps that could not be taken: all 3
    // here, and all 2 from the back.
    EXPECT_EQ(it.advance_by(3), 3u);
    EXPECT_EQ(it.advance_back_by(2), 2u);
}

// Random layers (two or three tables and the map, each with tombstones) against the model
// that applies them in order; alternating ends must still give every live key once.
TEST(MergedScans, LayersMatchTheirModelFromBothEnds) {
    // The fixed seed gives the same generator output on each run, so a failing round can be
    // repeated.
    std::mt19937_64 rng(11);
    for (int round = 0; round < 150; ++round) {
        // This gives two to four layers, oldest first. The last becomes the map, which leaves one
        // to three for tables.
        std::vector<Model> layers(2 + rng() % 3);
        for (Model& layer : layers) {
            // A layer may stay empty. Keys of at most three letters from a to f repeat often, so
            // later draws overwrite earlier ones and layers share many keys.
            const int n = int(rng() % 40);
            for (int i = 0; i < n; ++i)
                layer[testing::random_key(rng, 3)] = rng() % 4 ? testing::random_value(rng) : "";
        }
        Model live;
        // Replays the layers from oldest to newest: a value replaces what was there, an empty one
        // deletes it. Erasing an absent key does nothing, just as a tombstone over nothing shows
        // nothing.
        for (const Model& layer : layers) {
            for (const auto& [k, v] : layer) {
                if (v.empty())
                    live.erase(k);
                else
                    live[k] = v;
            }
        }
        std::vector<SsTable> tables;
        for (size_t i = 0; i + 1 < layers.size(); ++i) {
            // An empty layer changes nothing in the model, so it is left out instead of being
            // built as a table without entries.
            if (!layers[i].empty()) tables.push_back(keep_tombstones(layers[i]));
        }
        const MemTable map = map_of(layers.back());
        MergeIterator it = merge(map, tables, true);
        Pairs front, back;
        // Both ends move on one iterator, so the first empty answer, from whichever end, means
        // that the two have met. The checks after the loop confirm that neither end starts again.
        while (true) {
            const bool from_front = rng() % 2;
            auto pair = from_front ? it.next() : it.next_back();
            if (!pair) break;
            (from_front ? front : back)
                .emplace_back(testing::str(pair->first), testing::str(pair->second));
        }
        EXPECT_FALSE(it.next());
        EXPECT_FALSE(it.next_back());
        // Pairs from the back arrive in descending order and are reversed before joining: front
        // {a, b} and back {d, c} become a, b, c, d. A key given out by both ends would appear
        // twice and fail the comparison.
        front.insert(front.end(), back.rbegin(), back.rend());
        ASSERT_EQ(front, Pairs(live.begin(), live.end())) << round;
    }
}

}  // namespace
}  // namespace vorn::kv
