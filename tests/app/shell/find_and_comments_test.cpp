/*
 * Drives the find bar and the Add Comment action through a document window and checks what the
 * window holds afterwards. Actions go in through one helper that draws, dispatches, runs the
 * events and draws again, so the checks read a settled window. The needle is written straight into
 * the bar's input, and results are read back from the bar, the document's session and the shell's
 * notice. The steps of the find test build on one another: the needle and selection left by one
 * are where the next begins, so their order matters.
 */
#include <gtest/gtest.h>

#include "penloft/app/actions/actions.h"
#include "penloft/canvas/actions/actions.h"
#include "shell_fixture.h"
#include "ui/kit/actions.h"
#include "ui/window/frame_record.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using canvas::document::DocumentView;

class FindAndCommentsTest : public ShellTest {
protected:
    void dispatch(const shell::DocumentWindow& entry, const ui::Action& action) {
        window_of(entry).draw();
        window_of(entry).dispatch_action(action);
        run_events();
        window_of(entry).draw();
    }
    // Puts the caret at `start` and stretches the selection to `end`. With equal offsets the
    // second move is left out, which leaves a bare caret.
    void select(const shell::DocumentWindow& entry, uint64_t start, uint64_t end) {
        shell_of(entry).document_view().update(app(), [&](DocumentView& view, auto& cx) {
            view.move_caret_to(start, true, false, true, cx);
            if (end != start) view.move_caret_to(end, true, true, true, cx);
        });
        run_events();
    }
    // Puts `text` into the needle as typing there does.
    void type_needle(const shell::DocumentWindow& entry, std::string_view text) {
        const auto needle = shell_of(entry).find().bar.read(app()).needle_input();
        needle.update(app(), [&](ui::InputState& input, auto& cx) {
            // The old needle is selected first, so the replacement, given no range of its own,
            // writes over it; an empty `text` clears the needle. This works with the bar closed
            // too, as the end of the find test does.
            input.select_all(cx);
            input.replace(std::nullopt, text, cx);
        });
        run_events();
    }
    std::optional<std::string> label(const shell::DocumentWindow& entry) {
        const find_bar::FindBar& bar = shell_of(entry).find().bar.read(app());
        return find_bar::count_label(bar.needle_input().read(app()).text().size(),
                                     bar.match_count(), bar.current_match());
    }
    // The anchor is where the selection began and the head may lie on either side of it, so the
    // two are put in order here. A bare caret counts as no selection.
    std::optional<std::pair<uint64_t, uint64_t>> selection(const shell::DocumentWindow& entry) {
        const auto& selected = shell_of(entry).document_view().read(app()).session().selection();
        if (!selected || selected->anchor == selected->head) return std::nullopt;
        return std::pair{std::min(selected->anchor, selected->head),
                         std::max(selected->anchor, selected->head)};
    }
    shell::KeyboardHolder holder(const shell::DocumentWindow& entry) {
        return shell_of(entry).keyboard_holder(window_of(entry), app());
    }
};

TEST_F(FindAndCommentsTest, TheWindowsFindBarFindsStepsAndClosesOnItsDocument) {
    const auto entry = open_untitled();
    // The two matches are at 2 to 5 and 12 to 15, the second ending where the text ends; the
    // selections expected below are these ranges.
    type(entry, "a cat and a cat");
    dispatch(entry, Find{});
    ASSERT_TRUE(shell_of(entry).find_bar_open());
    EXPECT_EQ(holder(entry), shell::KeyboardHolder::FindBar);
    // Recording is switched on before the draw whose frame is then looked at.
    window_of(entry).record_frames(true);
    window_of(entry).draw();
    EXPECT_TRUE(window_of(entry).frame_record()->holds("penloft-pane", "find-bar"));

    type_needle(entry, "cat");
    // The caret stands after both matches: the last is current.
    EXPECT_EQ(label(entry), "2 of 2");
    dispatch(entry, FindNext{});
    // Find Next goes round from the last match to the first.
    EXPECT_EQ(label(entry), "1 of 2");

    // Escape in the needle closes the bar on the current match.
    dispatch(entry, ui::Cancel{});
    EXPECT_FALSE(shell_of(entry).find_bar_open());
    EXPECT_EQ(selection(entry), (std::pair<uint64_t, uint64_t>{2, 5}));
    EXPECT_EQ(holder(entry), shell::KeyboardHolder::Document);

    // Closed, Find Next selects the next match and leaves nothing highlighted.
    dispatch(entry, FindNext{});
    // The needle outlives the bar, and the search goes on from the selection at 2 to 5.
    EXPECT_EQ(selection(entry), (std::pair<uint64_t, uint64_t>{12, 15}));
    EXPECT_EQ(shell_of(entry).document_view().read(app()).find().status,
              canvas::document::FindStatus::Closed);
    EXPECT_EQ(shell_of(entry).notice(), std::nullopt);

    // An empty needle leaves Find Previous nothing to look for, which the window says in a notice.
    type_needle(entry, "");
    dispatch(entry, FindPrevious{});
    EXPECT_EQ(shell_of(entry).notice(), "nothing to find");
}

TEST_F(FindAndCommentsTest, AddCommentShowsTheCommentsPaneWithTheKeyboardInANewComment) {
    const auto entry = open_untitled();
    type(entry, "The quick fox");
    // A bare caret gives a comment nothing to stand on, so the pane must not appear.
    select(entry, 4, 4);
    dispatch(entry, canvas::actions::AddComment{});
    EXPECT_NE(shell_of(entry).side_pane(), shell::SidePane::Comments);

    // The range 4 to 9 is "quick", and the new comment must be anchored to exactly these offsets.
    select(entry, 4, 9);
    dispatch(entry, canvas::actions::AddComment{});
    EXPECT_EQ(shell_of(entry).side_pane(), shell::SidePane::Comments);
    const auto& pane = shell_of(entry).comments_pane().read(app());
    ASSERT_TRUE(pane.new_comment().has_value());
    EXPECT_EQ(pane.new_comment()->anchor_start, 4u);
    EXPECT_EQ(pane.new_comment()->anchor_end, 9u);
    EXPECT_EQ(holder(entry), shell::KeyboardHolder::Comments);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
