/*
 * Checks what a DocumentView reports right after it is opened, before any input: the defaults over
 * an empty document, then the revision, text and checker state over two paragraphs. Neither test
 * changes the view after opening it, so the values come from opening alone.
 */
#include <gtest/gtest.h>

#include "tests/canvas/view_fixture.h"

namespace PENLOFT_FILE_LOCAL {

using namespace penloft;
using canvas::ColumnKind;
using canvas::document::FindStatus;

class ViewStateTest : public canvas::testing::ViewTest {};

TEST_F(ViewStateTest, AViewOverAnEmptyDocumentShowsNothingAndHasNothingOpen) {
    open(shared::fixture::document_of({}));
    const auto& view = this->view();
    EXPECT_EQ(view.shown()->text, "");
    EXPECT_FALSE(view.second());
    EXPECT_FALSE(view.stack());
    EXPECT_FALSE(view.popup());
    EXPECT_EQ(view.find().status, FindStatus::Closed);
    EXPECT_EQ(view.column().kind, ColumnKind::Main);
    EXPECT_TRUE(view.blink_phase());
    EXPECT_TRUE(view.affinity());
    EXPECT_TRUE(view.spelling());
    EXPECT_TRUE(view.geometry().fresh);
}

TEST_F(ViewStateTest, ConstructionRemembersTheSessionsRevisionAndText) {
    open_paragraphs({"One two", "three"});
    EXPECT_EQ(view().revision(), view().session().revision());
    EXPECT_EQ(text(), "One two\n\nthree");
    EXPECT_EQ(view().checker()->generation(), 0u);
    // The checker used here accepts even this misspelling.
    EXPECT_TRUE(view().checker()->check("Onne").empty());
}

}  // namespace PENLOFT_FILE_LOCAL
