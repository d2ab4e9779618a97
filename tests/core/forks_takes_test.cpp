/*
 * Applies forks and take operations to a Peer built from a small document and compares the tree
 * that results. Successful edits sit in tables run by expect_edits, with the wanted tree written
 * as text: alt{...} lists the takes, * marks the one in use, =name is a label and <strong 1..2> a
 * marked range. Edits that must be refused are checked for their exact error and, in the refusal
 * table, for leaving the version vector and the document as they were. drop_value lets operations
 * that return something share a table with those that return nothing.
 */
#include <gtest/gtest.h>

#include <functional>

#include "doc_builders.h"
#include "peer_support.h"
#include "doc_shape.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Anchors one comment, id 90, to start..end of a text node. The document is taken by value, so the
// caller's copy gets no comment.
Document commented(Document doc, uint64_t node, uint64_t start, uint64_t end) {
    doc.comments[id(90)] = Comment{{"A", AuthorKind::Person}, {1, 0}, "c", {}, std::nullopt};
    doc.anchors[id(node)] = {{id(90), start, end}};
    return doc;
}

TEST(Forks, AForkLeavesTheTreeItPromises) {
    const Document sentence = document(seq(1, {text(2, "The quick fox")}));
    // Ranges are half open: 4..9 of "The quick fox" is "quick". The text splits into head, alt and
    // tail, and a head or tail that would be empty is not made. When a range covers part of a text
    // the copy in use comes second; when it covers the whole text, or runs across nodes, it comes
    // first. A fork across nodes wraps each take in a seq, and an alt inside it keeps "y" in use
    // in both copies.
    const EditCase cases[] = {
        {"inside a text", sentence,
         [](Peer& p) { return drop_value(p.fork_text(id(2), 4, 9)); },
         R"(seq[ "The " alt{"quick" *"quick"} " fox" ])"},
        {"the first word", sentence, [](Peer& p) { return drop_value(p.fork_text(id(2), 0, 3)); },
         R"(seq[ alt{"The" *"The"} " quick fox" ])"},
        {"the last word makes no tail", sentence,
         [](Peer& p) { return drop_value(p.fork_text(id(2), 10, 13)); },
         R"(seq[ "The quick " alt{"fox" *"fox"} ])"},
        {"a whole text moves the node in", sentence,
         [](Peer& p) { return drop_value(p.fork_text(id(2), 0, 13)); },
         R"(seq[ alt{*"The quick fox" "The quick fox"} ])"},
        {"an empty text", document(seq(1, {text(2, "")})),
         [](Peer& p) { return drop_value(p.fork_text(id(2), 0, 0)); }, R"(seq[ alt{*"" ""} ])"},
        {"marks survive in both takes",
         [] {
             // Strong covers 1..4 of "abcdef" and the fork takes 2..5. The head "ab" keeps 1..2,
             // each take "cde" gets 2..4 shifted by two, so 0..2, and the tail "f" has none.
             Document d = document(seq(1, {text(2, "abcdef")}));
             set_node_marks(d.marks, id(2), {{1, 4, Mark::Strong}});
             return d;
         }(),
         [](Peer& p) { return drop_value(p.fork_text(id(2), 2, 5)); },
         R"(seq[ "ab"<strong 1..2> alt{"cde"<strong 0..2> *"cde"<strong 0..2>} "f" ])"},
        {"a commented word keeps its comment in the active take only",
         commented(document(seq(1, {text(2, "one two")})), 2, 4, 7),
         [](Peer& p) { return drop_value(p.fork_text(id(2), 4, 7)); },
         R"(seq[ "one " alt{"two" *"two"<comment 0..3>} ])"},
        {"across two paragraphs",
         document(seq(1, {text(2, "abc"), para(3), text(4, "def")})),
         [](Peer& p) { return drop_value(p.fork_across(id(2), 1, id(4), 2)); },
         R"(seq[ "a" alt{*seq[ "bc" para "de" ] seq[ "bc" para "de" ]} "f" ])"},
        {"across from an alt covered whole",
         document(seq(1, {alt(2, {text(3, "x"), text(4, "y")}), text(5, "tail")}), {{2, 4}}),
         [](Peer& p) { return drop_value(p.fork_across(id(2), 0, id(5), 2)); },
         R"(seq[ alt{*seq[ alt{"x" *"y"} "ta" ] seq[ alt{"x" *"y"} "ta" ]} "il" ])"},
    };
    expect_edits(cases);
}

