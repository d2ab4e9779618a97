/*
 * Checks how the body of a shell window is divided between the document, the outline, the side
 * panes and the history pane. The splits nest from the outside in as window, shell,
 * penloft-and-comments, and each is drawn only while a pane needs it. Tests change the shell or
 * drag a split, let pending events run, then read sizes from a recorded frame or from the split's
 * state. A frame is drawn before the first drag, so the split has been fitted to its room by then.
 */
#include <gtest/gtest.h>

#include "penloft/app/view_state/store.h"
#include "shell_fixture.h"
#include "ui/window/frame_record.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

class BodyLayoutTest : public ShellTest {
protected:
    // A frame of the window, its record kept.
    const ui::FrameRecord& frame(const shell::DocumentWindow& entry) {
        ui::Window& window = window_of(entry);
        // Recording has to be on before the draws, since the record is dereferenced below without
        // a check.
        window.record_frames(true);
        // The splits hear their room in one frame and fit their panels in the next.
        window.draw();
        run_events();
        window.draw();
        return *window.frame_record();
    }
    template <class F>
    void on_shell(const shell::DocumentWindow& entry, F f) {
        with_shell(entry, [&](shell::Shell& shell, ui::Window& window,
                              ui::Context<shell::Shell>& cx) { f(shell, window, cx); });
        run_events();
    }
    // Drags the handle after the first panel of `split` by `delta` pixels.
    void drag(const ui::Entity<ui::PanelGroupState>& split, float delta) {
        split.update(app(), [&](ui::PanelGroupState& state, ui::Context<ui::PanelGroupState>& cx) {
            // A delta of 120 runs from 500 to 620 and widens the first panel; a negative delta
            // narrows it.
            state.begin_drag(0, 500);
            state.drag_to(500 + delta, cx);
            state.end_drag();
        });
        run_events();
    }
};

TEST_F(BodyLayoutTest, ANewWindowShowsTheOutlineBesideTheDocumentAbove28PxOfStatusBar) {
    const auto entry = open_untitled();
    const ui::FrameRecord& record = frame(entry);
    EXPECT_EQ(window_of(entry).viewport_size(), (ui::Size{1100, 760}));
    EXPECT_EQ(record.bounds_of("status-bar")->size.height, 28);
    EXPECT_EQ(record.bounds_of("outline-pane")->size.width, 280);
    EXPECT_TRUE(record.holds("shell", "outline-pane"));
    EXPECT_TRUE(record.holds("shell", "penloft-pane"));
    // The splits for the comments and the history are not built while those panes are hidden, so
    // the shell split holds the document pane.
    EXPECT_FALSE(record.find("penloft-and-comments"));
    EXPECT_FALSE(record.find("window"));
}

TEST_F(BodyLayoutTest, WithEveryPaneHiddenTheBodyIsTheBareDocumentPane) {
    const auto entry = open_untitled();
    on_shell(entry, [](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        shell.toggle_outline(window, cx);
    });
    const ui::FrameRecord& record = frame(entry);
    EXPECT_TRUE(record.find("penloft-pane"));
    for (const char* id : {"shell", "penloft-and-comments", "window", "outline-pane"}) {
        EXPECT_FALSE(record.find(id)) << id;
    }
}

TEST_F(BodyLayoutTest, EachShownPaneBringsItsSplitAndItsPlace) {
    const auto entry = open_untitled();
    on_shell(entry, [](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        shell.show_history(window, cx);
        shell.show_comments(cx);
    });
    const ui::FrameRecord& record = frame(entry);
    EXPECT_TRUE(record.holds("window", "shell"));
    EXPECT_TRUE(record.holds("window", "history-pane"));
    EXPECT_TRUE(record.holds("shell", "penloft-and-comments"));
    EXPECT_TRUE(record.holds("penloft-and-comments", "comments-pane"));
    EXPECT_EQ(record.bounds_of("comments-pane")->size.width, 280);
    EXPECT_EQ(record.bounds_of("outline-pane")->size.width, 280);

    // The export pane takes the place of the comments pane, which leaves the frame, and gets the
    // same 280 px.
    on_shell(entry, [](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        shell.show_export_pane(window, cx);
    });
    const ui::FrameRecord& swapped = frame(entry);
    EXPECT_FALSE(swapped.find("comments-pane"));
    EXPECT_EQ(swapped.bounds_of("export-pane")->size.width, 280);
}

