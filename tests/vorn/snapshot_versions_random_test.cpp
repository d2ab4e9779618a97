// Snapshots at random versions of documents that peers edit with styled text and every other
// kind, synced in whole and in single spans: a snapshot at the version and a state-only snapshot
// load as the exporter's value there; the loaded document saves and loads back as itself, and
// the one with the whole history catches up with the exporter.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "snapshot_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/encoding/version_ops.h"

namespace vorn {
namespace {

using namespace snapshot_test;

class VersionExports {
public:
    explicit VersionExports(uint32_t seed) : rng_(seed) {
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
            edit(peers_[pick(3)]);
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
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    bool chance(size_t n) { return pick(n) == 0; }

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

    VornValue value() {
        if (chance(2)) return VornValue::from_bool(chance(2));
        return VornValue::from_i64(static_cast<int64_t>(pick(9)));
    }

    void edit(const VornDoc& d) {
        switch (pick(8)) {
            case 0: {
                const MapHandler map = get_map(d, "m");
                const std::string key = "k" + std::to_string(pick(4));
                ASSERT_TRUE(chance(4) ? map.delete_(key) : map.insert(key, value()));
                break;
            }
            case 1: {
                const ListHandler list = get_list(d, "l");
                const uint64_t len = list.len();
                ASSERT_TRUE(len > 0 && chance(3) ? list.delete_(pick(len), 1)
                                                 : list.insert(pick(len + 1), value()));
                break;
            }
            case 2:
                ASSERT_TRUE(get_counter(d, "c").increment(static_cast<double>(pick(5))));
                break;
            case 3: {
                const MovableListHandler movable = get_movable_list(d, "ml");
                const uint64_t len = movable.len();
                ASSERT_TRUE(len > 1 && chance(2) ? movable.move(pick(len), pick(len))
                                                 : movable.insert(pick(len + 1), value()));
                break;
            }
            case 4: {
                const TreeHandler tree = get_tree(d, "tr");
                const auto node = tree.create_under(TreeParent::root());
                ASSERT_TRUE(node);
                ASSERT_TRUE(tree.meta_map(*node)->insert("n", value()));
                break;
            }
            default:
                edit_text(get_text(d, "t"));
        }
        if (chance(2)) commit_with(d, CommitOptions{});
    }

    void edit_text(const TextHandler& text) {
        static const char* const keys[] = {"bold", "link", "comment"};
        static const char* const words[] = {"\n\u65e5\u672c", "a", "\U0001F600\n", "\u03a9\u00e9"};
        const uint64_t len = text.len_in_unit(PosUnit::Unicode);
        const size_t op = pick(5);
        if (len > 0 && op == 0) {
            const uint64_t at = pick(len);
            ASSERT_TRUE(
                text.delete_(at, 1 + pick(std::min<uint64_t>(3, len - at)), PosUnit::Unicode));
        } else if (len > 0 && op <= 2) {
            const uint64_t start = pick(len);
            const uint64_t end = start + 1 + pick(len - start);
            const char* key = keys[pick(3)];
            ASSERT_TRUE(op == 1 ? text.mark(start, end, key, value(), PosUnit::Unicode)
                                : text.unmark(start, end, key, PosUnit::Unicode));
        } else {
            ASSERT_TRUE(text.insert(pick(len + 1), words[pick(4)], PosUnit::Unicode));
        }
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

    std::mt19937 rng_;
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
