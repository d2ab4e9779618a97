/*
 * Cycles, selects, adds, deletes, labels and names the takes of a choice point through a session.
 * Most tests load a small document with a known take in use, put the cursor somewhere and make one
 * call. They then compare the take in use, the caret and the kinds of the pending steps. Where
 * undo is tried, it must bring back the takes as they were. The session answers questions about
 * the choice point at the caret, and those answers have to follow each change, whether it comes
 * from an edit, an undo or another writer.
 */
#include <functional>

#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/model/tree_queries.h"
#include "penloft/core/session/session.h"
#include "session_edit_support.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// "ab " then a choice point of "one", "three" and "xy" (projected 3 onwards), then " cd".
Document three_takes(uint64_t in_use) {
    // The last argument maps choice point 4 to the take in use. Nothing here checks that the id is
    // one of its takes, and one test passes 99 for that reason.
    return document(
        seq(1, {text(3, "ab "), alt(4, {text(5, "one"), text(6, "three"), text(7, "xy")}),
                text(8, " cd")}),
        {{4, in_use}});
}

std::vector<StepKind> kinds(const Session& session) {
    std::vector<StepKind> out;
    for (const PendingStep& step : session.pending_steps())
        out.push_back(step.kind);
    return out;
}

// A failed lookup is reported by the expectation and then gives an empty ULID, so the comparison
// at the caller fails in the ordinary way instead of reading a missing value.
Ulid in_use(const Session& session, uint64_t alt) {
    const auto take = session.take_in_use(id(alt));
    EXPECT_TRUE(take);
    return take.value_or(Ulid{});
}

TEST(SessionTakes, CyclingWrapsAtBothEnds) {
    struct Case {
        uint64_t start;
        int64_t direction;
        uint64_t expected;
    };
    // The takes stand in the order 5, 6, 7. Going forward from 7 wraps to 5 and going back from 5
    // wraps to 7. A direction of 0 counts as forward, so 6 leads to 7.
    for (const Case c :
         {Case{6, 1, 7}, Case{7, 1, 5}, Case{5, -1, 7}, Case{6, -1, 5}, Case{6, 0, 7}}) {
        Session session = Session::from_document(three_takes(c.start));
        session.set_cursor(id(c.start), 1);
        const auto changed = session.cycle_take(c.direction);
        ASSERT_TRUE(changed);
        EXPECT_TRUE(*changed);
        EXPECT_EQ(in_use(session, 4), id(c.expected)) << c.start << ' ' << c.direction;
        EXPECT_EQ(kinds(session), std::vector{StepKind::Switch});
        EXPECT_FALSE(session.selection());
        expect_caches_in_step(session);
    }
}

TEST(SessionTakes, CyclingKeepsTheCaretWithinTheNewTake) {
    struct Case {
        uint64_t offset;  // in "three"
        int64_t direction;
        CaretPosition expected;
    };
    // The offset is carried over and cut to the length of the new take. From 4 in "three", "xy"
    // allows only 2 and "one" only 3, while an offset of 1 fits and stays.
    for (const Case c : {
             Case{1, 1, {id(7), 1}},   // still inside "xy"
             Case{4, 1, {id(7), 2}},   // past "xy": its end, on its own side
             Case{4, -1, {id(5), 3}},  // past "one": its end
             Case{0, 1, {id(7), 0}},   // at the start of the choice point
         }) {
        Session session = Session::from_document(three_takes(6));
        session.set_cursor(id(6), c.offset);
        ASSERT_TRUE(session.cycle_take(c.direction));
        EXPECT_EQ(session.caret(), c.expected) << c.offset << ' ' << c.direction;
    }
}

// The document says that take 99 is in use, which the choice point does not have. Reading falls
// back to take 5, and cycling starts from there, so one step forward gives 6 and not 5.
TEST(SessionTakes, AnEntryNamingAGoneTakeCountsAsTheFirst) {
    Session session = Session::from_document(three_takes(99));
    // The start of the text right after the choice point still counts as being at it. The position
    // in the answer below is counted from 1.
    session.set_cursor(id(8), 0);
    const auto at = session.alt_at_caret();
    ASSERT_TRUE(at);
    EXPECT_EQ(*at, (AltAtCaret{id(4), {id(5), id(6), id(7)}, 1}));
    EXPECT_EQ(in_use(session, 4), id(5));
    ASSERT_TRUE(session.cycle_take(1));
    EXPECT_EQ(in_use(session, 4), id(6));
}

