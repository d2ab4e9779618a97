// The arena's id-to-slot table against a plain map: lookups after growth, removals in any
// order (each removal closes its gap in the probe run), and the arena going back to a mark.
#include "vorn/common/id_slot_table.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/common/arena.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// Normal ids of a few peers with runs of counters, and roots: the shapes a document holds.
std::vector<ContainerID> ids_of_a_document(size_t count) {
    std::vector<ContainerID> ids;
    for (size_t i = 0; ids.size() < count; ++i) {
        const auto counter = static_cast<Counter>(i / 3);
        if (i % 3 == 0) ids.push_back(ContainerID::normal(7, counter, ContainerType::Map));
        if (i % 3 == 1) ids.push_back(ContainerID::normal(7, counter, ContainerType::Text));
        if (i % 3 == 2 && i % 30 == 2)
            ids.push_back(ContainerID::new_root("r" + std::to_string(i), ContainerType::List));
        if (i % 3 == 2 && i % 30 != 2)
            ids.push_back(ContainerID::normal(1000 + i % 5, counter, ContainerType::Map));
    }
    return ids;
}

// Every id of `ids` is found at its slot while `present` says so, and only then.
void expect_matches(const IdSlotTable& table, const std::vector<ContainerID>& ids,
                    const std::vector<bool>& present) {
    size_t count = 0;
    for (size_t slot = 0; slot < ids.size(); ++slot) {
        const std::optional<uint32_t> found = table.find(ids[slot], ids);
        if (present[slot]) {
            ++count;
            ASSERT_EQ(found, std::optional(static_cast<uint32_t>(slot))) << slot;
        } else {
            ASSERT_EQ(found, std::nullopt) << slot;
        }
    }
    EXPECT_EQ(table.size(), count);
}

TEST(IdSlotTable, FindsWhatWasInsertedAndNothingElseWhateverIsTakenOut) {
    const std::vector<ContainerID> ids = ids_of_a_document(3000);
    struct Case {
        const char* name;
        bool reserved;
        // Removal order: from the last slot back (as the arena goes back to a mark), or shuffled.
        bool shuffled;
    };
    for (const Case& c :
         {Case{"grown, last first", false, false}, Case{"reserved, last first", true, false},
          Case{"grown, shuffled", false, true}}) {
        SCOPED_TRACE(c.name);
        IdSlotTable table;
        if (c.reserved) table.reserve(ids.size(), ids);
        std::vector<bool> present(ids.size(), false);
        expect_matches(table, ids, present);
        for (size_t slot = 0; slot < ids.size(); ++slot) {
            table.insert(ids[slot], static_cast<uint32_t>(slot), ids);
            present[slot] = true;
        }
        expect_matches(table, ids, present);

        std::vector<size_t> order(ids.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = order.size() - 1 - i;
        if (c.shuffled) std::shuffle(order.begin(), order.end(), std::mt19937(12345));
        // Taken out in four rounds, each checked whole, the last leaving the table empty.
        for (size_t round = 0; round < 4; ++round) {
            for (size_t i = round * order.size() / 4; i < (round + 1) * order.size() / 4; ++i) {
                table.erase(ids[order[i]], static_cast<uint32_t>(order[i]), ids);
                present[order[i]] = false;
            }
            expect_matches(table, ids, present);
        }
        // Taking out what is not there changes nothing; the emptied table fills again.
        table.erase(ids[0], 0, ids);
        for (size_t slot = 0; slot < ids.size(); slot += 2) {
            table.insert(ids[slot], static_cast<uint32_t>(slot), ids);
            present[slot] = true;
        }
        table.erase(ids[1], 1, ids);
        expect_matches(table, ids, present);
    }
}

TEST(IdSlotTable, AnIdIsComparedWholeNotByItsHash) {
    // The same peer and counter in every kind, and roots differing in one letter.
    std::vector<ContainerID> ids;
    for (const ContainerType type :
         {ContainerType::Map, ContainerType::List, ContainerType::Text, ContainerType::Tree,
          ContainerType::MovableList, ContainerType::Counter}) {
        ids.push_back(ContainerID::normal(1, 1, type));
        ids.push_back(ContainerID::new_root("a", type));
        ids.push_back(ContainerID::new_root("b", type));
    }
    IdSlotTable table;
    for (size_t slot = 0; slot + 1 < ids.size(); ++slot)
        table.insert(ids[slot], static_cast<uint32_t>(slot), ids);
    std::vector<bool> present(ids.size(), true);
    present.back() = false;
    expect_matches(table, ids, present);
}

// Going back to a mark forgets the ids registered since, keeps every older one at its index,
// and issues slots again from the mark; a parent link to a forgotten container goes too.
TEST(ArenaIdTable, GoingBackToAMarkKeepsOlderIdsAndForgetsNewerOnes) {
    const std::vector<ContainerID> ids = ids_of_a_document(3000);
    SharedArena arena;
    std::vector<ContainerIdx> kept;
    for (size_t i = 0; i < 1000; ++i)
        kept.push_back(arena.register_container(ids[i]));
    arena.set_parent(kept[1], kept[0]);
    const ArenaLengths mark = arena.lengths();
    {
        SharedArena::TablesGuard guard = arena.lock_tables();
        guard.reserve(2000);
        for (size_t i = 1000; i < ids.size(); ++i)
            guard.register_container(ids[i]);
        guard.set_parent(kept[3], guard.register_container(ids[2500]));
    }
    arena.truncate_to(mark);

    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(arena.id_to_idx(ids[i]), std::optional(kept[i])) << i;
    for (size_t i = 1000; i < ids.size(); ++i)
        ASSERT_EQ(arena.id_to_idx(ids[i]), std::nullopt) << i;
    EXPECT_EQ(arena.recorded_parent(kept[1]), std::optional(std::optional(kept[0])));
    EXPECT_EQ(arena.recorded_parent(kept[3]), std::nullopt);
    EXPECT_EQ(arena.register_container(ids[2999]).slot(), 1000u);
    EXPECT_EQ(arena.id_to_idx(ids[2999]), arena.register_container(ids[2999]));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace vorn
