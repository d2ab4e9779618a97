/*
 * Checks the second column, which shows the document with another take of a choice point in place
 * of the one in use. SetUp opens the same document for each test, and tests put the caret in or
 * out of a choice point before calling compare. The main column is read through text() and the
 * second through second_text(), so a test can tell which of them a change reached.
 */
#include <gtest/gtest.h>

#include "tests/canvas/view_fixture.h"

namespace PENLOFT_FILE_LOCAL {

using namespace penloft;
using canvas::ColumnKind;
using canvas::document::DocumentChanged;
using canvas::document::DocumentView;
using Cx = ui::Context<DocumentView>;
namespace fixture = shared::fixture;

// "Before ", a choice point of three takes showing "one", " after ", a choice point of one take
// showing "solo", then " end".
class ViewCompareTest : public canvas::testing::ViewTest {
protected:
    void SetUp() override {
        // In the shown text "one" covers 7 to 10 and "solo" 17 to 21. The offsets in the tests
        // come from this.
        open(fixture::document_of({fixture::text("Before "), fixture::alt({"one", "two", "three"}),
                                   fixture::text(" after "), fixture::alt({"solo"}), fixture::text(" end")}));
        ASSERT_EQ(text(), "Before one after solo end");
    }
    // A closed column reads as "(closed)", so one comparison checks both that the column is open
    // and what it shows.
    std::string second_text() { return view().second() ? view().second()->shown->text : "(closed)"; }
    // Presses inside the second column, `x` px into its text.
    void press_in_second(float x) {
        // Needs an open second column, since its geometry is read unchecked. Five pixels below the
        // top falls in the first line.
        const auto area = view().geometry().second->area;
        act([&](DocumentView& v, Cx& cx) { v.place_caret_at({area.origin.x + x, area.origin.y + 5}, window(), cx); });
    }
};

TEST_F(ViewCompareTest, CompareShowsTheFirstTakeNotInUseAndCompareAgainCloses) {
    place(8);
    clear_events();
    act([](DocumentView& v, Cx& cx) { EXPECT_TRUE(v.compare(cx)); });
    EXPECT_EQ(second_text(), "Before two after solo end");
    EXPECT_EQ(std::ranges::count(events, ViewEvent::CompareOpened), 1);
    ASSERT_TRUE(view().geometry().second);

    press_in_second(75);
    EXPECT_EQ(view().column().kind, ColumnKind::Second);
    act([](DocumentView& v, Cx& cx) { v.compare(cx); });
    EXPECT_EQ(second_text(), "(closed)");
    EXPECT_EQ(view().column().kind, ColumnKind::Main);
    // The caret was in the column that closed. It comes back in the main column at 7, where the
    // choice point starts.
    EXPECT_EQ(caret(), 7u);
}

TEST_F(ViewCompareTest, CompareOutsideAChoicePointOrAtOneTakeDoesNothing) {
    // Offset 2 is plain text and 19 is inside "solo", which has no other take to show.
    for (uint64_t at : {2u, 19u}) {
        place(at);
        clear_events();
        act([](DocumentView& v, Cx& cx) { EXPECT_FALSE(v.compare(cx)); });
        EXPECT_EQ(second_text(), "(closed)");
        EXPECT_TRUE(events.empty());
    }
}

TEST_F(ViewCompareTest, TheSecondColumnFollowsTheCaretIntoAnotherChoicePoint) {
    place(8);
    act([](DocumentView& v, Cx& cx) { v.compare(cx); });
    // Plain text leaves the comparison as it was. Offset 19 below is in another choice point, and
    // as that one has a single take, the column closes.
    place(2);
    EXPECT_EQ(second_text(), "Before two after solo end");
    place(19);
    EXPECT_EQ(second_text(), "(closed)");
}

TEST_F(ViewCompareTest, SelectingTheComparedTakeKeepsTheCaretWhereItWas) {
    place(2);
    place(8);
    act([](DocumentView& v, Cx& cx) { v.compare(cx); });
    // The caret is now outside the choice point, so the take to select comes from the open
    // comparison.
    place(3);
    act([](DocumentView& v, Cx& cx) { v.select_compared_take(cx); });
    EXPECT_EQ(text(), "Before two after solo end");
    EXPECT_EQ(second_text(), "(closed)");
    EXPECT_EQ(caret(), 3u);
}

TEST_F(ViewCompareTest, TheInputMethodComposesInTheColumnTheCaretIsIn) {
    place(8);
    act([](DocumentView& v, Cx& cx) { v.compare(cx); });
    press_in_second(75);
    ASSERT_EQ(view().column().kind, ColumnKind::Second);
    // Replaces "two" at 7 to 10 in the second column, while the main column keeps "one". The
    // marked range and the input text are then read from the second column too.
    act([](DocumentView& v, Cx& cx) { v.compose_text(ui::ByteRange{7, 10}, "2", std::nullopt, cx); });
    EXPECT_EQ(text(), "Before one after solo end");
    EXPECT_EQ(second_text(), "Before 2 after solo end");
    EXPECT_EQ(view().input_marked_range(), (ui::ByteRange{7, 8}));
    EXPECT_EQ(view().input_text({7, 8}).first, "2");
    // With no range given, the typed text replaces the marked "2" and ends the composition.
    act([](DocumentView& v, Cx& cx) { v.type_text(std::nullopt, "x", cx); });
    EXPECT_EQ(second_text(), "Before x after solo end");
    EXPECT_FALSE(view().marked_range());
}

TEST_F(ViewCompareTest, ARefreshWithoutAnEditKeepsTheSameTextAndReportsAnEmptyBatch) {
    const auto before = view().shown();
    clear_events();
    act([](DocumentView& v, Cx& cx) { v.refresh(cx); });
    EXPECT_EQ(view().shown(), before);
    ASSERT_EQ(changes.size(), 1u);
    const auto& changed = std::get<DocumentChanged>(changes[0]);
    // The refresh is still reported once, with a batch that is present but counts no edits.
    ASSERT_TRUE(changed.batch);
    EXPECT_EQ(changed.batch->count, 0u);
}

TEST_F(ViewCompareTest, AnEditMadeOutsideTheViewShowsAfterTheNextRefresh) {
    // The edit goes straight to the session, so the shown text stays as it was until refresh reads
    // the session again.
    act([](DocumentView& v, Cx&) { ASSERT_TRUE(v.session().insert_text(0, 0, "So. ")); });
    EXPECT_EQ(text(), "Before one after solo end");
    act([](DocumentView& v, Cx& cx) { v.refresh(cx); });
    EXPECT_EQ(text(), "So. Before one after solo end");
}

}  // namespace PENLOFT_FILE_LOCAL
