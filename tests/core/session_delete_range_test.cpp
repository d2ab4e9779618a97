/*
 * Checks deletion by shown positions: what remains of the tree, and how the session's caches
 * follow. A deletion that only shortens text is logged as a record and patched into the
 * projection, while one that removes markers or whole choice points rebuilds the caches and
 * empties the log. The tests also cover ranges read under another configuration, a plan refused
 * before it changes anything, and where a caret lands when two texts meet at one position. After
 * the deletions a shared helper compares the session's caches with its document.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/session/session.h"
#include "session_edit_support.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// "ab" [0,2), a choice point [2,7) whose take in use holds "xy" [2,4), a paragraph [4,6) and
// "z" [6,7), then "cd" [7,9).
Document with_choice() {
    // No configuration is given, so the first take is the one in use, and "q" has no position of
    // its own.
    return document(seq(
        1, {text(2, "ab"), alt(5, {seq(6, {text(7, "xy"), para(8), text(9, "z")}), text(10, "q")}),
            text(11, "cd")}));
}

// "abc" [0,3), a paragraph [3,5), "def" [5,8).
Document two_paragraphs() {
    return document(seq(1, {text(2, "abc"), para(3), text(4, "def")}));
}

// "ab" [0,2), two paragraphs [2,4) and [4,6) with no text between them, "cd" [6,8).
Document adjacent_markers() {
    return document(seq(1, {text(2, "ab"), para(3), para(4), text(5, "cd")}));
}

TEST(SessionDeleteRange, DeletesWhatTheWriterSeesBetweenTwoPositions) {
    // The context works as a list of the choice points the range was made inside. With an empty
    // list a fully covered choice point is removed; with none given, or with its own id listed for
    // its exact span, it stays and just its shown text is emptied.
    struct Case {
        const char* name;
        Document before;
        uint64_t start;
        uint64_t end;
        std::optional<std::vector<Ulid>> context;
        const char* after;
        // Records the upkeep logged; none when the caches were rebuilt.
        size_t records;
    };
    const std::vector<Ulid> none_enclosing;
    // From 4 to 7 the range covers the second marker whole, yet both markers stay and only "c"
    // goes, because the range starts partway through a run of markers. From 2 to 6 it covers the
    // run from its start and both go. Deleting everything leaves one empty text, so a caret still
    // has a place; when a choice point is kept, its texts are emptied one by one and the unused
    // take "q" is untouched.
    const Case cases[] = {
        {"across a paragraph", two_paragraphs(), 1, 6, std::nullopt, R"(seq[ "a" "ef" ])", 0},
        {"inside one text", two_paragraphs(), 6, 7, std::nullopt, R"(seq[ "abc" para "df" ])", 1},
        {"an empty range", two_paragraphs(), 3, 3, std::nullopt, R"(seq[ "abc" para "def" ])", 0},
        {"a reversed range", two_paragraphs(), 6, 2, std::nullopt, R"(seq[ "abc" para "def" ])", 0},
        {"everything", two_paragraphs(), 0, 8, std::nullopt, R"(seq[ "" ])", 0},
        {"everything and past it", two_paragraphs(), 0, 50, std::nullopt, R"(seq[ "" ])", 0},
        {"from between two markers", adjacent_markers(), 4, 7, std::nullopt,
         R"(seq[ "ab" para para "d" ])", 1},
        {"over both markers", adjacent_markers(), 2, 6, std::nullopt, R"(seq[ "ab" "cd" ])", 0},
        {"a choice point whole, with a context", with_choice(), 1, 8, none_enclosing,
         R"(seq[ "a" "d" ])", 0},
        {"a choice point's shown text, without a context", with_choice(), 1, 8, std::nullopt,
         R"(seq[ "a" alt{seq[ "" "" ] "q"} "d" ])", 0},
        {"exactly the choice point it stands in", with_choice(), 2, 7, std::vector<Ulid>{id(5)},
         R"(seq[ "ab" alt{seq[ "" "" ] "q"} "cd" ])", 0},
        {"exactly a choice point, from outside it", with_choice(), 2, 7, none_enclosing,
         R"(seq[ "ab" "cd" ])", 0},
        {"everything with a context", with_choice(), 0, 9, none_enclosing, R"(seq[ "" ])", 0},
        {"everything piecewise while a choice point is in view", with_choice(), 0, 9, std::nullopt,
         R"(seq[ "" alt{seq[ "" "" ] "q"} "" ])", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = Session::from_document(c.before);
        const uint64_t revision = session.revision();
        // Empty and reversed ranges succeed and do nothing; they are not errors.
        ASSERT_TRUE(session.delete_range(std::nullopt, c.start, c.end, c.context));
        EXPECT_EQ(shape(session.document()), c.after);
        EXPECT_EQ(session.edit_log().size(), c.records);
        // After a rebuild the log is empty and its base is the current revision, so there are no
        // records leading back to earlier revisions.
        if (c.records == 0 && c.start < c.end) {
            EXPECT_EQ(session.edit_log_base(), session.revision());
        }
        // The revision rises by one for each record, or by one for a rebuild, which has no
        // records. An empty or reversed range leaves it as it was.
        EXPECT_EQ(session.revision(),
                  revision + (c.start < c.end ? std::max<size_t>(c.records, 1) : 0));
        // Deleting does not commit an undo step by itself; that is left to the caller.
        EXPECT_TRUE(session.pending_steps().empty());
        expect_caches_in_step(session);
    }
}

TEST(SessionDeleteRange, ATextOnlyDeletionPatchesTheProjectionItOwns) {
    Session session = Session::from_document(two_paragraphs());
    // Kept as a raw pointer on purpose. Holding the shared pointer would make the test a second
    // owner, and the projection could then no longer be patched in place, which the equal address
    // below shows.
    const Projection* before = session.projection().get();
    ASSERT_TRUE(session.delete_in_view(0, 2, std::nullopt));
    EXPECT_EQ(session.projection().get(), before);
    EXPECT_EQ(session.projection_builds(), 1u);
    ASSERT_EQ(session.edit_log().size(), 1u);
    EXPECT_EQ(session.edit_log()[0], (EditRecord{id(2), 0, 2, "", true, 0, 3, {}}));
    expect_caches_in_step(session);

    // A projection a view holds stays as it was.
    const auto held = session.projection();
    // After the first deletion "c" is at 0..1, the marker at 1..3 and "def" at 3..6, so 4..5 is
    // "e". The held projection keeps its length of 6 while the session's drops to 5, and the build
    // count stays at 1 because this is still a patch and not a rebuild.
    ASSERT_TRUE(session.delete_in_view(4, 5, std::nullopt));
    EXPECT_EQ(held->len, 6u);
    EXPECT_EQ(session.projection()->len, 5u);
    EXPECT_EQ(session.projection_builds(), 1u);
    expect_caches_in_step(session);
}

TEST(SessionDeleteRange, PositionsAreReadUnderTheConfigurationGiven) {
    Session session = Session::from_document(
        document(seq(1, {alt(2, {text(3, "one"), text(4, "other")})}), {{2, 3}}));
    const AltConfiguration other{{id(2), id(4)}};
    // Under take 4 the positions 1..3 are the "th" of "other", which leaves "oer". Take 3 stays
    // the one in use, since the configuration given is for reading positions and does not switch
    // the document.
    ASSERT_TRUE(session.delete_range(other, 1, 3, std::nullopt));
    EXPECT_EQ(shape(session.document()), R"(seq[ alt{*"one" "oer"} ])");
    expect_caches_in_step(session);
}

TEST(SessionDeleteRange, AMarkerItCannotDeleteRefusesThePlanBeforeAnyChange) {
    struct Case {
        const char* name;
        // The projection the range is read in, made from another tree.
        DocNode shown;
        const char* message;
    };
    // The message prints the id in base 32: 77 is 2 times 32 plus 13, and 13 is written D, hence
    // the ending 2D.
    const Case cases[] = {
        {"a marker the document lacks", seq(1, {text(2, "ab"), para(77), text(4, "cd")}),
         "Node not found: 0000000000000000000000002D"},
        {"the root as a marker", para(1), "Cannot delete root node"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session =
            Session::from_document(document(seq(1, {text(2, "ab"), para(3), text(4, "cd")})));
        // Built outside the session, so its marker ids do not match the document the deletion is
        // applied to.
        const Projection shown = Projection::build(c.shown, {});
        const auto refused = session.delete_over(shown, 0, shown.len, std::nullopt);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), c.message);
        // Reads the peer's document and not the session's view. In the first case "ab" comes
        // before the bad marker in the range, so finding it whole shows that the markers are
        // checked before any text is removed.
        EXPECT_EQ(shape(*session.peer().document()), R"(seq[ "ab" para "cd" ])");
        expect_caches_in_step(session);
    }
}

TEST(SessionDeleteRange, ACaretAtASeamKeepsToThePreferredNode) {
    const Session session =
        Session::from_document(document(seq(1, {text(2, "ab"), text(3, "cd")})));
    struct Case {
        std::optional<Ulid> preferred;
        bool forward;
        CaretPosition expected;
    };
    // Position 2 is both the end of "ab" and the start of "cd". The preferred node wins over the
    // direction: node 2 is kept even going forward, and node 3 even going backward.
    const Case cases[] = {
        {id(2), true, {id(2), 2}},
        {id(3), false, {id(3), 0}},
        {std::nullopt, true, {id(3), 0}},
        {std::nullopt, false, {id(2), 2}},
        // A node with no run there falls back to the side asked for.
        {id(9), false, {id(2), 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(session.caret_at(2, c.preferred, c.forward), c.expected);
    // Away from the seam there is one candidate: position 3 is offset 1 of "cd".
    EXPECT_EQ(session.caret_at(3, id(3), true), (CaretPosition{id(3), 1}));
    // The length is 4, and a position past it gives no caret here, where place_caret would pull it
    // back to the end.
    EXPECT_FALSE(session.caret_at(5, std::nullopt, true));
    // A document with nothing but a marker has no text to hold a caret, so even position 0 gives
    // none.
    EXPECT_FALSE(
        Session::from_document(document(seq(1, {para(2)}))).caret_at(0, std::nullopt, true));
}

}  // namespace
}  // namespace penloft::core
