/*
 * Checks the rules that keep a history consistent: how stored parts are repaired, which step ends
 * a path, which step is current, how checkpoints are marked and named, and how two copies merge.
 * Nearly all histories here are built by hand from small numbers, so expected results are short
 * lists of those numbers. Several tests grow a history after building it and then look steps up
 * again, because inserting or merging shifts positions that lookups depend on. Only the
 * ensure_step test needs a live peer, as that call takes the version from the engine's document.
 */
#include <functional>

#include <gtest/gtest.h>

#include "history_support.h"
#include "peer_support.h"
#include "penloft/core/history/assembly.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// A path id's small number, or 0 for a fresh ULID the assembly made.
uint64_t number_of(const Ulid& path) {
    // The paths built by hand have a zero upper half, while a fresh ULID carries its timestamp
    // there. A 0 in an expected list therefore means an id made during assembly.
    return path.hi == 0 ? path.lo : 0;
}

// Keeps the order of the list, so a test also checks where an added trunk is placed.
std::vector<uint64_t> path_numbers(const History& history) {
    std::vector<uint64_t> found;
    for (const Path& made : history.paths())
        found.push_back(number_of(made.id));
    return found;
}

// Gives one number for each step, so a step moved to another path shows up at its own position.
std::vector<uint64_t> step_paths(const History& history) {
    std::vector<uint64_t> found;
    for (const Step& made : history.steps())
        found.push_back(number_of(made.path));
    return found;
}

