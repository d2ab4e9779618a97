/*
 * Makes structural edits on small documents through a Peer and compares the tree that results,
 * written as a short text, with the one expected. The first tests take tables of edits, moves and
 * refusals, with a fresh peer for each move and refusal so that no case sees another's changes.
 * The last three build states that merging or undo can leave, namely two top sequences, a node
 * without attributes and a ULID used twice. There the mending call is expected to answer true when
 * it changed something and false when run again.
 */
#include <functional>

#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "peer_support.h"
#include "penloft/core/model/node_writer.h"
#include "penloft/core/model/peer.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/export.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// A document that cannot be read is reported here and gives an empty text, so the caller's
// comparison fails as well instead of reading a missing value.
std::string shape_of(Peer& peer) {
    const auto doc = peer.document();
    EXPECT_TRUE(doc) << doc.error().message();
    return doc ? shape(*doc) : "";
}

TEST(StructureEdits, EditsGiveTheTreesTheyPromise) {
    // Shared by the cases that need two paragraphs: id 2 is "abc", id 3 the marker between them
    // and id 4 "def".
    const Document two_paras = document(seq(1, {text(2, "abc"), para(3), text(4, "def")}));
    // Each case has a name, a starting document, an edit and the shape wanted. In a shape a star
    // stands before the take in use, and a mark follows its text with the range it covers, end
    // excluded. Edits that answer with a value have it dropped, so that all of them fit one
    // signature.
    const EditCase cases[] = {
        {"break a text in the middle", document(seq(1, {text(2, "hello world")})),
         [](Peer& p) { return drop_value(p.break_text(id(2), 5, MarkerKind::para())); },
         R"(seq[ "hello" para " world" ])"},
        {"break past the end makes an empty text", document(seq(1, {text(2, "ab")})),
         [](Peer& p) { return drop_value(p.break_text(id(2), 9, MarkerKind::line_break())); },
         R"(seq[ "ab" break "" ])"},
        {"break keeps the tail's marks",
         [] {
             Document d = document(seq(1, {text(2, "abcdef")}));
             // The mark covers "bcde". Broken at 3, its range 1..5 becomes 1..3 on "abc", and the
             // remaining 3..5, counted from the start of the tail, becomes 0..2 on "def".
             set_node_marks(d.marks, id(2), {{1, 5, Mark::Strong}});
             return d;
         }(),
         [](Peer& p) { return drop_value(p.break_text(id(2), 3, MarkerKind::para())); },
         R"(seq[ "abc"<strong 1..3> para "def"<strong 0..2> ])"},
        {"break in a take wraps the take in a seq",
         document(seq(1, {alt(2, {text(3, "xy"), text(4, "z")})}), {{2, 3}}),
         [](Peer& p) { return drop_value(p.break_text(id(3), 1, MarkerKind::para())); },
         R"(seq[ alt{*seq[ "x" para "y" ] "z"} ])"},
        {"break at the end of a bare text wraps it", document(text(1, "solo")),
         [](Peer& p) { return drop_value(p.break_at_end(MarkerKind::section(2))); },
         R"(seq[ "solo" section2 "" ])"},
        {"join by deleting the marker", two_paras, [](Peer& p) { return p.delete_node(id(3)); },
         R"(seq[ "abc" "def" ])"},
        {"deleting the second to last take unwraps the alt",
         [] {
             // With take 4 gone, only "y" would be left to choose from, so the alt goes and "y"
             // stands in its place in the sequence.
             Document d = document(seq(1, {text(2, "a"), alt(3, {text(4, "x"), text(5, "y")})}));
             d.root.get<SeqNode>()->children[1].get<AltNode>()->labels = {"one", "two"};
             return d;
         }(),
         [](Peer& p) { return p.delete_node(id(4)); }, R"(seq[ "a" "y" ])"},
        {"paste at offset 0 goes before the text", two_paras,
         [](Peer& p) {
             // Nothing lies before offset 0, so the text is not split and no empty text is left in
             // front of what is pasted.
             return drop_value(p.paste_nodes(id(4), 0, {text(20, "P"), para(21)}, {}, {}));
         },
         R"(seq[ "abc" para "P" para "def" ])"},
        {"paste in the middle splits the text", two_paras,
         [](Peer& p) {
             // Offset 1 cuts "def" into "d" and "ef", and the pasted nodes go between the two
             // halves.
             return drop_value(p.paste_nodes(id(4), 1, {text(20, "P"), para(21)}, {}, {}));
         },
         R"(seq[ "abc" para "d" "P" para "ef" ])"},
        {"paste at the end still makes an empty tail", two_paras,
         [](Peer& p) { return drop_value(p.paste_nodes(id(4), 3, {text(20, "P")}, {}, {})); },
         R"(seq[ "abc" para "def" "P" "" ])"},
        {"escape adds an empty text after an alt",
         document(seq(1, {alt(2, {text(3, "x")}), text(4, "b")})),
         [](Peer& p) { return drop_value(p.escape_after(id(2))); }, R"(seq[ alt{"x"} "" "b" ])"},
        {"clear keeps one empty text",
         document(
             seq(1, {section(2, 1), alt(3, {text(4, "x"), text(5, "y")}), para(6), text(7, "z")})),
         [](Peer& p) { return drop_value(p.clear()); }, R"(seq[ "" ])"},
        {"clear of a lone text empties it", document(text(1, "solo")),
         [](Peer& p) { return drop_value(p.clear()); }, R"("")"},
        {"prepend a heading marker", two_paras,
         [](Peer& p) { return drop_value(p.prepend_marker(MarkerKind::section(1))); },
         R"(seq[ section1 "abc" para "def" ])"},
        {"change a marker", two_paras,
         [](Peer& p) { return p.set_marker(id(3), MarkerKind::item(true, 2)); },
         R"(seq[ "abc" item2o "def" ])"},
        {"insert a marker before a node", two_paras,
         [](Peer&
                p) { return drop_value(p.insert_marker_before(id(4), MarkerKind::line_break())); },
         R"(seq[ "abc" para break "def" ])"},
    };
    expect_edits(cases);
}

