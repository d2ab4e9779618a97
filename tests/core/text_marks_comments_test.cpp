/*
 * Checks how a Peer edits text nodes, marks, comments and carets, mostly by comparing the compact
 * shape string of the document it reads back. Small documents come from the builders, go into a
 * peer, are changed through its methods and are read again with document(). Ranges are half-open
 * and count characters. Where a call is refused, the error value is compared, and in two places
 * the version vector too, to show that nothing was written. strong_word and commented_passage
 * supply the starting documents for the mark and comment groups.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "peer_support.h"
#include "doc_shape.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

std::string shape_of(Peer& peer) { return shape(*peer.document()); }

// The strong range 3..9 covers the six letters of "strong" and stops before the space at 9.
Document strong_word() {
    Document d = document(seq(1, {text(2, "ab strong cd")}));
    set_node_marks(d.marks, id(2), {{3, 9, Mark::Strong}});
    return d;
}

TEST(TextEdits, InsertAndDeleteCountCharacters) {
    Peer peer = peer_of(document(seq(1, {text(2, "añcdef")})));
    // Positions are characters, not UTF-8 bytes: "ñ" takes two bytes but counts as one. Deleting
    // two from 2 removes "cd" and leaves "añef"; inserting at 1 then gives "aüñef". With byte
    // offsets the delete would start inside "ñ".
    ASSERT_TRUE(peer.delete_text(id(2), 2, 2));
    ASSERT_TRUE(peer.insert_text(id(2), 1, "ü"));
    EXPECT_EQ(shape_of(peer), R"(seq[ "aüñef" ])");
    const auto past = peer.insert_text(id(2), 99, "x");
    ASSERT_FALSE(past);
    EXPECT_TRUE(past.error().get<Error::Vorn>());
    // A sequence holds no text, so the refusal names the node, the kind found and the kind wanted.
    EXPECT_EQ(peer.insert_text(id(1), 0, "x"),
              std::unexpected(Error(Error::WrongKind{id(1), "seq", "a text"})));
}

TEST(TextEdits, ATextNodeWithoutItsContainerSaysSo) {
    Peer peer = peer_of(document(seq(1, {text(2, "abc")})));
    // Overwrites the node's text entry with a plain string straight in the tree's meta map, a
    // state reached here by going around the peer's own methods.
    const vorn::MapHandler meta = *peer.tree().meta_map(*peer.node_by_ulid(id(2)));
    ASSERT_TRUE(meta.insert("text", vorn::VornValue::from_str("not a container")));
    // The root is still refused for its kind, which keeps that error apart from the Malformed one
    // for a text node whose container is gone.
    ASSERT_TRUE(peer.insert_text(id(1), 0, "x").error().get<Error::WrongKind>());
    const auto refused = peer.insert_text(id(2), 0, "x");
    EXPECT_EQ(refused, std::unexpected(Error(Error::Malformed{"text"})));
    EXPECT_EQ(refused.error().message(), "a tree node is missing its text");
    // Reading is more lenient than editing: the damaged node shows as an empty text and the
    // document still loads.
    EXPECT_EQ(shape(*peer.document()), R"(seq[ "" ])");
}

// The marks given with the insertion decide, not the neighbouring characters. An unmarked "X" at 9
// leaves 3..9 as it is, while an unmarked one at 5 splits the run into 3..5 and 6..10. A strong
// "X" at 3 or 5 joins the run, making it 3..10.
TEST(MarkedText, InsertedTextCarriesExactlyTheAskedMarks) {
    struct Case {
        std::string name;
        uint64_t pos;
        std::vector<Mark> marks;
        std::string after;
    };
    const Case cases[] = {
        {"after a strong run, unmarked", 9, {}, R"(seq[ "ab strongX cd"<strong 3..9> ])"},
        {"inside, with the mark", 5, {Mark::Strong}, R"(seq[ "ab stXrong cd"<strong 3..10> ])"},
        {"at the start of the run, with the mark", 3, {Mark::Strong},
         R"(seq[ "ab Xstrong cd"<strong 3..10> ])"},
        {"inside, without the mark", 5, {},
         R"(seq[ "ab stXrong cd"<strong 3..5><strong 6..10> ])"},
        {"with another mark", 0, {Mark::Emphasis, Mark::Deleted},
         R"(seq[ "Xab strong cd"<emphasis 0..1><deleted 0..1><strong 4..10> ])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh peer for each case keeps one insertion from shifting the offsets of the next.
        Peer peer = peer_of(strong_word());
        ASSERT_TRUE(peer.insert_marked_text(id(2), c.pos, "X", c.marks));
        EXPECT_EQ(shape_of(peer), c.after);
    }
}

TEST(MarkedText, SettingMarksClampsToTheText) {
    Peer peer = peer_of(document(seq(1, {text(2, "0123456789"), text(3, "abc")})));
    // The first text has 10 characters, so 5..50 becomes 5..10. The second has 3, so 12..20 lies
    // wholly past its end and sets nothing, yet the call still succeeds.
    ASSERT_TRUE(peer.set_mark({{id(2), 5, 50}, {id(3), 12, 20}}, Mark::Underline, true));
    EXPECT_EQ(shape_of(peer), R"(seq[ "0123456789"<underline 5..10> "abc" ])");
    // Clearing a mark that the text does not carry succeeds and changes nothing.
    ASSERT_TRUE(peer.set_mark({{id(3), 0, 3}}, Mark::Strong, false));
    // Clearing the middle of a run leaves both ends: 5..10 without 6..8 is 5..6 and 8..10.
    ASSERT_TRUE(peer.set_mark({{id(2), 6, 8}}, Mark::Underline, false));
    EXPECT_EQ(shape_of(peer), R"(seq[ "0123456789"<underline 5..6><underline 8..10> "abc" ])");

    // One unknown node refuses the whole list. The valid range for node 2 comes first, so an
    // unchanged version vector shows that it was not applied before node 77 was found missing.
    const auto before = peer.version_vector();
    EXPECT_EQ(peer.set_mark({{id(2), 0, 2}, {id(77), 0, 1}}, Mark::Strong, true),
              std::unexpected(Error(Error::NoSuchNode{id(77)})));
    EXPECT_EQ(peer.version_vector(), before);
}

// Comment 90 sits on "two", characters 4..7 of text 2. The comment's content is keyed by its own
// id, while the anchors are keyed by the text node they lie in, so both entries are needed.
Document commented_passage() {
    Document d = document(seq(1, {text(2, "one two three"), text(3, "four")}));
    d.comments[id(90)] = Comment{{"A", AuthorKind::Person}, {1, 0}, "c", {}, std::nullopt};
    d.anchors[id(2)] = {{id(90), 4, 7}};
    return d;
}

TEST(Comments, AnchorsMoveWithTheTextAndNeverGrowAtTheirEdges) {
    Peer peer = peer_of(commented_passage());
    // Text typed at either edge stays outside the comment: "!" at 7 leaves 4..7, and "<" at 4 only
    // pushes it to 5..8. The "w" at 6 falls inside and widens it to 5..9.
    ASSERT_TRUE(peer.insert_text(id(2), 7, "!"));
    ASSERT_TRUE(peer.insert_text(id(2), 4, "<"));
    ASSERT_TRUE(peer.insert_text(id(2), 6, "w"));
    EXPECT_EQ(shape_of(peer), R"(seq[ "one <twwo! three"<comment 5..9> "four" ])");
    // Unlike typing, pasting inside a commented range does not take the comment on. The two pasted
    // characters split 5..9 into 5..6 and 8..11.
    ASSERT_TRUE(peer.paste_marked_text(id(2), 6, "PP", {}));
    EXPECT_EQ(shape_of(peer), R"(seq[ "one <tPPwwo! three"<comment 5..6><comment 8..11> "four" ])");
}

TEST(Comments, RepliesResolutionAndRanges) {
    Peer peer = peer_of(commented_passage());
    const Comment second{{"Bot", AuthorKind::Agent}, {100, 1'000}, "both", {}, std::nullopt};
    // Three ranges for one comment: 2..99 is cut to 2..4 in the four-letter "four", and 9..12 lies
    // past the end and leaves no anchor.
    ASSERT_TRUE(peer.add_comment(id(91), {{id(2), 0, 3}, {id(3), 2, 99}, {id(3), 9, 12}}, second));
    const Reply reply{id(92), {"A", AuthorKind::Person}, {200, 0}, "ok"};
    ASSERT_TRUE(peer.add_reply(id(91), reply));
    ASSERT_TRUE(peer.resolve_comment(id(91), {{"A", AuthorKind::Person}, {300, 0}}));
    // Resolving again replaces the earlier resolution, so the expected comment below carries the
    // second author and time.
    ASSERT_TRUE(peer.resolve_comment(id(91), {{"C", AuthorKind::Person}, {400, 0}}));
    Document doc = *peer.document();
    EXPECT_EQ(doc.anchors[id(3)], (std::vector<CommentAnchor>{{id(91), 2, 4}}));
    Comment expected = second;
    expected.replies = {reply};
    expected.resolved = Resolution{{"C", AuthorKind::Person}, {400, 0}};
    EXPECT_EQ(doc.comments[id(91)], expected);
    ASSERT_TRUE(peer.reopen_comment(id(91)));
    EXPECT_FALSE(peer.document()->comments[id(91)].resolved);

    // Replying to or resolving an unknown comment gives an error and writes nothing.
    const auto before = peer.version_vector();
    EXPECT_EQ(peer.add_reply(id(55), reply), std::unexpected(Error(Error::Malformed{"comment"})));
    EXPECT_EQ(peer.resolve_comment(id(55), {}), std::unexpected(Error(Error::Malformed{"comment"})));
    EXPECT_EQ(peer.version_vector(), before);
}

TEST(Comments, ACommentWhoseTextWasDeletedIsNotRead) {
    Peer peer = peer_of(commented_passage());
    // Removes " two " (3..8), which holds the whole anchor 4..7. The read document then drops the
    // comment as well as its anchor, although the peer still stores the comment's record, as
    // comments_empty shows.
    ASSERT_TRUE(peer.delete_text(id(2), 3, 5));
    const Document doc = *peer.document();
    EXPECT_TRUE(doc.comments.empty());
    EXPECT_TRUE(doc.anchors.empty());
    EXPECT_FALSE(peer.comments_empty());
}

// Affinity picks the neighbour that a caret holds to. At 3 in "abcdef", true holds to the
// character after, so an "X" inserted there pushes the caret to 4; false holds to the one before
// and it stays at 3. At the end of "abc" there is no character after, so both settings stay at 3
// when "de" is appended.
TEST(Carets, CursorsHoldToTheirCharacter) {
    struct Case {
        std::string name;
        std::string text;
        uint64_t caret;
        bool affinity;
        uint64_t insert_at;
        std::string inserted;
        uint64_t expected;
    };
    const Case cases[] = {
        {"empty text", "", 0, true, 0, "", 0},
        {"affinity after", "abcdef", 3, true, 3, "X", 4},
        {"affinity before", "abcdef", 3, false, 3, "X", 3},
        {"end holds to the last char", "abc", 3, true, 3, "de", 3},
        {"end without affinity", "abc", 3, false, 3, "de", 3},
        {"edits before move it", "abc", 1, true, 0, "xyz", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Peer peer = peer_of(document(seq(1, {text(2, c.text)})));
        const auto cursor = peer.cursor_at({id(2), c.caret}, c.affinity);
        ASSERT_TRUE(cursor) << cursor.error().message();
        ASSERT_TRUE(peer.insert_text(id(2), c.insert_at, c.inserted));
        EXPECT_EQ(peer.cursor_position(*cursor), (TextPosition{id(2), c.expected}));
    }
}

TEST(Carets, TheByteFormStartsWithTheNodesUlid) {
    // Only the low half of this id reaches the builder, so the node's id has a zero high half, as
    // the value on the next line does.
    Peer peer = peer_of(document(seq(1, {text(Ulid{0x0102030405060708, 0x090A0B0C0D0E0F10}.lo, "ab")})));
    const Ulid node{0, 0x090A0B0C0D0E0F10};
    const auto cursor = peer.cursor_at({node, 1}, true);
    ASSERT_TRUE(cursor);
    const vorn::Bytes bytes = cursor->to_bytes();
    // The first 16 bytes are the node's id, high half first and most significant byte first, hence
    // eight zeros and then 9 to 16. The rest must decode to the engine's own cursor.
    const vorn::Bytes head(bytes.begin(), bytes.begin() + 16);
    EXPECT_EQ(head, (vorn::Bytes{0, 0, 0, 0, 0, 0, 0, 0, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(vorn::Cursor::decode(vorn::ByteSpan(bytes).subspan(16)), cursor->cursor);
}

}  // namespace
}  // namespace penloft::core
