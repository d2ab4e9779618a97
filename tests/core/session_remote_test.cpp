/*
 * Brings edits of other writers into a Session through apply_remote and checks that document,
 * caret, marks, steps and caches stay in agreement. A Remote, made from the session's peer, stands
 * for the other writer: the test edits its peer and hands its updates to the session. The order of
 * calls matters, since an edit made on either side after the Remote was created and before an
 * exchange is concurrent. Later tests cover refused bytes, which must leave the session as it was,
 * and documents joined from two separate beginnings.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/session/session.h"
#include "peer_support.h"
#include "session_edit_support.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Types through the peer directly, without replace_selection. The commit has to come first so that
// the insertion falls into a typing step, and the refresh last so that the session sees the peer's
// new text. The caret must be set, as it is dereferenced, and it is not moved: after "c" is typed
// at offset 2 it is still at 2. A failed ASSERT here leaves only this helper, and the calling test
// goes on.
void type(Session& session, std::string_view text) {
    session.commit(StepKind::Typing);
    const CaretPosition at = *session.caret();
    ASSERT_TRUE(session.peer().insert_text(at.node, at.offset, text));
    session.refresh_projection();
}

// Two characters arrive at offset 1, ahead of the caret, so offset 3 becomes 5 and the caret is
// still between "c" and "d".
TEST(SessionRemote, AnInsertionBeforeTheCaretKeepsItBetweenTheSameCharacters) {
    Session session = Session::from_document(document(seq(1, {text(2, "abcdef")})));
    session.set_cursor(id(2), 3);
    Remote remote(session);
    ASSERT_TRUE(remote.peer.insert_text(id(2), 1, "XY"));
    ASSERT_TRUE(session.apply_remote(remote.updates(), std::nullopt));
    EXPECT_EQ(shape(session.document()), R"(seq[ "aXYbcdef" ])");
    EXPECT_EQ(session.caret(), (CaretPosition{id(2), 5}));
    EXPECT_EQ(session.revision(), 1u);
}

// The caret's offset is counted anew in the text that now holds its neighbours. With "quick"
// starting at 4, caret 6 becomes offset 2 of the forked copy, and with "brown fox" starting at 10,
// caret 12 becomes offset 2 there. It follows the copy in the active take, not the original that
// stays in the other take.
TEST(SessionRemote, ACaretFollowsItsTextIntoTheCopyAnotherWritersStructureEditMade) {
    struct Case {
        const char* name;
        uint64_t caret;
        std::function<Result<void>(Peer&)> structure;
        const char* after;
    };
    // "The quick brown fox": the caret before a letter of the moved text, then a typed "X".
    const Case cases[] = {
        {"a fork of the word", 6,
         [](Peer& p) { return drop_value(p.fork_text(id(2), 4, 9)); },
         R"(seq[ "The " alt{"quick" *"quXick"} " brown fox" ])"},
        {"Enter before the word", 12,
         [](Peer& p) { return drop_value(p.break_text(id(2), 10, MarkerKind::para())); },
         R"(seq[ "The quick " para "brXown fox" ])"},
        {"a fork of the head", 2,
         [](Peer& p) { return drop_value(p.fork_text(id(2), 0, 3)); },
         R"(seq[ alt{"The" *"ThXe"} " quick brown fox" ])"},
        {"a fork of the word, then Enter inside the copy", 6,
         [](Peer& p) -> Result<void> {
             const ForkResult forked = TRY(p.fork_text(id(2), 4, 9));
             // The break has to name the take that the fork returned, because "quick" is now a
             // node of its own. Offset 1 counts from the start of that copy, so the caret goes on
             // into "uick" at offset 1.
             return drop_value(p.break_text(forked.active_take, 1, MarkerKind::para()));
         },
         R"(seq[ "The " alt{"quick" *seq[ "q" para "uXick" ]} " brown fox" ])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = Session::from_document(document(seq(1, {text(2, "The quick brown fox")})));
        session.set_cursor(id(2), c.caret);
        Remote remote(session);
        ASSERT_TRUE(c.structure(remote.peer));
        ASSERT_TRUE(session.apply_remote(remote.updates(), std::nullopt));
        // Typing shows where the caret really is, since the "X" lands between the characters
        // around it.
        ASSERT_TRUE(session.replace_selection("X"));
        EXPECT_EQ(shape(session.document()), c.after);
    }
}

// The session's writer makes the structure edit and the other writer, unaware of it, edits the
// moved text: the session's peer repairs it after the import, and both end alike.
TEST(SessionRemote, AnotherWritersEditOfTextThisWriterMovedIsRepairedOnImport) {
    using Edit = std::function<Result<void>(Peer&)>;
    struct Case {
        const char* name;
        Document base;
        Edit local;
        Edit concurrent;
        const char* after;
    };
    // Alt 3 has "quick" as its chosen take, which is where both writers press Enter in the second
    // case. The breaks at 4 and 2 were each made on the whole word, and together they have to give
    // "qu", "ic" and "k".
    const Document takes = document(
        seq(1, {text(2, "The "), alt(3, {text(4, "quick"), text(5, "quack")}), text(6, " fox")}),
        {{3, 4}});
    const Case cases[] = {
        {"Enter, then the other writer types inside the moved word",
         document(seq(1, {text(2, "The quick brown fox")})),
         [](Peer& p) { return drop_value(p.break_text(id(2), 10, MarkerKind::para())); },
         [](Peer& p) { return p.insert_text(id(2), 12, "Z"); },
         R"(seq[ "The quick " para "brZown fox" ])"},
        {"both press Enter in one take", takes,
         [](Peer& p) { return drop_value(p.break_text(id(4), 4, MarkerKind::para())); },
         [](Peer& p) { return drop_value(p.break_text(id(4), 2, MarkerKind::para())); },
         R"(seq[ "The " alt{*seq[ "qu" para "ic" para "k" ] "quack"} " fox" ])"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = Session::from_document(c.base);
        // Created before the local edit, so the other writer still holds the old text and edits it
        // by its old ids and offsets.
        Remote remote(session);
        // The edit goes straight to the peer, so the test itself opens the step before it and
        // refreshes the projection after it.
        session.commit(StepKind::Paragraph);
        ASSERT_TRUE(c.local(session.peer()));
        session.refresh_projection();
        ASSERT_TRUE(c.concurrent(remote.peer));
        ASSERT_TRUE(session.apply_remote(remote.updates(), std::nullopt));
        // Whichever writer repairs, one more exchange each way brings the repair to the other.
        const auto back =
            vorn::export_(session.peer().doc(), vorn::ExportMode::updates(remote.seen));
        ASSERT_TRUE(back);
        ASSERT_TRUE(remote.peer.import(*back));
        ASSERT_TRUE(session.apply_remote(remote.updates(), std::nullopt));
        EXPECT_EQ(shape(session.document()), c.after);
        expect_caches_in_step(session);
        const auto there = remote.peer.document();
        ASSERT_TRUE(there);
        // Compares whole documents, ids included, and not just their shapes: a repair done
        // separately on each side under different ids would fail here.
        EXPECT_EQ(*there, session.document());
    }
}

// An insertion at 5 leaves the caret at 3 and the marks set for the next typing hold. One at 1
// moves the caret to 5, and the marks are dropped with the move.
TEST(SessionRemote, TypingMarksStayWhileTheCaretStaysWhereItWas) {
    struct Case {
        const char* name;
        uint64_t remote_offset;
        bool kept;
    };
    // "abcdef" with the caret at 3; another writer types "XY" after or before it.
    const Case cases[] = {{"after the caret", 5, true}, {"before the caret", 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = Session::from_document(document(seq(1, {text(2, "abcdef")})));
        session.set_cursor(id(2), 3);
        session.set_typing_marks({Mark::Strong});
        Remote remote(session);
        ASSERT_TRUE(remote.peer.insert_text(id(2), c.remote_offset, "XY"));
        ASSERT_TRUE(session.apply_remote(remote.updates(), std::nullopt));
        EXPECT_EQ(session.take_typing_marks().has_value(), c.kept);
    }
}

TEST(SessionRemote, RemoteEditsArePatchedIntoTheCachesWithoutReadingTheDocument) {
    Session session = Session::from_document(
        document(seq(1, {text(2, "abcdef"), para(3), alt(4, {text(5, "one"), text(6, "two")})})));
    session.set_cursor(id(2), 3);
    (void)session.projection();
    // Counted after the projection was read once, so that a first build on demand is not mistaken
    // for a rebuild caused by the import.
    const uint64_t builds = session.projection_builds();
    Remote remote(session);
    ASSERT_TRUE(remote.peer.insert_text(id(5), 1, "XY"));
    ASSERT_TRUE(session.apply_remote(remote.updates(), std::nullopt));
    // Text alone: the projection's runs are patched in place.
    EXPECT_EQ(session.projection_builds(), builds);
    expect_caches_in_step(session);
    // Structure: the tree's moves are placed without reading every node again.
    ASSERT_TRUE(remote.peer.break_text(id(2), 2, MarkerKind::para()));
    // Choosing another take changes which text is shown although no text was edited, so the
    // patched caches have to follow that too.
    ASSERT_TRUE(remote.peer.set_active_take(id(4), id(6)));
    ASSERT_TRUE(session.apply_remote(remote.updates(), std::nullopt));
    expect_caches_in_step(session);
    EXPECT_EQ(shape(session.document()), shape(*remote.peer.document()));
}

// One writer drops a take; another, who saw that, moves a forked word out of the dropped take,
// as a repair does: the word's alt comes back with both its takes, though the engine tells of
// the alt alone.
TEST(SessionRemote, AForkMovedOutOfADroppedTakeComesBackWithItsTakes) {
    Session session = Session::from_document(document(
        seq(1, {text(2, "ab"),
                alt(3, {seq(4, {text(5, "one "), alt(6, {text(7, "x"), text(8, "y")})}), text(9, "two")})})));
    Remote dropper(session.peer(), 777);
    Remote mover(session.peer(), 778);
    ASSERT_TRUE(dropper.peer.delete_node(id(4)));
    const vorn::Bytes dropped = dropper.updates();
    // The node is looked up while the take that holds it is still there, and its handle is kept
    // for the move after the drop has been imported.
    const auto fork = mover.peer.node_by_ulid(id(6));
    ASSERT_TRUE(fork);
    ASSERT_TRUE(mover.peer.import(dropped));
    // Moves the starting point of the next updates past the drop, so that they hold the move alone
    // and the session gets the two edits separately.
    mover.seen = mover.peer.version_vector();
    ASSERT_TRUE(mover.peer.tree().move_before(*fork, *mover.peer.node_by_ulid(id(2))));
    ASSERT_TRUE(session.apply_remote(dropped, std::nullopt));
    ASSERT_TRUE(session.apply_remote(mover.updates(), std::nullopt));
    // Alt 3 is left with one take after the drop, so "two" stands directly in the sequence.
    EXPECT_EQ(shape(session.document()), R"(seq[ alt{"x" "y"} "ab" "two" ])");
    expect_caches_in_step(session);
}

// The selection runs from 5 to 8 and its moving end is in "cdefgh", which starts at 4 after "ab"
// and the para. With that text and the para deleted, "ab" is all that is left and the caret goes
// to its end.
TEST(SessionRemote, ACaretWhoseTextWentStaysAtItsPositionAndLosesItsSelection) {
    Session session =
        Session::from_document(document(seq(1, {text(2, "ab"), para(3), text(4, "cdefgh")})));
    session.move_caret(std::nullopt, 5, 8, true);
    Remote remote(session);
    ASSERT_TRUE(remote.peer.delete_node(id(4)));
    ASSERT_TRUE(remote.peer.delete_node(id(3)));
    ASSERT_TRUE(session.apply_remote(remote.updates(), std::nullopt));
    EXPECT_EQ(session.caret(), (CaretPosition{id(2), 2}));
    EXPECT_FALSE(session.selection());
}

TEST(SessionRemote, LocalStepsNeverTakeInRemoteChanges) {
    Session session =
        Session::from_document(document(seq(1, {text(2, "ab"), para(3), text(4, "cd")})));
    session.set_cursor(id(2), 2);
    Remote remote(session);
    type(session, "x");
    ASSERT_TRUE(remote.peer.insert_text(id(4), 0, "R"));
    // The version after "x" and before "R" arrives. The step must still end here after the import,
    // or undoing it would also touch the other writer's text.
    const vorn::Frontiers local = session.peer().doc().state_frontiers();
    ASSERT_TRUE(session.apply_remote(remote.updates(), std::nullopt));
    EXPECT_EQ(session.caret(), (CaretPosition{id(2), 2}));
    EXPECT_FALSE(session.last_kind());
    // The import closed the step, so "y" opens a second one although the kind is the same.
    type(session, "y");
    ASSERT_EQ(session.pending_steps().size(), 2u);
    EXPECT_EQ(session.pending_steps()[0].version, local);
    EXPECT_FALSE(session.pending_steps()[0].open);
}

// A refused import must not count as a revision, and must not drop the selection as a caret move
// would.
TEST(SessionRemote, BytesThatAreNotUpdatesChangeNothing) {
    Session session = Session::from_document(document(seq(1, {text(2, "ab")})));
    session.move_caret(std::nullopt, 0, 1, true);
    const uint8_t junk[] = {1, 2, 3, 4};
    const auto refused = session.apply_remote(junk, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().get<SessionError::Core>());
    EXPECT_EQ(session.revision(), 0u);
    EXPECT_EQ(session.selection(), (Selection{0, 1}));
}

// An import that succeeds closes the open typing step. One that fails must not, or stray bytes
// would cut a run of typing in two.
TEST(SessionRemote, BytesRefusedLeaveTheTypingStepOpen) {
    Session session = Session::from_document(document(seq(1, {text(2, "ab")})));
    session.set_cursor(id(2), 2);
    type(session, "c");
    const uint8_t junk[] = {1, 2, 3, 4};
    ASSERT_FALSE(session.apply_remote(junk, std::nullopt));
    ASSERT_EQ(session.pending_steps().size(), 1u);
    EXPECT_TRUE(session.pending_steps()[0].open);
    type(session, "d");
    History history = History::create();
    session.write_steps(history);
    ASSERT_EQ(history.steps().size(), 2u);
    // The last step written ends at the peer's present version, so "d" is covered by it.
    EXPECT_EQ(history.steps().back().version, session.peer().doc().state_frontiers());
}

// These bytes are well-formed updates, unlike the junk above, and the trouble shows only in the
// document they lead to. The refusal therefore has to leave the peer without them too, not just
// the session's view. The three cases differ in what else arrives along with the missing ULID.
TEST(SessionRemote, BytesThatLeaveNoReadableDocumentAreRefusedAndChangeNothing) {
    struct Case {
        const char* name;
        // Another writer's edit of "ab", a paragraph and "de", the ULID of "de" lost with it.
        std::function<void(Peer&, vorn::TreeID de)> edit;
    };
    const Case cases[] = {
        {"the ULID alone", [](Peer&, vorn::TreeID) {}},
        {"with a new paragraph",
         [](Peer& peer, vorn::TreeID) {
             ASSERT_TRUE(peer.break_text(id(2), 1, MarkerKind::para()));
         }},
        {"moved before the first text",
         [](Peer& peer, vorn::TreeID de) {
             ASSERT_TRUE(peer.tree().move_to(de, vorn::TreeParent::node(*peer.node_by_ulid(id(1))),
                                             0));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session =
            Session::from_document(document(seq(1, {text(2, "ab"), para(3), text(4, "de")})));
        session.set_cursor(id(2), 2);
        type(session, "c");
        Remote remote(session);
        // Looked up before the edit and kept, since the node cannot be found by its ULID once that
        // has been deleted.
        const auto node = remote.peer.node_by_ulid(id(4));
        ASSERT_TRUE(node);
        c.edit(remote.peer, *node);
        ASSERT_TRUE(remote.peer.tree().meta_map(*node)->delete_("ulid"));
        const vorn::VersionVector held = session.peer().version_vector();
        const std::string shown = shape(session.document());

        const auto refused = session.apply_remote(remote.updates(), std::nullopt);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "a tree node is missing its ulid");
        // An unchanged version vector shows that the peer kept none of the refused changes.
        EXPECT_EQ(session.peer().version_vector(), held);
        EXPECT_EQ(shape(session.document()), shown);
        // The one revision is that of the typed "c".
        EXPECT_EQ(session.revision(), 1u);
        EXPECT_EQ(session.caret(), (CaretPosition{id(2), 2}));
        ASSERT_EQ(session.pending_steps().size(), 1u);
        EXPECT_TRUE(session.pending_steps()[0].open);
        expect_caches_in_step(session);
        // The session takes edits and later bytes as before.
        type(session, "d");
        // A new Remote starts from the session's present state, so its updates do not depend on
        // the refused ones.
        Remote later(session);
        ASSERT_TRUE(later.peer.break_text(id(2), 1, MarkerKind::para()));
        ASSERT_TRUE(session.apply_remote(later.updates(), std::nullopt));
        expect_caches_in_step(session);
    }
}

TEST(SessionRemote, UndoingABreakWhoseBlockAnotherWriterMovedMeanwhileKeepsTheBlockReadable) {
    Session session =
        Session::from_document(document(seq(1, {text(2, "ab"), para(3), text(4, "cd")})));
    session.set_cursor(id(2), 1);
    ASSERT_TRUE(session.paragraph_break());
    // The break at offset 1 gives "a", a new para, "b", the old para and "cd", so indexes 1 and 2
    // are the new marker and the tail. Their ids are copied at once because later edits change the
    // children that this refers to.
    const auto& made = *session.document().root.children();
    const Ulid marker = made[1].id();
    const Ulid tail = made[2].id();
    Remote remote(session);
    // Moved often enough that the moves outrank the undo made at the same time.
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(remote.peer.move_siblings(marker, tail, std::nullopt));
        ASSERT_TRUE(remote.peer.move_siblings(marker, tail, id(3)));
    }
    ASSERT_TRUE(remote.peer.move_siblings(marker, tail, std::nullopt));
    // Made before the session has heard of the moves, so the undo and the moves are concurrent and
    // have to be reconciled on both sides.
    ASSERT_TRUE(session.undo());

    ASSERT_TRUE(session.apply_remote(remote.updates(), std::nullopt));
    auto undone = vorn::export_(session.peer().doc(), vorn::ExportMode::updates(remote.seen));
    ASSERT_TRUE(undone);
    ASSERT_TRUE(remote.peer.import(*undone));
    const auto there = remote.peer.document();
    ASSERT_TRUE(there) << there.error().message();
    EXPECT_EQ(shape(*there), shape(session.document()));
    expect_caches_in_step(session);
}

// The second argument names the version that the sender's window shows. It equals the version
// shown here, so the session stays at it: "c" does not appear and the frontiers do not move.
TEST(SessionRemote, AnEditFromAWindowAtTheSameVersionLeavesWhatThePeerShows) {
    Session session = Session::from_document(document(seq(1, {text(2, "ab")})));
    Remote remote(session);
    ASSERT_TRUE(remote.peer.insert_text(id(2), 2, "c"));
    const vorn::Frontiers shown = session.peer().doc().state_frontiers();
    ASSERT_TRUE(session.apply_remote(remote.updates(), shown));
    EXPECT_EQ(shape(session.document()), R"(seq[ "ab" ])");
    EXPECT_EQ(session.peer().doc().state_frontiers(), shown);
    EXPECT_EQ(session.peer().version_vector(), remote.seen);
}

// Every update of the session's peer.
vorn::Bytes everything(const Session& session) {
    // An empty version vector asks for the updates from the very beginning, so a peer that shares
    // no history with this one can import them.
    auto bytes = vorn::export_(session.peer().doc(), vorn::ExportMode::updates({}));
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one. On failure empty bytes are returned.
    EXPECT_TRUE(bytes);
    return bytes.value_or(vorn::Bytes{});
}

// Both sessions wrote before they met, so each has its own top sequence. The texts of both must be
// read as one document, and the host, once it gets everything back, must arrive at the same order.
TEST(SessionRemote, AJoinedDocumentKeepsWhatWasWrittenBeforeItsContentArrived) {
    Session joined = Session::new_document();
    ASSERT_TRUE(joined.replace_selection("early"));
    Session host =
        Session::from_document(document(seq(1, {text(2, "host"), para(3), text(4, "end")})));

    ASSERT_TRUE(joined.apply_remote(everything(host), std::nullopt));
    const std::string both = shape(joined.document());
    EXPECT_NE(both.find("\"early\""), std::string::npos) << both;
    EXPECT_NE(both.find("\"host\""), std::string::npos) << both;
    // Both top sequences are still in the tree after the join, although the document is read as a
    // single one.
    EXPECT_EQ(joined.peer().tree().children(vorn::TreeParent::root())->size(), 2u);
    expect_caches_in_step(joined);

    ASSERT_TRUE(host.apply_remote(everything(joined), std::nullopt));
    EXPECT_EQ(shape(host.document()), both);

    // Only the writer's own typing is its to undo, and the first undo takes it back.
    ASSERT_TRUE(joined.undo());
    EXPECT_FALSE(joined.undo());
    const std::string undone = shape(joined.document());
    EXPECT_EQ(undone.find("early"), std::string::npos) << undone;
    EXPECT_NE(undone.find("\"host\" para \"end\""), std::string::npos) << undone;
    expect_caches_in_step(joined);
}

// The host moves "end" before "host", and only then are the two documents gathered into one. The
// undo wants to put "end" back under the parent it had, which may by now be a sequence that is no
// longer read, and the text would then vanish from the document.
TEST(SessionRemote, UndoingAMoveMadeBeforeAJoinedDocumentWasGatheredKeepsTheBlockInTheDocument) {
    // Which writer's top sequence is read depends on the peers' random ids; enough pairs meet
    // both orders.
    for (int pair = 0; pair < 12; ++pair) {
        Session host =
            Session::from_document(document(seq(1, {text(2, "host"), para(3), text(4, "end")})));
        ASSERT_TRUE(host.move_blocks(id(4), ExtentKind::Block, id(2), std::nullopt));
        Session joined = Session::new_document();
        ASSERT_TRUE(joined.replace_selection("early"));
        ASSERT_TRUE(joined.apply_remote(everything(host), std::nullopt));
        ASSERT_TRUE(host.apply_remote(everything(joined), std::nullopt));

        ASSERT_TRUE(host.undo());
        const std::string undone = shape(host.document());
        EXPECT_NE(undone.find("\"end\""), std::string::npos) << undone;
        EXPECT_NE(undone.find("\"early\""), std::string::npos) << undone;
        const auto top = host.peer().tree().children(vorn::TreeParent::root());
        // The first top node is the one that is read, so the loop starts at 1 and requires the
        // rest to be empty. A child left in one of them would be in the tree but not in the
        // document.
        for (size_t unread = 1; unread < top->size(); ++unread) {
            EXPECT_EQ(host.peer().tree().children(vorn::TreeParent::node((*top)[unread]))->size(),
                      0u);
        }
        expect_caches_in_step(host);
    }
}

// The bytes are valid but come from a peer that has written nothing. The new session must neither
// refuse them nor take them for the awaited content: its document stays equal, and it can still be
// typed into.
TEST(SessionRemote, AJoinedDocumentWaitsForUpdatesThatBringNoContent) {
    Session joined = Session::new_document();
    const Document waiting = joined.document();
    const Peer empty = Peer::create(9);
    auto bytes = vorn::export_(empty.doc(), vorn::ExportMode::updates({}));
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(joined.apply_remote(*bytes, std::nullopt));
    EXPECT_EQ(joined.document(), waiting);
    ASSERT_TRUE(joined.replace_selection("a"));
    EXPECT_EQ(shape(joined.document()), R"(seq[ "a" ])");
}

}  // namespace
}  // namespace penloft::core
