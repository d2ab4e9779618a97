/*
 * Drives a live peer and its history together and checks that they agree as the writer goes back,
 * continues another path, adds checkpoints and names paths. Fixture::type edits the peer first and
 * then appends a step at the version that edit produced, so a later move has a recorded version to
 * take the document to. Tests that concern only steps and path names build their histories by hand
 * and need no peer. The last test makes similar moves on a LoadedPeer, whose document and version
 * must follow its engine.
 */
#include <gtest/gtest.h>

#include "history_support.h"
#include "peer_support.h"
#include "penloft/core/history/loaded_peer.h"
#include "vorn/doc/doc_versions.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// A peer holding one text, and a history whose trunk holds its load step.
struct Fixture {
    // The text starts empty, so the shape shows exactly the letters a test has typed.
    Peer peer = peer_of(document(seq(1, {text(2, "")})));
    History history = History::create();

    // The load step has no parent and comes first in the list, so it is steps()[0] and the first
    // typed letter becomes its child.
    Fixture() {
        history.append_step(Step::create(StepKind::Load, peer.doc().state_frontiers(), std::nullopt,
                                         history.current_path()));
    }

    // Types `letter` at the start and records it as a step on the current path.
    Ulid type(std::string_view letter) {
        // Inserting at position 0 puts later letters in front: typing a and then b reads "ba".
        EXPECT_TRUE(peer.insert_text(id(2), 0, letter));
        // Read before the append, so that the parent is the step the edit started from.
        const Step* current = history.current_step();
        // The version is taken after the insert, so going to this step later shows the letter.
        Step made = Step::create(StepKind::Typing, peer.doc().state_frontiers(),
                                 current ? std::optional(current->id) : std::nullopt,
                                 history.current_path());
        history.append_step(made);
        // current_step looks for the detached version first. An edit on a detached peer moves that
        // version, and if the history kept the old one, the next letter would get the wrong
        // parent.
        history.set_detached_version(vorn::detached_state_frontiers(peer.doc()));
        return made.id;
    }

    // Reads the document from the peer each time, so a test compares what the engine holds and not
    // what the history says it holds.
    std::string shown() {
        auto read = peer.document();
        EXPECT_TRUE(read);
        return shape(*read);
    }
};

TEST(HistoryMoves, GoingInsideAPathBeginsOneNewPathThere) {
    Fixture f;
    // The load step, a and b now stand in one line on the trunk, and the text reads "ba".
    const Ulid a = f.type("a");
    const Ulid b = f.type("b");
    const Ulid trunk = f.history.current_path();

    const auto gone = f.history.go_to_step(f.peer.doc(), a);
    ASSERT_TRUE(gone) << gone.error().message();
    EXPECT_EQ(gone->target.id, a);
    EXPECT_EQ(gone->target.checkpoint, (Checkpoint{std::nullopt, std::nullopt, true}));
    // Step b had no checkpoint, so leaving it adds one. The result carries the step that was
    // marked, and the list itself must show the mark too.
    ASSERT_TRUE(gone->left);
    EXPECT_EQ(gone->left->id, b);
    EXPECT_TRUE(f.history.find_step(b)->checkpoint);
    EXPECT_EQ(f.shown(), R"(seq[ "a" ])");
    ASSERT_EQ(f.history.paths().size(), 2u);
    EXPECT_EQ(f.history.paths().back().forked_from, a);
    // The new path holds no step yet, so the current step is the one it was forked from.
    EXPECT_EQ(f.history.current_path(), f.history.paths().back().id);
    EXPECT_EQ(f.history.current_step()->id, a);
    EXPECT_EQ(f.history.detached_version(), f.history.find_step(a)->version);

    // Asked again before any edit: refused, no second empty path.
    const auto again = f.history.go_to_step(f.peer.doc(), a);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), HistoryError(HistoryError::PathBegun{}));
    EXPECT_EQ(f.history.paths().size(), 2u);

    // After an edit on the new path, another new path begins.
    const Ulid c = f.type("c");
    // Step a now has two followers, b on the trunk and c on the new path. The letter went in front
    // of "a", which gives "ca" without the b.
    EXPECT_EQ(f.history.find_step(c)->parent, a);
    EXPECT_EQ(f.shown(), R"(seq[ "ca" ])");
    // Step c now stands on the second path, so that path is no longer empty and the same request
    // is accepted.
    ASSERT_TRUE(f.history.go_to_step(f.peer.doc(), a));
    EXPECT_EQ(f.history.paths().size(), 3u);
    EXPECT_NE(f.history.current_path(), trunk);
}

