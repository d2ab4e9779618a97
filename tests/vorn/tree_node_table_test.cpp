// The tree state's node records: adds, erases and look-ups against an ordered map, records that
// stay put while others come and go, equality regardless of order, and runs of creates read as
// the records they stand for.
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "tree_state_test_support.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace tree_test;

// An entry told apart by its lamport.
TreeNodeEntry entry(Lamport lamport) {
    return {TreeParent::root(), key({0x80}), op(1, lamport)};
}

// Random adds and erases over few ids, so that ids come back after being erased and probe runs
// are broken up and mended often; after each step every id is found exactly when the model has
// it, and the records listed are the model's.
TEST(NodeTable, AgreesWithAnOrderedMapThroughAddsAndErases) {
    for (const size_t ids : {8u, 300u, 5000u}) {
        SCOPED_TRACE(ids);
        std::mt19937_64 rng(ids);
        NodeTable table;
        std::map<TreeID, TreeNodeEntry> model;
        for (int step = 0; step < 20000; ++step) {
            const TreeID id{rng() % 3, static_cast<Counter>(rng() % ids)};
            if (rng() % 5 < 2) {
                table.erase(id);
                model.erase(id);
            } else {
                const auto lamport = static_cast<Lamport>(step);
                const auto [held, added] = table.try_emplace(id, entry(lamport));
                const auto [expected, fresh] = model.try_emplace(id, entry(lamport));
                ASSERT_EQ(added, fresh);
                ASSERT_EQ(*held, expected->second);
            }
            ASSERT_EQ(table.size(), model.size());
            if (step % 97 != 0) continue;
            for (Counter c = 0; c < static_cast<Counter>(ids); ++c) {
                for (PeerID peer = 0; peer < 3; ++peer) {
                    const auto found = model.find({peer, c});
                    const TreeNodeEntry* held = table.find({peer, c});
                    ASSERT_EQ(held != nullptr, found != model.end());
                    if (held) {
                        ASSERT_EQ(*held, found->second);
                    }
                }
            }
            std::map<TreeID, TreeNodeEntry> listed(table.begin(), table.end());
            ASSERT_EQ(listed, model);
        }
    }
}

TEST(NodeTable, RecordsStayPutWhileOthersComeAndGo) {
    NodeTable table;
    const TreeNodeEntry* first = table.try_emplace({1, 0}, entry(7)).first;
    for (Counter c = 1; c < 10000; ++c)
        table.try_emplace({1, c}, entry(1));
    EXPECT_EQ(table.find({1, 0}), first);
    // A node known already keeps its entry.
    EXPECT_EQ(table.try_emplace({1, 0}, entry(8)), std::pair(table.find({1, 0}), false));
    EXPECT_EQ(*first, entry(7));

    // An erase moves the last record into the hole, and nothing else.
    const TreeNodeEntry* kept = table.find({1, 5});
    table.erase({1, 9});
    table.erase({1, 123456});  // not there: nothing happens
    EXPECT_EQ(table.find({1, 5}), kept);
    EXPECT_EQ(table.find({1, 9}), nullptr);
    EXPECT_NE(table.find({1, 9999}), nullptr);
    EXPECT_EQ(table.size(), 9999u);
}

TEST(NodeTable, EqualityIgnoresTheOrderOfAdding) {
    std::vector<TreeID> ids;
    for (Counter c = 0; c < 100; ++c)
        ids.push_back({static_cast<PeerID>(c % 4), c});
    const auto table_of = [](const std::vector<TreeID>& order) {
        NodeTable table;
        for (const TreeID id : order)
            table.try_emplace(id, entry(static_cast<Lamport>(id.counter)));
        return table;
    };
    const NodeTable forward = table_of(ids);
    std::reverse(ids.begin(), ids.end());
    NodeTable backward = table_of(ids);
    EXPECT_EQ(forward, backward);
    backward.find(ids[3])->parent = TreeParent::deleted();
    EXPECT_NE(forward, backward);
    backward.erase(ids[3]);
    EXPECT_NE(forward, backward);
    EXPECT_EQ(NodeTable(), NodeTable());
}

