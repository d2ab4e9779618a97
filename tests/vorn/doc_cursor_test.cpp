// Resolving stable cursors: anchors still present are read off the state without committing,
// deleted ones are found in the history and replayed to where they would stand now, and the
// failures carry their fixed texts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "vorn/common/debug.h"
#include "vorn/doc/cursor_resolution.h"
#include "vorn/doc/document_record.h"
#include "vorn/handler/text_shown_ids.h"
#include "vorn/oplog/log.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;
using doc_import_test::peer_doc;
using doc_import_test::updates_since;
using richtext::PosUnit;

constexpr PeerID A = 11;
// Greater than A, which matters where two ops have equal lamports and the peer decides.
constexpr PeerID B = 22;

// Collects the log events of its lifetime.
class LogCapture {
public:
    LogCapture() {
        // The sink keeps a pointer to this object, so the object must stay where it is until the
        // destructor takes the sink out again.
        previous_ = set_log_sink([this](const LogEvent& e) {
            events.push_back(std::string(e.target) + " " + e.message);
        });
    }
    // Puts back the sink that was set before, so later tests log as they did.
    ~LogCapture() { set_log_sink(std::move(previous_)); }
    std::vector<std::string> events;

private:
    LogSink previous_;
};

Cursor cursor_or_fail(const std::optional<Cursor>& cursor) {
    if (cursor) return *cursor;
    ADD_FAILURE() << "no cursor";
    return Cursor{std::nullopt, ContainerID::new_root("none", ContainerType::Text), Side::Left, 0};
}

// A text "a😀bc" with a bold mark over "😀b": positions count scalar values and the mark's
// anchors count nothing.
TextHandler styled_text(const VornDoc& doc) {
    const TextHandler text = get_text(doc, "t");
    EXPECT_TRUE(text.insert(0, "a\U0001F600bc", PosUnit::Unicode).has_value());
    // The style covers positions 1 and 2; its two anchors sit around them in the text but take no
    // position of their own.
    EXPECT_TRUE(text.mark(1, 3, "bold", VornValue::from_bool(true), PosUnit::Unicode));
    return text;
}

TEST(DocCursor, PresentTextAnchorsResolveInScalarValuesWithoutCommitting) {
    const VornDoc doc = peer_doc(A);
    const TextHandler text = styled_text(doc);
    struct Case {
        uint64_t pos;
        Side side;
    };
    const Case cases[] = {{0, Side::Left}, {1, Side::Middle}, {2, Side::Right}, {3, Side::Left}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pos " << c.pos);
        const Cursor cursor = cursor_or_fail(text.get_cursor(c.pos, c.side, true));
        // Taken before resolving, to show that reading a present anchor leaves the open
        // transaction as it was.
        const uint64_t pending = doc.pending_txn_len();
        const auto resolved = cursor_position(doc, cursor);
        ASSERT_TRUE(resolved.has_value()) << to_string(resolved.error());
        EXPECT_EQ(resolved->position, (ResolvedPosition{c.pos, c.side}));
        // The anchor still exists, so the caller can keep its cursor and gets no replacement.
        EXPECT_FALSE(resolved->refreshed);
        EXPECT_EQ(doc.pending_txn_len(), pending);
        // With nothing pending, the comparison above would hold even after a commit.
        EXPECT_GT(pending, 0u);
    }
    // Text typed in front moves the anchor along.
    const Cursor at_b = cursor_or_fail(text.get_cursor(2, Side::Left, true));
    ASSERT_TRUE(text.insert(0, "\U0001F601x", PosUnit::Unicode).has_value());
    // The emoji counts as one scalar value, so two are typed in front and the anchor moves from 2
    // to 4.
    EXPECT_EQ(cursor_position(doc, at_b)->position, (ResolvedPosition{4, Side::Left}));
}

TEST(DocCursor, PresentListAndMovableListAnchorsFollowEdits) {
    const VornDoc doc = peer_doc(A);
    const ListHandler list = get_list(doc, "l");
    const MovableListHandler movable = get_movable_list(doc, "ml");
    for (int64_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(list.insert(list.len(), VornValue::from_i64(i)).has_value());
        ASSERT_TRUE(movable.insert(movable.len(), VornValue::from_i64(i)).has_value());
    }
    const Cursor list_cursor = cursor_or_fail(list.get_cursor(2, Side::Middle));
    const Cursor movable_cursor = cursor_or_fail(movable.get_cursor(2, Side::Middle));
    // One element goes in front of each list, so both anchors move from 2 to 3.
    ASSERT_TRUE(list.insert(0, VornValue::from_i64(9)).has_value());
    ASSERT_TRUE(movable.insert(0, VornValue::from_i64(9)).has_value());
    EXPECT_EQ(cursor_position(doc, list_cursor)->position, (ResolvedPosition{3, Side::Middle}));
    EXPECT_EQ(cursor_position(doc, movable_cursor)->position, (ResolvedPosition{3, Side::Middle}));
}

