// Snapshots at random versions of documents that peers edit with styled text and every other
// kind, synced in whole and in single spans: a snapshot at the version and a state-only snapshot
// load as the exporter's value there; the loaded document saves and loads back as itself, and
// the one with the whole history catches up with the exporter.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "random_edit_support.h"
#include "snapshot_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/encoding/version_ops.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace snapshot_test;

class VersionExports {
public:
    explicit VersionExports(uint32_t seed) : editor_(seed, {.any_text = true}) {
        for (const PeerID peer : {PeerID{1}, PeerID{2}, PeerID{3}})
            peers_.push_back(peer_doc(peer));
    }

    void step() {
        const size_t what = pick(10);
        if (what == 0) {
            const size_t from = pick(3);
            const VornDoc& to = peers_[(from + 1 + pick(2)) % 3];
            take(to, updates_since(peers_[from], vv_of(to)));
        } else if (what == 1) {
            partial_sync();
        } else if (what == 2) {
            check_export(peers_[pick(3)]);
        } else {
            editor_.edit(peers_[pick(3)]);
        }
    }

    void check_export(const VornDoc& source) {
        commit_with(source, CommitOptions{});
        const Frontiers version = random_version(source);
        const bool state_only = chance(2);
        SCOPED_TRACE(std::string(state_only ? "state-only at " : "snapshot at ") + debug(version));
        const ExportMode mode = state_only ? ExportMode{ExportMode::StateOnly{version}}
                                           : ExportMode{ExportMode::SnapshotAt{version}};
        const Result<Bytes, VornEncodeError> blob = export_(source, mode);
        ASSERT_TRUE(blob.has_value()) << blob.error().message();
        const VornDoc loaded = peer_doc(70);
        const auto status = import(loaded, *blob);
        ASSERT_TRUE(status.has_value()) << status.error().message();
        EXPECT_EQ(all_values(loaded), values_at(source, version));

        const VornDoc again = peer_doc(80);
        const auto reloaded = import(again, snapshot_of(loaded));
        ASSERT_TRUE(reloaded.has_value()) << reloaded.error().message();
        EXPECT_EQ(all_values(again), all_values(loaded));
        EXPECT_EQ(vv_of(again), vv_of(loaded));
        EXPECT_EQ(again.oplog_frontiers(), loaded.oplog_frontiers());
        EXPECT_EQ(again.state_frontiers(), loaded.state_frontiers());

        // A shallow copy takes no change from before its start: only the full copy catches up.
        if (state_only) return;
        take(loaded, updates_since(source, vv_of(loaded)));
        EXPECT_EQ(all_values(loaded), all_values(source));
    }

private:
    size_t pick(size_t n) { return editor_.pick(n); }
    bool chance(size_t n) { return editor_.chance(n); }

    // The latest version, or one to three random ops, which may cover one another.
    Frontiers random_version(const VornDoc& source) {
        if (chance(5)) return source.oplog_frontiers();
        const VersionVector vv = vv_of(source);
        std::vector<ID> known;
        for (const auto& [peer, end] : vv)
            if (end > 0) known.push_back(ID{peer, end});
        std::sort(known.begin(), known.end());
        Frontiers out;
        for (size_t k = 1 + pick(3); k > 0 && !known.empty(); --k) {
            const ID last = known[pick(known.size())];
            frontiers_push(out, ID{last.peer, static_cast<Counter>(pick(last.counter))});
        }
        return out;
    }

    static AllValues values_at(const VornDoc& source, const Frontiers& version) {
        const VornDoc copy = peer_doc(90);
        EXPECT_TRUE(import(copy, snapshot_of(source)));
        EXPECT_TRUE(checkout_and_emit(copy, version).has_value());
        return all_values(copy);
    }

    // One span of one peer's changes, perhaps cutting a change or ahead of the receiver.
    void partial_sync() {
        const size_t from = pick(3);
        const VornDoc& to = peers_[(from + 1 + pick(2)) % 3];
        commit_with(peers_[from], CommitOptions{});
        const VersionVector vv = vv_of(peers_[from]);
        const PeerID peer = 1 + pick(3);
        const Counter end = vv.get_or_zero(peer);
        if (end == 0) return;
        const auto lo = static_cast<Counter>(pick(static_cast<size_t>(end)));
        const Counter hi = lo + 1 + static_cast<Counter>(pick(static_cast<size_t>(end - lo)));
        take(to, updates_in(peers_[from], {IdSpan{peer, {lo, hi}}}));
    }

    static void take(const VornDoc& d, const Bytes& blob) {
        const auto result = import(d, blob);
        ASSERT_TRUE(result.has_value()) << result.error().message();
    }

    random_edit::RandomEditor editor_;
    std::vector<VornDoc> peers_;
};

// Failures so far in the running test: a seed stops at its first one.
int failures() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// Whether the seed ran clean.
bool run_seed(uint32_t seed) {
    SCOPED_TRACE(seed);
    const int before = failures();
    VersionExports run(seed);
    for (int i = 0; i < 60 && failures() == before; ++i)
        run.step();
    return failures() == before;
}

TEST(SnapshotVersionsRandom, ExportsAtRandomVersionsLoadAsTheValueThere) {
    for (const uint32_t seed : {1u, 2u, 8u, 60u, 65u}) {
        if (!run_seed(seed)) return;
    }
}

// Many seeds by hand: PENLOFT_SEEDS=first:count runs them and names the seeds that failed.
TEST(SnapshotVersionsRandom, SeedsFromTheEnvironment) {
    const char* range = std::getenv("PENLOFT_SEEDS");
    if (range == nullptr) GTEST_SKIP();
    uint32_t first = 0;
    uint32_t count = 0;
    ASSERT_EQ(std::sscanf(range, "%u:%u", &first, &count), 2);
    std::string failed;
    size_t clean = 0;
    for (uint32_t seed = first; seed < first + count; ++seed) {
        if (run_seed(seed)) {
            ++clean;
        } else {
            failed += " " + std::to_string(seed);
        }
    }
    std::printf("%u seeds, %zu clean, failed:%s\n", count, clean, failed.c_str());
}

}  // namespace
}  // namespace vorn
