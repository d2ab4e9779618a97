/*
 * Checks operations as values: how many atoms each kind spans, its estimated storage size, how it
 * is sliced, copied and compared, and how its kind is read back. Atom length ties these together,
 * since slice bounds are measured in atoms and a slice's counter moves by its start. Text
 * operations point into an arena that the fixture owns, while tree operations hold a shared
 * record. Broken bounds end the process, so those cases are death tests that match the message.
 */
#include "vorn/common/op.h"

#include <memory>

#include <gtest/gtest.h>

#include "vorn/common/op_size.h"
#include "vorn/common/overloaded.h"
#include "vorn/common/str_arena.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using L = ListOpContent;

const ContainerIdx kText = ContainerIdx::from_type_and_slot(ContainerType::Text, 1);
const ContainerIdx kList = ContainerIdx::from_type_and_slot(ContainerType::List, 2);
const ContainerIdx kMovable = ContainerIdx::from_type_and_slot(ContainerType::MovableList, 3);
const ContainerIdx kMap = ContainerIdx::from_type_and_slot(ContainerType::Map, 4);
const ContainerIdx kTree = ContainerIdx::from_type_and_slot(ContainerType::Tree, 5);
const ContainerIdx kCounter = ContainerIdx::from_type_and_slot(ContainerType::Counter, 6);

// Every call allocates a new record, so two results are equal only if their contents are compared,
// not their pointers.
TreeOpRef tree_op(TreeOp::Kind kind) {
    return std::make_shared<const TreeOp>(TreeOp{kind, {1, 2}, TreeID{1, 0}, FractionalIndex()});
}

// Ops of every kind, over text held by `text`.
class OpKinds : public ::testing::Test {
protected:
    // Must stay declared before the slices below: members are initialized in declaration order,
    // and both are allocated from it.
    StrArena text;
    const StrArena::Alloc hello = text.alloc("hello");
    const StrArena::Alloc accent = text.alloc("\xC3\xA9");  // é: 2 bytes, 1 character
};

