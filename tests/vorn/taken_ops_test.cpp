// Giving back the pages under ops taken out of a list: the taken ops read back as themselves,
// every op outside the range keeps its value, and a taker hands back each op as it was.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "oplog_test_support.h"
#include "vorn/oplog/taken_ops.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// Ops that differ from each other and from a taken op: a string value on the heap, so a page
// wrongly given back shows as a lost value, or worse.
std::vector<Op> distinct_ops(size_t count) {
    const ContainerIdx map = ContainerIdx::from_type_and_slot(ContainerType::Map, 3);
    std::vector<Op> ops;
    ops.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        ops.push_back(Op{MapSet{InternalString("k"),
                                VornValue::from_string("value number " + std::to_string(i))},
                         static_cast<Counter>(i), map});
    }
    return ops;
}

TEST(TakenOps, PagesGivenBackReadAsTheTakenOpsTheyHeld) {
    // Ops of 64 bytes: 64 of them fill a page of 4 KiB, and many pages lie under 3000.
    std::vector<Op> ops(3000, taken_op());
    give_back_taken(ops, 0, ops.size());
    for (size_t i = 0; i < ops.size(); ++i)
        ASSERT_EQ(ops[i], taken_op()) << i;
}

TEST(TakenOps, OnlyTheTakenRangeIsGivenBack) {
    struct Case {
        const char* name;
        size_t from;
        size_t to;
    };
    const Case cases[] = {
        {"all", 0, 3000},
        {"from the start", 0, 1500},
        {"to the end", 1100, 3000},
        {"inside, off page bounds", 37, 2963},
        {"less than a page", 500, 530},
        {"nothing", 800, 800},
    };
    const std::vector<Op> expected = distinct_ops(3000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Op> ops = expected;
        for (size_t i = c.from; i < c.to; ++i)
            (void)std::exchange(ops[i], taken_op());
        give_back_taken(ops, c.from, c.to);
        for (size_t i = 0; i < ops.size(); ++i) {
            const bool taken = i >= c.from && i < c.to;
            ASSERT_EQ(ops[i], taken ? taken_op() : expected[i]) << i;
        }
    }
}

TEST(TakenOps, ATakerHandsBackEveryOpInOrderAndLeavesTakenOps) {
    // More than twice the ops it gives back pages for at a time.
    const std::vector<Op> expected = distinct_ops(10000);
    std::vector<Op> ops = expected;
    OpTaker taker(ops);
    for (size_t i = 0; i < ops.size(); ++i) {
        const Op op = taker.take(i);
        ASSERT_EQ(op, expected[i]) << i;
    }
    for (size_t i = 0; i < ops.size(); ++i)
        ASSERT_EQ(ops[i], taken_op()) << i;
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace vorn
