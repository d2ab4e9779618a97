// Concurrent writes reach peers in any order and any grouping; every peer must end with the
// same map: per key the write with the greatest (lamport, peer), deletes included.
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "map_state_test_support.h"
#include "vorn/state/map/map_state_codec.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace map_test;

struct Write {
    std::string key;
    MapValue value;
};

// Writes over a few keys by a few peers; each (lamport, peer) names one op, so it is used once.
std::vector<Write> random_writes(std::mt19937& rng, size_t count) {
    std::vector<Write> out;
    std::map<std::pair<Lamport, PeerID>, bool> used;
    while (out.size() < count) {
        const auto lamport = static_cast<Lamport>(rng() % 40);
        const PeerID peer = 1 + rng() % 4;
        if (used[{lamport, peer}]) continue;
        used[{lamport, peer}] = true;
        std::string k(1, static_cast<char>('a' + rng() % 7));
        std::optional<VornValue> value;
        switch (rng() % 4) {
            case 0:
                break;  // a delete
            case 1:
                value = ref(child(static_cast<Counter>(out.size())));
                break;
            default:
                value = i64(static_cast<int64_t>(out.size()));
        }
        out.push_back({std::move(k), MapValue{std::move(value), lamport, peer}});
    }
    return out;
}

// Applies the writes in batches of random size, in the mode an import would use.
MapState replay(const std::vector<Write>& writes, std::mt19937& rng, SharedArena& arena,
                ContainerIdx idx) {
    MapState state(idx);
    size_t at = 0;
    while (at < writes.size()) {
        MapDelta batch;
        const size_t n = std::min<size_t>(1 + rng() % 3, writes.size() - at);
        for (size_t i = 0; i < n; ++i, ++at) {
            // Within one batch a key comes once, as in a computed diff: keep the greater id.
            auto [slot, fresh] = batch.updated.try_emplace(key(writes[at].key), writes[at].value);
            if (!fresh && slot->second->idlp() < writes[at].value.idlp()) {
                slot->second = writes[at].value;
            }
        }
        state.apply_diff_and_convert(batch, rng() % 2 ? Mode::Import : Mode::ImportGreaterUpdates,
                                     arena);
    }
    return state;
}

TEST(MapStateConvergence, AnyOrderOfConcurrentWritesEndsEqual) {
    for (unsigned seed = 0; seed < 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        const std::vector<Write> writes = random_writes(rng, 60);
        std::map<std::string, MapValue> model;
        for (const Write& w : writes) {
            const auto at = model.find(w.key);
            if (at == model.end() || at->second.idlp() < w.value.idlp()) model[w.key] = w.value;
        }

        ArenaMap map;
        std::vector<Write> shuffled = writes;
        std::shuffle(shuffled.begin(), shuffled.end(), rng);
        const MapState a = replay(writes, rng, map.arena, map.idx);
        const MapState b = replay(shuffled, rng, map.arena, map.idx);
        EXPECT_EQ(a, b);
        for (const auto& [k, value] : model)
            EXPECT_EQ(*a.get_entry(k), value) << k;
        EXPECT_EQ(a.entries().size(), model.size());
        EXPECT_EQ(a.get_value(), b.get_value());
        expect_consistent(a);
        expect_consistent(b);

        // Both sides also store and read back the same bytes.
        Bytes bytes_a, bytes_b;
        a.encode_snapshot(bytes_a);
        b.encode_snapshot(bytes_b);
        EXPECT_EQ(bytes_a, bytes_b);
    }
}

}  // namespace
}  // namespace vorn
