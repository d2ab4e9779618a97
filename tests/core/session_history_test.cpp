/*
 * Checks how a session hands its pending steps to a history and how it travels between the
 * versions recorded there. Edits are made through the peer, write_steps turns them into history
 * steps, and go_to_step moves both the session and the history to a chosen step. The tests compare
 * versions, parents and paths on the history's side with the shape of the document on the
 * session's side. Several rely on the same sequence: edit, write the steps, then keep the new
 * step's id for a later move.
 */
#include <gtest/gtest.h>

#include "doc_shape.h"
#include "history_support.h"
#include "penloft/core/history/history_view.h"
#include "penloft/core/model/clock.h"
#include "penloft/core/session/session.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// One edit of `kind` that puts `letters` at `offset` of text node 2.
void edit(Session& session, StepKind kind, uint64_t offset, std::string_view letters) {
    // The kind is announced before the write so that the edit falls under it. The text goes
    // straight to the peer, past the session's own editing calls, so the projection has to be
    // refreshed afterwards.
    session.commit(kind);
    ASSERT_TRUE(session.peer().insert_text(id(2), offset, letters));
    session.refresh_projection();
}

// Reads what the history has recorded, in its own order, unlike the steps still pending in a
// session.
std::vector<StepKind> kinds(const History& history) {
    std::vector<StepKind> found;
    for (const Step& made : history.steps())
        found.push_back(made.kind);
    return found;
}

// The first write also adds a Load step for the document as it was opened, which gives the first
// edit a parent.
TEST(SessionSteps, AFreshSessionWritesALoadStepThenOneStepPerPendingStep) {
    Session session = Session::from_document(document(seq(1, {text(2, "")})));
    // Read before any edit, since the Load step must carry this version and not the one current
    // when the steps are written.
    const vorn::Frontiers start = session.peer().doc().state_frontiers();
    // Divides the times: loading may not be later than this moment, and typing may not be earlier.
    const UtcTime recorded = clock::now();
    edit(session, StepKind::Typing, 0, "a");
    edit(session, StepKind::Typing, 1, "b");
    // Taken between the two kinds: this is where the typing step ends and the mark step begins.
    const vorn::Frontiers typed = session.peer().doc().state_frontiers();
    edit(session, StepKind::Mark, 0, "c");

    History history = History::create();
    session.write_steps(history);
    using K = StepKind;
    // Three edits give two steps after the load, because the two typing edits in a row share one.
    EXPECT_EQ(kinds(history), (std::vector<StepKind>{K::Load, K::Typing, K::Mark}));
    const auto& steps = history.steps();
    EXPECT_EQ(steps[0].version, start);
    EXPECT_FALSE(steps[0].parent);
    EXPECT_LE(steps[0].at, recorded);
    EXPECT_EQ(steps[1].version, typed);
    EXPECT_EQ(steps[1].parent, steps[0].id);
    EXPECT_GE(steps[1].at, recorded);
    EXPECT_EQ(steps[2].version, session.peer().doc().state_frontiers());
    EXPECT_EQ(steps[2].parent, steps[1].id);
    for (const Step& made : steps)
        EXPECT_EQ(made.path, history.current_path());
    // The last step stays pending after being written, with the id of its history step, so that
    // further edits of the same kind can extend that step instead of adding another.
    ASSERT_EQ(session.pending_steps().size(), 1u);
    EXPECT_EQ(session.pending_steps()[0].written, steps[2].id);
    EXPECT_FALSE(history.detached_version());
    EXPECT_EQ(history.current_step()->id, steps[2].id);
}

// Writing again while the same step is still growing updates it in place, keeping its id and time.
// Once it is a checkpoint its version is fixed.
TEST(SessionSteps, ARewrittenStepFollowsTheDocumentUntilItIsMarked) {
    Session session = Session::from_document(document(seq(1, {text(2, "")})));
    History history = History::create();
    edit(session, StepKind::Typing, 0, "a");
    session.write_steps(history);
    // A copy, not a reference, because the comparisons below need the values from before the
    // second write.
    const Step first = history.steps().back();

    edit(session, StepKind::Typing, 1, "b");
    session.write_steps(history);
    // Still the load and one typing step, although the typing was written twice.
    EXPECT_EQ(history.steps().size(), 2u);
    EXPECT_EQ(history.steps().back().id, first.id);
    EXPECT_EQ(history.steps().back().version, session.peer().doc().state_frontiers());
    EXPECT_EQ(history.steps().back().at, first.at);

    // Marked in between: the step keeps its version, the typing goes on in a new step.
    const vorn::Frontiers marked_at = history.steps().back().version;
    // Naming the step is what fixes it. Without this the third letter would be folded into it, as
    // the second one was.
    history.find_step(first.id)->set_checkpoint_name("one");
    edit(session, StepKind::Typing, 2, "c");
    session.write_steps(history);
    ASSERT_EQ(history.steps().size(), 3u);
    EXPECT_EQ(history.find_step(first.id)->version, marked_at);
    const Step& later = history.steps().back();
    EXPECT_EQ(later.kind, StepKind::Typing);
    EXPECT_EQ(later.parent, first.id);
    // The new step carries a later time of its own, although it continues the same kind of edit.
    EXPECT_GT(later.at, first.at);
    EXPECT_EQ(later.version, session.peer().doc().state_frontiers());
}

