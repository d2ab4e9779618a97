#include "vorn/oplog/change.h"

#include <gtest/gtest.h>

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

const ContainerIdx kList = ContainerIdx::from_type_and_slot(ContainerType::List, 0);
const ContainerIdx kMap = ContainerIdx::from_type_and_slot(ContainerType::Map, 1);

Op list_insert(Counter counter, uint32_t len) {
    return Op{ListOpContent(ListOpContent::Insert{{0, len}, 0}), counter, kList};
}

Op map_set(Counter counter) {
    return Op{MapSet{InternalString("k"), VornValue::from_i64(counter)}, counter, kMap};
}

// Peer 1 from counter 10: a 3-atom insert, a map set, a 2-atom insert.
Change sample() {
    return Change{.id = {1, 10},
                  .lamport = 20,
                  .deps = Frontiers(ID{2, 5}),
                  .timestamp = 100,
                  .message = std::make_shared<const std::string>("m"),
                  .ops = {list_insert(10, 3), map_set(13), list_insert(14, 2)}};
}

TEST(Change, LengthsAndEstimate) {
    const Change c = sample();
    EXPECT_EQ(c.atom_len(), 6u);
    EXPECT_EQ(c.ctr_end(), 16);
    EXPECT_EQ(c.lamport_end(), 26u);
    EXPECT_EQ(c.id_last(), (ID{1, 15}));
    EXPECT_EQ(c.estimated_size(), 4u + 12 + 3 + 8);
    Change many = c;
    many.deps = Frontiers::from_ids({{2, 5}, {3, 1}, {4, 0}});
    EXPECT_EQ(many.estimated_size(), 12u + 12 + 3 + 8);
    EXPECT_EQ(Change{}.atom_len(), 0u);
}

TEST(Change, SlicesKeepOrReplaceTheirDeps) {
    const Change c = sample();
    const Change whole = c.slice(0, 6);
    EXPECT_EQ(whole, c);

    const Change middle = c.slice(1, 2);
    EXPECT_EQ(middle.id, (ID{1, 11}));
    EXPECT_EQ(middle.lamport, 21u);
    EXPECT_EQ(middle.deps, Frontiers(ID{1, 10}));
    ASSERT_EQ(middle.ops.size(), 1u);
    EXPECT_EQ(middle.ops[0], (Op{ListOpContent(ListOpContent::Insert{{1, 2}, 1}), 11, kList}));
    EXPECT_EQ(middle.message, c.message);

    const Change across = c.slice(2, 5);
    ASSERT_EQ(across.ops.size(), 3u);
    EXPECT_EQ(across.ops[0].counter, 12);
    EXPECT_EQ(across.ops[2], list_insert(14, 1));  // the head of the last insert
}

TEST(Change, SlicesOfManyOpsFindTheirStart) {
    Change c = sample();
    c.ops.clear();
    for (Counter i = 0; i < 20; ++i)
        c.ops.push_back(map_set(10 + i));
    const Change s = c.slice(13, 15);
    ASSERT_EQ(s.ops.size(), 2u);
    EXPECT_EQ(s.ops[0].counter, 23);
}

TEST(ChangeDeathTest, SlicesOutOfRangeAreFatal) {
    const Change c = sample();
    EXPECT_DEATH(c.slice(3, 3), "assertion failed: from < to");
    EXPECT_DEATH(c.slice(0, 7), "assertion failed: to <= self.atom_len\\(\\)");
}

TEST(Change, MergesOnlyAContinuationOfItsOwnPeer) {
    const Change last = sample();
    const auto next = [&] {
        return Change{.id = {1, 16},
                      .lamport = 26,
                      .deps = Frontiers(ID{1, 15}),
                      .timestamp = 1100,
                      .message = std::make_shared<const std::string>("m"),
                      .ops = {map_set(16)}};
    };
    struct Case {
        const char* what;
        Change next;
        int64_t interval;
        bool merges;
    };
    std::vector<Case> cases;
    cases.push_back({"within the interval", next(), 1000, true});
    cases.push_back({"one second too late", next(), 999, false});
    Change gap = next();
    gap.id.counter = 17;
    cases.push_back({"counter gap", gap, 1000, false});
    Change other_peer_dep = next();
    other_peer_dep.deps = Frontiers(ID{2, 9});
    cases.push_back({"dep on another peer", other_peer_dep, 1000, false});
    Change two_deps = next();
    two_deps.deps = Frontiers::from_ids({{1, 15}, {2, 9}});
    cases.push_back({"two deps", two_deps, 1000, false});
    Change no_message = next();
    no_message.message = nullptr;
    cases.push_back({"message dropped", no_message, 1000, false});
    Change other_message = next();
    other_message.message = std::make_shared<const std::string>("n");
    cases.push_back({"another message", other_message, 1000, false});
    Change earlier = next();
    earlier.timestamp = 50;
    cases.push_back({"earlier timestamp", earlier, 0, true});
    for (const auto& c : cases)
        EXPECT_EQ(last.can_merge(c.next, c.interval), c.merges) << c.what;
}

}  // namespace
}  // namespace vorn