TEST(Takes, TakeOperationsGiveTheTreesTheyPromise) {
    const auto labelled = [] {
        Document d = document(seq(1, {text(2, "a"), alt(3, {text(4, "x"), text(5, "y"), text(6, "z")}),
                                      text(7, "b")}),
                              {{3, 5}});
        // Labels run parallel to the takes, one entry each, with nullopt for a take without a
        // label. Only "y", the take in use, is labelled here.
        d.root.get<SeqNode>()->children[1].get<AltNode>()->labels = {std::nullopt, "mid", std::nullopt};
        return d;
    }();
    // A new take goes to the end, becomes the one in use and does not inherit the label "mid",
    // which stays with the original. Collapsing puts the chosen take where the alt stood, between
    // "a" and "b". Labelling with nullopt removes a label, and labelling one take leaves the
    // choice of the take in use alone.
    const EditCase cases[] = {
        {"add copies the take in use, unlabelled", labelled,
         [](Peer& p) { return drop_value(p.add_take(id(3))); },
         R"(seq[ "a" alt{"x" "y"=mid "z" *"y"} "b" ])"},
        {"add without active copies the first",
         document(seq(1, {alt(3, {text(4, "x"), text(5, "y")})})),
         [](Peer& p) { return drop_value(p.add_take(id(3))); }, R"(seq[ alt{"x" "y" *"x"} ])"},
        {"collapse keeps the take in use in place", labelled,
         [](Peer& p) { return p.collapse_alt(id(3)); }, R"(seq[ "a" "y" "b" ])"},
        {"set the take in use", labelled,
         [](Peer& p) { return p.set_active_take(id(3), id(6)); },
         R"(seq[ "a" alt{"x" "y"=mid *"z"} "b" ])"},
        {"unlabel a take", labelled,
         [](Peer& p) { return p.label_take(id(3), id(5), std::nullopt); },
         R"(seq[ "a" alt{"x" *"y" "z"} "b" ])"},
        {"label a take", labelled,
         [](Peer& p) { return p.label_take(id(3), id(4), "first"); },
         R"(seq[ "a" alt{"x"=first *"y"=mid "z"} "b" ])"},
    };
    expect_edits(cases);
}

TEST(Takes, CollapsingWithAStaleActiveKeepsTheFirstTake) {
    // The configuration names node 2, a text outside the alt, as the take in use. Collapsing still
    // works and falls back to the first take, which keeps its own id 4.
    Peer peer = peer_of(document(seq(1, {text(2, "a"), alt(3, {text(4, "x"), text(5, "y")})}),
                                 {{3, 2}}));
    ASSERT_TRUE(peer.collapse_alt(id(3)));
    EXPECT_EQ(peer.document()->root, seq(1, {text(2, "a"), text(4, "x")}));
}

TEST(ForksAndTakes, RefusalsChangeNothing) {
    // Node 6 lies inside seq 5, so it is no sibling of node 2. Nodes 7 and 2 are siblings, but a
    // range running backwards is refused with the same error. OutOfRange also carries the length
    // of the text, 6 for "abcdef".
    const Document doc = document(
        seq(1, {text(2, "abcdef"), alt(3, {text(4, "x")}), seq(5, {text(6, "n")}), text(7, "q")}));
    struct RefusalCase {
        std::string name;
        std::function<Result<void>(Peer&)> edit;
        Error error;
    };
    const RefusalCase cases[] = {
        {"range past the end", [](Peer& p) { return drop_value(p.fork_text(id(2), 2, 9)); },
         Error::OutOfRange{id(2), 2, 9, 6}},
        {"start after end", [](Peer& p) { return drop_value(p.fork_text(id(2), 4, 3)); },
         Error::OutOfRange{id(2), 4, 3, 6}},
        {"across different parents",
         [](Peer& p) { return drop_value(p.fork_across(id(2), 1, id(6), 1)); },
         Error::NotSiblings{id(2), id(6)}},
        {"across backwards", [](Peer& p) { return drop_value(p.fork_across(id(7), 0, id(2), 1)); },
         Error::NotSiblings{id(7), id(2)}},
        {"label a stranger", [](Peer& p) { return p.label_take(id(3), id(2), "l"); },
         Error::NotAnAlternative{id(3), id(2)}},
        {"name a text", [](Peer& p) { return p.name_alt(id(2), "n"); },
         Error::WrongKind{id(2), "text", "an alt"}},
        {"add to an unknown alt", [](Peer& p) { return drop_value(p.add_take(id(50))); },
         Error::NoSuchNode{id(50)}},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh peer, so one that wrongly edits cannot spoil the next.
        Peer peer = peer_of(doc);
        // The version vector is compared as well as the document, because an edit that was
        // recorded and then undone would leave the document equal.
        const auto before = peer.version_vector();
        EXPECT_EQ(c.edit(peer), std::unexpected(c.error));
        EXPECT_EQ(peer.version_vector(), before);
        EXPECT_EQ(peer.document(), doc);
    }
}

TEST(Takes, AnAltWithoutTakesRefusesAddAndCollapse) {
    // With no takes there is nothing to copy and nothing to keep, so both operations return
    // EmptyAlt.
    Peer peer = peer_of(document(seq(1, {text(2, "a"), alt(3, {})})));
    EXPECT_EQ(peer.add_take(id(3)), std::unexpected(Error(Error::EmptyAlt{id(3)})));
    EXPECT_EQ(peer.collapse_alt(id(3)), std::unexpected(Error(Error::EmptyAlt{id(3)})));
}

}  // namespace
}  // namespace penloft::core