TEST_F(OpKinds, AtomLengthsAndStorageEstimates) {
    struct Case {
        const char* what;
        Op op;
        uint64_t atoms;
        uint64_t estimate;
    };
    // The container decides an insert's estimate: the same range 3 to 8 costs 20 in a list but 5
    // in a text. Text atoms are characters while the estimate counts bytes, so the accented letter
    // gives 1 and 2. A range ending below its start counts as empty instead of wrapping around.
    // The long map key does not raise the estimate above that of the short one.
    const Case cases[] = {
        {"insert into a list", {L::Insert{{3, 8}, 0}, 0, kList}, 5, 20},
        {"insert into a movable list", {L::Insert{{3, 8}, 0}, 0, kMovable}, 5, 20},
        {"insert into a text", {L::Insert{{3, 8}, 0}, 0, kText}, 5, 5},
        {"insert ending below its start", {L::Insert{{8, 3}, 0}, 0, kList}, 0, 0},
        {"ASCII text insert", {L::InsertText{hello.slice.slice(0, 3), 0, 3, 0}, 0, kText}, 3, 3},
        {"two-byte character", {L::InsertText{accent.slice, 5, 1, 0}, 0, kText}, 1, 2},
        {"backward delete", {L::Delete{{{1, 0}, {9, -4}}}, 0, kText}, 4, 8},
        {"move", {L::Move{0, {1, 1}, 2}, 0, kMovable}, 1, 8},
        {"set", {L::Set{{1, 1}, VornValue::from_i64(1)}, 0, kMovable}, 1, 7},
        {"style start",
         {L::StyleStart{0, 1, InternalString("b"), VornValue::null(), TextStyleInfo(2)}, 0, kText},
         1,
         10},
        {"style end", {L::StyleEnd{}, 0, kText}, 1, 1},
        {"map set",
         {MapSet{InternalString("a long key for a map"), VornValue::from_str("v")}, 0, kMap},
         1,
         3},
        {"map delete", {MapSet{InternalString("k"), std::nullopt}, 0, kMap}, 1, 3},
        {"tree move", {tree_op(TreeOp::Kind::Move), 0, kTree}, 1, 8},
        {"counter", {FutureContent::Counter{2.5}, 0, kCounter}, 1, 4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(op_atom_len(c.op), c.atoms) << c.what;
        EXPECT_EQ(estimate_storage_size(c.op), c.estimate) << c.what;
    }
}

TEST(OpSizeDeathTest, InsertIntoAContainerWithoutElementsIsFatal) {
    // The estimate for an insert depends on what the container holds, and a map has no list
    // elements to size.
    EXPECT_DEATH(estimate_storage_size({L::Insert{{0, 2}, 0}, 0, kMap}), "holds none");
}

TEST_F(OpKinds, SlicingTheWholeRunGivesTheSameOp) {
    // The first three could be cut, with 5, 5 and 4 atoms; the others have a single atom. The
    // counter must stay 10 in each.
    const Op ops[] = {
        {L::Insert{{3, 8}, 4}, 10, kList},
        {L::InsertText{hello.slice, 0, 5, 0}, 10, kText},
        {L::Delete{{{1, 10}, {9, -4}}}, 10, kText},
        {MapSet{InternalString("k"), VornValue::from_i64(1)}, 10, kMap},
        {tree_op(TreeOp::Kind::Create), 10, kTree},
        {FutureContent::Counter{1.0}, 10, kCounter},
    };
    for (const auto& op : ops)
        EXPECT_EQ(op_slice(op, 0, op_atom_len(op)), op);
}

TEST_F(OpKinds, SlicingATextInsertMovesItsCounter) {
    const Op op{L::InsertText{hello.slice, 0, 5, 7}, 10, kText};
    // Atoms 2 and 3 of "hello" are "ll", and the counter becomes 10 + 2 = 12.
    const Op sliced = op_slice(op, 2, 4);
    EXPECT_EQ(sliced.counter, 12);
    EXPECT_EQ(sliced.container, kText);
    EXPECT_EQ(op_atom_len(sliced), 2u);
    EXPECT_EQ(sliced.content.get<ListOpContent>()->get<L::InsertText>()->slice.as_str(), "ll");
}

TEST(OpSliceDeathTest, BoundsAreChecked) {
    const Op map{MapSet{InternalString("k"), VornValue::from_i64(1)}, 7, kMap};
    EXPECT_EQ(op_slice(map, 0, 1), map);
    EXPECT_DEATH(op_slice(map, 0, 2), "sliced beyond its atoms");
    // op_slice stops at the atom count, as above, before the content is looked at; calling the
    // content slice directly reaches its own check.
    EXPECT_DEATH(op_content_slice_checked(map.content, 0, 2), "taken whole");
    // An empty range is refused too. 3 to 3 also lies beyond the single atom, yet the message is
    // about order, so that check comes first.
    EXPECT_DEATH(op_slice(map, 3, 3), "3 should be greater than 3");
    EXPECT_DEATH(op_slice(map, 1, 0), "0 should be greater than 1");
    // This insert has no atoms, so even the smallest slice is too long.
    const Op reversed{L::Insert{{8, 3}, 0}, 0, kList};
    EXPECT_DEATH(op_slice(reversed, 0, 1), "sliced beyond its atoms");
}

TEST_F(OpKinds, CopiesShareTheirPayloads) {
    const OpContent map =
        MapSet{InternalString("a key longer than seven"), VornValue::from_str("v")};
    const OpContent map_copy = map;
    const auto& a = *map.get<MapSet>();
    const auto& b = *map_copy.get<MapSet>();
    // Asks whether both copies use the same storage; comparing the values would also pass after a
    // deep copy.
    EXPECT_TRUE(a.key.shares_entry_with(b.key));
    EXPECT_TRUE(std::get<VornStringValue>(a.value->variant()).data.shares_cell_with(
        std::get<VornStringValue>(b.value->variant()).data));

    const OpContent insert = ListOpContent(L::InsertText{hello.slice, 0, 5, 0});
    const OpContent insert_copy = insert;
    EXPECT_EQ(insert_copy.get<ListOpContent>()->get<L::InsertText>()->slice.buffer(),
              hello.slice.buffer());

    const OpContent tree = tree_op(TreeOp::Kind::Delete);
    // Tree content has one atom, so 0 to 1 is the whole of it. The records are compared by value
    // here.
    const OpContent tree_copy = op_content_slice_checked(tree, 0, 1);
    EXPECT_EQ(*tree_copy.get<TreeOpRef>(), *tree.get<TreeOpRef>());
}

TEST(OpContent, TreeContentsCompareByRecord) {
    EXPECT_EQ(OpContent(tree_op(TreeOp::Kind::Move)), OpContent(tree_op(TreeOp::Kind::Move)));
    EXPECT_NE(OpContent(tree_op(TreeOp::Kind::Move)), OpContent(tree_op(TreeOp::Kind::Create)));
    // The shared record is const, so a mutable copy is made to change the position alone; that one
    // field must make the contents unequal.
    auto moved = std::make_shared<TreeOp>(*tree_op(TreeOp::Kind::Move));
    moved->position = FractionalIndex::from_key_bytes({0x81});
    EXPECT_NE(OpContent(TreeOpRef(moved)), OpContent(tree_op(TreeOp::Kind::Move)));
}

// An op keeps its list kinds and its other kinds under one tag: the last list kind and the first
// other one lie side by side there.
TEST(OpContent, EachKindIsReadAsItselfAlone) {
    enum class Kind { List, Map, Tree, Future };
    struct Case {
        const char* what;
        OpContent content;
        Kind kind;
    };
    const Case cases[] = {
        {"insert", L::Insert{{3, 8}, 0}, Kind::List},
        {"style end", L::StyleEnd{}, Kind::List},
        {"map set", MapSet{InternalString("k"), VornValue::from_i64(1)}, Kind::Map},
        {"tree", tree_op(TreeOp::Kind::Create), Kind::Tree},
        {"counter", FutureContent::Counter{2.5}, Kind::Future},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Exactly one of the four reads may give a pointer; the others must give null.
        EXPECT_EQ(c.content.get<ListOpContent>() != nullptr, c.kind == Kind::List);
        EXPECT_EQ(c.content.get<MapSet>() != nullptr, c.kind == Kind::Map);
        EXPECT_EQ(c.content.get<TreeOpRef>() != nullptr, c.kind == Kind::Tree);
        EXPECT_EQ(c.content.get<FutureContent>() != nullptr, c.kind == Kind::Future);
        const Kind visited = c.content.visit(Overloaded{
            [](const ListOpContent&) { return Kind::List; },
            [](const MapSet&) { return Kind::Map; },
            [](const TreeOpRef&) { return Kind::Tree; },
            [](const FutureContent&) { return Kind::Future; },
        });
        EXPECT_EQ(visited, c.kind);
        for (const auto& other : cases) {
            // The cases all differ in content, so each must equal itself and no other; comparing
            // addresses tells whether both loops are at the same case.
            EXPECT_EQ(c.content == other.content, &c == &other) << other.what;
        }
    }
}

}  // namespace
}  // namespace vorn