TEST(StructureEdits, ClearKeepsTheFirstTextsId) {
    Peer peer = peer_of(document(seq(1, {section(2, 1), alt(3, {text(4, "x")}), text(5, "z")})));
    // The first text in reading order is the one inside the alt, so id 4 survives and not the 5
    // that sits directly in the top sequence. The call answers with the id that was kept.
    EXPECT_EQ(peer.clear(), id(4));
    EXPECT_EQ(peer.document()->root, seq(1, {text(4, "")}));
}

TEST(StructureEdits, MovingARunOfSiblings) {
    const Document five =
        document(seq(1, {text(2, "a"), text(3, "b"), text(4, "c"), text(5, "d"), text(6, "e")}));
    struct Case {
        uint64_t first;
        uint64_t last;
        // The run is put before this node; without one it goes to the end.
        std::optional<uint64_t> destination;
        std::string after;
    };
    // In the first case "b" and "c" leave the row a, b, c, d, e and go before "e", giving a, d, b,
    // c, e. Naming the run's own first node, or the node right after the run, is allowed and
    // leaves the order as it was.
    const Case cases[] = {
        {3, 4, 6, R"(seq[ "a" "d" "b" "c" "e" ])"},
        {3, 4, std::nullopt, R"(seq[ "a" "d" "e" "b" "c" ])"},
        {3, 4, 2, R"(seq[ "b" "c" "a" "d" "e" ])"},
        {3, 4, 3, R"(seq[ "a" "b" "c" "d" "e" ])"},
        {3, 4, 5, R"(seq[ "a" "b" "c" "d" "e" ])"},
        {5, 6, std::nullopt, R"(seq[ "a" "b" "c" "d" "e" ])"},
        {4, 4, 2, R"(seq[ "c" "a" "b" "d" "e" ])"},
    };
    for (const Case& c : cases) {
        Peer peer = peer_of(five);
        const auto destination = c.destination ? std::optional(id(*c.destination)) : std::nullopt;
        ASSERT_TRUE(peer.move_siblings(id(c.first), id(c.last), destination));
        EXPECT_EQ(shape_of(peer), c.after);
    }
}