TEST(DocCursor, CursorsWithoutAnchorStandAtTheStartOrTheEnd) {
    const VornDoc doc = peer_doc(A);
    const TextHandler text = get_text(doc, "t");
    // Three scalar values, so the end of the text is 3; counted in UTF-16 units it would be 4.
    ASSERT_TRUE(text.insert(0, "a\U0001F600b", PosUnit::Unicode).has_value());
    const ListHandler list = get_list(doc, "l");
    ASSERT_TRUE(list.insert(0, VornValue::from_i64(1)).has_value());
    struct Case {
        ContainerID container;
        Side side;
        uint64_t expected;
    };
    const ContainerID t = ContainerID::new_root("t", ContainerType::Text);
    const ContainerID l = ContainerID::new_root("l", ContainerType::List);
    const Case cases[] = {{t, Side::Left, 0}, {t, Side::Middle, 3}, {t, Side::Right, 3},
                          {l, Side::Left, 0}, {l, Side::Middle, 1}, {l, Side::Right, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << debug(c.container) << " " << debug(c.side));
        // Without an anchor the side alone decides: left is the start, middle and right are the
        // end. The recorded position 7 lies past both ends and has no influence.
        const auto resolved = cursor_position(doc, Cursor{std::nullopt, c.container, c.side, 7});
        ASSERT_TRUE(resolved.has_value());
        EXPECT_EQ(resolved->position, (ResolvedPosition{c.expected, c.side}));
        // No replacement is given, since such a cursor has no anchor that could go missing.
        EXPECT_FALSE(resolved->refreshed);
    }
}

TEST(DocCursor, ACursorWithoutAnchorInAContainerWithoutStateIsRenewedAtZero) {
    const ContainerType types[] = {ContainerType::Text, ContainerType::List,
                                   ContainerType::MovableList};
    for (const ContainerType type : types) {
        SCOPED_TRACE(to_string(type));
        const VornDoc doc = peer_doc(A);
        // The id names a root container that no edit has touched, so the document holds no state
        // for it.
        const ContainerID untouched = ContainerID::new_root("fresh", type);
        const auto resolved = cursor_position(doc, Cursor{std::nullopt, untouched, Side::Right, 5});
        ASSERT_TRUE(resolved.has_value());
        EXPECT_EQ(resolved->position, (ResolvedPosition{0, Side::Right}));
        // The replacement differs from the given cursor in the recorded position alone: 5 becomes
        // 0, and it still has no anchor.
        EXPECT_EQ(resolved->refreshed, (Cursor{std::nullopt, untouched, Side::Right, 0}));
    }
}

TEST(DocCursor, ADeletedTextAnchorResolvesBeforeTheCharactersThatRemain) {
    struct Case {
        const char* name;
        bool styled;
        uint64_t anchor;    // scalar index of the anchor when the cursor is made
        uint64_t del_from;  // the deleted scalar range
        uint64_t del_len;
        uint64_t expected;  // scalar values before it that remain
    };
    // Styled text is "a😀bc" with the mark's two anchors around "😀b".
    const Case cases[] = {
        {"plain, middle", false, 2, 1, 2, 1},         {"plain, first", false, 0, 0, 1, 0},
        {"plain, last", false, 4, 3, 2, 3},           {"styled, inside the mark", true, 2, 2, 1, 2},
        {"styled, after the mark", true, 3, 2, 2, 2}, {"styled, first", true, 0, 0, 2, 0},
    };
    // In "hello" with the anchor on the first "l", deleting "el" leaves only "h" in front, so the
    // result is 1. In the styled text with the anchor on "c", deleting "bc" leaves "a" and the
    // emoji, so it is 2; the mark's anchors are not counted.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc doc = peer_doc(A);
        const TextHandler text = c.styled ? styled_text(doc) : get_text(doc, "t");
        if (!c.styled) {
            ASSERT_TRUE(text.insert(0, "hello", PosUnit::Unicode).has_value());
        }
        commit_with(doc, CommitOptions{});
        // Made while the character is still there; the delete below then takes it away.
        const Cursor cursor = cursor_or_fail(text.get_cursor(c.anchor, Side::Middle, true));
        ASSERT_TRUE(text.delete_(c.del_from, c.del_len, PosUnit::Unicode).has_value());

        // The delete is still in the open transaction: resolving commits it.
        const auto resolved = cursor_position(doc, cursor);
        ASSERT_TRUE(resolved.has_value()) << to_string(resolved.error());
        // The side becomes left whatever was asked for: the position is now the gap before the
        // character that followed.
        EXPECT_EQ(resolved->position, (ResolvedPosition{c.expected, Side::Left}));
        // The replacement equals a cursor made afresh at the resolved position, so the next
        // resolution need not search the history.
        EXPECT_EQ(resolved->refreshed, text.get_cursor(c.expected, Side::Left, true));
        // The delete had to enter the history before it could be searched for, so the commit has
        // emptied the transaction.
        EXPECT_EQ(doc.pending_txn_len(), 0u);

        // The next automatic transaction is open again.
        ASSERT_TRUE(text.insert(0, "z", PosUnit::Unicode).has_value());
        EXPECT_EQ(doc.pending_txn_len(), 1u);
    }
}

