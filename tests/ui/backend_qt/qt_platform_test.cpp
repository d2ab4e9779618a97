/*
 * Drives real platform windows, the event loop and the clipboard, and checks what their callbacks
 * report. Tests register callbacks that append to local vectors, then cause a change by a call or
 * by sending Qt an event, and compare the recorded order. Activation and frames arrive as the
 * event loop runs, so those tests wait with run_until. Closing, opening URLs and appearance
 * changes are checked straight after the call, so they must take effect before it returns.
 */
#include <QCoreApplication>
#include <QFileOpenEvent>
#include <QUrl>
#include <QWindow>

#include "qt_platform_fixture.h"

namespace ui::backend_qt {
namespace PENLOFT_FILE_LOCAL {

using QtPlatformWindows = QtPlatformTest;

TEST_F(QtPlatformWindows, ListsOpenWindowsInOrderAndFollowsActivation) {
    PlatformWindow& first = open_window();
    PlatformWindow& second = open_window();
    EXPECT_EQ(platform_->windows(), (std::vector<WindowId>{first.id(), second.id()}));
    // Each took the focus as it opened; the last one keeps it.
    ASSERT_TRUE(run_until([&] { return platform_->active_window() == second.id(); }));
    // The callbacks are set only after the activations caused by opening have settled, so the
    // lists hold nothing but the effects of the two activate calls.
    std::vector<bool> first_focus;
    std::vector<bool> second_active;
    first.set_input_callback([&](const InputEvent& event) {
        if (const auto* focus = std::get_if<FocusChange>(&event)) {
            first_focus.push_back(focus->focused);
        }
    });
    second.set_active_callback([&](bool active) { second_active.push_back(active); });

    first.activate();
    EXPECT_TRUE(run_until([&] { return platform_->active_window() == first.id(); }));
    EXPECT_TRUE(first.is_active());
    second.activate();
    EXPECT_TRUE(run_until([&] { return platform_->active_window() == second.id(); }));
    EXPECT_FALSE(first.is_active());
    // The first window gains the focus and then loses it; the second goes the other way. Comparing
    // whole lists also catches a change that is reported twice.
    EXPECT_EQ(first_focus, (std::vector<bool>{true, false}));
    EXPECT_EQ(second_active, (std::vector<bool>{false, true}));
}

TEST_F(QtPlatformWindows, OpensWithTheGivenBoundsOrCentredOnTheDisplay) {
    const Bounds given{{40, 50}, {640, 480}};
    // This window is shown without asking for the focus and the next is not shown at all; bounds
    // must be right in both states.
    auto placed = platform_->open_window(
        WindowOptions{.bounds = given, .title = "", .app_id = "", .show = true, .focus = false});
    auto centred = platform_->open_window(WindowOptions{
        .bounds = std::nullopt, .title = "", .app_id = "", .show = false, .focus = false});
    ASSERT_TRUE(placed && centred);
    EXPECT_EQ(platform_->window(*placed)->bounds(), given);

    const Bounds display = platform_->primary_display_bounds();
    const Bounds bounds = platform_->window(*centred)->bounds();
    // The centres are compared, with 1 to spare for rounding: a 400 wide window on an 801 wide
    // display would need a left margin of 200.5.
    EXPECT_NEAR(bounds.origin.x + bounds.size.width / 2, display.origin.x + display.size.width / 2,
                1);
    EXPECT_NEAR(bounds.origin.y + bounds.size.height / 2,
                display.origin.y + display.size.height / 2, 1);
    // A window that filled the display would be centred too, so the size is checked as well.
    EXPECT_LT(bounds.size.width, display.size.width);
    EXPECT_LT(bounds.size.height, display.size.height);
}

// The star is put only into the title given to Qt. title() goes on returning the text that was
// set, so a caller reading it back does not pick up the mark.
TEST_F(QtPlatformWindows, TheEditedFlagMarksTheTitleTheDesktopShows) {
    PlatformWindow& window = open_window();
    window.set_title("Orchard");
    window.set_edited(true);
    EXPECT_EQ(window.title(), "Orchard");
    EXPECT_TRUE(window.is_edited());
    EXPECT_EQ(qt_window_of(window).title(), QStringLiteral("*Orchard"));
    window.set_edited(false);
    EXPECT_EQ(qt_window_of(window).title(), QStringLiteral("Orchard"));
}

TEST_F(QtPlatformWindows, TheCloseGuardKeepsTheWindowUntilItAgrees) {
    PlatformWindow& window = open_window();
    // Copied, because the window itself is gone by the time the id is looked up at the end.
    const WindowId id = window.id();
    std::vector<WindowId> closed;
    platform_->set_window_closed_callback([&](WindowId gone) { closed.push_back(gone); });
    bool may_close = false;
    int asked = 0;
    window.set_should_close([&] {
        ++asked;
        return may_close;
    });

    // As when the user clicks the title bar's close button.
    qt_window_of(window).close();
    // A refusal must leave no trace: the platform still finds the window, and nobody is told that
    // it closed.
    EXPECT_EQ(asked, 1);
    EXPECT_NE(platform_->window(id), nullptr);
    EXPECT_TRUE(closed.empty());

    may_close = true;
    qt_window_of(window).close();
    // The guard is asked afresh at every attempt, so the earlier refusal does not stick, and a
    // single close asks only once.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(platform_->window(id), nullptr);
    EXPECT_TRUE(platform_->windows().empty());
    EXPECT_EQ(closed, std::vector<WindowId>{id});
}

TEST_F(QtPlatformWindows, ClosingFromTheProgramSkipsTheGuard) {
    PlatformWindow& window = open_window();
    const WindowId id = window.id();
    bool asked = false;
    window.set_should_close([&] {
        asked = true;
        return false;
    });
    // The guard would refuse, so the window's absence right after this call shows that it was not
    // consulted. The platform forgets the window at once.
    window.close();
    EXPECT_FALSE(asked);
    EXPECT_EQ(platform_->window(id), nullptr);
    // The window is deleted once the event loop runs again; nothing may touch it then.
    QCoreApplication::processEvents();
}

// Callbacks run in the order they were queued, ahead of the frame callback. One queued while they
// run waits for the following frame; otherwise a callback that queues itself again would keep a
// single frame busy for ever. The five entries are thus two frames: first, second, frame, and then
// later, frame.
TEST_F(QtPlatformWindows, NextFrameCallbacksRunOnceBeforeTheFrame) {
    PlatformWindow& window = open_window();
    std::vector<std::string> order;
    window.set_frame_callback([&] { order.push_back("frame"); });
    window.on_next_frame([&] {
        order.push_back("first");
        window.on_next_frame([&] { order.push_back("later"); });
    });
    window.on_next_frame([&] { order.push_back("second"); });
    ASSERT_TRUE(run_until([&] { return order.size() >= 5; }));
    EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "frame", "later", "frame"}));
}

