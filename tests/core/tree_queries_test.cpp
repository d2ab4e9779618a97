/*
 * Checks the functions that search and rebuild document trees, and move_run, which shifts a run of
 * siblings within one sequence. The tree functions work on sample(), a sequence with a nested
 * choice, and move_run on five(), a flat sequence ending in a choice. Both kinds of operation
 * return new values, so several checks compare the input with a copy or a fresh build to show that
 * it was left alone. Nodes are found by id, and the small numbers in the tables become ids through
 * id().
 */
#include "penloft/core/model/tree_queries.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_builders.h"
#include "penloft/core/ops/move_run.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using test::alt;
using test::child_numbers;
using test::id;
using test::para;
using test::seq;
using test::text;

// seq 1 [a 2, alt 3 [take 4 "x", take 5 [seq 5: para 6, text 7]], text 8]
DocNode sample() {
    DocNode tree = seq(
        1, {text(2, "a"), alt(3, {text(4, "x"), seq(5, {para(6), text(7, "y")})}), text(8, "b")});
    // Labels and name are set after building, through the alt at index 1 of the root. Labels run
    // parallel to the takes: take 4 has none and take 5 is "second".
    auto* a = tree.get<SeqNode>()->children[1].get<AltNode>();
    a->labels = {std::nullopt, std::string("second")};
    a->name = "choice";
    return tree;
}

TEST(TreeQueries, FindAndParentSearchEveryTake) {
    const DocNode tree = sample();
    // The result points into the tree that was passed in, so asking for the root gives that tree's
    // own address. Such a pointer must not outlive the tree.
    EXPECT_EQ(find_node(tree, id(1)), &tree);
    ASSERT_NE(find_node(tree, id(7)), nullptr);
    EXPECT_EQ(find_node(tree, id(7))->get<TextNode>()->text.str(), "y");
    EXPECT_EQ(find_node(tree, id(99)), nullptr);
    // A ParentSlot is the parent's id and the child's index. An alt counts as a parent like a
    // sequence does, so node 5 lies at index 1 of alt 3. The root and an unknown id both give
    // nullopt, so the answer alone does not tell them apart.
    struct Case {
        uint64_t node;
        std::optional<ParentSlot> expected;
    };
    for (const Case& c : {
             Case{1, std::nullopt},
             Case{99, std::nullopt},
             Case{2, ParentSlot{id(1), 0}},
             Case{8, ParentSlot{id(1), 2}},
             Case{5, ParentSlot{id(3), 1}},
             Case{7, ParentSlot{id(5), 1}},
         }) {
        EXPECT_EQ(parent_of(tree, id(c.node)), c.expected) << c.node;
    }
}

TEST(TreeQueries, WithNodeReplacedLeavesTheOldTree) {
    const DocNode tree = sample();
    // A second copy to compare with, since the replacement has to come back as a new tree.
    const DocNode before = tree;
    // The replacement brings its own id: 7 is gone afterwards and 70 stands in the same slot,
    // index 1 of sequence 5.
    const auto replaced = with_node_replaced(tree, id(7), text(70, "z"));
    ASSERT_TRUE(replaced);
    EXPECT_EQ(tree, before);
    EXPECT_EQ(find_node(*replaced, id(7)), nullptr);
    EXPECT_EQ(parent_of(*replaced, id(70)), (ParentSlot{id(5), 1}));
    // The alt on the way keeps its labels and name.
    EXPECT_EQ(*find_node(*replaced, id(3))->get<AltNode>(),
              (AltNode{id(3),
                       {text(4, "x"), seq(5, {para(6), text(70, "z")})},
                       {std::nullopt, std::string("second")},
                       std::string("choice")}));
    // Replacing the root gives just the new node, with nothing left of the old tree. An unknown id
    // gives nullopt rather than an unchanged copy.
    EXPECT_EQ(with_node_replaced(tree, id(1), text(9, "all")), text(9, "all"));
    EXPECT_EQ(with_node_replaced(tree, id(99), text(9, "none")), std::nullopt);
}

TEST(TreeQueries, CopyWithFreshUlidsRenamesEveryNode) {
    const DocNode tree = sample();
    // Filled during the copy with old id to new id, so that a caller can carry over other data
    // that refers to the nodes by id.
    UlidRenames renames;
    const DocNode copy = copy_with_fresh_ulids(tree, renames);
    UlidSet old_ids, new_ids;
    collect_node_ids(tree, old_ids);
    collect_node_ids(copy, new_ids);
    // Nodes 1 to 8 make eight ids, counting the sequence and the alt as well as the leaves. Equal
    // sizes show that no node was missed by the renaming.
    ASSERT_EQ(old_ids.size(), 8u);
    ASSERT_EQ(renames.size(), 8u);
    for (const Ulid& old_id : old_ids) {
        ASSERT_TRUE(renames.contains(old_id));
        EXPECT_TRUE(new_ids.contains(renames[old_id]));
        // A new id must not match an old one, otherwise the copy could not stand in the same
        // document as its source.
        EXPECT_FALSE(new_ids.contains(old_id));
    }
    // The alt's own data is carried over unchanged; its id differs, so it has to be looked up
    // through the renames.
    const auto* copied_alt = find_node(copy, renames[id(3)])->get<AltNode>();
    EXPECT_EQ(copied_alt->labels, tree.get<SeqNode>()->children[1].get<AltNode>()->labels);
    EXPECT_EQ(copied_alt->name, std::string("choice"));
    // The text buffer is shared, not copied.
    EXPECT_EQ(find_node(copy, renames[id(7)])->get<TextNode>()->text.str().data(),
              find_node(tree, id(7))->get<TextNode>()->text.str().data());
    // Only alt 3 is gathered; sequences and plain nodes are passed over.
    UlidSet alts;
    collect_alts(tree, alts);
    EXPECT_EQ(alts, (UlidSet{id(3)}));
}