TEST(DocCursor, EditsAfterTheDeleteMoveTheResolvedPosition) {
    const VornDoc doc = peer_doc(A);
    const TextHandler text = get_text(doc, "t");
    ASSERT_TRUE(text.insert(0, "abcdef", PosUnit::Unicode).has_value());
    // Anchored on "d".
    const Cursor cursor = cursor_or_fail(text.get_cursor(3, Side::Right, true));
    ASSERT_TRUE(text.delete_(2, 3, PosUnit::Unicode).has_value());  // "abf"
    commit_with(doc, CommitOptions{});
    ASSERT_TRUE(text.insert(0, "\U0001F600\U0001F600", PosUnit::Unicode).has_value());
    ASSERT_TRUE(text.delete_(3, 1, PosUnit::Unicode).has_value());  // "😀😀af"
    commit_with(doc, CommitOptions{});
    const auto resolved = cursor_position(doc, cursor);
    ASSERT_TRUE(resolved.has_value());
    // The gap left by "d" is at 2 in "abf". The two emoji move it to 4, and deleting "b" in front
    // of it brings it back to 3.
    EXPECT_EQ(resolved->position, (ResolvedPosition{3, Side::Left}));
    EXPECT_EQ(resolved->refreshed, text.get_cursor(3, Side::Left, true));
    // Resolving the replacement gives the same place, now read from the "f" that it is anchored
    // on.
    EXPECT_EQ(cursor_position(doc, *resolved->refreshed)->position,
              (ResolvedPosition{3, Side::Left}));
}

TEST(DocCursor, DeletedListAndMovableListAnchorsResolveToTheGap) {
    const VornDoc doc = peer_doc(A);
    const ListHandler list = get_list(doc, "l");
    const MovableListHandler movable = get_movable_list(doc, "ml");
    for (int64_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(list.insert(list.len(), VornValue::from_i64(i)).has_value());
        ASSERT_TRUE(movable.insert(movable.len(), VornValue::from_i64(i)).has_value());
    }
    commit_with(doc, CommitOptions{});
    const Cursor list_cursor = cursor_or_fail(list.get_cursor(3, Side::Middle));
    const Cursor movable_cursor = cursor_or_fail(movable.get_cursor(3, Side::Middle));
    // Removes 2 and 3 from 0 to 4. Two elements remain before the anchor's place, so it resolves
    // to 2.
    ASSERT_TRUE(list.delete_(2, 2).has_value());
    // A move first, so that the list's items and its visible elements differ.
    ASSERT_TRUE(movable.move(0, 4).has_value());
    // After the move the elements are 1, 2, 3, 4, 0; removing 2 and 3 leaves only 1 before the
    // anchor's place, so it resolves to 1.
    ASSERT_TRUE(movable.delete_(1, 2).has_value());  // [1, 4, 0]

    const auto in_list = cursor_position(doc, list_cursor);
    ASSERT_TRUE(in_list.has_value());
    EXPECT_EQ(in_list->position, (ResolvedPosition{2, Side::Left}));
    EXPECT_EQ(in_list->refreshed, list.get_cursor(2, Side::Left));

    const auto in_movable = cursor_position(doc, movable_cursor);
    ASSERT_TRUE(in_movable.has_value());
    EXPECT_EQ(in_movable->position, (ResolvedPosition{1, Side::Left}));
    EXPECT_EQ(in_movable->refreshed, movable.get_cursor(1, Side::Left));
}