TEST(HistoryAssembly, RepairsWhatItCanAndRefusesOnlyStepLessLegacyCheckpoints) {
    struct Case {
        std::string name;
        StoredHistory parts;
        std::vector<uint64_t> paths;
        uint64_t current;
        std::vector<uint64_t> step_paths;
    };
    // A path forked from step 99 is dropped because no such step is listed, and its steps move to
    // the trunk. Its id counts as seen all the same, so a later path 8 with a valid fork is
    // dropped too. When every path is forked, a trunk is added in front under the first step's
    // path, 5 in that case. If that id belongs to a kept fork, as with 8, the trunk gets a fresh
    // id and the steps stay where they are.
    const Case cases[] = {
        {"legacy with one step",
         {std::nullopt, std::nullopt, {step(1, 7, {})}, {path(7)}, true},
         {7},
         7,
         {7}},
        {"nothing at all", {}, {0}, 0, {}},
        {"no paths: the first step's path is the trunk",
         {std::nullopt, std::nullopt, {step(1, 7, {}), step(2, 8, 1), step(3, 7, 2)}, {}, false},
         {7},
         7,
         {7, 7, 7}},
        {"a path forked from an unlisted step is dropped, its steps and the current path move",
         {id(8), std::nullopt, {step(1, 7, {}), step(2, 8, 1)}, {path(7), path(8, 99)}, false},
         {7},
         7,
         {7, 7}},
        {"a repeated id is dropped even after a dropped first",
         {std::nullopt, std::nullopt, {step(1, 7, {})}, {path(8, 99), path(7), path(8, 1)}, false},
         {7},
         7,
         {7}},
        {"all paths forked: a trunk goes first, the others keep their order",
         {id(9), std::nullopt, {step(1, 5, {}), step(2, 8, 1)}, {path(8, 1), path(9, 2)}, false},
         {5, 8, 9},
         9,
         {5, 8}},
        {"a trunk never takes the id of a kept path",
         {std::nullopt, std::nullopt, {step(1, 8, {}), step(2, 8, 1)}, {path(8, 1)}, false},
         {0, 8},
         0,
         {8, 8}},
        {"a current path that is not listed gives way to the trunk",
         {id(42), std::nullopt, {step(1, 7, {})}, {path(7)}, false},
         {7},
         7,
         {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto assembled = checkpoint::read_legacy(c.parts);
        ASSERT_TRUE(assembled);
        EXPECT_EQ(path_numbers(*assembled), c.paths);
        EXPECT_EQ(number_of(assembled->current_path()), c.current);
        EXPECT_EQ(step_paths(*assembled), c.step_paths);
        // Whatever was dropped, the current path must be one that is listed.
        EXPECT_TRUE(assembled->find_path(assembled->current_path()));
        // At least one path must have no fork step, which is what makes it a trunk.
        EXPECT_TRUE(std::any_of(assembled->paths().begin(), assembled->paths().end(),
                                [](const Path& made) { return !made.forked_from; }));
    }
}

TEST(HistoryAssembly, LegacyCheckpointsWithoutStepsAreRefusedWhateverElseIsThere) {
    // Runs once without paths and once with two, to show that listed paths do not make up for
    // absent steps.
    for (std::vector<Path> paths : {std::vector<Path>{}, std::vector<Path>{path(7), path(8, 3)}}) {
        // The last flag marks legacy checkpoints. It is accepted above where one step is present,
        // so the empty list of steps is what causes the refusal, even with a current path and a
        // version given.
        auto assembled = checkpoint::read_legacy({id(7), head(3), {}, std::move(paths), true});
        ASSERT_FALSE(assembled);
        EXPECT_EQ(assembled.error().message(),
                  "these checkpoints were written before a history held steps, and cannot be "
                  "read");
    }
}

TEST(HistoryAssembly, StepsOfOneMillisecondAreIndexedInListOrder) {
    Step first = step(1, 7, {});
    Step second = step(2, 7, 1);
    // The same upper half as step 1 gives the same millisecond, and the lower half, 99, keeps the
    // ids distinct.
    second.id = Ulid{first.id.hi, 99};
    // Step 3 is listed first, so positions in the list differ from the order of the ids.
    History made = history({step(3, 7, {}), first, second}, {path(7)});
    EXPECT_EQ(numbers(made.steps_at_millisecond(1)), (std::vector<uint64_t>{1, 99}));
    EXPECT_TRUE(made.steps_at_millisecond(12345).empty());
    // Inserting at the front moves every older step by one. An index still holding the old
    // positions would return the wrong steps for millisecond 1.
    made.insert_step(0, step(1000, 7, {}));
    EXPECT_EQ(numbers(made.steps_at_millisecond(1)), (std::vector<uint64_t>{1, 99}));
    EXPECT_EQ(numbers(made.steps_at_millisecond(1000)), (std::vector<uint64_t>{1000}));
}

TEST(History, PathHeadsAreTheNewestUnfollowedStepOfEachPath) {
    // Trunk 7: 1 -> 2 -> 3; branch 8 after 2: 4 -> 5. Steps 5 and 6 share a time.
    Step late = step(6, 8, 4);
    // Steps 5 and 6 both follow 4 and now share a time, so time alone cannot decide which of them
    // ends path 8. The expected answer is 6, which is listed later and has the greater id.
    late.at = step(5, 8, 4).at;
    History made =
        history({step(1, 7, {}), step(2, 7, 1), step(3, 7, 2), step(4, 8, 2), step(5, 8, 4), late},
                {path(7), path(8, 2), path(9, 3)});
    // Step 2 has followers on both paths, while 3 has none and so ends path 7.
    EXPECT_EQ(made.steps()[*made.path_head(id(7))].id, hid(3));
    EXPECT_EQ(made.steps()[*made.path_head(id(8))].id, hid(6));
    // Path 9 holds no step. Its fork step 3 is not taken as its head.
    EXPECT_FALSE(made.path_head(id(9)));
    EXPECT_EQ(numbers(made.steps_on_path(id(8))), (std::vector<uint64_t>{4, 5, 6}));

    // A trunk whose last step a branch continues still ends there.
    History branched = history({step(1, 7, {}), step(2, 8, 1)}, {path(7), path(8, 1)}, 7);
    // Only a follower on the same path counts: step 2 is on path 8, so step 1 still ends path 7.
    EXPECT_EQ(branched.steps()[*branched.path_head(id(7))].id, hid(1));
}

TEST(History, PathHeadsAndStepsStayFoundAsTheHistoryGrows) {
    // Each way of growing a history on path 7, and the step that then ends the path.
    struct Case {
        std::string name;
        std::function<History()> grow;
        uint64_t head;
    };
    // In the second case step 2 names parent 5 before 5 exists. Once 5 is appended it is the newer
    // step but already has a follower, so 2 is the end. In the merge case step 9 comes in between
    // 1 and 2; it has the greatest number, yet 2 follows it and the line still ends at 3. The
    // checkpoint case also inserts before the end, so 2 stays the head.
    const Case cases[] = {
        {"a step appended after the head",
         [] {
             History made = history({step(1, 7, {}), step(2, 7, 1)}, {path(7)});
             made.append_step(step(3, 7, 2));
             return made;
         },
         3},
        {"a step appended after its older follower",
         [] {
             History made = history({step(1, 7, {})}, {path(7)});
             made.append_step(step(2, 7, 5));
             made.append_step(step(5, 7, 1));
             return made;
         },
         2},
        {"a merged step taken as the parent of a step of this copy",
         [] {
             History made = history({step(1, 7, {}), step(2, 7, 1), step(3, 7, 2)}, {path(7)});
             made.merge(history({step(1, 7, {}), step(9, 7, 1), step(2, 7, 9)}, {path(7)}));
             return made;
         },
         3},
        {"a checkpoint put between a step and its follower",
         [] {
             History made = history({step(1, 7, {}), step(2, 7, 1)}, {path(7)});
             made.add_checkpoint(head(50), hid(1), "between");
             return made;
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const History made = c.grow();
        const auto found = made.path_head(id(7));
        ASSERT_TRUE(found);
        EXPECT_EQ(made.steps()[*found].id, hid(c.head));
        // Compares addresses, not contents, so the lookup has to lead to the very element in the
        // list after it has grown or shifted.
        for (const Step& each : made.steps())
            EXPECT_EQ(made.find_step(each.id), &each);
    }
}

TEST(History, TheCurrentStepFollowsTheDetachedVersionThenThePath) {
    History made =
        history({step(1, 7, {}), step(2, 7, 1), step(3, 7, 2)}, {path(7), path(8, 2)}, 7);
    // No detached version is set, so the end of the current path 7 decides.
    EXPECT_EQ(made.current_step()->id, hid(3));
    made.set_detached_version(head(1));
    EXPECT_EQ(made.current_step()->id, hid(1));
    // No step has version head(77), so the answer falls back to the end of the path.
    made.set_detached_version(head(77));
    EXPECT_EQ(made.current_step()->id, hid(3));

    History begun = history({step(1, 7, {}), step(2, 7, 1)}, {path(7), path(8, 1)}, 8);
    // Path 8 is current but holds no step, so its fork step 1 is current, although step 2 is
    // newer.
    EXPECT_EQ(begun.current_step()->id, hid(1));
    // A new history has a current path but no steps, so callers must expect a null pointer here.
    EXPECT_FALSE(History::create().current_step());
}

TEST(History, StepAtVersionFindsTheLastStepOfThatVersion) {
    Step again = step(4, 7, 3);
    // Version head(2) now belongs to two steps, at positions 1 and 3, and the later position is
    // the one expected.
    again.version = head(2);
    History made = history({step(1, 7, {}), step(2, 7, 1), step(3, 7, 2), again}, {path(7)});
    EXPECT_EQ(made.step_at_version(head(2)), 3u);
    // The result is an optional position. Position 0 is a real find, so a caller must test whether
    // there is a value, not whether the number is zero.
    EXPECT_EQ(made.step_at_version(head(1)), 0u);
    EXPECT_FALSE(made.step_at_version(head(9)));
    // An empty version matches no step.
    EXPECT_FALSE(made.step_at_version(vorn::Frontiers()));
}

TEST(History, NamingACheckpointKeepsWhetherTheSystemMadeIt) {
    Step made = step(1, 7, {});
    // Even an absent name creates a checkpoint on a step that had none, and such a checkpoint
    // counts as automatic.
    made.set_checkpoint_name(std::nullopt);
    ASSERT_TRUE(made.checkpoint);
    EXPECT_EQ(*made.checkpoint, (Checkpoint{std::nullopt, std::nullopt, true}));
    made.set_checkpoint_name("draft");
    EXPECT_EQ(made.checkpoint->name, "draft");
    EXPECT_TRUE(made.checkpoint->named_at);
    // Naming an automatic checkpoint sets its name and time but does not turn it into one the
    // writer made.
    EXPECT_TRUE(made.checkpoint->automatic);
    // Clearing the name keeps the checkpoint itself.
    made.set_checkpoint_name(std::nullopt);
    EXPECT_FALSE(made.checkpoint->name);
    EXPECT_TRUE(made.checkpoint->automatic);

    Step named = step(2, 7, {});
    named.set_checkpoint_name("first");
    EXPECT_EQ(named.checkpoint->name, "first");
    EXPECT_TRUE(named.checkpoint->named_at);
    // Here the first call already brings a name, so the checkpoint starts out as not automatic.
    EXPECT_FALSE(named.checkpoint->automatic);
}

TEST(History, InsertingAStepBeyondTheEndIsFatal) {
    History made = history({step(1, 7, {})}, {path(7)});
    // Position 5 lies past a list of one step. The death test runs the call in a child process and
    // matches the text of the failure, so the test program itself goes on.
    EXPECT_DEATH(made.insert_step(5, step(2, 7, 1)), "within the list of steps");
}

TEST(History, EnsureStepMarksTheEnginesVersionOnce) {
    Peer peer = peer_of(document(seq(1, {text(2, "ab")})));
    History made = History::create();
    // With no steps at all, the engine's version becomes a load step without a parent.
    const auto first = made.ensure_step(peer.doc());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, StepKind::Load);
    EXPECT_FALSE(first->parent);
    EXPECT_EQ(first->path, made.current_path());
    EXPECT_EQ(first->version, peer.doc().state_frontiers());
    EXPECT_EQ(first->checkpoint, (Checkpoint{std::nullopt, std::nullopt, true}));
    EXPECT_FALSE(made.detached_version());
    // The version has not changed and its step is already marked, so nothing is returned and
    // nothing is added.
    EXPECT_FALSE(made.ensure_step(peer.doc()));
    EXPECT_EQ(made.steps().size(), 1u);

    // The edit gives the engine a version that no step has, so the next call adds an unnamed step
    // after the first.
    ASSERT_TRUE(peer.insert_text(id(2), 0, "x"));
    const auto second = made.ensure_step(peer.doc());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->kind, StepKind::Unnamed);
    EXPECT_EQ(second->parent, first->id);
    EXPECT_EQ(made.steps().size(), 2u);
}

// --- Merging ---

TEST(HistoryMerge, IntoACopyOfItselfChangesNothing) {
    History mine = history({marked(step(1, 7, {}), "a"), step(2, 7, 1), step(3, 8, 1)},
                           {path(7), path(8, 1, "side")}, 8);
    // A copy, because merge changes mine in place and the result has to be compared with the state
    // before it.
    const History before = mine;
    mine.merge(before);
    EXPECT_EQ(mine.steps(), before.steps());
    EXPECT_EQ(mine.paths(), before.paths());
    EXPECT_EQ(mine.current_path(), before.current_path());
}

TEST(HistoryMerge, LaterNamesWin) {
    const std::optional<UtcTime> none;
    const UtcTime early{10, 0};
    const UtcTime late{20, 0};
    struct Case {
        std::string name;
        std::optional<std::string> mine_name;
        std::optional<UtcTime> mine_at;
        std::optional<std::string> their_name;
        std::optional<UtcTime> their_at;
        std::optional<std::string> result;
    };
    // The later time decides first, and having a time beats having none. If the times are equal or
    // both absent, the name sorting later wins, and an absent name sorts before any present one.
    // So "ab" beats "a" without times, but an absent name with time 20 clears an "a" with time 10.
    const Case cases[] = {
        {"a later time wins", "a", early, "b", late, "b"},
        {"an earlier time loses", "a", late, "b", early, "a"},
        {"a time beats none", "a", none, "b", early, "b"},
        {"the winner's absent name clears", "a", early, std::nullopt, late, std::nullopt},
        {"equal times: the name sorting later wins", "b", early, "a", early, "b"},
        {"equal times: the name sorting later wins, other way", "a", early, "b", early, "b"},
        {"no times: a present name beats an absent one", std::nullopt, none, "a", none, "a"},
        {"no times: a prefix sorts first", "ab", none, "a", none, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Step mine_step = step(1, 7, {});
        // Mine is automatic and theirs is not. The flag must stay as it is in mine, even where
        // their name wins.
        mine_step.checkpoint = Checkpoint{c.mine_name, c.mine_at, true};
        Step their_step = step(1, 7, {});
        their_step.checkpoint = Checkpoint{c.their_name, c.their_at, false};
        Path mine_path = path(7);
        mine_path.name = c.mine_name;
        mine_path.named_at = c.mine_at;
        Path their_path = path(7);
        their_path.name = c.their_name;
        their_path.named_at = c.their_at;
        // Set only on their path, and expected in every case, so it arrives also when their name
        // loses.
        their_path.merged_into = id(50);

        History mine = history({mine_step}, {mine_path});
        mine.merge(history({their_step}, {their_path}));
        EXPECT_EQ(mine.steps()[0].checkpoint->name, c.result);
        EXPECT_TRUE(mine.steps()[0].checkpoint->automatic);
        EXPECT_EQ(mine.paths()[0].name, c.result);
        EXPECT_EQ(mine.paths()[0].merged_into, id(50));
    }
}

TEST(HistoryMerge, NewStepsAndPathsArriveAndVersionsMoveForward) {
    History mine = history({step(1, 7, {}), step(2, 7, 1)}, {path(7)});
    // The same peer at a higher counter, 5 instead of 2, so this version is ahead of mine and
    // replaces it.
    Step moved = step(2, 7, 1);
    moved.version = head(5);
    Step elsewhere = step(1, 7, {});
    // Counter 1 of another peer is not ahead of counter 1 of peer 1, so my version stays.
    elsewhere.version = head(1, 2);
    History theirs = history({elsewhere, moved, marked(step(3, 8, 2), "x")}, {path(7), path(8, 2)});
    mine.merge(theirs);
    EXPECT_EQ(numbers(mine.steps()), (std::vector<uint64_t>{1, 2, 3}));
    EXPECT_EQ(mine.steps()[0].version, head(1));
    EXPECT_EQ(mine.steps()[1].version, head(5));
    EXPECT_EQ(mine.steps()[2].checkpoint->name, "x");
    EXPECT_EQ(mine.paths().size(), 2u);
    // A step that arrives by merging must also be found by its millisecond.
    EXPECT_EQ(numbers(mine.steps_at_millisecond(3)), (std::vector<uint64_t>{3}));
    // Merging brings in path 8 but does not move the writer to it.
    EXPECT_EQ(mine.current_path(), id(7));
}

TEST(HistoryMerge, AParentMovesOnlyToAStepInsertedBetween) {
    // Theirs put step 9 between 1 and 2, and gave step 3 a parent from nowhere.
    History mine = history({step(1, 7, {}), step(2, 7, 1), step(3, 7, 2)}, {path(7)});
    History theirs =
        history({step(1, 7, {}), step(9, 7, 1), step(2, 7, 9), step(3, 7, 77)}, {path(7)});
    mine.merge(theirs);
    // Their line from 2 goes through 9 to 1, which was the parent of 2 here, so 9 lies between the
    // two and is accepted.
    EXPECT_EQ(mine.find_step(hid(2))->parent, hid(9));
    // Step 77 is in neither list, so no line leads from it back to step 2, and step 3 keeps its
    // parent.
    EXPECT_EQ(mine.find_step(hid(3))->parent, hid(2));

    // A first step takes a parent whose own line ends without one.
    History rootless = history({step(2, 7, {})}, {path(7)});
    rootless.merge(history({step(1, 7, {}), step(2, 7, 1)}, {path(7)}));
    // Step 2 had no parent to lead back to. It accepts step 1 because that line ends at a step
    // without a parent.
    EXPECT_EQ(rootless.find_step(hid(2))->parent, hid(1));

    // Taking a follower as parent would close a loop: the parent stays.
    History looped = history({step(1, 7, {}), step(2, 7, 1), step(3, 7, 2)}, {path(7)});
    looped.merge(history({step(1, 7, {}), step(2, 7, 3), step(3, 7, 2)}, {path(7)}));
    // Step 3 already follows 2 here. Taking 3 as the parent of 2 would make each the ancestor of
    // the other.
    EXPECT_EQ(looped.find_step(hid(2))->parent, hid(1));
}

}  // namespace
}  // namespace penloft::core
