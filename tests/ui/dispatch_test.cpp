/*
 * Checks how an action or a keystroke travels through a DispatchTree. The fixture builds one tree,
 * focuses the editor and logs where MoveLeft is heard; a test then picks a listener to stop at and
 * compares the log. dispatch() sends an action directly, while the later tests go through a
 * KeyDispatcher, which looks up bindings in a Keymap and may hold keystrokes back while a sequence
 * is unfinished. Tests that call target() themselves have to set path from the focus first.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input_test_actions.h"
#include "ui/input/key_dispatcher.h"

namespace ui::test_actions {
namespace PENLOFT_FILE_LOCAL {

// A window whose frame is Workspace > Pane > Editor, the editor holding a focus handle, with a
// listener of each level that writes where and in which phase it ran.
class ThreeLevelWindow : public ::testing::Test {
protected:
    // push_node opens a node inside the one still open, and listen() adds to the open node, so the
    // order of these calls is the shape of the tree. Two pops after the editor close it and the
    // pane, which makes the sidebar a second child of the workspace; the last two close the
    // sidebar and the workspace.
    void SetUp() override {
        workspace_node = tree.push_node(KeyContext("Workspace"), workspace.id());
        listen("workspace");
        pane_node = tree.push_node(KeyContext("Pane"));
        listen("pane");
        editor_node = tree.push_node(KeyContext("Editor"), editor.id(), true);
        listen("editor");
        tree.pop_node();
        tree.pop_node();
        sidebar_node = tree.push_node(KeyContext("Sidebar"), sidebar.id(), true);
        tree.pop_node();
        tree.pop_node();
        window_listeners.on<MoveLeft>(
            [this](const MoveLeft&, DispatchContext& cx) { record("window", cx); });
        app_listeners.on<MoveLeft>(
            [this](const MoveLeft&, DispatchContext& cx) { record("app", cx); });
        editor.focus(focus);
    }

    void listen(std::string name) {
        tree.on_action<MoveLeft>(
            [this, name](const MoveLeft&, DispatchContext& cx) { record(name, cx); });
    }

    // The two phases have opposite defaults: capture goes on unless a listener stops it, bubble
    // ends unless the listener calls propagate. So a name in stop_in_capture leads to a call, and
    // a name in stop_in_bubble to the lack of one.
    void record(const std::string& name, DispatchContext& cx) {
        const bool capture = cx.phase() == DispatchPhase::Capture;
        log.push_back((capture ? "capture " : "bubble ") + name);
        if (capture && name == stop_in_capture) cx.stop_propagation();
        if (!capture && name != stop_in_bubble) cx.propagate();
    }

    bool dispatch(const Action& action) {
        // Taken anew from the focus for this dispatch, so a test may move or blur the focus after
        // SetUp.
        path = tree.focus_path(focus.focused());
        return dispatch_action(action, target());
    }

    DispatchTarget target() const {
        return DispatchTarget{
            .tree = tree, .path = path, .window = &window_listeners, .app = &app_listeners};
    }

    FocusHandle workspace = FocusHandle::create();
    FocusHandle editor = FocusHandle::create();
    FocusHandle sidebar = FocusHandle::create();
    DispatchTree tree;
    DispatchTree::NodeId workspace_node = 0, pane_node = 0, editor_node = 0, sidebar_node = 0;
    WindowFocus focus;
    std::vector<DispatchTree::NodeId> path;
    ActionListeners window_listeners;
    ActionListeners app_listeners;
    std::string stop_in_capture;
    std::string stop_in_bubble;
    std::vector<std::string> log;
};

TEST_F(ThreeLevelWindow, CapturesFromTheRootThenBubblesToTheAppWhileListenersPropagate) {
    // False, because the bubble listeners all passed the action on and nobody took it.
    EXPECT_FALSE(dispatch(MoveLeft{}));
    const std::vector<std::string> expected = {
        "capture app",   "capture window", "capture workspace", "capture pane",  "capture editor",
        "bubble editor", "bubble pane",    "bubble workspace",  "bubble window", "bubble app",
    };
    EXPECT_EQ(log, expected);
}

TEST_F(ThreeLevelWindow, ABubbleListenerThatDoesNotPropagateEndsTheDispatch) {
    stop_in_bubble = "pane";
    EXPECT_TRUE(dispatch(MoveLeft{}));
    // Five captures, then the editor and the pane: 5 + 2 = 7, so index 5 is the first bubble
    // entry.
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[5], "bubble editor");
    EXPECT_EQ(log[6], "bubble pane");
}

TEST_F(ThreeLevelWindow, ACaptureListenerMayStopTheDispatch) {
    stop_in_capture = "pane";
    // Stopping in capture counts as handled, although no bubble listener ran.
    EXPECT_TRUE(dispatch(MoveLeft{}));
    const std::vector<std::string> expected = {"capture app", "capture window", "capture workspace",
                                               "capture pane"};
    EXPECT_EQ(log, expected);
}

TEST_F(ThreeLevelWindow, WindowAndAppListenersAnswerWhatNoElementTakes) {
    stop_in_bubble = "app";
    // Without focus the path is empty, so the tree's nodes drop out and the window and the app
    // remain.
    focus.blur();
    EXPECT_TRUE(dispatch(MoveLeft{}));
    const std::vector<std::string> expected = {"capture app", "capture window", "bubble window",
                                               "bubble app"};
    EXPECT_EQ(log, expected);
}

TEST_F(ThreeLevelWindow, OnlyListenersOfTheActionsTypeRun) {
    EXPECT_FALSE(dispatch(Save{}));
    EXPECT_TRUE(log.empty());
}

TEST_F(ThreeLevelWindow, ListenersOfOneElementRunInTheOrderAdded) {
    DispatchTree flat;
    std::vector<int> order;
    flat.push_node(KeyContext("Editor"), editor.id());
    flat.on_action<Save>([&](const Save&, DispatchContext& cx) {
        // The comma keeps both calls under the if, so the capture pass records nothing and goes on
        // by default.
        if (cx.phase() == DispatchPhase::Bubble) order.push_back(1), cx.propagate();
    });
    flat.on_action<Save>([&](const Save&, DispatchContext& cx) {
        if (cx.phase() == DispatchPhase::Bubble) order.push_back(2);
    });
    flat.pop_node();
    const std::vector<DispatchTree::NodeId> flat_path = flat.focus_path(editor.id());
    EXPECT_TRUE(dispatch_action(Save{}, DispatchTarget{.tree = flat, .path = flat_path}));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(ThreeLevelWindow, AListenerMayAddListenersWhileItRuns) {
    int added_ran = 0;
    app_listeners.on<Save>([&](const Save&, DispatchContext& cx) {
        if (cx.phase() == DispatchPhase::Capture) return;
        // A hundred additions would be enough to make a growing vector move its storage while the
        // dispatch is still walking it.
        for (int i = 0; i < 100; ++i) {
            app_listeners.on<Save>([&](const Save&, DispatchContext&) { ++added_ran; });
        }
        cx.propagate();
    });
    dispatch(Save{});
    EXPECT_EQ(added_ran, 0);
    dispatch(Save{});
    // The added listeners do not look at the phase, so the test asks for some runs, not for an
    // exact count.
    EXPECT_GT(added_ran, 0);
}

TEST_F(ThreeLevelWindow, FocusHandlesTellWhereTheFocusIs) {
    EXPECT_TRUE(editor.is_focused(focus));
    EXPECT_FALSE(workspace.is_focused(focus));
    // is_focused asks about the handle itself, contains_focused also about what lies below it in
    // the tree: the workspace is not focused, yet contains the editor.
    EXPECT_TRUE(editor.contains_focused(focus, tree));
    EXPECT_TRUE(workspace.contains_focused(focus, tree));
    EXPECT_FALSE(sidebar.contains_focused(focus, tree));
    EXPECT_EQ(tree.focus_path(focus.focused()),
              (std::vector<DispatchTree::NodeId>{workspace_node, pane_node, editor_node}));

    sidebar.focus(focus);
    EXPECT_FALSE(editor.contains_focused(focus, tree));
    EXPECT_TRUE(workspace.contains_focused(focus, tree));

    focus.blur();
    EXPECT_FALSE(sidebar.is_focused(focus));
    EXPECT_FALSE(workspace.contains_focused(focus, tree));
    EXPECT_TRUE(tree.focus_path(focus.focused()).empty());

    // A handle focused but absent from this frame's tree gives no path.
    const FocusHandle elsewhere = FocusHandle::create();
    elsewhere.focus(focus);
    EXPECT_TRUE(elsewhere.is_focused(focus));
    EXPECT_FALSE(elsewhere.contains_focused(focus, tree));
    EXPECT_TRUE(tree.focus_path(focus.focused()).empty());
    EXPECT_NE(elsewhere, editor);
}

TEST_F(ThreeLevelWindow, TheTabOrderListsTheTabStopsInElementOrder) {
    // A second root, as an overlay drawn after the window's tree: not inside the workspace.
    const FocusHandle popup = FocusHandle::create();
    tree.push_node(KeyContext("Popup"), popup.id(), true);
    tree.pop_node();
    // Focusable, but no tab stop: a container such as a pane.
    const FocusHandle pane = FocusHandle::create();
    tree.push_node(KeyContext("Pane"), pane.id());
    tree.pop_node();
    EXPECT_EQ(tree.tab_order(workspace.id()), (std::vector<FocusId>{editor.id(), sidebar.id()}));
    EXPECT_EQ(tree.tab_order(), (std::vector<FocusId>{editor.id(), sidebar.id(), popup.id()}));
    // The order covers what lies inside the given node, not the node itself, so the editor's is
    // empty though it is a tab stop.
    EXPECT_TRUE(tree.tab_order(editor.id()).empty());
    // An id that no node of the tree carries gives an empty order, not the order of the whole
    // tree.
    EXPECT_TRUE(tree.tab_order(FocusHandle::create().id()).empty());
}

TEST_F(ThreeLevelWindow, KeystrokesRunTheBindingInForceOnTheFocusPath) {
    Keymap keymap;
    keymap.bind({*KeyBinding::make("left", std::make_unique<MoveLeft>(), "Editor"),
                 *KeyBinding::make("left", std::make_unique<Save>(), "Sidebar")});
    KeyDispatcher dispatcher(keymap);
    path = tree.focus_path(focus.focused());
    EXPECT_EQ(dispatcher.dispatch_keystroke(*Keystroke::parse("left"), target()),
              KeyOutcome::Unhandled);
    // MoveLeft ran through all five listeners in both phases, 5 x 2 = 10, and was still passed on.
    EXPECT_EQ(log.size(), 10u);

    log.clear();
    stop_in_bubble = "editor";
    EXPECT_EQ(dispatcher.dispatch_keystroke(*Keystroke::parse("left"), target()),
              KeyOutcome::Handled);
    EXPECT_EQ(log.back(), "bubble editor");

    log.clear();
    EXPECT_EQ(dispatcher.dispatch_keystroke(*Keystroke::parse("right"), target()),
              KeyOutcome::Unhandled);
    EXPECT_TRUE(log.empty());
}

TEST_F(ThreeLevelWindow, AnActionPassedOnGivesWayToTheNextBindingOfTheKeystroke) {
    Keymap keymap;
    keymap.bind({*KeyBinding::make("tab", std::make_unique<Save>()),
                 *KeyBinding::make("tab", std::make_unique<MoveLeft>(), "Editor")});
    int saves = 0;
    window_listeners.on<Save>([&](const Save&, DispatchContext& cx) {
        // Not calling propagate() here is what makes the keystroke handled in the end. Counting in
        // bubble alone keeps the capture pass from doubling the number.
        if (cx.phase() == DispatchPhase::Bubble) ++saves;
    });
    KeyDispatcher dispatcher(keymap);
    path = tree.focus_path(focus.focused());
    // Matches no listener's name, so MoveLeft is passed on by all of them and Save gets its turn.
    stop_in_bubble = "none of them";
    EXPECT_EQ(dispatcher.dispatch_keystroke(*Keystroke::parse("tab"), target()),
              KeyOutcome::Handled);
    EXPECT_EQ(log.back(), "bubble app");
    EXPECT_EQ(saves, 1);
}

TEST_F(ThreeLevelWindow, SequencesWaitForTheirNextKeystroke) {
    Keymap keymap;
    keymap.bind({*KeyBinding::make("ctrl-k", std::make_unique<Save>()),
                 *KeyBinding::make("ctrl-k left", std::make_unique<MoveLeft>(), "Editor")});
    std::vector<int> saved;
    window_listeners.on<Save>([&](const Save&, DispatchContext& cx) {
        if (cx.phase() == DispatchPhase::Bubble) saved.push_back(1);
    });
    KeyDispatcher dispatcher(keymap);
    path = tree.focus_path(focus.focused());
    stop_in_bubble = "editor";

    // ctrl-k is bound alone and also begins a longer binding, so the dispatcher holds it back and
    // runs nothing yet.
    EXPECT_EQ(dispatcher.dispatch_keystroke(*Keystroke::parse("ctrl-k"), target()),
              KeyOutcome::Pending);
    EXPECT_EQ(dispatcher.pending().size(), 1u);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(dispatcher.dispatch_keystroke(*Keystroke::parse("left"), target()),
              KeyOutcome::Handled);
    EXPECT_EQ(log.back(), "bubble editor");
    // Completing the sequence uses up ctrl-k: its own binding to Save must not run as well.
    EXPECT_TRUE(saved.empty());
    EXPECT_TRUE(dispatcher.pending().empty());

    // A keystroke that continues nothing runs what the pending one bound alone, then itself.
    log.clear();
    EXPECT_EQ(dispatcher.dispatch_keystroke(*Keystroke::parse("ctrl-k"), target()),
              KeyOutcome::Pending);
    // The outcome speaks for x, which has no binding, even though ctrl-k has just run Save.
    EXPECT_EQ(dispatcher.dispatch_keystroke(*Keystroke::parse("x"), target()),
              KeyOutcome::Unhandled);
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_TRUE(dispatcher.pending().empty());

    // Giving up the wait runs the pending keystroke's own binding.
    EXPECT_EQ(dispatcher.dispatch_keystroke(*Keystroke::parse("ctrl-k"), target()),
              KeyOutcome::Pending);
    EXPECT_EQ(dispatcher.flush_pending(target()), KeyOutcome::Handled);
    EXPECT_EQ(saved.size(), 2u);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(dispatcher.take_unhandled().empty());
}

TEST_F(ThreeLevelWindow, PendingKeystrokesThatRunNothingAreHandedBackToBeTyped) {
    Keymap keymap;
    keymap.bind({*KeyBinding::make("j k", std::make_unique<Save>())});
    KeyDispatcher dispatcher(keymap);
    path = tree.focus_path(focus.focused());

    // j is bound to nothing by itself and is held as the start of "j k".
    EXPECT_EQ(dispatcher.dispatch_keystroke(*Keystroke::parse("j"), target()), KeyOutcome::Pending);
    EXPECT_EQ(dispatcher.dispatch_keystroke(*Keystroke::parse("x"), target()),
              KeyOutcome::Unhandled);
    auto typed = dispatcher.take_unhandled();
    // Just j is handed back: x is reported through its own Unhandled outcome. Taking the list
    // empties it, so a second call gives nothing.
    ASSERT_EQ(typed.size(), 1u);
    EXPECT_EQ(typed[0], *Keystroke::parse("j"));
    EXPECT_TRUE(dispatcher.take_unhandled().empty());

    EXPECT_EQ(dispatcher.dispatch_keystroke(*Keystroke::parse("j"), target()), KeyOutcome::Pending);
    EXPECT_EQ(dispatcher.flush_pending(target()), KeyOutcome::Unhandled);
    EXPECT_EQ(dispatcher.take_unhandled().size(), 1u);
}

}  // namespace
}  // namespace ui::test_actions