TEST_F(QtPlatformWindows, UrlsTheDesktopAsksToOpenReachTheCallback) {
    std::vector<std::string> opened;
    platform_->set_open_urls_callback([&](std::vector<std::string> urls) {
        opened.insert(opened.end(), urls.begin(), urls.end());
    });
    // Qt hands a request to open a document to the application object rather than to a window, so
    // the event is sent there and no window is opened.
    QFileOpenEvent event(QUrl(QStringLiteral("file:///notes/orchard.penloft")));
    QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
    EXPECT_EQ(opened, std::vector<std::string>{"file:///notes/orchard.penloft"});
}

TEST_F(QtPlatformWindows, AppearanceChangesReachTheProgramAndEveryWindow) {
    PlatformWindow& first = open_window();
    PlatformWindow& second = open_window();
    std::vector<std::string> heard;
    platform_->set_appearance_observer([&](Appearance appearance) {
        heard.push_back(is_dark(appearance) ? "program dark" : "program light");
    });
    first.set_appearance_observer([&](Appearance appearance) {
        heard.push_back(is_dark(appearance) ? "first dark" : "first light");
    });
    second.set_appearance_observer([&](Appearance appearance) {
        heard.push_back(is_dark(appearance) ? "second dark" : "second light");
    });
    EXPECT_EQ(first.appearance(), Appearance::light);

    // The program's observer hears of the change before the windows do, and the windows hear of it
    // in the order they were opened. All of it happens within this call.
    appearance_->change(Appearance::dark);
    EXPECT_EQ(heard, (std::vector<std::string>{"program dark", "first dark", "second dark"}));
    EXPECT_EQ(platform_->appearance(), Appearance::dark);
    EXPECT_EQ(second.appearance(), Appearance::dark);

    // A window that closes as it hears of the change; the next one still hears of it.
    heard.clear();
    // Closing takes the window out of the platform's list while the change is being passed along
    // it. The second window must be neither skipped nor told twice.
    first.set_appearance_observer([&](Appearance) { first.close(); });
    appearance_->change(Appearance::light);
    EXPECT_EQ(heard, (std::vector<std::string>{"program light", "second light"}));
    EXPECT_EQ(platform_->windows(), std::vector<WindowId>{second.id()});
}

