// Deletes in a text whose tracker was seeded from a shallow root: positions may not name the
// ids they delete, so the ids are checked and, where they differ, deleted where they stand.
#include <vector>

#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/diff_calc/seq_op_intake.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

constexpr PeerID P = 5;
constexpr PeerID Q = 6;
constexpr PeerID R = 7;

class ShallowDelete : public ::testing::Test {
protected:
    void SetUp() override {
        // A trimmed history, so that deletes are verified.
        ImVersionVector start;
        start.set(R, 1);
        oplog.dag().set_shallow_root(Frontiers(ID{R, 1}), Frontiers(ID{R, 0}), start);
        fill();
    }

    // P0 P1 Q0 Q1 P2 P3: P's ids lie in two runs.
    void fill() {
        tracker = Tracker();
        tracker.insert({P, 0, 0}, 0, RichtextChunk::text(0, 4));
        tracker.insert({Q, 0, 0}, 2, RichtextChunk::text(10, 12));
    }

    // Applies a delete by R at counter 20 of the ids (P, [0, n)), said to stand at pos.
    void delete_ids(int64_t pos, int64_t signed_len) {
        const Op op{ListOpContent(ListOpContent::Delete{{ID{P, 0}, DeleteSpan{pos, signed_len}}}),
                    20, text};
        std::vector<TrackedStyle> styles;
        apply_richtext_op_to_tracker(oplog, tracker, styles, OpInChange{op, R, 0, 0, 4, 30});
    }

    std::vector<ID> active_ids() const {
        std::vector<ID> out;
        for (const FugueSpan& span : tracker.rope().tree()) {
            if (!span.is_activated() || span.id.peer == kPeerIdMax) continue;
            for (uint32_t k = 0; k < span.rle_len(); ++k)
                out.push_back({span.id.peer, span.id.counter + static_cast<Counter>(k)});
        }
        return out;
    }

    std::shared_ptr<SharedArena> arena = testing::new_arena();
    ContainerIdx text =
        arena->register_container(ContainerID::root(InternalString("t"), ContainerType::Text));
    OpLog oplog{arena, DocConfig::new_default()};
    Tracker tracker;
};

TEST_F(ShallowDelete, IdsInTwoRunsAreDeletedWhereTheyStand) {
    struct Case {
        const char* name;
        int64_t pos;
        int64_t signed_len;
    };
    // Forward from position 0, and reversed from position 3 (the same four atoms).
    for (const Case& c : {Case{"forward", 0, 4}, Case{"reversed", 3, -4}}) {
        SCOPED_TRACE(c.name);
        fill();
        delete_ids(c.pos, c.signed_len);
        EXPECT_EQ(active_ids(), (std::vector<ID>{{Q, 0}, {Q, 1}}));
    }
}

TEST_F(ShallowDelete, IdsFoundAtTheirPositionAreDeletedThere) {
    delete_ids(0, 2);
    EXPECT_EQ(active_ids(), (std::vector<ID>{{Q, 0}, {Q, 1}, {P, 2}, {P, 3}}));
}

TEST_F(ShallowDelete, IdsNamedAtAWrongPositionAreFoundAnyway) {
    // P0 P1 said to stand at 4, where P2 P3 are.
    delete_ids(4, 2);
    EXPECT_EQ(active_ids(), (std::vector<ID>{{Q, 0}, {Q, 1}, {P, 2}, {P, 3}}));
}

TEST_F(ShallowDelete, IdsTheTrackerLacksAreSkipped) {
    const Op op{ListOpContent(ListOpContent::Delete{{ID{R, 40}, DeleteSpan{0, 3}}}), 20, text};
    std::vector<TrackedStyle> styles;
    apply_richtext_op_to_tracker(oplog, tracker, styles, OpInChange{op, R, 0, 0, 3, 30});
    EXPECT_EQ(active_ids(), (std::vector<ID>{{P, 0}, {P, 1}, {Q, 0}, {Q, 1}, {P, 2}, {P, 3}}));
}

}  // namespace
}  // namespace vorn
