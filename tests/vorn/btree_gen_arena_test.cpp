/*
 * Checks an arena that hands out handles made of a slot and a generation. A freed slot can be
 * filled again, and the generation tells the new entry's handle from the old one. The tests
 * insert, keep the handles, then ask which still resolve after removal, clearing, copying or
 * moving. Looking up a stale handle with get or contains answers null or false, while indexing or
 * removing with it ends the process.
 */
#include <string>

#include <gtest/gtest.h>

#include "vorn/btree/gen_arena.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

TEST(GenArenaTest, RemovedEntriesLeaveStaleHandlesEvenWhenTheSlotIsReused) {
    GenArena<std::string> arena;
    const GenIndex a = arena.insert("a");
    const GenIndex b = arena.insert("b");
    EXPECT_EQ(arena.size(), 2u);
    EXPECT_EQ(arena.remove(a), "a");
    EXPECT_FALSE(arena.contains(a));
    EXPECT_EQ(arena.get(a), nullptr);

    const GenIndex c = arena.insert("c");
    EXPECT_EQ(c.slot, a.slot);  // the slot is reused under a new generation
    EXPECT_NE(c, a);
    EXPECT_EQ(arena.get(a), nullptr);
    EXPECT_EQ(arena[c], "c");
    EXPECT_EQ(arena[b], "b");
    EXPECT_EQ(arena.index_of_slot(c.slot), c);
    EXPECT_EQ(arena.at_slot(b.slot), "b");
    EXPECT_EQ(arena.size(), 2u);
}

TEST(GenArenaTest, ClearMakesEveryHandleStale) {
    GenArena<int> arena;
    const GenIndex a = arena.insert(1);
    const GenIndex b = arena.insert(2);
    arena.clear();
    EXPECT_TRUE(arena.empty());
    // New entries go in before the old handles are tried, so a reused slot would be caught
    // answering them.
    const GenIndex c = arena.insert(3);
    const GenIndex d = arena.insert(4);
    for (const GenIndex old : {a, b})
        EXPECT_FALSE(arena.contains(old));
    EXPECT_EQ(arena[c], 3);
    EXPECT_EQ(arena[d], 4);
}

TEST(GenArenaTest, CopiesResolveTheSameHandles) {
    GenArena<int> arena;
    const GenIndex a = arena.insert(1);
    GenArena<int> copy = arena;
    copy[a] = 5;
    EXPECT_EQ(arena[a], 1);
    EXPECT_EQ(copy[a], 5);
}

TEST(GenArenaTest, AMovedFromArenaIsEmpty) {
    GenArena<int> arena;
    const GenIndex a = arena.insert(1);
    arena.insert(2);
    // Handles move with the contents, and the source stays usable as an empty arena.
    GenArena<int> moved = std::move(arena);
    EXPECT_EQ(moved[a], 1);
    EXPECT_TRUE(arena.empty());
    EXPECT_FALSE(arena.contains(a));
    const GenIndex b = arena.insert(3);
    EXPECT_EQ(arena[b], 3);
    EXPECT_EQ(arena.size(), 1u);
}

TEST(GenArenaTest, HandleDebugForm) {
    EXPECT_EQ(debug(GenIndex{3, 1}), "GenIndex { slot: 3, generation: 1 }");
}

TEST(GenArenaDeathTest, StaleHandlesAndFreeSlotsAreFatal) {
    GenArena<int> arena;
    const GenIndex a = arena.insert(1);
    arena.remove(a);
    // Each death statement runs in a child process, so the arena here is unchanged for the next
    // one.
    EXPECT_DEATH(arena[a], "arena index is stale");
    EXPECT_DEATH(arena.remove(a), "arena index is stale");
    EXPECT_DEATH(arena.at_slot(a.slot), "arena slot is free");
}

}  // namespace
}  // namespace vorn
