/*
 * Checks that copies of a SharedList use one buffer, that clearing or dropping one holder leaves
 * the others intact, and that lists compare by content.
 */
#include "penloft/canvas/shared_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace penloft::canvas {
namespace {

TEST(SharedListTest, CopiesShareOneBufferAndClearingOneLeavesTheOthers) {
    const SharedList<int> list{1, 2, 3};
    SharedList<int> copy = list;
    EXPECT_EQ(copy.begin(), list.begin());
    copy.clear();
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(list, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.front(), 1);
    EXPECT_EQ(list.back(), 3);
}

TEST(SharedListTest, ListsCompareByTheirItems) {
    struct Case {
        std::vector<int> a;
        std::vector<int> b;
        bool equal;
    };
    const Case cases[] = {
        {{}, {}, true},
        {{7}, {7}, true},
        {{1, 2}, {1, 2}, true},
        {{1, 2}, {2, 1}, false},
        {{1}, {1, 1}, false},
        {{}, {0}, false},
    };
    for (const auto& c : cases) {
        // The two sides are built from separate vectors, so equal pairs have to match by their
        // items.
        EXPECT_EQ(SharedList<int>(c.a) == SharedList<int>(c.b), c.equal) << c.a.size() << c.b.size();
        EXPECT_EQ(SharedList<int>(c.a) == c.b, c.equal) << c.a.size() << c.b.size();
    }
}

TEST(SharedListTest, ItemsGoWithTheLastHolder) {
    const auto item = std::make_shared<int>(5);
    {
        SharedList<std::shared_ptr<int>> list(std::vector{item, item});
        EXPECT_EQ(item.use_count(), 3);
        SharedList<std::shared_ptr<int>> moved = std::move(list);
        const SharedList<std::shared_ptr<int>> copy = moved;
        // The count of 3 is item itself and the two list slots. Emptying moved drops one holder,
        // but copy still keeps the buffer, so both slots live until the block ends.
        moved = {};
        EXPECT_EQ(item.use_count(), 3);
        EXPECT_EQ(*copy[1], 5);
    }
    EXPECT_EQ(item.use_count(), 1);
}

}  // namespace
}  // namespace penloft::canvas
