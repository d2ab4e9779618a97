/*
 * Drives a find bar over a document view with key presses and clicks on named controls, then
 * checks the match label, the announced queries, the text and the selection. Tests on the fixture
 * call open_text() first, since the helpers read the bar and the view through the host it creates.
 * The bar holds the needle, the toggles and the replace row, while the view holds the session with
 * the selection and the query being shown. Closing the bar ends the view's query but keeps the
 * needle, which find next and reopening rely on.
 */
#include <gtest/gtest.h>

#include "tests/app/find_bar/find_host.h"
#include "tests/app/support/pane_window.h"
#include "ui/examples/pixel_check.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using find_bar::count_label;
using find_bar::FindBar;

TEST(FindCountLabel, ReadsTheCountAndTheCurrentMatch) {
    struct Case {
        size_t needle;
        uint64_t count;
        std::optional<uint64_t> current;
        std::optional<std::string> label;
    };
    // The current match counts from 0, so 2 of 12 reads "3 of 12". An empty needle gives no label
    // even with a count of 12, and a count without a current match is given alone, singular for 1.
    const Case cases[] = {
        {0, 12, 2, std::nullopt},        {3, 0, std::nullopt, "no matches"},
        {3, 12, 2, "3 of 12"},           {3, 1, 0, "1 of 1"},
        {3, 1, std::nullopt, "1 match"}, {3, 12, std::nullopt, "12 matches"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(count_label(c.needle, c.count, c.current), c.label) << c.needle << " " << c.count;
    }
}

class FindBarTest : public PaneWindowTest {
protected:
    // A second call in the same test replaces the host, and with it the bar, the needle and the
    // document, so looped cases start afresh.
    void open_text(const std::vector<std::string>& paragraphs) {
        open([&](ui::Window& window, ui::App& app) {
            host_ =
                FindHost::open(shared::fixture::document_from_paragraphs(paragraphs), window, app);
        });
    }
    const FindHost& host() { return host_->read(app()); }
    const FindBar& bar() { return host().find.bar.read(app()); }
    const canvas::document::DocumentView& view() { return host().view.read(app()); }
    std::string text() { return view().main_text()->text; }
    std::string needle() { return bar().needle_input().read(app()).text(); }
    // The label is worked out from the bar's state with the same function that the first test
    // checks; it is not read from the drawn window.
    std::optional<std::string> label() {
        return count_label(needle().size(), bar().match_count(), bar().current_match());
    }
    bool needle_focused() {
        return bar().needle_input().read(app()).focus_handle().is_focused(window().focus());
    }
    // Given `extend_to`, the second move keeps the anchor at `offset` and moves only the head, so
    // place_caret(4, 9) selects chars 4 to 9. The frame lets the window catch up before the next
    // key.
    void place_caret(uint64_t offset, std::optional<uint64_t> extend_to = std::nullopt) {
        host().view.update(app(), [&](canvas::document::DocumentView& shown, auto& cx) {
            shown.move_caret_to(offset, true, false, true, cx);
            if (extend_to) shown.move_caret_to(*extend_to, true, true, true, cx);
        });
        frame();
    }
    // A bare caret counts as no selection. The ends are put in order, so a selection made
    // backwards compares equal to one made forwards.
    std::optional<std::pair<uint64_t, uint64_t>> selection() {
        const auto& selected = view().session().selection();
        if (!selected || selected->anchor == selected->head) return std::nullopt;
        return std::pair{std::min(selected->anchor, selected->head),
                         std::max(selected->anchor, selected->head)};
    }
    // Announced queries, in order.
    void watch_announcements() {
        // Clearing here makes the list hold only what is announced from this call on. The
        // subscription is to the current host's bar, so this has to follow open_text().
        announced_.clear();
        watch_ = app().subscribe<find_bar::FindBarEvent>(
            host().find.bar,
            [this](const ui::Entity<FindBar>&, const find_bar::FindBarEvent& event, ui::App&) {
                if (const auto* changed = std::get_if<find_bar::QueryChanged>(&event))
                    announced_.push_back(changed->query.needle);
            });
    }

    std::optional<ui::Entity<FindHost>> host_;
    std::vector<std::string> announced_;
    // Declared last, so it is destroyed first, while `announced_` and the host still exist for its
    // callback.
    ui::Subscription watch_;
};

TEST_F(FindBarTest, TypingAnnouncesEachNewNeedleAndNothingWhenTheTextStaysTheSame) {
    open_text({"The cat sat."});
    press(ctrl(Qt::Key_F));
    ASSERT_TRUE(host().find.open);
    ASSERT_TRUE(needle_focused());
    watch_announcements();
    type("cat");
    EXPECT_EQ(announced_, (std::vector<std::string>{"c", "ca", "cat"}));
    // This selects the last "t", and typing "t" over it leaves the needle as "cat". The input was
    // edited but its text is the same, so the count of announcements stays at 3.
    press(shift(Qt::Key_Left));
    type("t");
    EXPECT_EQ(announced_.size(), 3u);
    EXPECT_EQ(label(), "1 of 1");
}

TEST_F(FindBarTest, CaseAndWholeWordTogglesNarrowTheMatches) {
    // "Cat", "cat" in "cat's", "CAT", "cat" in "scatter" and twice in "catcat".
    open_text({"Cat, cat's CAT scatter catcat."});
    press(ctrl(Qt::Key_F));
    type("cat");
    struct Case {
        bool case_sensitive;
        bool whole_word;
        uint64_t matches;
    };
    // Matching case drops "Cat" and "CAT", leaving 6 - 2 = 4. Whole word keeps only those two,
    // since "cat's" counts as one word. Both together leave nothing.
    const Case cases[] = {{false, false, 6}, {true, false, 4}, {false, true, 2}, {true, true, 0}};
    for (const Case& c : cases) {
        // A click flips a toggle, so it is made only when the state differs from the case. The
        // toggles carry over from one case to the next.
        if (bar().case_sensitive() != c.case_sensitive) {
            ASSERT_TRUE(click(ui::AccessRole::button, "Case Sensitive"));
        }
        if (bar().whole_word() != c.whole_word) {
            ASSERT_TRUE(click(ui::AccessRole::button, "Whole Word"));
        }
        EXPECT_EQ(bar().match_count(), c.matches) << c.case_sensitive << c.whole_word;
    }
    EXPECT_EQ(label(), "no matches");
}

TEST_F(FindBarTest, AnEmptyNeedleShowsNoLabelAndTogglingLeavesTheViewWithoutAQuery) {
    open_text({"The cat sat."});
    press(ctrl(Qt::Key_F));
    EXPECT_EQ(label(), std::nullopt);
    watch_announcements();
    // The toggle still announces a query, with an empty needle, and the view must treat that as no
    // query at all.
    ASSERT_TRUE(click(ui::AccessRole::button, "Case Sensitive"));
    EXPECT_EQ(announced_, (std::vector<std::string>{""}));
    EXPECT_EQ(view().find().status, canvas::document::FindStatus::Closed);
    EXPECT_EQ(label(), std::nullopt);
}

TEST_F(FindBarTest, NextAndPreviousWrapRoundTheMatches) {
    open_text({"a b a b a b a b a"});
    press(ctrl(Qt::Key_F));
    type("a");
    EXPECT_EQ(label(), "1 of 5");
    // The first match is current after typing, so going back from it wraps to the fifth, and
    // Return then wraps forward to the first.
    press(shift(Qt::Key_Return));
    EXPECT_EQ(label(), "5 of 5");
    press({Qt::Key_Return});
    EXPECT_EQ(label(), "1 of 5");
    ASSERT_TRUE(click(ui::AccessRole::button, "Next Match"));
    EXPECT_EQ(label(), "2 of 5");
    ASSERT_TRUE(click(ui::AccessRole::button, "Previous Match"));
    // From the second match the two clicks go to the first and then wrap to the fifth.
    ASSERT_TRUE(click(ui::AccessRole::button, "Previous Match"));
    EXPECT_EQ(label(), "5 of 5");
    // The document's selection stays where it was while the bar is open.
    EXPECT_EQ(selection(), std::nullopt);
}

TEST_F(FindBarTest, WithTheBarClosedFindNextSelectsTheMatchAfterTheCaret) {
    // "cat" at chars 5 and 20.
    struct Case {
        uint64_t caret;
        bool forward;
        std::pair<uint64_t, uint64_t> selected;
    };
    // From 25 no match follows, so the search wraps to the first one. From 23, the end of the
    // second match, going back gives the first and not the one just behind the caret.
    const Case cases[] = {
        {8, true, {20, 23}}, {0, true, {20, 23}}, {25, true, {5, 8}}, {23, false, {5, 8}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caret);
        open_text({"Here cat sat on the cat mat."});
        press(ctrl(Qt::Key_F));
        type("cat");
        // Escape keeps the needle but also selects the current match, so the caret has to be
        // placed after it.
        press({Qt::Key_Escape});
        ASSERT_FALSE(host().find.open);
        place_caret(c.caret);
        press(c.forward ? ctrl(Qt::Key_G)
                        : Key{Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier});
        EXPECT_EQ(selection(), c.selected);
        EXPECT_EQ(view().find().status, canvas::document::FindStatus::Closed);
        EXPECT_EQ(host().notice, std::nullopt);
    }
}

TEST_F(FindBarTest, FindNextWithNothingToFindSaysSo) {
    open_text({"Here cat sat."});
    // The bar was never opened and no needle was set, so the command can only leave a notice.
    press(ctrl(Qt::Key_G));
    EXPECT_EQ(host().notice, "nothing to find");
    EXPECT_EQ(selection(), std::nullopt);
}

TEST_F(FindBarTest, ReplaceAllThenOneUndoFromTheNeedleRestoresTheText) {
    open_text({"a banana and a cat"});
    press({Qt::Key_H, Qt::ControlModifier});
    ASSERT_TRUE(host().find.open);
    ASSERT_TRUE(bar().replace_row_open());
    type("a");
    ASSERT_TRUE(click(ui::AccessRole::text_input, "Replace With"));
    type("aa");
    ASSERT_TRUE(click(ui::AccessRole::button, "Replace All"));
    // Each "a" of the original text is doubled once; the inserted letters are not searched again,
    // or the replacing would not end.
    EXPECT_EQ(text(), "aa baanaanaa aand aa caat");
    ASSERT_TRUE(click(ui::AccessRole::text_input, "Find"));
    // The keyboard is in the needle input, yet undo goes to the document. One step takes back all
    // seven replacements, and the needle's own text is untouched.
    press(ctrl(Qt::Key_Z));
    EXPECT_EQ(text(), "a banana and a cat");
    EXPECT_EQ(needle(), "a");
}

TEST_F(FindBarTest, ReplacingTheLastMatchMakesTheOneBeforeCurrent) {
    open_text({"one two one two one"});
    press({Qt::Key_H, Qt::ControlModifier});
    type("one");
    press(shift(Qt::Key_Return));
    ASSERT_EQ(label(), "3 of 3");
    ASSERT_TRUE(click(ui::AccessRole::text_input, "Replace With"));
    type("x");
    // Return in the replacement input replaces the current match. The third was the last, so the
    // current one becomes the second of the two left and does not wrap to the first.
    press({Qt::Key_Return});
    EXPECT_EQ(text(), "one two one two x");
    EXPECT_EQ(label(), "2 of 2");
}

TEST_F(FindBarTest, EscapeSelectsTheCurrentMatchAndGivesTheKeyboardBack) {
    open_text({"a b a b a"});
    press(ctrl(Qt::Key_F));
    type("a");
    press({Qt::Key_Return});
    ASSERT_EQ(label(), "2 of 3");
    press({Qt::Key_Escape});
    EXPECT_FALSE(host().find.open);
    // The matches lie at 0, 4 and 8, and Return moved to the second, so Escape selects chars 4 to
    // 5.
    EXPECT_EQ(selection(), (std::pair<uint64_t, uint64_t>{4, 5}));
    EXPECT_TRUE(view().focus_handle().is_focused(window().focus()));
    EXPECT_EQ(view().find().status, canvas::document::FindStatus::Closed);
}

TEST_F(FindBarTest, OpeningTakesTheSelectionAndKeepsTheNeedleWhenItIsAlreadyFound) {
    open_text({"red green red"});
    place_caret(4, 9);
    press(ctrl(Qt::Key_F));
    EXPECT_EQ(needle(), "green");
    EXPECT_EQ(label(), "1 of 1");
    // Open again over the same words: nothing is announced anew.
    watch_announcements();
    press(ctrl(Qt::Key_F));
    EXPECT_TRUE(announced_.empty());
    // Another word selected while open becomes the needle.
    place_caret(0, 3);
    press(ctrl(Qt::Key_F));
    EXPECT_EQ(needle(), "red");
    EXPECT_EQ(label(), "1 of 2");
    // Closed, then opened with nothing selected: the needle comes back into force.
    press({Qt::Key_Escape});
    // Escape has just selected the current match. Moving the caret to 13, the end of the text,
    // leaves nothing selected, so the needle can only come from the bar.
    place_caret(13);
    press(ctrl(Qt::Key_F));
    EXPECT_EQ(needle(), "red");
    EXPECT_EQ(bar().match_count(), 2u);
}

TEST_F(FindBarTest, FindHidesTheReplaceRowFromClosedAndFindAndReplaceShowsIt) {
    open_text({"red green red"});
    press({Qt::Key_H, Qt::ControlModifier});
    // One button is the toggle that shows the row and the other, in the row, does the replacing.
    // With the row hidden only the toggle is left.
    EXPECT_EQ(count(ui::AccessRole::button, "Replace"), 2u);
    EXPECT_NE(find(ui::AccessRole::button, "Replace All"), nullptr);
    // Find while open leaves the row.
    press(ctrl(Qt::Key_F));
    EXPECT_TRUE(bar().replace_row_open());
    press({Qt::Key_Escape});
    press(ctrl(Qt::Key_F));
    EXPECT_FALSE(bar().replace_row_open());
    EXPECT_EQ(count(ui::AccessRole::button, "Replace"), 1u);
    EXPECT_EQ(find(ui::AccessRole::button, "Replace All"), nullptr);
    EXPECT_EQ(find(ui::AccessRole::text_input, "Replace With"), nullptr);
    // The toggle shows it, and hiding it again puts the keyboard in the needle.
    ASSERT_TRUE(click(ui::AccessRole::button, "Replace"));
    ASSERT_TRUE(click(ui::AccessRole::text_input, "Replace With"));
    ASSERT_FALSE(needle_focused());
    ASSERT_TRUE(find(ui::AccessRole::button, "Replace") != nullptr);
    // Both buttons are named "Replace" while the row is open, so a name alone does not single out
    // the toggle. The command is run on the bar instead, and a frame is then needed to bring the
    // window up to date.
    host().find.bar.update(app(), [&](FindBar& shown, ui::Context<FindBar>& cx) {
        shown.run(find_bar::FindBarCommand::ReplaceRow, window(), cx);
    });
    frame();
    EXPECT_FALSE(bar().replace_row_open());
    EXPECT_TRUE(needle_focused());
}

TEST_F(FindBarTest, UseSelectionForFindSetsTheNeedleQuietlyWhileClosed) {
    open_text({"red green red"});
    place_caret(0, 3);
    watch_announcements();
    press(ctrl(Qt::Key_E));
    EXPECT_EQ(needle(), "red");
    // The needle is set without an announcement, so the view starts no query while the bar is
    // closed.
    EXPECT_TRUE(announced_.empty());
    EXPECT_EQ(view().find().status, canvas::document::FindStatus::Closed);
    place_caret(13);
    // From 13 there is no later "red", so the search wraps to the one at 0. This shows that the
    // quietly set needle is the one used.
    press(ctrl(Qt::Key_G));
    EXPECT_EQ(selection(), (std::pair<uint64_t, uint64_t>{0, 3}));
}

TEST_F(FindBarTest, TheBarIsDrawnInItsColoursLightAndDark) {
    for (const bool dark : {false, true}) {
        open_text({"The cat sat on the mat with another cat."});
        set_dark(dark);
        // The theme and the document view each have their own dark setting, so both are set for
        // the picture to match.
        host().view.update(app(), [&](canvas::document::DocumentView& shown, auto& cx) {
            shown.set_dark_appearance(dark, cx);
        });
        press(ctrl(Qt::Key_F));
        type("cat");
        ASSERT_TRUE(click(ui::AccessRole::button, "Case Sensitive"));
        // This opens the replace row, without which there would be no gap between two rows to
        // sample below.
        press({Qt::Key_H, Qt::ControlModifier});
        const std::string name = std::string("find-bar-") + (dark ? "dark" : "light") + ".png";
        const ui::ImageData image = picture(name);
        ASSERT_GT(image.width, 0);
        const ui::Theme& theme = ui::theme(app());
        // Between the two rows, at the right: the bar's own background.
        const ui::AccessNode* needle_node = find(ui::AccessRole::text_input, "Find");
        ASSERT_NE(needle_node, nullptr);
        // The sample lies 2 below the bottom of the needle input and 3 in from the left edge of
        // the picture.
        const int gap_y =
            static_cast<int>(needle_node->bounds.origin.y + needle_node->bounds.size.height + 2);
        EXPECT_TRUE(examples::same_color(examples::pixel_at(image, 3, gap_y),
                                         theme.colors.title_bar_background))
            << name;
        // The case toggle is on: its corner is tinted violet over the input's field.
        const ui::AccessNode* toggle = find(ui::AccessRole::button, "Case Sensitive");
        ASSERT_NE(toggle, nullptr);
        const ui::Rgba tinted =
            examples::pixel_at(image, static_cast<int>(toggle->bounds.origin.x + 2),
                               static_cast<int>(toggle->bounds.origin.y + 2));
        EXPECT_FALSE(examples::same_color(tinted, theme.colors.background)) << name;
        // Both matches are lower case, so turning on the case toggle leaves the count at 2.
        EXPECT_EQ(label(), "1 of 2");
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
