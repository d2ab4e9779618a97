/*
 * Checks what view_history works out from a history: links between checkpoints that skip the
 * unmarked steps, the checkpoints at which path names stand, and the current step with its nearest
 * checkpoint. Histories are built by hand, and a step counts as a checkpoint once it has been
 * through marked. Passing a document as well lets the view report the steps whose versions that
 * engine does not hold; with a null document those lists stay empty.
 */
#include "penloft/core/history/history_view.h"

#include <gtest/gtest.h>

#include "history_support.h"
#include "peer_support.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Keeps the order of the ids, so the tests also check how the view sorts its lists.
std::vector<uint64_t> small(const std::vector<Ulid>& ids) {
    std::vector<uint64_t> found;
    for (const Ulid& made : ids)
        found.push_back(made.lo);
    return found;
}

TEST(HistoryView, AHistoryWithoutCheckpointsStillListsItsSteps) {
    const History made =
        history({step(1, 7, {}), step(2, 7, 1), step(3, 8, 1)}, {path(7), path(8, 1, "side")}, 7);
    const HistoryView view = view_history(made, nullptr);
    EXPECT_TRUE(view.checkpoints.empty());
    EXPECT_TRUE(view.roots.empty());
    // Path 8 has a name, but without a checkpoint there is no place for the name to stand.
    EXPECT_TRUE(view.path_tips.empty());
    EXPECT_TRUE(view.path_names_at.empty());
    EXPECT_FALSE(view.current_checkpoint);
    EXPECT_EQ(numbers(view.steps_by_path.at(id(7))), (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(numbers(view.steps_by_path.at(id(8))), (std::vector<uint64_t>{3}));
    EXPECT_EQ(view.paths, made.paths());
    // Step 3 is newer but lies on path 8; the end of the current path 7 is step 2.
    EXPECT_EQ(view.current_step->id, hid(2));
    EXPECT_EQ(view.current_path, id(7));
}

TEST(HistoryView, CheckpointsLinkToTheNearestEarlierCheckpointAlongTheSteps) {
    // 1* -> 2 -> 3* on the trunk; 4 -> 5* on a branch begun after 2; 6* has a lost parent.
    const History made = history({marked(step(1, 7, {})), step(2, 7, 1), marked(step(3, 7, 2)),
                                  step(4, 8, 2), marked(step(5, 8, 4)), marked(step(6, 7, 99))},
                                 {path(7), path(8, 2)}, 7);
    const HistoryView view = view_history(made, nullptr);
    ASSERT_EQ(view.checkpoints.size(), 4u);
    EXPECT_EQ(view.checkpoints.at(hid(3)).parent_checkpoint, hid(1));
    // The walk from 5 passes the unmarked steps 4 and 2 and stops at 1. Step 3 is not on that
    // line.
    EXPECT_EQ(view.checkpoints.at(hid(5)).parent_checkpoint, hid(1));
    EXPECT_FALSE(view.checkpoints.at(hid(6)).parent_checkpoint);
    EXPECT_EQ(small(view.checkpoints.at(hid(1)).children), (std::vector<uint64_t>{3, 5}));
    // Step 6 names parent 99, which is not listed, so it becomes a root beside step 1.
    EXPECT_EQ(small(view.roots), (std::vector<uint64_t>{1, 6}));
    EXPECT_EQ(view.checkpoints.at(hid(3)).step, *made.find_step(hid(3)));
}

TEST(HistoryView, PathNamesStandAtTheirTipCheckpoints) {
    // Path 8 and path 9 begin after checkpoint 2 and hold no checkpoint; path 10 holds no step.
    const History made = history({step(1, 7, {}), marked(step(2, 7, 1)), step(3, 8, 2),
                                  step(4, 9, 2), marked(step(5, 7, 2))},
                                 {path(7, {}, "main"), path(8, 2, "zeta"), path(9, 2, "alpha"),
                                  path(10, 2, "empty"), path(11, 2)},
                                 7);
    const HistoryView view = view_history(made, nullptr);
    // Path 8 ends at the unmarked step 3, so its name goes to the nearest checkpoint before it,
    // step 2.
    EXPECT_EQ(view.path_tips.at("zeta"), hid(2));
    EXPECT_EQ(view.path_tips.at("alpha"), hid(2));
    // A path without steps is placed by the step it was forked from.
    EXPECT_EQ(view.path_tips.at("empty"), hid(2));
    EXPECT_EQ(view.path_tips.at("main"), hid(5));
    // Path 11 has no name and gets no entry, which leaves four of the five paths.
    EXPECT_EQ(view.path_tips.size(), 4u);
    // Names sharing a checkpoint are sorted; the paths themselves are listed as zeta, alpha,
    // empty.
    EXPECT_EQ(view.path_names_at.at(hid(2)), (std::vector<std::string>{"alpha", "empty", "zeta"}));
    EXPECT_EQ(view.path_names_at.at(hid(5)), std::vector<std::string>{"main"});
}

TEST(HistoryView, WalksEndOnLoopsAndMissingSteps) {
    // 2 and 3 are each other's parents, and so are 8* and 9; 4 is merged from a step that is
    // not there, 5 from 3.
    Step merged_lost = marked(step(4, 7, 2));
    merged_lost.merged = hid(77);
    Step merged_found = marked(step(5, 7, {}));
    merged_found.merged = hid(3);
    const History made = history({step(2, 7, 3), step(3, 7, 2), merged_lost, merged_found,
                                  marked(step(8, 7, 9)), step(9, 7, 8)},
                                 {path(7)}, 7);
    const HistoryView view = view_history(made, nullptr);
    // The walk from 4 goes to 2, 3 and back to 2, and has to stop there without a result.
    EXPECT_FALSE(view.checkpoints.at(hid(4)).parent_checkpoint);
    EXPECT_FALSE(view.checkpoints.at(hid(4)).merged_checkpoint);
    EXPECT_FALSE(view.checkpoints.at(hid(5)).merged_checkpoint);
    // The walk from 8 comes back to 8 itself, which must not become its own parent or child.
    EXPECT_FALSE(view.checkpoints.at(hid(8)).parent_checkpoint);
    EXPECT_TRUE(view.checkpoints.at(hid(8)).children.empty());
    EXPECT_EQ(small(view.roots), (std::vector<uint64_t>{4, 5, 8}));

    // The map points into the steps of made, so made has to stay alive and unchanged while the map
    // is used.
    std::unordered_map<Ulid, const Step*, UlidHash> by_id;
    for (const Step& made_step : made.steps())
        by_id.emplace(made_step.id, &made_step);
    EXPECT_FALSE(first_listed_ancestor(hid(2), by_id, UlidSet{hid(4)}));
    // The starting step counts too: a listed step is its own answer.
    EXPECT_EQ(first_listed_ancestor(hid(2), by_id, UlidSet{hid(2)}), hid(2));
    EXPECT_EQ(first_listed_ancestor(hid(4), by_id, UlidSet{hid(3)}), hid(3));
}

TEST(HistoryView, AMoveBackMakesTheOlderStepCurrent) {
    History made =
        history({marked(step(1, 7, {})), step(2, 7, 1), marked(step(3, 7, 2)), step(4, 7, 3)},
                {path(7)}, 7);
    // Step 4 is current but unmarked, so the nearest checkpoint before it is 3.
    EXPECT_EQ(view_history(made, nullptr).current_checkpoint, hid(3));
    made.set_detached_version(head(2));
    const HistoryView view = view_history(made, nullptr);
    EXPECT_EQ(view.current_step->id, hid(2));
    // Step 2 is unmarked, so the current checkpoint is 1, although 3 is newer.
    EXPECT_EQ(view.current_checkpoint, hid(1));
    made.set_detached_version(head(1));
    EXPECT_EQ(view_history(made, nullptr).current_checkpoint, hid(1));
}

TEST(HistoryView, CheckpointsTheEngineNoLongerHoldsAreTrimmed) {
    Peer peer = peer_of(document(seq(1, {text(2, "a")})));
    Step kept = marked(step(1, 7, {}));
    // Only this step gets a version taken from the live document; the other two keep their made-up
    // heads.
    kept.version = peer.doc().state_frontiers();
    const History made = history({marked(step(3, 7, 1)), kept, marked(step(2, 7, 1))}, {path(7)});
    // The ids come out as 2, 3, although the steps are listed as 3, 1, 2.
    EXPECT_EQ(small(view_history(made, &peer.doc()).trimmed), (std::vector<uint64_t>{2, 3}));
    EXPECT_TRUE(view_history(made, nullptr).trimmed.empty());
}

TEST(HistoryView, StepsOfAnyKindTheEngineNoLongerHoldsAreHidden) {
    Peer peer = peer_of(document(seq(1, {text(2, "a")})));
    Step kept = step(1, 7, {});
    kept.version = peer.doc().state_frontiers();
    const History made =
        history({step(3, 7, 1), kept, marked(step(2, 7, 1)), step(4, 7, 3)}, {path(7)});
    // Marked or not, each step with an unknown version is included, here in the order of the list:
    // 3, 2, 4.
    EXPECT_EQ(small(view_history(made, &peer.doc()).hidden_steps),
              (std::vector<uint64_t>{3, 2, 4}));
    EXPECT_TRUE(view_history(made, nullptr).hidden_steps.empty());
}

}  // namespace
}  // namespace penloft::core