// A cursor names a movable list's item (the place), not the element on it: moving the element
// away leaves the item behind empty, and the cursor resolves to where that item stands, like
// one whose anchor was deleted.
TEST(DocCursor, MovedAwayMovableListAnchorsResolveToTheGap) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint64_t, uint64_t>> moves;  // from, to
        ResolvedPosition expected;
    };
    const Case cases[] = {
        // [0, 2, 3, 1, 4]: the anchor's item stays between 0 and 2.
        {"moved once", {{1, 3}}, {1, Side::Left}},
        // [1, 0, 2, 3, 4]: the latest move is found; the item still stands after 0.
        {"moved twice", {{1, 3}, {3, 0}}, {2, Side::Left}},
        // [2, 3, 1, 4, 0]: the later move of another element is not the anchor's; it empties
        // the item in front of the anchor's too.
        {"other element moved", {{1, 3}, {0, 4}}, {0, Side::Left}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc doc = peer_doc(A);
        const MovableListHandler movable = get_movable_list(doc, "ml");
        for (int64_t i = 0; i < 5; ++i)
            ASSERT_TRUE(movable.insert(movable.len(), VornValue::from_i64(i)).has_value());
        commit_with(doc, CommitOptions{});
        // Names the item that holds element 1 before any move.
        const Cursor cursor = cursor_or_fail(movable.get_cursor(1, Side::Middle));
        for (const auto& [from, to] : c.moves) {
            ASSERT_TRUE(movable.move(from, to).has_value());
            // Commits after every move, so two moves lie in the history as separate steps and the
            // search has to pick among them.
            commit_with(doc, CommitOptions{});
        }
        const auto resolved = cursor_position(doc, cursor);
        ASSERT_TRUE(resolved.has_value()) << to_string(resolved.error());
        EXPECT_EQ(resolved->position, c.expected);
        // The replacement names whatever item holds the element now at that position, not the
        // element that moved away.
        EXPECT_EQ(resolved->refreshed, movable.get_cursor(c.expected.index, c.expected.side));
    }
}

TEST(DocCursor, TheIdsOfARangeAreThoseOfTheCursorsAtItsPositions) {
    // Two writers' characters interleaved, a style over some and a deletion among them, so that
    // the range crosses runs of either peer and style anchors.
    const VornDoc a = peer_doc(A);
    const VornDoc b = peer_doc(B);
    const TextHandler ta = get_text(a, "t");
    ASSERT_TRUE(ta.insert(0, "abc\u00e9f", PosUnit::Unicode).has_value());
    commit_with(a, CommitOptions{});
    ASSERT_TRUE(import(b, updates_since(a, {})));
    // Goes between "b" and "c", so the merged text has a run by A, one by B and again one by A.
    ASSERT_TRUE(get_text(b, "t").insert(2, "XY\U0001F601", PosUnit::Unicode).has_value());
    commit_with(b, CommitOptions{});
    ASSERT_TRUE(import(a, updates_since(b, {})));
    ASSERT_TRUE(ta.mark(1, 4, "bold", VornValue::from_bool(true), PosUnit::Unicode).has_value());
    // Position 5 is "c" in the merged text, so the deleted character lies between B's run and the
    // rest of A's.
    ASSERT_TRUE(ta.delete_(5, 1, PosUnit::Unicode).has_value());
    commit_with(a, CommitOptions{});
    const uint64_t len = ta.len();
    for (uint64_t start = 0; start <= len; ++start) {
        // The range may reach one past the end, to cover a count that is too large; the expected
        // ids stop at the text's length.
        for (uint64_t count = 0; start + count <= len + 1; ++count) {
            std::vector<ID> expected;
            for (uint64_t pos = start; pos < std::min(start + count, len); ++pos)
                expected.push_back(*cursor_or_fail(ta.get_cursor(pos, Side::Middle, false)).id);
            EXPECT_EQ(ta.ids_in(start, count), expected) << start << " + " << count;
        }
    }
    // A text in no document has no ids to give, even for a range that is not empty.
    EXPECT_TRUE(TextHandler::new_detached().ids_in(0, 3).empty());
}

