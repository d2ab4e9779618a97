/*
 * Drives an App on the Qt platform through real windows and checks opening, closing, key and
 * action routing, and quitting. The fixture builds the App on the platform its base class supplies
 * and opens windows through one helper. Input enters at different levels: some tests send Qt
 * events to the QWindow behind a window, others call the dispatch methods of a window or of the
 * App. Handlers report into locals they capture by reference, so nothing may call them once the
 * test body returns. Window activation and key timeouts need the event loop to turn, hence the
 * waits before those checks.
 */
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include "../input_test_actions.h"
#include "qt_platform_fixture.h"
#include "ui/core/app.h"
#include "ui/input/keymap.h"
#include "ui/window/window.h"
#include "ui/window/window_handle.h"

namespace ui::backend_qt {
namespace PENLOFT_FILE_LOCAL {

using test_actions::MoveLeft;
using test_actions::Save;

// Root view that holds state and no render method, enough for a typed handle to find, change and
// measure.
struct Document {
    std::string text;
};

class AppWindows : public QtPlatformTest {
protected:
    void SetUp() override {
        // The base must go first: the App is built on the platform it creates.
        QtPlatformTest::SetUp();
        app_ = std::make_unique<App>(*platform_, 1);
    }
    void TearDown() override {
        // The App was built from a reference to the platform, so it goes while the platform still
        // exists.
        app_.reset();
        QtPlatformTest::TearDown();
    }

    // Checks with EXPECT because a gtest ASSERT returns without a value, which a function
    // returning an id cannot do.
    WindowId open(std::string title = "Test") {
        auto id = app_->open_window(WindowOptions{.bounds = Bounds{{0, 0}, {400, 300}},
                                                  .title = std::move(title),
                                                  .app_id = "penloft",
                                                  .show = true,
                                                  .focus = true},
                                    [](Window& window, App& app) {
                                        window.set_root(app.new_entity<Document>(
                                            [](Context<Document>&) { return Document{}; }));
                                    });
        EXPECT_TRUE(id.has_value());
        return *id;
    }

    // Valid for open windows only: find_window gives null once the window has closed, and the
    // result is dereferenced unchecked.
    Window& window(WindowId id) { return *app_->find_window(id); }

    std::unique_ptr<App> app_;
};

TEST_F(AppWindows, OpenWindowsAreFoundUntilTheyClose) {
    const WindowId first = open("First");
    const WindowId second = open("Second");
    EXPECT_EQ(app_->windows(), (std::vector<WindowId>{first, second}));
    auto title =
        app_->to_async().update_window(second, [](Window& window, App&) { return window.title(); });
    EXPECT_EQ(title, "Second");
    EXPECT_TRUE(window(first).root<Document>().has_value());

    // Each entry is the list of open windows as the close observer saw it, one entry for each
    // notification.
    std::vector<std::vector<WindowId>> left_when_closed;
    auto observed = app_->on_window_closed(
        [&](WindowId, App& app) { left_when_closed.push_back(app.windows()); });
    window(first).close();
    // Checked without turning the loop, so close() must act at once. The single entry {second}
    // shows one notification, sent when the closed window had already left the list.
    EXPECT_EQ(left_when_closed, (std::vector<std::vector<WindowId>>{{second}}));
    EXPECT_EQ(app_->windows(), (std::vector<WindowId>{second}));
    EXPECT_EQ(app_->find_window(first), nullptr);
    // A late update through the async handle must come back as an error instead of reaching a
    // window that is gone.
    auto gone = app_->to_async().update_window(first, [](Window&, App&) {});
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().message(), "window not found");
    // Gives work that closing may have queued a chance to run, to show the list stays as it was.
    run_for(std::chrono::milliseconds(20));
    EXPECT_EQ(app_->windows(), (std::vector<WindowId>{second}));
}

TEST_F(AppWindows, AHandleReachesTheRootViewUntilTheWindowCloses) {
    const WindowId id = open();
    const WindowHandle<Document> handle(id);
    // The callback gets the root view and its window together, and its return value comes back
    // through the handle: the default title "Test" is copied into the view and has 4 characters.
    auto length = handle.update(*app_, [](Document& doc, Window& window, Context<Document>&) {
        doc.text = window.title();
        return doc.text.size();
    });
    EXPECT_EQ(length, 4u);
    // The id is right but the root is a Document, not an int, so the typed handle must fail rather
    // than hand out the wrong type.
    EXPECT_FALSE(WindowHandle<int>(id).update(*app_, [](int&, Window&, Context<int>&) {}));
    window(id).close();
    auto gone = handle.update(*app_, [](Document&, Window&, Context<Document>&) {});
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message(), "window not found");
}

