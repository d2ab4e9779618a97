#include <gtest/gtest.h>

#include "penloft/app/context_bar/bar.h"
#include "penloft/app/context_bar/row_source.h"
#include "shell_fixture.h"
#include "ui/window/frame_record.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using canvas::document::DocumentView;

class ContextBarWindowTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        app().set_global(context_bar::BarClock{[this] { return now_; }});
    }
    // Runs `f(DocumentView&, Context&, Window&)` on the window's document view.
    template <class F>
    void on_view(const shell::DocumentWindow& entry, F f) {
        with_shell(entry, [&](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>&) {
            shell.document_view().update(app(), [&](DocumentView& view, auto& vcx) {
                f(view, vcx, window);
            });
        });
        run_events();
    }
    // "one two three" with "two" forked into three takes, the caret in the fork and the
    // second take in use.
    shell::DocumentWindow window_in_fork() {
        const auto entry = open_untitled();
        type(entry, "one two three");
        on_view(entry, [](DocumentView& view, auto& cx, ui::Window& window) {
            view.session().move_caret(std::nullopt, 4, 7, true);
            view.fork(window, cx);
            view.session().move_caret(std::nullopt, 5, 5, true);
            view.fork(window, cx);
            view.cycle_take(-1, cx);
        });
        return entry;
    }
    const ui::FrameRecord& frame(const shell::DocumentWindow& entry) {
        ui::Window& window = window_of(entry);
        window.record_frames(true);
        window.draw();
        run_events();
        window.draw();
        return *window.frame_record();
    }
    std::chrono::steady_clock::time_point now_{};
};

TEST_F(ContextBarWindowTest, AForkOfThreeTakesShowsTheBarAboveRoomKeptBelowTheText) {
    const auto entry = window_in_fork();
    const ui::FrameRecord& record = frame(entry);
    ASSERT_TRUE(record.find("context-bar"));
    EXPECT_TRUE(record.holds("penloft-pane", "context-bar"));
    EXPECT_TRUE(record.holds("context-bar", "context-bar-previous-take"));
    EXPECT_TRUE(record.holds("context-bar", "context-bar-count"));
    // The count reads "2 of 3" where the frame drew it.
    const ui::AccessNode* count = ui::find_accessible(window_of(entry).access_tree(),
                                                      ui::AccessRole::label, "2 of 3");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->bounds, *record.bounds_of("context-bar-count"));
    EXPECT_EQ(shell_of(entry).document_view().read(app()).bottom_inset(), 44);
    EXPECT_FALSE(record.find("status-hint"));
    // Floating 12 px above the pane's bottom, centred on it.
    const ui::Bounds pane = *record.bounds_of("penloft-pane");
    const ui::Bounds bar = *record.bounds_of("context-bar");
    EXPECT_EQ(bar.bottom(), pane.bottom() - 12);
    EXPECT_NEAR(bar.origin.x + bar.size.width / 2, pane.origin.x + pane.size.width / 2, 1);
}

// Add Take is offered only for a selection that can become a take: one crossing a fork's edge
// cannot.
TEST_F(ContextBarWindowTest, AddTakeIsEnabledOnlyForASelectionThatCanBecomeATake) {
    struct Case {
        uint64_t anchor, head;
        context_bar::RowMode mode;
        bool add_take;
    };
    // "one two three" with "two" (4..7) a choice point.
    const Case cases[] = {
        {0, 3, context_bar::RowMode::Selection, true},
        {5, 6, context_bar::RowMode::Fork, true},
        {2, 6, context_bar::RowMode::Fork, false},
        {5, 9, context_bar::RowMode::Selection, false},
        {5, 5, context_bar::RowMode::Fork, true},
    };
    const auto entry = open_untitled();
    type(entry, "one two three");
    on_view(entry, [](DocumentView& view, auto& cx, ui::Window& window) {
        view.session().move_caret(std::nullopt, 4, 7, true);
        view.fork(window, cx);
    });
    for (const Case& c : cases) {
        on_view(entry, [&](DocumentView& view, auto&, ui::Window&) {
            view.session().move_caret(std::nullopt, c.anchor, c.head, true);
            const auto state = context_bar::row_state(view);
            ASSERT_TRUE(state) << c.anchor << ".." << c.head;
            EXPECT_EQ(state->mode, c.mode) << c.anchor << ".." << c.head;
            EXPECT_EQ(state->flag, c.add_take) << c.anchor << ".." << c.head;
        });
    }
}

TEST_F(ContextBarWindowTest, TheBarOutlivesItsRowByItsHoldAndFade) {
    struct Case {
        bool reduced;
        // Still drawn this long after the caret left the fork; gone at `gone`.
        int last_shown_ms;
        int gone_ms;
    };
    for (const Case c : {Case{false, 299, 300}, Case{true, 199, 200}}) {
        platform_->reduced = c.reduced;
        const auto entry = window_in_fork();
        EXPECT_TRUE(frame(entry).find("context-bar")) << c.reduced;
        const auto left_at = now_;
        on_view(entry, [](DocumentView& view, auto&, ui::Window&) {
            view.session().move_caret(std::nullopt, 0, 0, true);
        });
        EXPECT_TRUE(frame(entry).find("context-bar")) << c.reduced;
        // The room below the text goes with the row, at once.
        EXPECT_EQ(shell_of(entry).document_view().read(app()).bottom_inset(), 0);
        now_ = left_at + std::chrono::milliseconds(c.last_shown_ms);
        EXPECT_TRUE(frame(entry).find("context-bar")) << c.reduced;
        now_ = left_at + std::chrono::milliseconds(c.gone_ms);
        EXPECT_FALSE(frame(entry).find("context-bar")) << c.reduced;
    }
}

TEST_F(ContextBarWindowTest, TheStatusHintNamesTheKeysOfThePartThatHoldsTheKeyboard) {
    const auto entry = open_untitled();
    type(entry, "one two three");
    // Plain text offers nothing.
    EXPECT_FALSE(frame(entry).find("status-hint"));
    on_view(entry, [](DocumentView& view, auto&, ui::Window&) {
        view.session().move_caret(std::nullopt, 4, 7, true);
    });
    // A selection gives the bar its Add Take, so the hint stays empty.
    EXPECT_TRUE(frame(entry).find("context-bar"));
    EXPECT_FALSE(frame(entry).find("status-hint"));
    // The history pane's keys while it holds the keyboard; its caption needs no key.
    with_shell(entry, [](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        shell.show_history(window, cx);
    });
    (void)frame(entry);
    with_shell(entry, [](shell::Shell& shell, ui::Window& window, ui::Context<shell::Shell>& cx) {
        EXPECT_EQ(shell.keyboard_holder(window, cx.app()), shell::KeyboardHolder::History);
        const auto hint = shell.status_hint(window, cx.app());
        ASSERT_TRUE(hint);
        EXPECT_NE(hint->find("hold Space to pan"), std::string::npos) << *hint;
    });
    EXPECT_TRUE(frame(entry).find("status-hint"));
    // A message takes the hint's place.
    with_shell(entry, [](shell::Shell& shell, ui::Window&, ui::Context<shell::Shell>& cx) {
        shell.report_problem("could not save", cx);
    });
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(frame(entry).find("status-hint"));
    (void)::testing::internal::GetCapturedStderr();
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