// Calls to undo and redo that find nothing to do must not show up in the history, whether before
// or after the first edit.
TEST(SessionSteps, AStepThatChangedNothingAddsNoHistoryStep) {
    Session session = Session::from_document(document(seq(1, {text(2, "ab")})));
    History history = History::create();
    EXPECT_FALSE(session.undo());
    session.write_steps(history);
    EXPECT_EQ(kinds(history), std::vector<StepKind>{StepKind::Load});
    edit(session, StepKind::Typing, 0, "x");
    // Nothing has been undone, so there is nothing to redo, and only the typing is written.
    EXPECT_FALSE(session.redo());
    session.write_steps(history);
    EXPECT_EQ(kinds(history), (std::vector<StepKind>{StepKind::Load, StepKind::Typing}));
}

// ensure_step gives back a step for the engine's present version: the existing one if that version
// is already recorded, otherwise a new one.
TEST(SessionSteps, EnsureStepMarksAWrittenStepOrAddsOneForAnUnwrittenEdit) {
    Session session = Session::from_document(document(seq(1, {text(2, "")})));
    History history = History::create();
    edit(session, StepKind::Typing, 0, "a");
    session.write_steps(history);
    const auto marked = history.ensure_step(session.peer().doc());
    ASSERT_TRUE(marked);
    EXPECT_EQ(marked->id, history.steps().back().id);
    EXPECT_EQ(history.steps().size(), 2u);

    // Left unwritten on purpose, so that the history has no step for this version yet.
    edit(session, StepKind::Paragraph, 1, "b");
    const auto added = history.ensure_step(session.peer().doc());
    ASSERT_TRUE(added);
    // The history sees only the engine's version, not the session's pending kind, so the new step
    // is not recorded as a Paragraph.
    EXPECT_EQ(added->kind, StepKind::Unnamed);
    EXPECT_EQ(added->parent, marked->id);
    // The session's own step for that edit finds its version taken and adds nothing.
    session.write_steps(history);
    // The load, the typing and the unnamed step.
    EXPECT_EQ(history.steps().size(), 3u);
}

// A session edits, hands its steps over, goes back and forth between two paths; named and
// automatic checkpoints keep their versions throughout.
// A file's step can name a version at which the engine holds no document, here the version
// before anything was made: going there is refused, and the session, its engine and the history
// stay where they were, on the latest version or on an earlier one.
TEST(SessionSteps, AStepAtAVersionWithNoDocumentIsRefusedWhereverTheSessionStands) {
    // Runs once with the session on the latest version and once after it has gone back to "a",
    // since a refused move must restore either state.
    for (const bool detached : {false, true}) {
        SCOPED_TRACE(detached);
        Session session = Session::from_document(document(seq(1, {text(2, "")})));
        History history = History::create();
        edit(session, StepKind::Typing, 0, "a");
        session.write_steps(history);
        const Ulid a = history.steps().back().id;
        edit(session, StepKind::Paragraph, 1, "b");
        session.write_steps(history);
        const Ulid empty = history.steps().front().id;
        // Empty frontiers name the version before the first operation, which turns the Load step
        // into one that cannot be shown.
        history.find_step(empty)->version = vorn::Frontiers();
        if (detached) {
            ASSERT_TRUE(session.go_to_step(history, a));
        }

        // Everything a move could disturb is noted first and compared after the refusal.
        const std::string shown = shape(session.document());
        const vorn::Frontiers version = session.peer().doc().state_frontiers();
        const Ulid path = history.current_path();
        const size_t steps = history.steps().size();
        const auto gone = session.go_to_step(history, empty);
        ASSERT_FALSE(gone);
        EXPECT_TRUE(gone.error().get<HistoryError::Document>()) << gone.error().message();
        EXPECT_EQ(shape(session.document()), shown);
        EXPECT_EQ(session.peer().doc().state_frontiers(), version);
        EXPECT_EQ(session.peer().doc().is_detached(), detached);
        EXPECT_EQ(history.current_path(), path);
        EXPECT_EQ(history.steps().size(), steps);
        EXPECT_EQ(history.detached_version().has_value(), detached);
        // Shows that the session can still be edited from where it stands: "z" at offset 1 turns
        // "ab" into "azb" on the latest version, and "a" into "az" on the earlier one.
        edit(session, StepKind::Typing, 1, "z");
        EXPECT_EQ(shape(session.document()), detached ? R"(seq[ "az" ])" : R"(seq[ "azb" ])");
    }
}

