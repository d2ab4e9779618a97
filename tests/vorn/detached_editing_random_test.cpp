// Random documents of two peers that edit every container kind, where the first peer keeps
// checking out earlier versions for editing (the way a writer continues from an earlier point),
// edits there, undoes and redoes, takes in the other peer's changes and saves and reloads. At
// every step the document's mode agrees with its state (attached means at the op log's latest
// version), its state shows what its history holds at the state's version, and a full snapshot
// loads back, twice over, to the same value, version vector and frontiers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "random_edit_support.h"
#include "snapshot_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/undo/undo_manager.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace snapshot_test;

// A document's history replayed into a fresh document and checked out at `version`: what the
// document must show there.
AllValues values_at(const VornDoc& doc, const Frontiers& version) {
    VornDoc replay = peer_doc(99);
    EXPECT_TRUE(import(replay, updates_since(doc, VersionVector())).has_value());
    if (version != replay.oplog_frontiers()) {
        const auto moved = checkout_and_emit(replay, version);
        EXPECT_TRUE(moved.has_value()) << moved.error().message();
    }
    return all_values(replay);
}

struct Saved {
    AllValues values;
    VersionVector vv;
    Frontiers frontiers;
    bool operator==(const Saved&) const = default;
};

Saved reload(const Bytes& blob) {
    VornDoc loaded = peer_doc(98);
    const auto imported = import(loaded, blob);
    EXPECT_TRUE(imported.has_value()) << imported.error().message();
    return {all_values(loaded), vv_of(loaded), loaded.oplog_frontiers()};
}

class DetachedEditing {
public:
    explicit DetachedEditing(uint32_t seed)
        : editor_(seed, {.any_text = true, .movable_list_children = true}),
          a_(peer_doc(A)),
          b_(peer_doc(B)),
          undo_(a_) {}

    void step() {
        const size_t what = pick(20);
        if (what < 7) {
            editor_.edit(a_);
        } else if (what < 9) {
            editor_.edit(b_);
        } else if (what < 12) {
            undo_or_redo(true);
        } else if (what < 14) {
            undo_or_redo(false);
        } else if (what == 14) {
            check_out_for_editing();
        } else if (what == 15) {
            attach();
        } else if (what == 16) {
            take(a_, b_);
        } else if (what == 17) {
            take(b_, a_);
        } else {
            save_and_reload();
        }
    }

    // The document's mode and state agree with its history.
    void check() {
        const Frontiers state = a_.state_frontiers();
        if (!a_.is_detached()) {
            ASSERT_EQ(state, a_.oplog_frontiers()) << "attached away from the latest version";
        }
        ASSERT_EQ(all_values(a_), values_at(a_, state));
    }

    void save_and_reload() {
        const Saved want{values_at(a_, a_.oplog_frontiers()), vv_of(a_), a_.oplog_frontiers()};
        const Bytes blob = snapshot_of(a_);
        const Saved once = reload(blob);
        ASSERT_EQ(once, want);
        VornDoc again = peer_doc(97);
        ASSERT_TRUE(import(again, blob).has_value());
        ASSERT_EQ(reload(snapshot_of(again)), want);
    }

private:
    size_t pick(size_t n) { return editor_.pick(n); }
    bool chance(size_t n) { return editor_.chance(n); }

    void undo_or_redo(bool undo) {
        const Result<bool, VornError> done = undo ? undo_.undo() : undo_.redo();
        ASSERT_TRUE(done.has_value()) << (undo ? "undo: " : "redo: ") << done.error().message();
    }

    // An earlier version of the peer's history: one op of it, or the state's own version.
    void check_out_for_editing() {
        set_detached_editing(a_, true);
        const VersionVector vv = vv_of(a_);
        std::vector<ID> ops;
        for (const auto& [peer, end] : vv)
            ops.push_back(ID{peer, static_cast<Counter>(pick(static_cast<size_t>(end)))});
        const Frontiers target =
            ops.empty() || chance(6) ? Frontiers() : Frontiers(ops[pick(ops.size())]);
        const auto moved = checkout_and_emit(a_, target);
        ASSERT_TRUE(moved.has_value()) << moved.error().message();
        next_peer();
    }

    // Detached editing draws a random peer; the run takes one of its own so that it repeats.
    void next_peer() { ASSERT_TRUE(a_.set_peer_id(peer_++)); }

    // Back to the latest version: detached editing renews the peer there too.
    void attach() {
        const bool detached = a_.is_detached();
        checkout_to_latest(a_);
        if (detached) next_peer();
    }

    static void take(const VornDoc& to, const VornDoc& from) {
        const auto imported = import(to, updates_since(from, vv_of(to)));
        ASSERT_TRUE(imported.has_value()) << imported.error().message();
    }

    random_edit::RandomEditor editor_;
    VornDoc a_;
    VornDoc b_;
    UndoManager undo_;
    PeerID peer_ = 1000;
};

// Failures so far in the running test: a seed stops at its first one.
int failures() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// Whether the seed ran clean.
bool run_seed(uint32_t seed, int steps) {
    SCOPED_TRACE(seed);
    const int before = failures();
    DetachedEditing run(seed);
    for (int i = 0; i < steps && failures() == before; ++i) {
        SCOPED_TRACE(i);
        run.step();
        if (failures() == before) run.check();
    }
    if (failures() == before) run.save_and_reload();
    return failures() == before;
}

TEST(DetachedEditingRandom, ModeStateAndReloadAgreeWithTheHistory) {
    for (uint32_t seed = 0; seed < 10; ++seed) {
        if (!run_seed(seed, 60)) return;
    }
}

// Many seeds by hand: PENLOFT_SEEDS=first:count runs them and names the seeds that failed.
TEST(DetachedEditingRandom, SeedsFromTheEnvironment) {
    const char* range = std::getenv("PENLOFT_SEEDS");
    if (range == nullptr) GTEST_SKIP();
    uint32_t first = 0;
    uint32_t count = 0;
    ASSERT_EQ(std::sscanf(range, "%u:%u", &first, &count), 2);
    std::string failed;
    size_t clean = 0;
    for (uint32_t seed = first; seed < first + count; ++seed) {
        if (run_seed(seed, 60)) {
            ++clean;
        } else {
            failed += " " + std::to_string(seed);
        }
    }
    std::printf("%u seeds, %zu clean, failed:%s\n", count, clean, failed.c_str());
}

}  // namespace
}  // namespace vorn