// Asked of its characters (one twice), a deleted one, another text's, a style's and an unknown
// id: the text shows exactly those a walk of every character of it gives.
TEST(DocCursor, ATextShowsEachIdItsCharactersHaveNow) {
    const VornDoc a = peer_doc(A);
    const VornDoc b = peer_doc(B);
    const TextHandler ta = get_text(a, "t");
    ASSERT_TRUE(ta.insert(0, "abcdef", PosUnit::Unicode).has_value());
    ASSERT_TRUE(get_text(a, "u").insert(0, "xyz", PosUnit::Unicode).has_value());
    commit_with(a, CommitOptions{});
    ASSERT_TRUE(import(b, updates_since(a, {})));
    ASSERT_TRUE(get_text(b, "t").insert(3, "PQ", PosUnit::Unicode).has_value());
    commit_with(b, CommitOptions{});
    ASSERT_TRUE(import(a, updates_since(b, {})));
    // Taken before the delete, so the list includes the character that goes below.
    const std::vector<ID> every = ta.ids_in(0, ta.len());
    const ID other = get_text(a, "u").ids_in(1, 1).front();
    // The next counter of A, read while all is committed. The mark below is A's next edit and
    // takes this id, which belongs to a style and to no character.
    const ID style{A, a.oplog_vv().get_or_zero(A)};
    ASSERT_TRUE(ta.mark(1, 4, "bold", VornValue::from_bool(true), PosUnit::Unicode).has_value());
    ASSERT_TRUE(ta.delete_(1, 1, PosUnit::Unicode).has_value());
    commit_with(a, CommitOptions{});
    const std::vector<ID> now = ta.ids_in(0, ta.len());
    // Asks in reverse order, so the answers must follow the order of the question, not that of the
    // text.
    std::vector<ID> asked(every.rbegin(), every.rend());
    asked.insert(asked.end(), {other, style, every[2], ID{B, 90}});
    std::vector<bool> expected;
    for (const ID id : asked)
        expected.push_back(std::ranges::find(now, id) != now.end());
    EXPECT_EQ(shows_each(ta, asked), expected);
    // The four are "b", which was deleted, the other text's character, the style's id and the id
    // never written. The repeated "c" counts as shown both times.
    EXPECT_EQ(std::ranges::count(expected, false), 4);
    EXPECT_EQ(shows_each(TextHandler::new_detached(), asked),
              std::vector<bool>(asked.size(), false));
}