// seq 1 [a 2, b 3, c 4, d 5, e 6], with alt 7 [takes 8, 9] at the end.
Document five() {
    return test::document(seq(1, {text(2, "a"), text(3, "b"), text(4, "c"), text(5, "d"),
                                  text(6, "e"), alt(7, {text(8, "x"), text(9, "y")})}));
}

TEST(MoveRun, MovesARunAmongItsSiblings) {
    // The run is first to last inclusive, and it lands just before the destination, or at the end
    // when there is none. Moving 3..4 before 6 turns 2 3 4 5 6 7 into 2 5 3 4 6 7. Naming the
    // run's own first node, or the sibling right after the run, succeeds and leaves the order as
    // it was.
    struct Case {
        uint64_t first, last;
        std::optional<uint64_t> destination;
        std::vector<uint64_t> order;
    };
    for (const Case& c : {
             Case{3, 4, 6, {2, 5, 3, 4, 6, 7}},
             Case{3, 4, std::nullopt, {2, 5, 6, 7, 3, 4}},
             Case{3, 4, 2, {3, 4, 2, 5, 6, 7}},
             Case{3, 5, 3, {2, 3, 4, 5, 6, 7}},
             Case{4, 4, 2, {4, 2, 3, 5, 6, 7}},
             Case{6, 6, 7, {2, 3, 4, 5, 6, 7}},
         }) {
        const Document doc = five();
        const std::optional<Ulid> destination =
            c.destination ? std::optional(id(*c.destination)) : std::nullopt;
        const auto moved = ops::move_run(doc, id(c.first), id(c.last), destination);
        ASSERT_TRUE(moved) << moved.error().message();
        EXPECT_EQ(child_numbers(moved->root), c.order) << c.first << ".." << c.last;
        // move_run returns a changed copy, so the document passed in must still equal a freshly
        // built one.
        EXPECT_EQ(doc, five());
    }
}

TEST(MoveRun, RefusesWhatIsNoRunOfOneSequence) {
    // For the run 3..5, destinations 4 and 5 lie inside it and are refused, while 3 itself is
    // accepted in the moves above. Takes 8 and 9 are siblings, but under an alt and not a
    // sequence, so they make no run. The root has no parent and fails the same way. An id that is
    // not in the tree is reported by itself, whichever of the three places it stands in.
    struct Case {
        uint64_t first, last;
        std::optional<uint64_t> destination;
        RunError error;
    };
    for (const Case& c : {
             Case{3, 5, 4, RunError::InsideRun{id(4)}},
             Case{3, 5, 5, RunError::InsideRun{id(5)}},
             Case{5, 3, std::nullopt, RunError::Reversed{id(5), id(3)}},
             Case{8, 9, std::nullopt, RunError::NotOneSequence{id(8), id(9)}},
             Case{2, 8, std::nullopt, RunError::NotOneSequence{id(2), id(8)}},
             Case{3, 3, 8, RunError::NotOneSequence{id(3), id(8)}},
             Case{1, 3, std::nullopt, RunError::NotOneSequence{id(1), id(3)}},
             Case{3, 1, std::nullopt, RunError::NotOneSequence{id(3), id(1)}},
             Case{3, 3, 1, RunError::NotOneSequence{id(3), id(1)}},
             Case{99, 3, std::nullopt, RunError::NodeNotFound{id(99)}},
             Case{3, 99, std::nullopt, RunError::NodeNotFound{id(99)}},
             Case{3, 3, 99, RunError::NodeNotFound{id(99)}},
         }) {
        const std::optional<Ulid> destination =
            c.destination ? std::optional(id(*c.destination)) : std::nullopt;
        const auto moved = ops::move_run(five(), id(c.first), id(c.last), destination);
        ASSERT_FALSE(moved) << c.first << ".." << c.last;
        EXPECT_EQ(moved.error(), c.error) << moved.error().message();
    }
    // The message turns the pair round: asked for 5 to 3, it says that 3 comes before 5.
    const auto reversed = ops::move_run(five(), id(5), id(3), std::nullopt);
    EXPECT_EQ(reversed.error().message(),
              "Node " + id(3).to_string() + " comes before node " + id(5).to_string());
}

TEST(MoveRun, KeepsTheDocumentsOtherContents) {
    Document doc = five();
    // Choices, marks, anchors and comments refer to nodes by id, so changing the order of siblings
    // must leave these four parts as they are.
    doc.configuration[id(7)] = id(9);
    add_mark_range(doc.marks, id(3), Mark::Strong, 0, 1);
    doc.anchors[id(4)] = {CommentAnchor{id(50), 0, 1}};
    doc.comments[id(50)] = Comment{Author{"Ann", AuthorKind::Person}, {}, "why", {}, std::nullopt};
    const auto moved = ops::move_run(doc, id(2), id(2), std::nullopt);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->configuration, doc.configuration);
    EXPECT_EQ(moved->marks, doc.marks);
    EXPECT_EQ(moved->anchors, doc.anchors);
    EXPECT_EQ(moved->comments, doc.comments);
}

}  // namespace
}  // namespace penloft::core