TEST(StructureEdits, RefusalsComeBeforeAnyWriteAndChangeNothing) {
    const Document doc =
        document(seq(1, {text(2, "a"), text(3, "b"), text(4, "c"), text(5, "d"),
                         alt(6, {text(7, "x"), text(8, "y")}), seq(9, {text(10, "n")})}));
    struct Case {
        std::string name;
        std::function<Result<void>(Peer&)> edit;
        Error error;
    };
    // Only a node within the run after its first is refused as a destination here. The last case
    // has two nodes with the same parent, yet they count as no siblings because that parent is an
    // alt and a run can only be moved in a sequence.
    const Case cases[] = {
        {"delete the top node", [](Peer& p) { return p.delete_node(id(1)); },
         Error::CannotDeleteRoot{}},
        {"delete an unknown node", [](Peer& p) { return p.delete_node(id(77)); },
         Error::NoSuchNode{id(77)}},
        {"set marker on a text", [](Peer& p) { return p.set_marker(id(2), MarkerKind::para()); },
         Error::WrongKind{id(2), "text", "a marker"}},
        {"break a marker-less id",
         [](Peer& p) { return drop_value(p.break_text(id(6), 0, MarkerKind::para())); },
         Error::WrongKind{id(6), "alt", "a text"}},
        {"destination inside the run", [](Peer& p) { return p.move_siblings(id(2), id(4), id(3)); },
         Error::DestinationInRun{id(3)}},
        {"first after last", [](Peer& p) { return p.move_siblings(id(4), id(2), std::nullopt); },
         Error::Reversed{id(4), id(2)}},
        {"different parents", [](Peer& p) { return p.move_siblings(id(2), id(10), std::nullopt); },
         Error::NotSiblings{id(2), id(10)}},
        {"takes are not in a seq",
         [](Peer& p) { return p.move_siblings(id(7), id(8), std::nullopt); },
         Error::NotSiblings{id(7), id(8)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer = peer_of(doc);
        // The version vector advances with every operation written, so an equal one shows that
        // nothing was written at all, not even something taken back afterwards.
        const auto before = peer.version_vector();
        EXPECT_EQ(c.edit(peer), std::unexpected(c.error));
        EXPECT_EQ(peer.version_vector(), before);
        EXPECT_EQ(peer.document(), doc);
    }
}

TEST(StructureEdits, DocumentsWrittenApartAreGatheredIntoTheFirstTop) {
    Peer peer = peer_of(document(seq(1, {text(2, "one"), para(3), text(4, "two")})), 11);
    // Written under another peer id and without knowledge of the first document, so an import
    // brings a second top node next to the first and does not merge the two.
    const Peer apart = peer_of(document(seq(5, {text(6, "three")})), 12);
    ASSERT_TRUE(peer.import(*vorn::export_(apart.doc(), vorn::ExportMode::snapshot())));
    const auto top = peer.tree().children(vorn::TreeParent::root());
    ASSERT_EQ(top->size(), 2u);
    const std::string before = shape_of(peer);

    EXPECT_EQ(peer.gather_top_sequences(), true);
    const std::string gathered = shape_of(peer);
    // The order of the two tops is settled by the merge and not by this test, so either may come
    // first. Within each document the order must hold.
    EXPECT_TRUE(gathered == R"(seq[ "one" para "two" "three" ])" ||
                gathered == R"(seq[ "three" "one" para "two" ])")
        << "before " << before << ", after " << gathered;
    // The later top stays in the tree with no children, and an empty top does not count as
    // something to gather in the second call.
    EXPECT_EQ(peer.tree().children(vorn::TreeParent::node(top->back()))->size(), 0u);
    EXPECT_EQ(peer.gather_top_sequences(), false);
    EXPECT_EQ(shape_of(peer), gathered);
}

// What undo may leave when it moves back a node another writer deleted: a node without
// attributes, here with a text moved under it.
TEST(StructureEdits, EmptyNodesGiveTheirChildrenToTheirParentAndGo) {
    Peer peer = peer_of(document(seq(1, {text(2, "one"), para(3), text(4, "two")})));
    const vorn::TreeHandler tree = peer.tree();
    const vorn::TreeID top = tree.children(vorn::TreeParent::root())->front();
    const vorn::TreeID two = tree.children(vorn::TreeParent::node(top))->back();
    // Created at index 1, the bare node gives "one", empty, para, "two". Moving "two" under it
    // leaves "one", empty, para, and dropping the empty node puts "two" into its place, before the
    // marker.
    const vorn::TreeID empty = *tree.create_at(vorn::TreeParent::node(top), 1);
    ASSERT_TRUE(tree.move_to(two, vorn::TreeParent::node(empty), 0).has_value());
    vorn::commit_now(peer.doc());
    // A node without attributes cannot be read as part of a document, so the whole document is
    // refused until it is gone.
    ASSERT_FALSE(peer.document());

    EXPECT_EQ(peer.drop_empty_nodes(), true);
    EXPECT_EQ(shape_of(peer), R"(seq[ "one" "two" para ])");
    EXPECT_EQ(peer.drop_empty_nodes(), false);
}

// What undo may leave when another writer's move kept alive a node it brings back: a second
// node with the first one's ULID. Here a writer with a lower peer id writes a copy of a take in
// use, so that the take is the node to part.
TEST(StructureEdits, NodesSharingAUlidArePartedAlikeOnEveryPeer) {
    const Document doc =
        document(seq(1, {text(2, "a"), alt(3, {text(4, "x"), text(5, "y")})}), {{3, 4}});
    Peer one = peer_of(doc, 11);
    // Taken before the id is shared, so that it can be followed through the change of id at the
    // end.
    const auto caret = one.cursor_at({id(4), 1}, true);
    ASSERT_TRUE(caret);
    // Peer id 5 is lower than the 11 of the first peer, which makes the copy the node that keeps
    // the ULID and the take the one that gets a new one.
    Peer two = Peer::create(5);
    ASSERT_TRUE(two.import(*vorn::export_(one.doc(), vorn::ExportMode::snapshot())));
    const vorn::TreeID top = two.tree().children(vorn::TreeParent::root())->front();
    ASSERT_TRUE(
        write_doc_node(two.tree(), vorn::TreeParent::node(top), 0, text(4, "copy"), {}, {}, {}));
    vorn::commit_now(two.doc());
    const auto one_seen = one.version_vector();
    // After the import below both peers hold the same operations, so this one version vector
    // serves as the starting point for both exchanges of the mending.
    const auto two_seen = two.version_vector();
    ASSERT_TRUE(one.import(*vorn::export_(two.doc(), vorn::ExportMode::updates(one_seen))));
    EXPECT_TRUE(one.shares_ulids());
    EXPECT_TRUE(two.shares_ulids());

    // Both mend before either hears of the other's mending.
    EXPECT_EQ(one.part_shared_ulids(), true);
    EXPECT_EQ(two.part_shared_ulids(), true);
    ASSERT_TRUE(one.import(*vorn::export_(two.doc(), vorn::ExportMode::updates(two_seen))));
    ASSERT_TRUE(two.import(*vorn::export_(one.doc(), vorn::ExportMode::updates(two_seen))));
    // Each peer mended alone, so this holds after the exchange only if both parted the same node
    // and gave it the same new id.
    EXPECT_FALSE(one.shares_ulids());
    EXPECT_EQ(one.part_shared_ulids(), false);

    const auto mended = one.document();
    ASSERT_TRUE(mended);
    EXPECT_EQ(two.document(), mended);
    EXPECT_EQ(shape(*mended), R"(seq[ "copy" "a" alt{*"x" "y"} ])");
    const auto& top_nodes = *mended->root.children();
    EXPECT_EQ(top_nodes[0].id(), id(4));
    // The copy now comes first and has id 4, so the take is found by its place: the first child of
    // the alt, which is the third top node. The upper 48 bits of a ULID are its time, which is
    // what remains of `hi` after the shift by 16 below.
    const Ulid take = (*top_nodes[2].children())[0].id();
    EXPECT_NE(take, id(4));
    // The choice of take is stored by id, so it has to be rewritten together with the node; left
    // at id 4, it would name the copy outside the alt.
    EXPECT_EQ(mended->configuration.at(id(3)), take);
    // A caret made in the take's text stays there under its new id.
    EXPECT_EQ(one.cursor_position(*caret), (TextPosition{take, 1}));
    // The new id keeps the old one's time, as a ULID made then would.
    EXPECT_EQ(take.hi >> 16, id(4).hi >> 16);
}

}  // namespace
}  // namespace penloft::core