TEST_F(BodyLayoutTest, DraggedPanesStopAtTheirBounds) {
    const auto entry = open_untitled();
    on_shell(entry, [](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        shell.show_history(window, cx);
        shell.show_comments(cx);
    });
    (void)frame(entry);
    const shell::Shell& shell = shell_of(entry);
    struct Case {
        const char* split;
        const ui::Entity<ui::PanelGroupState>* state;
        size_t panel;
        float least;
        float greatest;
    };
    // The outline stops at half of the 1,100 px window; the history pane leaves 182 px above.
    const Case cases[] = {
        {"shell", &shell.outline_split(), 0, 160, 550},
        {"penloft-and-comments", &shell.side_split(), 1, 160, 420},
        {"window", &shell.history_split(), 1, 120, 760 - 34 - 28 - 120},
    };
    // The cases share one window and nothing resets it between them. The first ends with the
    // outline at 550 px, which leaves at most 550 px for the split with the comments, so the order
    // of the cases is part of the setup.
    for (const Case& c : cases) {
        // 5,000 px is more than the window measures either way, so each drag runs into a bound
        // wherever the last one ended.
        for (float delta : {-5000.0f, 5000.0f}) {
            drag(*c.state, delta);
            (void)frame(entry);
            const float size = c.state->read(app()).sizes()[c.panel];
            // A drag to the right widens the first panel and narrows the second.
            const bool widens = (delta > 0) == (c.panel == 0);
            // For the history pane, panel 1, a delta of -5000 gives false == false, so it grows to
            // 760 - 34 - 28 - 120 = 578 px; 5000 gives true == false, and it shrinks to 120.
            EXPECT_EQ(size, widens ? c.greatest : c.least) << c.split << " " << delta;
        }
    }
}

TEST_F(BodyLayoutTest, AResizedWindowGivesTheOutlineItsKeptWidthAgain) {
    const auto entry = open_untitled();
    (void)frame(entry);
    // 280 + 120 = 400 px. The drag changes the split but not the width the outline falls back to,
    // so resizing the window brings 280 px back.
    drag(shell_of(entry).outline_split(), 120);
    EXPECT_EQ(frame(entry).bounds_of("outline-pane")->size.width, 400);
    window_of(entry).platform_window().resize_content({1200, 760});
    run_events();
    EXPECT_EQ(frame(entry).bounds_of("outline-pane")->size.width, 280);
}

TEST_F(BodyLayoutTest, TheHistoryPaneHeightFitsThePathsWithinTheWindow) {
    const auto entry = open_untitled();
    struct Case {
        float content_height;
        std::optional<size_t> paths;
        bool timeline;
        float height;
    };
    // At 1,000 px each path adds 48 px to a base of 235, so three paths give 235 + 3 * 48 = 379,
    // and the timeline adds 36 to make 415. Ten paths would need 715 and are held at 500.
    const Case cases[] = {
        {1000, 3, false, 379},
        {1000, 10, false, 500},
        {1000, 3, true, 415},
        {250, std::nullopt, false, 121},
        {1000, 0, false, 235},
    };
    for (const Case& c : cases) {
        on_shell(entry, [&](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>&) {
            shell.set_history_map(c.paths, c.timeline);
        });
        EXPECT_EQ(shell_of(entry).history_pane_height(c.content_height), c.height)
            << c.content_height;
    }
}

TEST_F(BodyLayoutTest, DraggingTheHistorySplitKeepsItsHeightInTheViewState) {
    app().set_global(view_state::Store(std::nullopt, {}));
    const auto entry = open_untitled();
    on_shell(entry, [](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        shell.show_history(window, cx);
    });
    ui::Window& window = window_of(entry);
    window.draw();
    run_events();
    window.draw();
    // Fitting the split to the window keeps nothing.
    EXPECT_FALSE(shell_of(entry).pane_height());
    shell_of(entry).history_split().update(
        app(), [](ui::PanelGroupState& split, ui::Context<ui::PanelGroupState>& cx) {
            // Moving the handle from 300 to 250 takes 50 px from the panel above and gives them to
            // the history pane, panel 1.
            split.begin_drag(0, 300);
            split.drag_to(250, cx);
        });
    run_events();
    // The button comes up after the move was heard, as with a pointer.
    shell_of(entry).history_split().update(
        app(), [](ui::PanelGroupState& split, ui::Context<ui::PanelGroupState>&) {
            split.end_drag();
        });
    run_events();
    const auto kept = shell_of(entry).pane_height();
    ASSERT_TRUE(kept);
    EXPECT_EQ(shell_of(entry).history_split().read(app()).sizes()[1], *kept);
    // The same height must be in three places: the split's own size, the shell, and the view state
    // under the document's key.
    EXPECT_EQ(view_state::get(shell_of(entry).document().view_key(), app()).pane_height, kept);
    // A window opened on the same document later starts at that height.
    EXPECT_EQ(shell_of(entry).history_pane_height(760), *kept);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