TEST(SessionTakes, NothingToCycleAwayFromAChoicePoint) {
    Session session = Session::from_document(document(
        seq(1, {text(3, "ab"), para(9), text(10, "plain"), alt(4, {text(5, "x"), text(6, "y")})})));
    // Offset 2 lies inside "plain", away from the choice point that follows it. Cycling there is
    // no error: the call succeeds with false and records no step.
    session.set_cursor(id(10), 2);
    EXPECT_FALSE(session.alt_at_caret());
    const auto changed = session.cycle_take(1);
    ASSERT_TRUE(changed);
    EXPECT_FALSE(*changed);
    EXPECT_TRUE(session.pending_steps().empty());
}

TEST(SessionTakes, TheCaretInAnUnshownTakeFindsItsChoicePoint) {
    // Choice point 10 sits inside the second take of choice point 4. The first take, "one", is in
    // use, so nothing of choice point 10 is shown.
    const Document nested = document(
        seq(1, {text(3, "ab "),
                alt(4, {text(5, "one"), seq(9, {alt(10, {text(11, "p"), text(12, "q")})})}),
                text(8, " cd")}));
    Session session = Session::from_document(nested);
    session.set_cursor(id(12), 1);
    EXPECT_EQ(session.hidden_caret_alt(), id(10));
    const auto at = session.alt_at_caret();
    ASSERT_TRUE(at);
    // The position tells which take is in use, not which one holds the caret: the caret is in 12,
    // the second, but 11 is in use and the answer is 1.
    EXPECT_EQ(*at, (AltAtCaret{id(10), {id(11), id(12)}, 1}));
    session.set_cursor(id(5), 1);
    // Text 5 is shown, so no hidden choice point is reported, and the ordinary lookup finds the
    // outer one.
    EXPECT_EQ(session.hidden_caret_alt(), std::nullopt);
    EXPECT_EQ(session.alt_at_caret()->alt, id(4));
}

TEST(SessionTakes, SelectingATakeKeepsTheCaretsPosition) {
    Session session = Session::from_document(three_takes(6));
    session.set_cursor(id(6), 2);
    ASSERT_TRUE(session.select_take(id(4), id(5)));
    EXPECT_EQ(in_use(session, 4), id(5));
    EXPECT_EQ(session.caret(), (CaretPosition{id(5), 2}));
    EXPECT_EQ(kinds(session), std::vector{StepKind::Switch});
    expect_caches_in_step(session);
    ASSERT_TRUE(session.undo());
    // Undo changes the session's own tree as well as the peer, and the two must still agree.
    EXPECT_TRUE(session.document() == *session.peer().document());
    EXPECT_EQ(in_use(session, 4), id(6));
}