// Builds a trunk a, b, c, d and a side path x, y that leaves it at a, and moves between them.
// Going to a step inside a path starts a new path; going to the end of a path continues that path.
TEST(SessionSteps, GoingBackAndForthAlongTwoPaths) {
    Session session = Session::from_document(document(seq(1, {text(2, "")})));
    History history = History::create();
    const auto text_now = [&] { return shape(session.document()); };

    edit(session, StepKind::Typing, 0, "a");
    session.write_steps(history);
    const Ulid a = history.steps().back().id;
    // The name and version of this checkpoint are compared again at the end, after all the moves.
    history.find_step(a)->set_checkpoint_name("one");
    const vorn::Frontiers at_a = history.find_step(a)->version;
    edit(session, StepKind::Paragraph, 1, "b");
    edit(session, StepKind::Typing, 2, "c");
    // Writes both edits at once. They differ in kind, so each has its own step, and c is the
    // trunk's last.
    session.write_steps(history);
    const Ulid c = history.steps().back().id;
    const Ulid trunk = history.current_path();

    // Back to "a": inside the trunk, so a new path begins there.
    const auto back = session.go_to_step(history, a);
    ASSERT_TRUE(back) << back.error().message();
    // Reports the step the session stood on before the move.
    ASSERT_TRUE(back->left);
    EXPECT_EQ(back->left->id, c);
    EXPECT_EQ(text_now(), R"(seq[ "a" ])");
    // Nothing may carry over to the new path, or the next typing could extend a step that belongs
    // to the trunk.
    EXPECT_TRUE(session.pending_steps().empty());
    EXPECT_FALSE(session.last_kind());
    const Ulid side = history.current_path();
    EXPECT_NE(side, trunk);

    edit(session, StepKind::Typing, 1, "x");
    edit(session, StepKind::Mark, 2, "y");
    session.write_steps(history);
    EXPECT_EQ(text_now(), R"(seq[ "axy" ])");
    const Step y = history.steps().back();
    // Two kinds of edit were written together, so x is the last step but one.
    const Step x = history.steps()[history.steps().size() - 2];
    EXPECT_EQ(x.path, side);
    EXPECT_EQ(x.parent, a);
    EXPECT_EQ(y.parent, x.id);
    EXPECT_EQ(history.current_step()->id, y.id);
    EXPECT_TRUE(history.detached_version());

    // To the end of the trunk and on along it.
    ASSERT_TRUE(session.go_to_step(history, c));
    EXPECT_EQ(text_now(), R"(seq[ "abc" ])");
    // c was the end of the trunk, so the move takes up that path again, and d below gets c as its
    // parent.
    EXPECT_EQ(history.current_path(), trunk);
    edit(session, StepKind::Typing, 3, "d");
    session.write_steps(history);
    const Step d = history.steps().back();
    EXPECT_EQ(d.parent, c);
    EXPECT_EQ(d.path, trunk);

    // To the end of the side path and back to the trunk's end.
    const auto to_side = session.go_to_step(history, y.id);
    ASSERT_TRUE(to_side);
    EXPECT_EQ(text_now(), R"(seq[ "axy" ])");
    // y ends the side path, so returning to it opens no third path.
    EXPECT_EQ(history.current_path(), side);
    ASSERT_TRUE(session.go_to_step(history, d.id));
    EXPECT_EQ(text_now(), R"(seq[ "abcd" ])");
    EXPECT_EQ(history.current_path(), trunk);

    const Step* one = history.find_step(a);
    EXPECT_EQ(one->checkpoint->name, "one");
    EXPECT_EQ(one->version, at_a);
    // Goes to each checkpoint and checks that the engine really stands at the version recorded for
    // it.
    for (const Step& made : history.checkpoint_steps()) {
        ASSERT_TRUE(session.go_to_step(history, made.id));
        EXPECT_EQ(session.peer().doc().state_frontiers(), made.version);
    }
    ASSERT_TRUE(session.go_to_step(history, a));
    EXPECT_EQ(text_now(), R"(seq[ "a" ])");
    // An id that the history does not contain is refused with an error carrying that id, and the
    // session stays on a, as the view below confirms.
    const auto refused = session.go_to_step(history, hid(4242));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), HistoryError(HistoryError::CheckpointNotFound{hid(4242)}));

    const HistoryView view = view_history(history, &session.peer().doc());
    EXPECT_TRUE(view.trimmed.empty());
    EXPECT_EQ(view.current_checkpoint, a);
    // Just x and y; their common ancestor a belongs to the trunk.
    EXPECT_EQ(view.steps_by_path.at(side).size(), 2u);
}

}  // namespace
}  // namespace penloft::core