TEST(DocCursor, TheIdsOfATextArePlacedTogetherAsEachCursorAtThemWouldBe) {
    // "abcdefgh" by A; A deletes "b", types "Q" in front, deletes "ef"; B deletes "h": "Qacdg".
    const VornDoc a = peer_doc(A);
    const VornDoc b = peer_doc(B);
    const TextHandler ta = get_text(a, "t");
    ASSERT_TRUE(ta.insert(0, "abcdefgh", PosUnit::Unicode).has_value());
    ASSERT_TRUE(get_text(a, "u").insert(0, "xyz", PosUnit::Unicode).has_value());
    commit_with(a, CommitOptions{});
    // Ids taken while all eight letters are present, since the deleted ones cannot be asked for
    // later.
    const std::vector<ID> letters = ta.ids_in(0, 8);
    const ID y = get_text(a, "u").ids_in(1, 1).front();
    ASSERT_TRUE(ta.delete_(1, 1, PosUnit::Unicode).has_value());
    commit_with(a, CommitOptions{});
    ASSERT_TRUE(ta.insert(0, "Q", PosUnit::Unicode).has_value());
    commit_with(a, CommitOptions{});
    const ID q = ta.ids_in(0, 1).front();
    ASSERT_TRUE(ta.delete_(4, 2, PosUnit::Unicode).has_value());
    commit_with(a, CommitOptions{});
    ASSERT_TRUE(import(b, updates_since(a, {})));
    // In B's copy, "Qacdgh", position 5 is "h".
    ASSERT_TRUE(get_text(b, "t").delete_(5, 1, PosUnit::Unicode).has_value());
    commit_with(b, CommitOptions{});
    ASSERT_TRUE(import(a, updates_since(b, {})));
    ASSERT_EQ(ta.get_value().as_string(), "Qacdg");

    // The ids lie in the order of the alphabet, so "e" is found at index 4.
    const auto at = [&](char letter) { return letters[static_cast<size_t>(letter - 'a')]; };
    // In "Qacdg" the gap of the deleted "ef" lies between "d" and "g", after four characters.
    const ResolvedPosition left4{4, Side::Left};
    struct Case {
        const char* name;
        std::vector<ID> ids;
        std::vector<std::optional<ResolvedPosition>> expected;
    };
    const Case cases[] = {
        {"present",
         {at('a'), q},
         {ResolvedPosition{1, Side::Middle}, ResolvedPosition{0, Side::Middle}}},
        {"deleted by one delete", {at('e'), at('f')}, {left4, left4}},
        {"deleted by deletes of both writers",
         {at('h'), at('b'), at('e')},
         {ResolvedPosition{5, Side::Left}, ResolvedPosition{2, Side::Left}, left4}},
        {"present and deleted, one twice",
         {at('f'), at('d'), at('f')},
         {left4, ResolvedPosition{3, Side::Middle}, left4}},
        {"in another text, never written", {y, ID{A, 99}}, {std::nullopt, std::nullopt}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto placed = text_positions(a, ta.id(), c.ids);
        ASSERT_TRUE(placed.has_value()) << to_string(placed.error());
        // Answers keep the order and the repeats of the ids given. A present character has side
        // middle, a deleted one left, and an id that cannot be placed has no value, without
        // failing the others.
        EXPECT_EQ(*placed, c.expected);
        for (size_t i = 0; i < c.ids.size(); ++i) {
            const auto alone = cursor_position(a, Cursor{c.ids[i], ta.id(), Side::Middle, 0});
            // Asked one by one, an id that cannot be placed is an error; here it counts as the
            // missing value of the joint answer.
            EXPECT_EQ(alone ? std::optional(alone->position) : std::nullopt, c.expected[i]) << i;
        }
    }

    // A text this document never saw, or a container that is no text, is refused.
    for (const ContainerID& other : {ContainerID::normal(B, 40, ContainerType::Text),
                                     ContainerID::new_root("t", ContainerType::List)}) {
        // The list has the name of the existing text, but the type is part of a container's id, so
        // it is another container.
        const auto refused = text_positions(a, other, std::vector<ID>{at('a')});
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(refused.error(), CursorError::IdNotFound);
    }
}

// The replay a search for deleted characters kept serves the next search only once it took
// what was written since: each round's places agree with those a copy of the document finds,
// whose first search replays the text from the empty version.
TEST(DocCursor, DeletedCharactersArePlacedAfreshAfterEveryEdit) {
    const VornDoc a = peer_doc(A);
    const VornDoc b = peer_doc(B);
    const TextHandler ta = get_text(a, "t");
    ASSERT_TRUE(ta.insert(0, "abcdefgh", PosUnit::Unicode).has_value());
    commit_with(a, CommitOptions{});
    const std::vector<ID> letters = ta.ids_in(0, 8);
    ASSERT_TRUE(ta.delete_(2, 3, PosUnit::Unicode).has_value());  // c, d, e
    commit_with(a, CommitOptions{});
    ASSERT_TRUE(import(b, updates_since(a, {})));
    // The rounds build on one another in the same two documents. The first changes nothing, so it
    // covers a search on fresh history and sets up what the later ones must bring up to date.
    const std::vector<void (*)(const VornDoc&, const VornDoc&)> rounds = {
        [](const VornDoc&, const VornDoc&) {},
        [](const VornDoc& mine, const VornDoc&) {
            ASSERT_TRUE(get_text(mine, "t").insert(0, "XY", PosUnit::Unicode).has_value());
            commit_with(mine, CommitOptions{});
        },
        [](const VornDoc& mine, const VornDoc& theirs) {
            // B has not seen A's "XY", so its insert and its delete of "fg" are concurrent with it
            // and must be merged into the kept replay.
            ASSERT_TRUE(get_text(theirs, "t").insert(1, "Z", PosUnit::Unicode).has_value());
            ASSERT_TRUE(get_text(theirs, "t").delete_(3, 2, PosUnit::Unicode).has_value());
            commit_with(theirs, CommitOptions{});
            ASSERT_TRUE(import(mine, updates_since(theirs, {})));
        },
        [](const VornDoc& mine, const VornDoc&) {
            // Deletes "X", "Y" and "a", so one of the letters asked for goes from present to
            // deleted between two searches.
            ASSERT_TRUE(get_text(mine, "t").delete_(0, 3, PosUnit::Unicode).has_value());
            commit_with(mine, CommitOptions{});
        },
    };
    for (size_t round = 0; round < rounds.size(); ++round) {
        SCOPED_TRACE(round);
        rounds[round](a, b);
        const auto placed = text_positions(a, ta.id(), letters);
        ASSERT_TRUE(placed.has_value()) << to_string(placed.error());
        // A new document per round has no earlier search to build on, so a stale place in the
        // first answer shows as a difference.
        const VornDoc copy = peer_doc(A);
        ASSERT_TRUE(import(copy, updates_since(a, {})));
        EXPECT_EQ(placed, text_positions(copy, ta.id(), letters));
        for (size_t i = 0; i < letters.size(); ++i) {
            // Looks the same ids up one at a time, which must not disturb or contradict the joint
            // answer.
            const auto alone = cursor_position(a, Cursor{letters[i], ta.id(), Side::Middle, 0});
            EXPECT_EQ((*placed)[i], alone ? std::optional(alone->position) : std::nullopt) << i;
        }
    }
}

TEST(DocCursor, TheLatestOfConcurrentDeletesIsTheOneFound) {
    struct Case {
        const char* name;
        int a_edits_before;  // raise A's lamport
        int b_edits_before;
        PeerID expected;
    };
    const Case cases[] = {
        {"A later", 3, 0, A},
        {"B later", 0, 3, B},
        {"equal lamport, greater peer", 0, 0, B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc a = peer_doc(A);
        const VornDoc b = peer_doc(B);
        const TextHandler ta = get_text(a, "t");
        const TextHandler tb = get_text(b, "t");
        ASSERT_TRUE(ta.insert(0, "abc", PosUnit::Unicode).has_value());
        commit_with(a, CommitOptions{});
        ASSERT_TRUE(import(b, updates_since(a, {})));
        // Anchored on "b", which both writers delete below without knowing of each other.
        const Cursor cursor = cursor_or_fail(ta.get_cursor(1, Side::Middle, true));
        // Edits to an unrelated counter raise the writer's lamport and leave the text alone.
        for (int i = 0; i < c.a_edits_before; ++i)
            ASSERT_TRUE(get_counter(a, "n").increment(1).has_value());
        for (int i = 0; i < c.b_edits_before; ++i)
            ASSERT_TRUE(get_counter(b, "n").increment(1).has_value());
        // A's three letters have lamports 0 to 2, so a delete made at once has lamport 3 and one
        // made after three increments has 6.
        ASSERT_TRUE(ta.delete_(1, 1, PosUnit::Unicode).has_value());
        ASSERT_TRUE(tb.delete_(0, 2, PosUnit::Unicode).has_value());
        commit_with(a, CommitOptions{});
        commit_with(b, CommitOptions{});
        ASSERT_TRUE(import(a, updates_since(b, {})));
        ASSERT_TRUE(import(b, updates_since(a, {})));

        // A's letters took counters 0 to 2, so its delete comes at 3 plus its increments.
        const Counter a_delete = 3 + c.a_edits_before;
        // B has written nothing before, so its delete starts at the number of its increments. It
        // removes "ab", and the counter reported is that of its first atom, although the anchor is
        // the second letter.
        const Counter b_delete = c.b_edits_before;
        // Both documents must name the same delete, whichever of the two arrived by import.
        for (const VornDoc* doc : {&a, &b}) {
            // Held for one turn of the loop and given up before the cursors are resolved further
            // down.
            auto oplog = (*doc)->op_log->lock();
            const ContainerIdx idx = *(*doc)->arena->id_to_idx(cursor.container);
            const std::optional<DeleteOfAnchor> found = find_latest_delete(*oplog, *cursor.id, idx);
            ASSERT_TRUE(found);
            EXPECT_EQ(*found, (DeleteOfAnchor{c.expected, c.expected == A ? a_delete : b_delete}));
        }
        for (const VornDoc* doc : {&a, &b}) {
            const auto resolved = cursor_position(*doc, cursor);
            ASSERT_TRUE(resolved.has_value());
            // "c" alone remains, and nothing is left in front of the gap where "b" stood.
            EXPECT_EQ(resolved->position, (ResolvedPosition{0, Side::Left}));
        }
    }
}

TEST(DocCursor, CursorsOfAnotherDocumentResolveAfterItsChangesArrive) {
    const VornDoc a = peer_doc(A);
    const MapHandler root = get_map(a, "m");
    const auto child = root.insert_container("body", Handler::new_detached(ContainerType::Text));
    ASSERT_TRUE(child.has_value());
    ASSERT_TRUE(child->as_text());
    // The handler returned by the insert is the attached one; edits must go through it to reach
    // the document.
    const TextHandler text = *child->as_text();
    ASSERT_TRUE(text.insert(0, "abcd", PosUnit::Unicode).has_value());
    commit_with(a, CommitOptions{});
    const Cursor kept = cursor_or_fail(text.get_cursor(2, Side::Middle, true));
    // Anchored on "b", which is deleted later, while `kept` stays on "c".
    const Cursor doomed = cursor_or_fail(text.get_cursor(1, Side::Middle, true));

    // A document that never saw the container: refused before anything is committed.
    const VornDoc b = peer_doc(B);
    // Leaves one op pending, so that a commit during the refused lookup would be seen.
    ASSERT_TRUE(get_list(b, "l").insert(0, VornValue::from_i64(1)).has_value());
    const auto missing = cursor_position(b, kept);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), CursorError::IdNotFound);
    EXPECT_EQ(b.pending_txn_len(), 1u);

    ASSERT_TRUE(text.delete_(1, 1, PosUnit::Unicode).has_value());
    commit_with(a, CommitOptions{});
    ASSERT_TRUE(import(b, updates_since(a, {})));
    // With "b" gone the text is "acd", and "c" has moved from 2 to 1.
    EXPECT_EQ(cursor_position(b, kept)->position, (ResolvedPosition{1, Side::Middle}));
    const auto renewed = cursor_position(b, doomed);
    ASSERT_TRUE(renewed.has_value());
    EXPECT_EQ(renewed->position, (ResolvedPosition{1, Side::Left}));
    // The gap of "b" lies right before "c", so the replacement takes the same anchor as `kept`,
    // with side left and position 1.
    EXPECT_EQ(renewed->refreshed, (Cursor{kept.id, kept.container, Side::Left, 1}));
}