TEST(HistoryMoves, GoingToTheHeadOfAnotherPathContinuesIt) {
    Fixture f;
    f.type("a");
    const Ulid b = f.type("b");
    const Ulid trunk = f.history.current_path();
    // The first step is the load step, so the text is empty again and a second path begins there.
    // This move also marks b, the step being left.
    ASSERT_TRUE(f.history.go_to_step(f.peer.doc(), f.history.steps()[0].id));
    const Ulid c = f.type("c");

    const auto gone = f.history.go_to_step(f.peer.doc(), b);
    ASSERT_TRUE(gone) << gone.error().message();
    // Step b ends the trunk, so the move returns to that path instead of forking, and the count of
    // paths stays at two.
    EXPECT_EQ(f.history.current_path(), trunk);
    EXPECT_EQ(f.history.paths().size(), 2u);
    ASSERT_TRUE(gone->left);
    EXPECT_EQ(gone->left->id, c);
    EXPECT_EQ(f.shown(), R"(seq[ "ba" ])");
    EXPECT_EQ(f.history.current_step()->id, b);

    // The version already marked is not marked again.
    const auto back = f.history.go_to_step(f.peer.doc(), c);
    ASSERT_TRUE(back);
    // Step b got its checkpoint when the writer first left it, so there is nothing new to report
    // as left.
    EXPECT_FALSE(back->left);
    EXPECT_EQ(f.shown(), R"(seq[ "c" ])");
}

TEST(HistoryMoves, GoingToTheStepTheWriterIsAtBeginsANewPath) {
    Fixture f;
    const Ulid a = f.type("a");
    // Step a is both the current step and the end of its path. Going to the end of another path
    // continues that path, but asking for the writer's own place forks.
    ASSERT_TRUE(f.history.go_to_step(f.peer.doc(), a));
    EXPECT_EQ(f.history.paths().size(), 2u);
    EXPECT_EQ(f.history.paths().back().forked_from, a);
}

TEST(HistoryMoves, RefusalsChangeNothing) {
    Fixture f;
    f.type("a");
    // The document has no operation 40 from peer 999, so this checkpoint is in the history while
    // its version cannot be reached.
    const Step lost = f.history.add_checkpoint(head(40, 999), std::nullopt, "lost");
    // A copy, taken after the lost checkpoint was added, so the comparison below sees only what
    // the refused moves did.
    const auto before = f.history.steps();
    const size_t paths = f.history.paths().size();

    const Ulid missing = hid(12345);
    const auto unknown = f.history.go_to_step(f.peer.doc(), missing);
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message(), "Checkpoint not found: " + missing.to_string());
    EXPECT_FALSE(f.history.move_to_step(f.peer.doc(), missing));

    const auto trimmed = f.history.go_to_step(f.peer.doc(), lost.id);
    ASSERT_FALSE(trimmed);
    EXPECT_EQ(trimmed.error().message(),
              "Checkpoint " + lost.id.to_string() +
                  " was trimmed: the penloft as it was then is no longer kept.");
    EXPECT_EQ(f.history.move_to_step(f.peer.doc(), lost.id).error(),
              HistoryError(HistoryError::CheckpointTrimmed{lost.id}));
    EXPECT_EQ(f.history.steps(), before);
    EXPECT_EQ(f.history.paths().size(), paths);
    // A refused move must leave the engine attached as well, not only the history unchanged.
    EXPECT_FALSE(f.peer.doc().is_detached());
}

TEST(HistoryMoves, MovingForAVersionMarksOnlyANewPathsStart) {
    Fixture f;
    const Ulid a = f.type("a");
    const Ulid b = f.type("b");
    // Unlike go_to_step, move_to_step to the writer's own place at the end of a path neither forks
    // nor marks.
    ASSERT_TRUE(f.history.move_to_step(f.peer.doc(), b));
    EXPECT_EQ(f.history.paths().size(), 1u);
    EXPECT_TRUE(f.history.checkpoint_steps().empty());

    ASSERT_TRUE(f.history.move_to_step(f.peer.doc(), a));
    // Only a, where the new path starts, is marked; b was left without a checkpoint.
    EXPECT_EQ(numbers(f.history.checkpoint_steps()), std::vector<uint64_t>{a.lo});
    EXPECT_EQ(f.history.paths().back().forked_from, a);
    // A path just begun is no refusal here.
    ASSERT_TRUE(f.history.move_to_step(f.peer.doc(), a));
    EXPECT_EQ(f.history.paths().size(), 3u);
    EXPECT_EQ(f.shown(), R"(seq[ "a" ])");
}