// A run of creates between records: as nodes of it move (and get records of their own), are
// added again (and keep their entries) or leave (and the run turns into records), every node
// reads as a model of plain records says, and the table equals one holding those records.
TEST(NodeTable, ARunReadsAsTheRecordsItStandsFor) {
    constexpr size_t kLength = NodeTable::kShortestRun + 6;
    const TreeParent parent = under({3, 0});
    std::vector<TreeChildElem> children;
    for (size_t i = 0; i < kLength; ++i) {
        children.push_back({{key({static_cast<uint8_t>(i + 1)}), {static_cast<Lamport>(40 + i), 2}},
                            {2, static_cast<Counter>(10 + i)}});
    }
    using Model = std::map<TreeID, TreeNodeEntry>;
    const TreeNodeEntry moved{TreeParent::root(), key({0x90}), op(5, 99, 3)};
    struct Step {
        const char* what;
        std::function<void(NodeTable&, Model&)> apply;
    };
    const Step steps[] = {
        {"nothing", [](NodeTable&, Model&) {}},
        {"a run node moved",
         [&](NodeTable& table, Model& model) {
             *table.find({2, 15}) = moved;
             model.insert_or_assign({2, 15}, moved);
         }},
        {"a run node added again",
         [](NodeTable& table, Model& model) {
             const auto [held, added] = table.try_emplace({2, 16}, entry(1));
             EXPECT_FALSE(added);
             EXPECT_EQ(*held, model.at({2, 16}));
         }},
        {"a run node erased",
         [](NodeTable& table, Model& model) {
             table.erase({2, 20});
             model.erase({2, 20});
         }},
        {"a moved run node erased",
         [&](NodeTable& table, Model& model) {
             *table.find({2, 10}) = moved;
             table.erase({2, 10});
             model.erase({2, 10});
         }},
        {"a record erased",
         [](NodeTable& table, Model& model) {
             table.erase({1, 1});
             model.erase({1, 1});
         }},
        {"unknown nodes next to the run erased",
         [](NodeTable& table, Model&) {
             table.erase({2, 9});
             table.erase({2, static_cast<Counter>(10 + kLength)});
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        NodeTable table;
        Model model;
        for (const TreeID id : {TreeID{1, 0}, TreeID{1, 1}, TreeID{2, 1000}}) {
            table.try_emplace(id, entry(static_cast<Lamport>(id.counter)));
            model.emplace(id, entry(static_cast<Lamport>(id.counter)));
        }
        table.add_run(parent, *CreateRun::of(children));
        for (const TreeChildElem& child : children) {
            model.emplace(child.id, TreeNodeEntry{parent, child.pos.position,
                                                  {2, child.pos.idlp.lamport, child.id.counter}});
        }
        step.apply(table, model);

        ASSERT_EQ(table.size(), model.size());
        for (const auto& [id, held] : model) {
            SCOPED_TRACE(debug(id));
            EXPECT_EQ(table.entry_of(id), held);
            EXPECT_EQ(table.parent_of(id), held.parent);
            EXPECT_TRUE(table.contains(id));
        }
        for (const TreeID id : {TreeID{2, 9}, TreeID{2, static_cast<Counter>(10 + kLength)},
                                TreeID{1, 15}, TreeID{3, 15}}) {
            EXPECT_EQ(table.entry_of(id), std::nullopt) << debug(id);
            EXPECT_FALSE(table.contains(id)) << debug(id);
        }
        EXPECT_EQ(Model(table.begin(), table.end()), model);
        NodeTable records;
        for (const auto& [id, held] : model)
            records.try_emplace(id, held);
        EXPECT_EQ(table, records);
        EXPECT_EQ(records, table);
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace vorn