TEST(DocCursor, AnchorsWithoutHistoryFail) {
    struct Case {
        const char* name;
        Counter anchor_counter;
        bool shallow;
        CursorError expected;
        size_t log_events;
    };
    // The peer's counter 0 and 1 are counter increments, 2.. the text; retained history
    // starts at counter 2 in the shallow cases.
    const Case cases[] = {
        {"never seen", 40, false, CursorError::IdNotFound, 1},
        {"not a character", 1, false, CursorError::IdNotFound, 1},
        {"before the retained history", 1, true, CursorError::HistoryCleared, 0},
        {"inside the retained history", 40, true, CursorError::IdNotFound, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc doc = peer_doc(A);
        ASSERT_TRUE(get_counter(doc, "n").increment(1).has_value());
        ASSERT_TRUE(get_counter(doc, "n").increment(1).has_value());
        commit_with(doc, CommitOptions{});
        const TextHandler text = get_text(doc, "t");
        ASSERT_TRUE(text.insert(0, "ab", PosUnit::Unicode).has_value());
        commit_with(doc, CommitOptions{});
        if (c.shallow) {
            ImVersionVector start;
            start.set(A, 2);
            // Cuts the history off by hand: it now starts at counter 2, after the two increments.
            // Counter 1 is therefore reported as cleared, while 40 lies past the cut and is simply
            // not found.
            doc->op_log->lock()->dag().set_shallow_root(single(A, 2), single(A, 1), start);
        }
        // Left uncommitted, so that the check at the end can tell whether the failed lookup
        // committed it.
        ASSERT_TRUE(text.insert(2, "c", PosUnit::Unicode).has_value());

        // Created after the edits, so it holds just what resolving the cursor logs.
        LogCapture log;
        const Cursor cursor{ID{A, c.anchor_counter}, text.id(), Side::Middle, 0};
        const auto resolved = cursor_position(doc, cursor);
        ASSERT_FALSE(resolved.has_value());
        EXPECT_EQ(resolved.error(), c.expected);
        // Builds a list of one line or none. Cleared history is an expected answer and is not
        // logged; an id that cannot be found is.
        const std::vector<std::string> expected_log(
            c.log_events,
            fmt::format("vorn_internal::vorn Cannot find id {}@{}", c.anchor_counter, A));
        EXPECT_EQ(log.events, expected_log);
        // The failure still committed and renewed the automatic transaction.
        EXPECT_EQ(doc.pending_txn_len(), 0u);
        ASSERT_TRUE(text.insert(0, "z", PosUnit::Unicode).has_value());
        EXPECT_EQ(doc.pending_txn_len(), 1u);
    }
}

TEST(DocCursor, ErrorsHaveTheirTexts) {
    struct Case {
        CursorError error;
        const char* text;
        const char* debug_form;
    };
    const Case cases[] = {
        {CursorError::ContainerDeleted, "Cannot find relative position. The container is deleted.",
         "ContainerDeleted"},
        {CursorError::HistoryCleared,
         "Cannot find relative position. It may be that the given id is deleted and the "
         "relative history is cleared.",
         "HistoryCleared"},
        {CursorError::IdNotFound, "Cannot find relative position. The id is not found.",
         "IdNotFound"},
    };
    // The text comes out the same through `to_string` and through formatting, while the debug form
    // is the bare name of the error.
    for (const Case& c : cases) {
        EXPECT_EQ(to_string(c.error), c.text);
        EXPECT_EQ(fmt::format("{}", c.error), c.text);
        EXPECT_EQ(debug(c.error), c.debug_form);
    }
}

}  // namespace
}  // namespace vorn