TEST_F(AppWindows, CloseGuardDecidesWhetherTheUserClosesTheWindow) {
    const WindowId id = open();
    bool allow = false;
    // The guard reads `allow` by reference, so flipping the flag changes its answer without
    // installing another guard.
    window(id).set_close_guard([&](Window&, App&) { return allow; });
    QEvent refused(QEvent::Close);
    // sendEvent delivers before it returns, so the outcome can be checked on the next line.
    QCoreApplication::sendEvent(&qt_window_of(window(id).platform_window()), &refused);
    EXPECT_EQ(app_->windows(), (std::vector<WindowId>{id}));
    allow = true;
    QEvent accepted(QEvent::Close);
    // The QWindow is looked up again through the id, which works only because the refused close
    // left the window in place.
    QCoreApplication::sendEvent(&qt_window_of(window(id).platform_window()), &accepted);
    EXPECT_TRUE(app_->windows().empty());
}

// A listener that notes `name` in the bubble phase, taking the action unless it `propagates`.
auto note_bubble(std::vector<std::string>& heard, std::string name, bool propagates) {
    // `name` is moved into the closure and belongs to it, while `heard` is only referenced and
    // must outlive each dispatch.
    return [&heard, name = std::move(name), propagates](const Save&, DispatchContext& cx) {
        // Without this test a call in another phase would note the name too, and the exact lists
        // the tests expect would not hold.
        if (cx.phase() != DispatchPhase::Bubble) return;
        heard.push_back(name);
        if (propagates) cx.propagate();
    };
}

// Workspace > Pane > Editor, the editor focused.
void build_three_levels(Window& window, FocusHandle editor, std::vector<std::string>& heard) {
    DispatchTree& tree = window.dispatch_tree();
    // Starts from an empty tree so that the three nodes below are all the focus path can contain.
    tree.clear();
    tree.push_node(KeyContext::parse("Workspace"));
    tree.push_node(KeyContext::parse("Pane"));
    // The listener attaches to the node pushed last, so this has to stand between the Pane and
    // Editor pushes.
    tree.on_action<Save>(note_bubble(heard, "pane", false));
    // Only this node carries the focus id. That ties the focused handle to the path Workspace,
    // Pane, Editor.
    tree.push_node(KeyContext::parse("Editor"), editor.id());
    // One pop for each push, innermost first.
    tree.pop_node();
    tree.pop_node();
    tree.pop_node();
    editor.focus(window.focus());
}

TEST_F(AppWindows, KeyPressInAWindowRunsItsBindingAlongTheFocusPath) {
    std::vector<KeyBinding> bindings;
    bindings.push_back(KeyBinding::make("ctrl-s", std::make_unique<Save>(), "Editor").value());
    // "Outline" is not among the contexts on the focus path, so this binding exists but must not
    // match.
    bindings.push_back(KeyBinding::make("left", std::make_unique<MoveLeft>(), "Outline").value());
    app_->bind_keys(std::move(bindings));
    const WindowId id = open();
    std::vector<std::string> heard;
    build_three_levels(window(id), FocusHandle::create(), heard);
    std::vector<std::string> typed;
    window(id).set_text_input_handler(
        [&](std::string_view text, Window&, App&) { typed.emplace_back(text); });

    struct Press {
        int qt_key;
        Qt::KeyboardModifiers modifiers;
        QString text;
    };
    // Text is what the key would type. Ctrl+S comes with the control character 0x13 (S is 0x53,
    // and Ctrl keeps the low five bits), which must not reach the text handler.
    const Press presses[] = {
        {Qt::Key_S, Qt::ControlModifier, "\x13"},
        {Qt::Key_A, Qt::NoModifier, "a"},
        // Bound only where the focus is not: nothing runs and nothing is typed.
        {Qt::Key_Left, Qt::NoModifier, ""},
        {Qt::Key_S, Qt::NoModifier, "s"},
    };
    QWindow& qt_window = qt_window_of(window(id).platform_window());
    for (const auto& press : presses) {
        QKeyEvent event(QEvent::KeyPress, press.qt_key, press.modifiers, press.text);
        QCoreApplication::sendEvent(&qt_window, &event);
    }
    // Only Ctrl+S runs an action, and it bubbles from the editor to the pane. The plain S at the
    // end is typed, which shows that the modifier takes part in the match.
    EXPECT_EQ(heard, (std::vector<std::string>{"pane"}));
    EXPECT_EQ(typed, (std::vector<std::string>{"a", "s"}));
}