TEST(HistoryMoves, AddingACheckpointNamesOrInsertsAStep) {
    // Path 7 runs 1, 2, 4 and path 8 holds 3, which also follows 1.
    History made = history({step(1, 7, {}), step(2, 7, 1), step(3, 8, 1), step(4, 7, 2)},
                           {path(7), path(8, 1)}, 7);
    // Step 2 already has version head(2), so it is named in place and the list keeps its four
    // steps.
    const Step named = made.add_checkpoint(head(2), std::nullopt, "two");
    EXPECT_EQ(named.id, hid(2));
    EXPECT_EQ(named.checkpoint->name, "two");
    EXPECT_EQ(made.steps().size(), 4u);

    // Between step 1 and its follower on path 7; the follower on path 8 keeps its parent.
    const Step inserted = made.add_checkpoint(head(20), hid(1), std::nullopt);
    EXPECT_EQ(inserted.kind, StepKind::Unnamed);
    EXPECT_EQ(inserted.parent, hid(1));
    EXPECT_EQ(inserted.path, id(7));
    EXPECT_EQ(inserted.checkpoint, (Checkpoint{std::nullopt, std::nullopt, true}));
    // The new step goes right behind its parent in the list, not at the end. Later steps shift by
    // one, and the lookup by millisecond must still find step 4.
    EXPECT_EQ(made.steps()[1].id, inserted.id);
    EXPECT_EQ(made.find_step(hid(2))->parent, inserted.id);
    EXPECT_EQ(made.find_step(hid(3))->parent, hid(1));
    EXPECT_EQ(numbers(made.steps_at_millisecond(4)), std::vector<uint64_t>{4});

    // With no parent given, after the current step; an unknown parent puts it at the end.
    const Step after_current = made.add_checkpoint(head(30), std::nullopt, "now");
    EXPECT_EQ(after_current.parent, hid(4));
    // A checkpoint added with a name does not count as automatic; the nameless one above does.
    EXPECT_FALSE(after_current.checkpoint->automatic);
    const Step stray = made.add_checkpoint(head(31), hid(999), std::nullopt);
    EXPECT_EQ(made.steps().back().id, stray.id);
    EXPECT_EQ(stray.path, id(7));
}

TEST(HistoryMoves, NamingPaths) {
    History made = history({step(1, 7, {})}, {path(7, {}, "main"), path(8, 1, "side")}, 7);
    struct Case {
        uint64_t path;
        std::string name;
        std::optional<std::string> error;
    };
    // The cases run in order on one history. A path may be given its own name again, names
    // differing only in case do not clash, and an empty name is stored as a name.
    const Case cases[] = {
        {7, "main", std::nullopt},
        {7, "side", "There is already a path called side"},
        {7, "Side", std::nullopt},
        {8, "", std::nullopt},
        {9, "other", "Path not found: " + id(9).to_string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto named = made.name_path(id(c.path), c.name);
        if (c.error) {
            ASSERT_FALSE(named);
            EXPECT_EQ(named.error().message(), *c.error);
            continue;
        }
        ASSERT_TRUE(named);
        EXPECT_EQ(made.find_path(id(c.path))->name, c.name);
        // The time is set even where the name stays the same, as in the first case.
        EXPECT_TRUE(made.find_path(id(c.path))->named_at);
    }
}

TEST(LoadedPeers, CheckOutForkAndPull) {
    Peer source = peer_of(document(seq(1, {text(2, "")})));
    ASSERT_TRUE(source.insert_text(id(2), 0, "a"));
    const vorn::Frontiers at_a = source.doc().state_frontiers();
    ASSERT_TRUE(source.insert_text(id(2), 1, "b"));
    auto read = source.document();
    ASSERT_TRUE(read);
    LoadedPeer loaded{std::move(source), std::move(*read), {}};
    // Read through loaded.peer, since source has been moved from by now.
    loaded.version = loaded.peer.doc().state_frontiers();

    auto copy = loaded.fork();
    ASSERT_TRUE(copy);
    EXPECT_EQ(shape(copy->document), R"(seq[ "ab" ])");
    ASSERT_TRUE(copy->check_out(at_a));
    EXPECT_EQ(shape(copy->document), R"(seq[ "a" ])");
    EXPECT_EQ(copy->version, at_a);
    // A failed check-out must leave the version where the last successful one put it.
    EXPECT_EQ(copy->check_out(head(50, 4242)).error(), Error(Error::Unreachable{}));
    EXPECT_EQ(copy->version, at_a);

    // A detached copy takes the other's changes and stays where it stands.
    ASSERT_TRUE(loaded.peer.insert_text(id(2), 2, "c"));
    ASSERT_TRUE(copy->pull(loaded.peer.doc()));
    EXPECT_TRUE(copy->peer.doc().is_detached());
    EXPECT_EQ(*vorn::detached_state_frontiers(copy->peer.doc()), at_a);
    // The copy still stands at "a", but its engine can resolve the version that includes c, which
    // shows that the pulled changes arrived.
    EXPECT_TRUE(copy->peer.doc().frontiers_to_vv(loaded.peer.doc().state_frontiers()));
}

}  // namespace
}  // namespace penloft::core