// A quit that comes before run() has to be remembered, as there is no loop yet for it to end. The
// limit of 1 s is well below the 3 s of the fallback, so a lost quit shows up as a failure instead
// of a hang.
TEST_F(QtPlatformWindows, AQuitBeforeTheLoopRunsEndsItAtOnce) {
    using namespace std::chrono_literals;
    // Should the quit be lost, this ends the loop all the same, but late.
    platform_->dispatcher().dispatch_after(3s, [&] { platform_->quit(); });
    platform_->quit();
    const auto start = std::chrono::steady_clock::now();
    platform_->run();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

    bool ran = false;
    // The first run must also use the remembered quit up. If it stayed pending, the second run
    // would end before this task had its turn.
    platform_->dispatcher().dispatch_on_main([&] {
        ran = true;
        platform_->quit();
    });
    platform_->run();
    EXPECT_TRUE(ran);
}

using QtClipboard = QtPlatformTest;

TEST_F(QtClipboard, TextAndCustomFormatsRoundTripThroughQtsClipboard) {
    // The length is given because the data starts with a zero byte, where a plain C string would
    // end. It counts 2 bytes, the 7 letters and 2 more bytes: 11.
    const std::string fragment("\x00\x01penloft\xff\xfe", 11);
    const ClipboardItem written{.text = "two words",
                                .formats = {{"application/x-penloft-fragment", fragment},
                                            {"text/html", "<p>two words</p>"}}};
    platform_->write_clipboard(written);

    // The formats are asked for in the order they were written, so the item read back can be
    // compared as a whole.
    const auto everything =
        platform_->read_clipboard({"application/x-penloft-fragment", "text/html"});
    EXPECT_EQ(everything, written);

    // A format that is not there is simply left out of the result; the text is still returned.
    const auto text_and_missing = platform_->read_clipboard({"text/rtf"});
    ASSERT_TRUE(text_and_missing);
    EXPECT_EQ(text_and_missing->text, "two words");
    EXPECT_TRUE(text_and_missing->formats.empty());
    // format() points into the item's own data instead of copying it, so the pointer is good only
    // while the item lives. A missing format gives null.
    EXPECT_EQ(everything->format("text/html"), &everything->formats[1].data);
    EXPECT_EQ(everything->format("text/rtf"), nullptr);
}

TEST_F(QtClipboard, AFormatWithoutTextReadsWithoutText) {
    platform_->write_clipboard(
        ClipboardItem{.text = std::nullopt, .formats = {{"application/x-penloft-fragment", "f"}}});
    const auto read = platform_->read_clipboard({"application/x-penloft-fragment"});
    ASSERT_TRUE(read);
    // Absent text must come back as absent, not as an empty string.
    EXPECT_EQ(read->text, std::nullopt);
    // With no text on the clipboard and no format asked for, there is nothing to report, so the
    // whole read is empty.
    EXPECT_EQ(platform_->read_clipboard({}), std::nullopt);
}

}  // namespace
}  // namespace ui::backend_qt