// Each case calls one method with ids it must refuse, on a fresh session. Selecting says exactly
// what was wrong, while the other calls share one message for a missing node, a node of another
// type and a take that is not theirs.
TEST(SessionTakes, RefusalsRecordNothing) {
    struct Case {
        const char* name;
        std::function<SessionResult<void>(Session&)> run;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"select: no such alt", [](Session& s) { return s.select_take(id(99), id(5)); },
         "Alt not found: " + id(99).to_string()},
        {"select: not an alt", [](Session& s) { return s.select_take(id(3), id(5)); },
         "Node " + id(3).to_string() + " is not an Alt"},
        {"select: not its take", [](Session& s) { return s.select_take(id(4), id(8)); },
         "Child " + id(8).to_string() + " not found in Alt " + id(4).to_string()},
        {"delete: a lone take", [](Session& s) { return s.delete_take(id(20), id(21)); },
         "No alt " + id(20).to_string() + " with alternatives to change"},
        {"delete: not its take", [](Session& s) { return s.delete_take(id(4), id(21)); },
         "No alt " + id(4).to_string() + " with alternatives to change"},
        {"label: another alt's take", [](Session& s) { return s.label_take(id(4), id(21), "x"); },
         "No alt " + id(4).to_string() + " with alternatives to change"},
        {"add: not an alt", [](Session& s) { return s.add_take(id(3)); },
         "No alt " + id(3).to_string() + " with alternatives to change"},
        {"add: no takes", [](Session& s) { return s.add_take(id(22)); },
         "No alt " + id(22).to_string() + " with alternatives to change"},
        {"name: missing", [](Session& s) { return s.name_alt(id(99), "n"); },
         "No alt " + id(99).to_string() + " with alternatives to change"},
        {"in use: no takes",
         [](Session& s) -> SessionResult<void> {
             // The value is of no interest here. TRY passes the error on, which lets a call that
             // returns a take fit the void result the table expects.
             TRY(s.take_in_use(id(22)));
             return {};
         },
         "No alt " + id(22).to_string() + " with alternatives to change"},
    };
    for (const Case& c : cases) {
        // Choice point 20 has a single take, which may not be deleted, and 22 has none, so there
        // is nothing to copy or to be in use.
        Session session = Session::from_document(
            document(seq(1, {text(3, "ab "), alt(4, {text(5, "one"), text(6, "three")}),
                             text(8, " cd"), alt(20, {text(21, "solo")}), alt(22, {})})));
        // The copy is taken before the call, so that a refusal that had already changed part of
        // the tree would show.
        const Document before = session.document();
        const auto refused = c.run(session);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().message(), c.message) << c.name;
        EXPECT_TRUE(session.pending_steps().empty()) << c.name;
        EXPECT_TRUE(session.document() == before) << c.name;
    }
}

TEST(SessionTakes, DeletingTheTakeInUseShowsTheNextOne) {
    struct Case {
        uint64_t in_use;
        uint64_t deleted;
        uint64_t after;
        CaretPosition caret;
    };
    // Deleting the take in use passes its place to the one after it, or to the first if it was the
    // last: 7 gives way to 5, and 5 to 6. The caret's old text is gone then, so it goes to the
    // start of the new one. Deleting 5 while 6 is in use moves neither the take nor the caret.
    for (const Case c : {
             Case{7, 7, 5, {id(5), 0}},  // the last: the first follows, caret at its start
             Case{5, 5, 6, {id(6), 0}},
             Case{6, 5, 6, {id(6), 2}},  // not in use: the caret keeps its place
         }) {
        Session session = Session::from_document(three_takes(c.in_use));
        session.set_cursor(id(c.in_use), 2);
        ASSERT_TRUE(session.delete_take(id(4), id(c.deleted)));
        EXPECT_EQ(in_use(session, 4), id(c.after));
        EXPECT_EQ(session.caret(), c.caret) << c.in_use << ' ' << c.deleted;
        EXPECT_EQ(kinds(session), std::vector{StepKind::TakeDeleted});
        EXPECT_EQ(session.alt_at_caret()->takes.size(), 2u);
        expect_caches_in_step(session);
        ASSERT_TRUE(session.undo());
        EXPECT_EQ(session.alt_at_caret()->takes.size(), 3u);
        EXPECT_TRUE(session.document() == *session.peer().document());
    }
}

TEST(SessionTakes, AddingATakeSelectsItsText) {
    Session session = Session::from_document(three_takes(6));
    // The caret starts outside the takes, in the text after them, so the selection below comes
    // from the call and not from where the caret was.
    session.set_cursor(id(8), 0);
    ASSERT_TRUE(session.add_take(id(4)));
    // The new take is a copy of the one in use, "three", put after the others and in use at once,
    // which the star marks. "ab " fills offsets 0 to 3 and the copy is five long, so the selection
    // is 3 to 8.
    EXPECT_EQ(shape(session.document()), R"(seq[ "ab " alt{"one" "three" "xy" *"three"} " cd" ])");
    EXPECT_EQ(session.selection(), (Selection{3, 8}));
    EXPECT_EQ(kinds(session), std::vector{StepKind::TakeAdded});
    EXPECT_EQ(session.alt_at_caret()->position, 4u);
    // Typing replaces the copy only.
    ASSERT_TRUE(session.replace_selection("new"));
    EXPECT_EQ(shape(session.document()), R"(seq[ "ab " alt{"one" "three" "xy" *"new"} " cd" ])");
    expect_caches_in_step(session);
}