TEST_F(AppWindows, AShiftedSymbolFromX11RunsTheBindingOfTheSymbol) {
    std::vector<KeyBinding> bindings;
    bindings.push_back(KeyBinding::make("ctrl-&", std::make_unique<Save>(), "Editor").value());
    app_->bind_keys(std::move(bindings));
    const WindowId id = open();
    std::vector<std::string> heard;
    build_three_levels(window(id), FocusHandle::create(), heard);
    std::vector<std::string> typed;
    window(id).set_text_input_handler(
        [&](std::string_view text, Window&, App&) { typed.emplace_back(text); });

    // Ctrl+Shift+7 and Ctrl+Shift+8 on a US layout, as the X server reports them: key code 16 and
    // 17, the keysyms ampersand and asterisk, ShiftMask | ControlMask.
    constexpr quint32 kShiftControlMask = 0x1 | 0x4;
    QWindow& qt_window = qt_window_of(window(id).platform_window());
    // The event still carries Shift, which "ctrl-&" does not name: Shift was used up in turning 7
    // into the ampersand, so matching has to disregard it here.
    QKeyEvent ampersand(QEvent::KeyPress, Qt::Key_Ampersand,
                        Qt::ControlModifier | Qt::ShiftModifier, 16, 0x26, kShiftControlMask, "&");
    QCoreApplication::sendEvent(&qt_window, &ampersand);
    EXPECT_EQ(heard, (std::vector<std::string>{"pane"}));
    QKeyEvent asterisk(QEvent::KeyPress, Qt::Key_Asterisk, Qt::ControlModifier | Qt::ShiftModifier,
                       17, 0x2a, kShiftControlMask, "*");
    QCoreApplication::sendEvent(&qt_window, &asterisk);
    // Still one entry: the asterisk has the same modifiers but another symbol, so it must not run
    // the ampersand's binding.
    EXPECT_EQ(heard, (std::vector<std::string>{"pane"}));
    // Bound to nothing, and held with Ctrl, it types nothing either.
    EXPECT_TRUE(typed.empty());
}

TEST_F(AppWindows, AKeyThatBeginsALongerBindingIsTypedWhenTheRestDoesNotCome) {
    std::vector<KeyBinding> bindings;
    // Two strokes in sequence, with no context given, so the focus path does not matter.
    bindings.push_back(KeyBinding::make("j k", std::make_unique<Save>()).value());
    app_->bind_keys(std::move(bindings));
    const WindowId id = open();
    std::vector<std::string> typed;
    window(id).set_text_input_handler(
        [&](std::string_view text, Window&, App&) { typed.emplace_back(text); });
    const auto press = [&](const char* key) {
        Keystroke keystroke = *Keystroke::parse(key);
        // The text the key would type. The window needs it to replay a held key as input.
        keystroke.key_char = key;
        return window(id).dispatch_keystroke(keystroke);
    };

    EXPECT_EQ(press("j"), KeyOutcome::Pending);
    // x does not continue "j k", so the held j is released first and x follows it, giving j, x in
    // typing order. The outcome speaks of x alone.
    EXPECT_EQ(press("x"), KeyOutcome::Unhandled);
    EXPECT_EQ(typed, (std::vector<std::string>{"j", "x"}));

    EXPECT_EQ(press("j"), KeyOutcome::Pending);
    // Half the timeout has passed and j is still held, so the count stays at the two earlier
    // letters.
    run_for(Window::pending_keystroke_timeout / 2);
    EXPECT_EQ(typed.size(), 2u);
    // One and a half timeouts in all: j is now typed with no further key to release it.
    run_for(Window::pending_keystroke_timeout);
    EXPECT_EQ(typed, (std::vector<std::string>{"j", "x", "j"}));
}

TEST_F(AppWindows, ActionsGoToTheActiveWindowThenTheApp) {
    const WindowId first = open("First");
    const WindowId second = open("Second");
    std::vector<std::string> heard;
    window(first).on_action<Save>(note_bubble(heard, "first", true));
    // Both window listeners propagate, so if Save got as far as a window it would go on to the app
    // and show up there too.
    window(second).on_action<Save>(note_bubble(heard, "second", true));
    build_three_levels(window(second), FocusHandle::create(), heard);
    app_->on_action<Save>(note_bubble(heard, "app", false));
    // Activation arrives through the event loop. Stop here if it does not, since the dispatches
    // below depend on which window is active.
    ASSERT_TRUE(run_until([&] { return app_->active_window() == second; }));

    // No listener takes MoveLeft, and the false result says so.
    EXPECT_FALSE(app_->dispatch_action(MoveLeft{}));
    EXPECT_TRUE(app_->dispatch_action(Save{}));
    // The pane takes Save without propagating, so neither the second window nor the app hears it.
    EXPECT_EQ(heard, (std::vector<std::string>{"pane"}));

    heard.clear();
    window(first).activate();
    ASSERT_TRUE(run_until([&] { return app_->active_window() == first; }));
    EXPECT_TRUE(app_->dispatch_action(Save{}));
    // The first window has no pane listener: its own listener hears Save and passes it on, and the
    // app takes it last.
    EXPECT_EQ(heard, (std::vector<std::string>{"first", "app"}));
}

TEST_F(AppWindows, QuitEndsTheEventLoop) {
    open();
    bool ran = false;
    // Queued before run(), which blocks until quit() is called from inside the loop. The window is
    // still open then, so closing windows is not what ends it.
    app_->dispatcher().dispatch_on_main([&] {
        ran = true;
        app_->quit();
    });
    app_->run();
    EXPECT_TRUE(ran);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace ui::backend_qt
