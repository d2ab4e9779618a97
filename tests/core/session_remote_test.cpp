#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/session/session.h"
#include "session_edit_support.h"

namespace penloft::core {
namespace {

using namespace test;

void type(Session& session, std::string_view text) {
    session.commit(StepKind::Typing);
    const CaretPosition at = *session.caret();
    ASSERT_TRUE(session.peer().insert_text(at.node, at.offset, text));
    session.refresh_projection();
}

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

TEST(SessionRemote, ACaretWhoseTextWentStaysAtItsPositionAndLosesItsSelection) {
    Session session = Session::from_document(document(seq(1, {text(2, "ab"), para(3), text(4, "cdefgh")})));
    session.move_caret(std::nullopt, 5, 8, true);
    Remote remote(session);
    ASSERT_TRUE(remote.peer.delete_node(id(4)));
    ASSERT_TRUE(remote.peer.delete_node(id(3)));
    ASSERT_TRUE(session.apply_remote(remote.updates(), std::nullopt));
    EXPECT_EQ(session.caret(), (CaretPosition{id(2), 2}));
    EXPECT_FALSE(session.selection());
}

TEST(SessionRemote, LocalStepsNeverTakeInRemoteChanges) {
    Session session = Session::from_document(document(seq(1, {text(2, "ab"), para(3), text(4, "cd")})));
    session.set_cursor(id(2), 2);
    Remote remote(session);
    type(session, "x");
    ASSERT_TRUE(remote.peer.insert_text(id(4), 0, "R"));
    const vorn::Frontiers local = session.peer().doc().state_frontiers();
    ASSERT_TRUE(session.apply_remote(remote.updates(), std::nullopt));
    EXPECT_EQ(session.caret(), (CaretPosition{id(2), 2}));
    EXPECT_FALSE(session.last_kind());
    type(session, "y");
    ASSERT_EQ(session.pending_steps().size(), 2u);
    EXPECT_EQ(session.pending_steps()[0].version, local);
    EXPECT_FALSE(session.pending_steps()[0].open);
}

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

}  // namespace
}  // namespace penloft::core
