/*
 * Moves a session to a step of a history and then switches its choice points to a given
 * configuration. Each test starts from a fresh TypedSession, whose history holds two steps of one
 * path, and calls select_version with a step and pairs of choice point and take. The text now
 * shown tells which takes are in use, and the pending steps tell what the call recorded. The last
 * test gets its step and configuration from a version code instead of writing them out.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "history_support.h"
#include "penloft/core/history/version_code.h"
#include "penloft/core/history/versions_numbering.h"
#include "penloft/core/model/tree_queries.h"
#include "penloft/core/session/session.h"
#include "session_edit_support.h"
#include "vorn/doc/export.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Three choice points, their first takes in use; step 1 is the document as loaded, step 2 after
// "z" was typed into the first text.
struct TypedSession {
    // Ids 3, 7 and 11 are the choice points. With their first takes in use the text reads "a x b p
    // m", and the second takes would show "y", "q" and "n" in those places.
    Session session = Session::from_document(document(
        seq(1, {text(2, "a "), alt(3, {text(4, "x"), text(5, "y")}), text(6, " b "),
                alt(7, {text(8, "p"), text(9, "q")}), text(10, " "),
                alt(11, {text(12, "m"), text(13, "n")})})));
    History history = History::create();

    // The order matters: each step keeps the frontiers the peer has at that moment. Those of step
    // 1 must be read before the typing, or step 1 would contain the "z" too. The cursor at offset
    // 2 is the end of "a ", so the text becomes "a zx b p m".
    TypedSession() {
        Step loaded = step(1, 50, std::nullopt);
        loaded.version = session.peer().doc().state_frontiers();
        session.set_cursor(id(2), 2);
        EXPECT_TRUE(session.replace_selection("z"));
        Step typed = step(2, 50, 1);
        typed.version = session.peer().doc().state_frontiers();
        history = test::history({loaded, typed}, {path(50)}, 50);
    }

    // The shown texts run together.
    std::string text_now() const {
        // The projection lists only what is shown, so takes not in use add nothing. An entry
        // covers a part of its node, hence the slice by local offsets rather than the whole text.
        std::string shown;
        for (const TextEntry& entry : session.projection()->texts) {
            const DocNode* node = find_node(session.document().root, entry.node);
            shown += node->get<TextNode>()->text.slice(entry.local.start, entry.local.end);
        }
        return shown;
    }
};

TEST(SessionSelectVersion, MovesToTheStepAndSwitchesWhatDiffersAsOneStep) {
    using K = StepKind;
    struct Case {
        const char* name;
        Ulid step;
        AltConfiguration configuration;
        std::string text;
        std::vector<StepKind> steps;
    };
    // The typing is still pending when the call is made, yet no Typing step is expected
    // afterwards: an empty list means that moving to the step leaves none behind. However many
    // choice points differ, one Switch stands for them all, and a take already in use adds
    // nothing. Step 1 comes before the typing, so its text has no "z".
    const Case cases[] = {
        {"the takes in use already", hid(2), {{id(3), id(4)}, {id(7), id(8)}}, "a zx b p m", {}},
        {"no configuration", hid(2), {}, "a zx b p m", {}},
        {"one differs", hid(2), {{id(3), id(4)}, {id(7), id(9)}}, "a zx b q m", {K::Switch}},
        {"three differ", hid(2), {{id(11), id(13)}, {id(3), id(5)}, {id(7), id(9)}},
         "a zy b q n", {K::Switch}},
        {"an earlier step", hid(1), {{id(3), id(5)}}, "a y b p m", {K::Switch}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypedSession typed;
        const auto caret = typed.session.caret();
        const auto selected = typed.session.select_version(typed.history, c.step, c.configuration);
        ASSERT_TRUE(selected) << selected.error().message();
        EXPECT_EQ(typed.text_now(), c.text);
        EXPECT_EQ(step_kinds(typed.session), c.steps);
        EXPECT_FALSE(typed.session.last_kind());
        EXPECT_EQ(typed.session.caret(), caret);
        expect_caches_in_step(typed.session);
    }
}

// The undo reaches back to the state after the move and before the switches, so the "z" of step 2
// is still there.
TEST(SessionSelectVersion, OneUndoTakesBackEverySwitch) {
    TypedSession typed;
    ASSERT_TRUE(typed.session.select_version(typed.history, hid(2),
                                             {{id(3), id(5)}, {id(7), id(9)}, {id(11), id(13)}}));
    EXPECT_TRUE(typed.session.undo());
    EXPECT_EQ(typed.text_now(), "a zx b p m");
}

TEST(SessionSelectVersion, RefusalsAreTheHistorysAndKeepWhatWasDoneBefore) {
    struct Case {
        const char* name;
        Ulid step;
        AltConfiguration configuration;
        std::string message;
        std::string text;
        std::vector<StepKind> steps;
    };
    const Ulid missing = hid(99);
    // In the second case id 3 is listed after id 99 but switched first, so "y" shows although the
    // call fails. That switch stays recorded as a step.
    const Case cases[] = {
        // The pending typing step was written first; nothing else happened.
        {"a step the history lacks", missing, {{id(3), id(5)}},
         "Checkpoint not found: " + missing.to_string(), "a zx b p m", {StepKind::Typing}},
        // Switches go in id order: the one before the missing choice point stays.
        {"a choice point the document lacks", hid(2), {{id(99), id(4)}, {id(3), id(5)}},
         HistoryError(Error(Error::NoSuchNode{id(99)})).message(), "a zy b p m",
         {StepKind::Switch}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypedSession typed;
        const auto selected = typed.session.select_version(typed.history, c.step, c.configuration);
        ASSERT_FALSE(selected);
        EXPECT_EQ(selected.error().message(), c.message);
        EXPECT_EQ(typed.text_now(), c.text);
        EXPECT_EQ(step_kinds(typed.session), c.steps);
        expect_caches_in_step(typed.session);
    }
}

TEST(SessionSelectVersion, SelectsTheVersionACodeNames) {
    TypedSession typed;
    Peer copy = Peer::create(5);
    ASSERT_TRUE(copy.import(
        *vorn::export_(typed.session.peer().doc(), vorn::ExportMode::snapshot())));
    // The frontiers are read before the copy is moved into the loaded peer on the next line.
    const vorn::Frontiers version = copy.doc().state_frontiers();
    const LoadedPeer loaded{std::move(copy), typed.session.document(), version};

    const auto shape = versions::shape(typed.session.document().root);
    ASSERT_TRUE(shape);
    // Choice point 7 is left out of the configuration, and the text below still shows its first
    // take, "p". The number stands for the whole choice of takes, and the code pairs it with the
    // number of the step, here 2.
    const auto number = versions::number_of(*shape, {{id(3), id(5)}, {id(11), id(13)}});
    ASSERT_TRUE(number);
    const auto coded = versions::from_code(loaded, typed.history, {2, *number});
    ASSERT_TRUE(coded);

    ASSERT_TRUE(typed.session.select_version(typed.history, coded->step.id, coded->configuration));
    EXPECT_EQ(typed.text_now(), "a zy b p n");
    EXPECT_EQ(step_kinds(typed.session), std::vector{StepKind::Switch});
}

}  // namespace
}  // namespace penloft::core
