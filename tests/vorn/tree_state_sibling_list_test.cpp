// The children of one parent: their order by key, lamport and peer, the switch from the array
// to the B-tree form, and the keys made for a new child.
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tree_state_test_support.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace tree_test;

// Checks lists of siblings against simple models: an ordered set, a map or a sorted vector that
// receives the same changes. Lists are made by single inserts or whole by from_sorted, then
// changed and asked for children by index, by id with position, and by position alone. A child is
// removed or looked up with the exact position it was inserted under, so the tests carry positions
// along or compute them again. The last fixture goes through a TreeState instead and asks which
// keys would put a new child at a given index.
NodePosition pos(Bytes bytes, Lamport lamport, PeerID peer) {
    return {key(std::move(bytes)), {lamport, peer}};
}

TEST(NodePosition, OrdersByKeyThenLamportThenPeer) {
    struct Case {
        NodePosition before;
        NodePosition after;
    };
    // Each pair differs so that a later field would give the opposite answer if it were looked at
    // too early: lamport 4 with peer 9 comes before lamport 5 with peer 3, and key 0x80 with
    // lamport 9 before key 0x81 with lamport 0. Keys compare byte by byte, so the longer 7F FF
    // still precedes 80.
    const Case cases[] = {
        {pos({0x80}, 5, 3), pos({0x80}, 5, 9)},
        {pos({0x80}, 4, 9), pos({0x80}, 5, 3)},
        {pos({0x80}, 9, 9), pos({0x81}, 0, 0)},
        {pos({0x80}, 9, 9), pos({0x80, 0x41}, 0, 0)},  // a proper prefix first
        {pos({0x7F, 0xFF}, 0, 0), pos({0x80}, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(debug(c.before));
        EXPECT_LT(c.before, c.after);
        SiblingList list;
        // The greater position goes in first, so a list that merely kept insertion order would
        // fail.
        list.insert(c.after, {1, 0});
        list.insert(c.before, {2, 0});
        EXPECT_EQ(list.index_of({2, 0}, c.before), 0u);
        EXPECT_EQ(list.index_of({1, 0}, c.after), 1u);
    }
}

TEST(NodePosition, DebugForm) {
    // The idlp part prints as lamport@peer, so L4@7 is lamport 4 from peer 7, the order in which
    // the two are compared.
    EXPECT_EQ(debug(pos({0x80}, 4, 7)),
              "NodePosition { position: FractionalIndex([128]), idlp: L4@7 }");
    EXPECT_EQ(debug(TreeChildElem{pos({0x80}, 4, 7), {7, 1}}),
              "Elem { pos: NodePosition { position: FractionalIndex([128]), idlp: L4@7 }, id: "
              "TreeID { peer: 7, counter: 1 } }");
}

// A random walk of inserts and removals through both forms, mirrored on an ordered set, from
// a list built whole from up to 40 sorted children, which stays an array until its first
// change; every query must agree with a scan of the set.
TEST(SiblingList, BothFormsAgreeWithAnOrderedModel) {
    // The seed is fixed so that a failing walk can be run again.
    std::mt19937_64 rng(7);
    // Few distinct keys, so that the lamport and peer often decide.
    const auto random_pos = [&] {
        // Keys span 0x7E to 0x81, lamports 0 to 49 and peers 0 to 2. Key 0x90 is therefore never
        // drawn, and the checks below use it as a position that is surely absent.
        return pos({static_cast<uint8_t>(0x7E + rng() % 4)}, static_cast<Lamport>(rng() % 50),
                   rng() % 3);
    };
    for (int round = 0; round < 20; ++round) {
        // Pairs a position with the counter of the child there. Positions are unique, so the set's
        // order is the order the list must keep.
        std::set<std::pair<NodePosition, int32_t>> model;
        for (size_t tries = rng() % 40; tries > 0; --tries) {
            const NodePosition p = random_pos();
            const auto counter = static_cast<int32_t>(rng() % 60);
            // A draw is dropped if its position or counter is taken, since from_sorted stops on
            // equal positions and a child has just one place. The list may thus start shorter than
            // the number of tries.
            if (std::none_of(model.begin(), model.end(),
                             [&](const auto& e) { return e.first == p || e.second == counter; }))
                model.emplace(p, counter);
        }
        std::vector<TreeChildElem> sorted;
        for (const auto& [p, counter] : model)
            sorted.push_back({p, {1, counter}});
        SiblingList list = SiblingList::from_sorted(std::move(sorted));
        // Follows the expected form through the walk and is never reset, because a list does not
        // go back to an array when it shrinks.
        bool became_btree = false;
        for (int step = 0; step < 120; ++step) {
            const size_t size_before = model.size();
            const int32_t counter = static_cast<int32_t>(rng() % 60);
            const TreeID id{1, counter};
            const auto present = std::find_if(model.begin(), model.end(),
                                              [&](const auto& e) { return e.second == counter; });
            // A child that is present is removed about two times in three. Otherwise the last
            // branch tries removals that must do nothing.
            if (present != model.end() && rng() % 3 != 0) {
                list.remove(id, present->first);
                model.erase(present);
            } else if (present == model.end()) {
                const NodePosition p = random_pos();
                if (std::any_of(model.begin(), model.end(),
                                [&](const auto& e) { return e.first == p; })) {
                    // Inserting at a taken position would end the process. Nothing has changed in
                    // this step, so its checks can be skipped.
                    continue;
                }
                list.insert(p, id);
                model.emplace(p, counter);
            } else {
                // Neither another id at the child's position nor the child at another
                // position is in the list: nothing happens.
                list.remove({2, counter}, present->first);
                list.remove(id, pos({0x90}, 0, 0));
            }
            // Only a real change converts the list, and the larger size around the change decides.
            // With 16 as the longest array, growing from 16 to 17 converts, and so does shrinking
            // from 17 to 16 in a list built whole, but shrinking from 16 to 15 does not.
            became_btree |= model.size() != size_before &&
                            std::max(size_before, model.size()) > SiblingList::kMaxArrayLen;
            ASSERT_EQ(list.is_btree(), became_btree);
            ASSERT_EQ(list.size(), model.size());
            size_t i = 0;
            auto it = list.begin();
            for (const auto& [p, c] : model) {
                // Has to be fatal, because the iterator is dereferenced next.
                ASSERT_NE(it, list.end());
                EXPECT_EQ(it->pos, p);
                EXPECT_EQ(it->id, (TreeID{1, c}));
                EXPECT_EQ(list.get(i)->id, (TreeID{1, c}));
                EXPECT_EQ(list.index_of({1, c}, p), i);
                // The position alone is not enough for a hit: another id at the same position is
                // not found.
                EXPECT_EQ(list.index_of({2, c}, p), std::nullopt);
                EXPECT_TRUE(list.contains_position(p));
                ++it;
                ++i;
            }
            EXPECT_EQ(it, list.end());
            EXPECT_EQ(list.get(i), std::nullopt);
            EXPECT_EQ(list.last() ? std::optional(list.last()->pos) : std::nullopt,
                      model.empty() ? std::nullopt : std::optional(model.rbegin()->first));
            EXPECT_FALSE(list.contains_position(pos({0x90}, 0, 0)));
        }
    }
}

// The children share one key, so lamports alone order them: 0 to 15, then 100 for the seventeenth.
TEST(SiblingList, SeventeenthChildTurnsTheArrayIntoABTreeForGood) {
    SiblingList list;
    for (int32_t i = 0; i < 16; ++i)
        list.insert(pos({0x80}, static_cast<Lamport>(i), 1), {1, i});
    EXPECT_FALSE(list.is_btree());
    list.insert(pos({0x80}, 100, 1), {1, 16});
    EXPECT_TRUE(list.is_btree());
    const auto at = [](int32_t i) {
        return pos({0x80}, static_cast<Lamport>(i == 16 ? 100 : i), 1);
    };
    for (int32_t i = 0; i < 17; ++i)
        EXPECT_EQ(list.index_of({1, i}, at(i)), static_cast<size_t>(i));
    // Takes out the nine even counters, which leaves 1, 3, 5 and so on up to 15. Eight children
    // would fit an array, yet the form stays; counter 5 is now third, at index 2.
    for (int32_t i = 0; i < 17; i += 2)
        list.remove({1, i}, at(i));
    EXPECT_TRUE(list.is_btree());
    EXPECT_EQ(list.size(), 8u);
    EXPECT_EQ(list.index_of({1, 5}, at(5)), 2u);
    EXPECT_EQ(list.index_of({1, 4}, at(4)), std::nullopt);
}

// A long family built whole is an array until its first change, which turns it into a B-tree
// for good; a removal of what is not there changes nothing.
TEST(SiblingList, ALongFamilyBuiltWholeStaysAnArrayUntilItsFirstChange) {
    // Lamports are doubled to leave gaps: the insert at lamport 1 falls between the children at 0
    // and 2.
    const auto at = [](int32_t i) { return pos({0x80}, static_cast<Lamport>(2 * i), 1); };
    struct Case {
        const char* what;
        int32_t count;
        std::function<void(SiblingList&)> change;
        bool btree;
    };
    // 17 and 16 stand on either side of the array limit. The absent removal names an id that is
    // not there at a position that is, so a match on position alone would wrongly remove child 3.
    const Case cases[] = {
        {"untouched", 17, [](SiblingList&) {}, false},
        {"a removal of an absent child", 17,
         [&](SiblingList& l) {
             l.remove({1, 99}, at(3));
         },
         false},
        {"a removal", 17,
         [&](SiblingList& l) {
             l.remove({1, 3}, at(3));
         },
         true},
        {"an insert", 17,
         [](SiblingList& l) {
             l.insert(pos({0x80}, 1, 1), {1, 99});
         },
         true},
        {"a removal from a short family", 16,
         [&](SiblingList& l) {
             l.remove({1, 3}, at(3));
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TreeChildElem> children;
        for (int32_t i = 0; i < c.count; ++i)
            children.push_back({at(i), {1, i}});
        // Passes a copy, because the last child is read from the vector again below.
        SiblingList list = SiblingList::from_sorted(children);
        EXPECT_FALSE(list.is_btree());
        c.change(list);
        EXPECT_EQ(list.is_btree(), c.btree);
        const TreeChildElem& last = children.back();
        // No case touches the last child, so it must still be found at the end, whether the list
        // grew, shrank or stayed the same.
        EXPECT_EQ(list.index_of(last.id, last.pos), list.size() - 1);
        EXPECT_EQ(list.last()->id, last.id);
    }
}

// A family built whole, then changed before anything looks a child up: each child is found
// where it stands, and one taken out is not found.
TEST(SiblingList, ChildrenChangedBeforeTheFirstLookupAreFoundWhereTheyStand) {
    struct Case {
        const char* what;
        std::vector<Lamport> inserted;  // odd, between the children built whole
        std::vector<int32_t> removed;   // counters; an inserted child's is 100 + its lamport
    };
    // The children built whole hold the even lamports 0 to 78, so 79 goes past the end, 41 inside
    // and 1 right after the first. In the third case counter 105 is the child just inserted at
    // lamport 5, and counter 2 is its neighbour at lamport 4.
    const Case cases[] = {
        {"inserts at the end and inside", {79, 41, 1}, {}},
        {"removals at both ends and inside", {}, {0, 39, 20}},
        {"an insert, then its own removal and a neighbour's", {5, 7}, {105, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<Lamport, TreeID> model;
        std::vector<TreeChildElem> children;
        for (int32_t i = 0; i < 40; ++i) {
            const auto lamport = static_cast<Lamport>(2 * i);
            children.push_back({pos({0x80}, lamport, 1), {1, i}});
            model[lamport] = {1, i};
        }
        // From here to the end of the changes nothing may be looked up in the list, or the case
        // would no longer test a first lookup after changes. The positions for removals come from
        // the model instead.
        SiblingList list = SiblingList::from_sorted(std::move(children));
        for (const Lamport lamport : c.inserted) {
            const TreeID id{1, static_cast<int32_t>(100 + lamport)};
            list.insert(pos({0x80}, lamport, 1), id);
            model[lamport] = id;
        }
        for (const int32_t counter : c.removed) {
            const auto removed = std::find_if(model.begin(), model.end(), [&](const auto& entry) {
                return entry.second.counter == counter;
            });
            ASSERT_NE(removed, model.end());
            list.remove({1, counter}, pos({0x80}, removed->first, 1));
            model.erase(removed);
        }
        ASSERT_EQ(list.size(), model.size());
        // Key and peer are the same throughout, so the map's order by lamport gives the expected
        // indexes.
        size_t index = 0;
        for (const auto& [lamport, id] : model)
            EXPECT_EQ(list.index_of(id, pos({0x80}, lamport, 1)), index++) << lamport;
        for (const int32_t counter : c.removed) {
            // Turns a counter back into the lamport it stood at: 105 gives 5, and 39 gives 78.
            const Lamport lamport = counter >= 100 ? static_cast<Lamport>(counter - 100)
                                                   : static_cast<Lamport>(2 * counter);
            EXPECT_EQ(list.index_of({1, counter}, pos({0x80}, lamport, 1)), std::nullopt)
                << counter;
        }
    }
}

// Every query of `list` agrees with a scan of `expected`, its children in order.
void expect_answers_as(const SiblingList& list, const std::vector<TreeChildElem>& expected) {
    // Leaves only this function when it fails; the caller goes on to its next combination.
    ASSERT_EQ(list.size(), expected.size());
    EXPECT_EQ(std::vector<TreeChildElem>(list.begin(), list.end()), expected);
    for (size_t i = 0; i < expected.size(); ++i) {
        const TreeChildElem& child = expected[i];
        SCOPED_TRACE(debug(child));
        EXPECT_EQ(list.get(i), child);
        EXPECT_EQ(list.index_of(child.id, child.pos), i);
        // Two near misses at the right position: the same counter from another peer, then the same
        // peer with a counter beyond any in the fixtures. An answer computed from the position
        // alone would accept them.
        EXPECT_EQ(list.index_of({child.id.peer + 1, child.id.counter}, child.pos), std::nullopt);
        EXPECT_EQ(list.index_of({child.id.peer, child.id.counter + 1000}, child.pos),
                  std::nullopt);
        EXPECT_TRUE(list.contains_position(child.pos));
        // No child of the fixtures below was placed by a peer one above its own.
        NodePosition elsewhere = child.pos;
        ++elsewhere.idlp.peer;
        EXPECT_FALSE(list.contains_position(elsewhere));
        EXPECT_EQ(list.index_of(child.id, elsewhere), std::nullopt);
    }
    EXPECT_EQ(list.get(expected.size()), std::nullopt);
    EXPECT_EQ(list.last(), expected.empty() ? std::nullopt : std::optional(expected.back()));
}

// A family built whole from one run of creates (one peer, counters and lamports rising by one)
// or from nearly one answers as its children in order do, untouched and after its first
// change.
TEST(SiblingList, AFamilyBuiltWholeFromARunAnswersAsItsChildrenInOrder) {
    // Child i has counter 100 + i and lamport 30 + i from peer 7. Its key is 0x40 + i, up to 0x53
    // for twenty children, or 0x80 for all of them, in which case the lamport alone orders them.
    const auto run = [](size_t count, bool one_key) {
        std::vector<TreeChildElem> children;
        for (size_t i = 0; i < count; ++i) {
            const uint8_t byte = one_key ? uint8_t{0x80} : static_cast<uint8_t>(0x40 + i);
            children.push_back({pos({byte}, static_cast<Lamport>(30 + i), 7),
                                {7, static_cast<Counter>(100 + i)}});
        }
        return children;
    };
    // Breaks the run at its tenth child. The keys are distinct here, so the children stay sorted
    // even when that child's lamport jumps from 39 to 89; under one key from_sorted would stop on
    // the disorder.
    const auto nearly = [&](const std::function<void(TreeChildElem&)>& spoil) {
        std::vector<TreeChildElem> children = run(20, false);
        spoil(children[9]);
        return children;
    };
    struct Family {
        const char* what;
        std::vector<TreeChildElem> children;
    };
    const Family families[] = {
        {"a run of keys", run(20, false)},
        {"a run under one key", run(20, true)},
        {"a run of one", run(1, false)},
        {"a counter skipped", nearly([](TreeChildElem& c) { c.id.counter += 50; })},
        {"a lamport skipped", nearly([](TreeChildElem& c) { c.pos.idlp.lamport += 50; })},
        {"placed by another peer", nearly([](TreeChildElem& c) { c.pos.idlp.peer = 8; })},
        {"made by another peer", nearly([](TreeChildElem& c) { c.id.peer = 8; })},
    };

    using Model = std::vector<TreeChildElem>;
    // The returned function captures by value because it is called after this one has returned.
    // The model appends and sorts again, which gives the right order without relying on the list.
    const auto insert = [](NodePosition p, TreeID id) {
        return [=](SiblingList& list, Model& model) {
            list.insert(p, id);
            model.push_back({p, id});
            std::ranges::sort(model, {}, &TreeChildElem::pos);
        };
    };
    // The child a `fraction` of the way through the family.
    const auto remove_at = [](double fraction) {
        return [=](SiblingList& list, Model& model) {
            // Rounds down: of twenty children, 0.5 gives 9.5 and so index 9, the very child that
            // is spoiled in the broken runs. In a family of one, each fraction gives 0 and the
            // list ends up empty.
            const auto at = static_cast<size_t>(fraction * static_cast<double>(model.size() - 1));
            list.remove(model[at].id, model[at].pos);
            model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        };
    };
    struct Change {
        const char* what;
        std::function<void(SiblingList&, Model&)> apply;
    };
    // Key 45 80 falls between 0x45 and 0x46, so among the rising keys it takes index 6. In the
    // family under the single key 0x80 it comes first instead. The last change names a real child
    // at a position it does not hold, which must leave the list as it was.
    const Change changes[] = {
        {"none", [](SiblingList&, Model&) {}},
        {"a child before all", insert(pos({0x01}, 1, 7), {7, 500})},
        {"a child among them", insert(pos({0x45, 0x80}, 0, 9), {9, 0})},
        {"a child after all", insert(pos({0xF0}, 999, 7), {7, 999})},
        {"the first removed", remove_at(0)},
        {"a middle one removed", remove_at(0.5)},
        {"the last removed", remove_at(1)},
        {"a child removed from where it is not",
         [](SiblingList& list, Model& model) { list.remove(model[0].id, pos({0x01}, 0, 7)); }},
    };
    for (const Family& family : families) {
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(family.what) + ", " + change.what);
            // Each pairing of family and change starts from a fresh list and a fresh model, so a
            // change is always the first one made to its list.
            SiblingList list = SiblingList::from_sorted(family.children);
            Model model = family.children;
            change.apply(list, model);
            expect_answers_as(list, model);
        }
    }
}

TEST(SiblingListDeathTest, EqualPositionsUnderOneParentStop) {
    SiblingList array;
    array.insert(pos({0x80}, 1, 1), {1, 0});
    // A second child at the same position stops the process rather than replacing the first, even
    // though its id differs. The statement runs in a child process, so the test itself carries on.
    EXPECT_DEATH(array.insert(pos({0x80}, 1, 1), {1, 1}), "equal positions");
    // The positions have to rise strictly: the first candidate equals the one before it, the
    // second has a lower lamport.
    for (const NodePosition& second : {pos({0x80}, 1, 1), pos({0x80}, 0, 1)}) {
        std::vector<TreeChildElem> unsorted{{pos({0x80}, 1, 1), {1, 0}}, {second, {1, 1}}};
        EXPECT_DEATH((void)SiblingList::from_sorted(std::move(unsorted)),
                     "assertion failed: last.0 < pos");
    }

    SiblingList btree;
    // Twenty children are past the array limit, so this asks the same of the B-tree form. Lamport
    // 7 is already held by counter 7.
    for (int32_t i = 0; i < 20; ++i)
        btree.insert(pos({0x80}, static_cast<Lamport>(i), 1), {1, i});
    EXPECT_DEATH(btree.insert(pos({0x80}, 7, 1), {1, 99}), "equal positions");
}

class GenerateChildPositions : public ::testing::Test {
protected:
    // Children 0@1, 1@1, ... under the top level with these keys, in this order.
    void place(std::vector<Bytes> keys) {
        // The lamport equals the counter, so children given equal keys still stand in the order of
        // the vector.
        for (size_t i = 0; i < keys.size(); ++i) {
            ASSERT_TRUE(state.move_node({1, static_cast<Counter>(i)}, TreeParent::root(),
                                        op(1, static_cast<Lamport>(i)), key(keys[i]), false));
        }
    }
    // Yields one of two shapes: a single key when there is room at the index, or a list of ids
    // with new keys when siblings have to be re-keyed along with the new child.
    ChildPositions at(size_t index) {
        return state.generate_child_positions(TreeParent::root(), index, kNew);
    }

    static constexpr TreeID kNew{9, 0};
    TreeState state{kTreeIdx, 1};
};

TEST_F(GenerateChildPositions, OneKeyFromTheNeighbours) {
    // With no siblings the answer is the default key, and it shares that key's cell instead of
    // holding one of its own.
    EXPECT_EQ(std::get<FractionalIndex>(at(0)), FractionalIndex());
    EXPECT_TRUE(std::get<FractionalIndex>(at(0)).shares_cell_with(FractionalIndex()));

    place({{0x80}, {0x90}});
    const FractionalIndex before = std::get<FractionalIndex>(at(0));
    const FractionalIndex between = std::get<FractionalIndex>(at(1));
    const FractionalIndex after = std::get<FractionalIndex>(at(2));
    EXPECT_LT(before, key({0x80}));
    EXPECT_LT(key({0x80}), between);
    EXPECT_LT(between, key({0x90}));
    EXPECT_LT(key({0x90}), after);
    // Past the end neither neighbour counts.
    EXPECT_EQ(std::get<FractionalIndex>(at(3)), FractionalIndex());
}

// No key lies strictly between two equal ones, so the new child cannot simply slip in at index 1.
// The first child keeps 0x80, while the new one and the two equal children after it get rising
// keys between 0x80 and 0x90. The pairs come in their final order, the new child first.
TEST_F(GenerateChildPositions, InsideARunOfEqualKeysTheRunIsRekeyed) {
    const Bytes k{0x80};
    const Bytes m{0x90};
    place({k, k, k, m});
    const auto pairs = std::get<std::vector<std::pair<TreeID, FractionalIndex>>>(at(1));
    ASSERT_EQ(pairs.size(), 3u);
    EXPECT_EQ(pairs[0].first, kNew);
    EXPECT_EQ(pairs[1].first, (TreeID{1, 1}));
    EXPECT_EQ(pairs[2].first, (TreeID{1, 2}));
    EXPECT_LT(key(k), pairs[0].second);
    EXPECT_LT(pairs[0].second, pairs[1].second);
    EXPECT_LT(pairs[1].second, pairs[2].second);
    EXPECT_LT(pairs[2].second, key(m));
}

// With nothing after the run, the new keys only have to rise above 0x80. The first child again
// keeps its key, so two pairs come back for the new child and the second one.
TEST_F(GenerateChildPositions, ARunToTheEndHasNoUpperBound) {
    place({{0x80}, {0x80}});
    const auto pairs = std::get<std::vector<std::pair<TreeID, FractionalIndex>>>(at(1));
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[1].first, (TreeID{1, 1}));
    EXPECT_LT(key({0x80}), pairs[0].second);
    EXPECT_LT(pairs[0].second, pairs[1].second);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace vorn