TEST(SessionTakes, LabelsAndNamesComeAndGo) {
    Session session = Session::from_document(document(
        seq(1, {text(3, "ab "), alt(4, {text(5, "one"), text(6, "three")}), alt(22, {})})));
    session.set_cursor(id(5), 1);
    ASSERT_TRUE(session.label_take(id(4), id(6), "long"));
    EXPECT_EQ(shape(session.document()), R"(seq[ "ab " alt{"one" "three"=long} alt{} ])");
    // An empty label takes the label away rather than storing an empty one, so the shape is the
    // same as before labelling.
    ASSERT_TRUE(session.label_take(id(4), id(6), ""));
    EXPECT_EQ(shape(session.document()), R"(seq[ "ab " alt{"one" "three"} alt{} ])");
    // Naming works on a choice point without takes, although adding a take to it is refused.
    ASSERT_TRUE(session.name_alt(id(22), "empty"));
    const auto* named = find_node(session.document().root, id(22));
    ASSERT_TRUE(named);
    EXPECT_EQ(named->get<AltNode>()->name, "empty");
    ASSERT_TRUE(session.name_alt(id(22), std::nullopt));
    EXPECT_EQ(find_node(session.document().root, id(22))->get<AltNode>()->name, std::nullopt);
    // Two edits of the same kind in a row stay two steps, so each label and each name can be
    // undone by itself.
    EXPECT_EQ(kinds(session), (std::vector{StepKind::TakeLabelled, StepKind::TakeLabelled,
                                           StepKind::AltNamed, StepKind::AltNamed}));
    EXPECT_EQ(session.caret(), (CaretPosition{id(5), 1}));
}

// Each step leaves the caret in "three" at 2 while the choice point around it changes, so an
// answer kept from before the step would be stale.
TEST(SessionTakes, TheChoicePointAtTheCaretFollowsEveryChange) {
    struct Case {
        const char* name;
        std::function<void(Session&)> step;
        size_t takes;
    };
    const std::vector<Case> cases = {
        {"a take not in use deleted",
         [](Session& s) { ASSERT_TRUE(s.delete_take(id(4), id(7))); }, 2},
        {"the deletion undone",
         [](Session& s) {
             ASSERT_TRUE(s.delete_take(id(4), id(7)));
             (void)s.alt_at_caret();
             ASSERT_TRUE(s.undo());
             // The cursor is set again so that the caret check below holds wherever the undo left
             // it.
             s.set_cursor(id(6), 2);
         },
         3},
        {"a take added by another writer",
         [](Session& s) {
             Remote other(s);
             ASSERT_TRUE(other.peer.add_take(id(4)));
             // The other writer names take 6 as the one in use, so "three" is still shown and the
             // caret can stay in it when the update arrives.
             ASSERT_TRUE(other.peer.set_active_take(id(4), id(6)));
             ASSERT_TRUE(s.apply_remote(other.updates(), std::nullopt));
         },
         4},
    };
    for (const Case& c : cases) {
        Session session = Session::from_document(three_takes(6));
        session.set_cursor(id(6), 2);
        // This call does more than check the start: it makes the session work out an answer before
        // the step, which is the one that could go stale.
        ASSERT_EQ(session.alt_at_caret()->takes.size(), 3u) << c.name;
        c.step(session);
        ASSERT_EQ(session.caret(), (CaretPosition{id(6), 2})) << c.name;
        EXPECT_EQ(session.alt_at_caret()->takes.size(), c.takes) << c.name;
        EXPECT_EQ(caches_fault(session), std::nullopt) << c.name;
    }
}

}  // namespace
}  // namespace penloft::core
