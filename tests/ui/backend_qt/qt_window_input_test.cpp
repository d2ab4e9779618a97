/*
 * Builds Qt key, mouse, wheel and input-method events by hand, sends them to the QWindow behind a
 * platform window, and checks the toolkit's own input events that the fixture gathers in
 * received_. Each test opens its window first and then compares that record, in order, with what
 * it expects. Sending is synchronous, so the record can be read right after the send; only the
 * resize test has to run the loop and wait.
 */
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWheelEvent>
#include <QWindow>

#include "qt_platform_fixture.h"

namespace ui::backend_qt {
namespace PENLOFT_FILE_LOCAL {

using QtWindowInput = QtPlatformTest;

// Pairs what Qt reports for a key with the KeyDown it must become. The matching KeyUp is derived
// from the same expected key and modifiers, so it needs no field.
struct KeyCase {
    int qt_key;
    Qt::KeyboardModifiers qt_modifiers;
    QString qt_text;
    KeyDown expected;
};

constexpr Modifiers kNone{};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kCtrl{.control = true};
constexpr Modifiers kAlt{.alt = true};
constexpr Modifiers kPlatform{.platform = true};
constexpr Modifiers kCtrlShift{.control = true, .shift = true};

TEST_F(QtWindowInput, KeysArriveWithLowerCaseNamesModifiersAndTypedText) {
    // Key names ignore Shift, while the typed text keeps the case: Shift+A is named "a" with text
    // "A". Control characters such as "\x01" for Ctrl+A or "\r" for Return must come out as empty
    // text, or they would be inserted as typing. Both Return and the keypad's Enter map to
    // "enter".
    const KeyCase cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", {"a", kNone, "a"}},
        {Qt::Key_A, Qt::ShiftModifier, "A", {"a", kShift, "A"}},
        {Qt::Key_A, Qt::ControlModifier, "\x01", {"a", kCtrl, ""}},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "\x1a", {"z", kCtrlShift, ""}},
        {Qt::Key_S, Qt::MetaModifier, "s", {"s", kPlatform, "s"}},
        {Qt::Key_Return, Qt::NoModifier, "\r", {"enter", kNone, ""}},
        {Qt::Key_Enter, Qt::NoModifier, "\r", {"enter", kNone, ""}},
        {Qt::Key_Escape, Qt::NoModifier, "\x1b", {"escape", kNone, ""}},
        {Qt::Key_Backspace, Qt::NoModifier, "\b", {"backspace", kNone, ""}},
        {Qt::Key_Tab, Qt::NoModifier, "\t", {"tab", kNone, ""}},
        {Qt::Key_Left, Qt::AltModifier, "", {"left", kAlt, ""}},
        {Qt::Key_PageDown, Qt::NoModifier, "", {"pagedown", kNone, ""}},
        {Qt::Key_F10, Qt::NoModifier, "", {"f10", kNone, ""}},
        {Qt::Key_Space, Qt::NoModifier, " ", {"space", kNone, " "}},
        {Qt::Key_Minus, Qt::NoModifier, "-", {"-", kNone, "-"}},
        {Qt::Key_7, Qt::NoModifier, "7", {"7", kNone, "7"}},
        {Qt::Key_Eacute, Qt::NoModifier, QString::fromUtf8("é"), {"é", kNone, "é"}},
        {Qt::Key_Eacute, Qt::ShiftModifier, QString::fromUtf8("É"), {"é", kShift, "É"}},
    };
    PlatformWindow& window = open_window();
    QWindow& qt_window = qt_window_of(window);
    for (const auto& c : cases) {
        // All cases share one window, so the record is emptied to keep index 0 the press and index
        // 1 the release of the current case.
        received_.clear();
        QKeyEvent press(QEvent::KeyPress, c.qt_key, c.qt_modifiers, c.qt_text);
        QKeyEvent release(QEvent::KeyRelease, c.qt_key, c.qt_modifiers, c.qt_text);
        QCoreApplication::sendEvent(&qt_window, &press);
        QCoreApplication::sendEvent(&qt_window, &release);
        // Stops the test on a wrong count, since the lines below index both entries.
        ASSERT_EQ(received_.size(), 2u) << c.expected.key;
        EXPECT_EQ(std::get<KeyDown>(received_[0]), c.expected) << c.expected.key;
        EXPECT_EQ(std::get<KeyUp>(received_[1]), (KeyUp{c.expected.key, c.expected.modifiers}))
            << c.expected.key;
    }
}

TEST_F(QtWindowInput, KeysWithoutANameAreNotDelivered) {
    PlatformWindow& window = open_window();
    // A dead key only prepares an accent for the next key and has no text here, so not even an
    // event with an empty name may arrive.
    QKeyEvent dead_key(QEvent::KeyPress, Qt::Key_Dead_Acute, Qt::NoModifier, QString());
    QCoreApplication::sendEvent(&qt_window_of(window), &dead_key);
    EXPECT_TRUE(received_.empty());
}

// As in Qt's own events, button is the one that changed and held is the state after the change: a
// left press passes LeftButton twice, its release passes NoButton as held. A move changes no
// button.
void send_mouse(QWindow& window, QEvent::Type type, QPointF position, Qt::MouseButton button,
                Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, position, window.mapToGlobal(position), button, held, modifiers);
    QCoreApplication::sendEvent(&window, &event);
}

TEST_F(QtWindowInput, PressesCountClicksOfOneButtonInOnePlace) {
    QWindow& window = qt_window_of(open_window());
    const QPointF here(10, 20);
    send_mouse(window, QEvent::MouseButtonPress, here, Qt::LeftButton, Qt::LeftButton);
    send_mouse(window, QEvent::MouseButtonRelease, here, Qt::LeftButton, Qt::NoButton);
    send_mouse(window, QEvent::MouseButtonPress, here, Qt::LeftButton, Qt::LeftButton,
               Qt::ShiftModifier);
    // The double-click event adds nothing to the record: the press before it already counted as
    // click 2, so eight sends give seven expected events.
    send_mouse(window, QEvent::MouseButtonDblClick, here, Qt::LeftButton, Qt::LeftButton);
    // A one-pixel move between press and release does not reset the count, and the release after
    // it still reports 2.
    send_mouse(window, QEvent::MouseMove, QPointF(11, 21), Qt::NoButton, Qt::LeftButton);
    send_mouse(window, QEvent::MouseButtonRelease, here, Qt::LeftButton, Qt::NoButton);
    // A press far from the last one starts again at 1. The right press that follows is in the same
    // place but uses another button, so it is also 1.
    send_mouse(window, QEvent::MouseButtonPress, QPointF(200, 200), Qt::LeftButton, Qt::LeftButton);
    send_mouse(window, QEvent::MouseButtonPress, QPointF(200, 200), Qt::RightButton,
               Qt::RightButton);

    const std::vector<InputEvent> expected = {
        MouseDown{MouseButton::left, {10, 20}, kNone, 1},
        MouseUp{MouseButton::left, {10, 20}, kNone, 1},
        MouseDown{MouseButton::left, {10, 20}, kShift, 2},
        MouseMove{{11, 21}, kNone, MouseButton::left},
        MouseUp{MouseButton::left, {10, 20}, kNone, 2},
        MouseDown{MouseButton::left, {200, 200}, kNone, 1},
        MouseDown{MouseButton::right, {200, 200}, kNone, 1},
    };
    EXPECT_EQ(received_, expected);
}

TEST_F(QtWindowInput, WheelsScrollByLinesAndTouchpadsByPixels) {
    QWindow& window = qt_window_of(open_window());
    const QPointF here(5, 6);
    // A wheel gives no pixel delta, only an angle; 120 units are one notch, so -120 becomes minus
    // one notch's worth of lines.
    QWheelEvent notch(here, window.mapToGlobal(here), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    // The touchpad event carries both deltas, and the pixel one must win: 3 and 7 arrive, not 24
    // and 56.
    QWheelEvent swipe(here, window.mapToGlobal(here), QPoint(3, 7), QPoint(24, 56), Qt::NoButton,
                      Qt::NoModifier, Qt::ScrollUpdate, false);
    QCoreApplication::sendEvent(&window, &notch);
    QCoreApplication::sendEvent(&window, &swipe);
    // The number of lines per notch is a platform setting, so it is read here instead of being
    // fixed in the expectation.
    const auto lines = static_cast<float>(QGuiApplication::styleHints()->wheelScrollLines());
    const std::vector<InputEvent> expected = {
        Wheel{{5, 6}, ScrollDelta{false, 0, -lines}, kCtrl},
        Wheel{{5, 6}, ScrollDelta{true, 3, 7}, kNone},
    };
    EXPECT_EQ(received_, expected);
}

// Makes a composition event whose cursor attribute starts at the given offset, counted in UTF-16
// units as QString does.
QInputMethodEvent preedit_event(const QString& text, int cursor) {
    return QInputMethodEvent(
        text, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, cursor, 1, QVariant())});
}

TEST_F(QtWindowInput, InputMethodOffsetsArriveAsBytesClampedToTheText) {
    QWindow& window = qt_window_of(open_window());
    const QString chinese = QString::fromUtf8("中文");
    const QString emoji = QString::fromUtf8("😀!");
    // Each of the two characters is one UTF-16 unit but three UTF-8 bytes, so cursor 1 becomes
    // byte 3. Cursor 99 is clamped to the end, byte 6, and -4 to 0. The emoji takes two UTF-16
    // units, so cursor 1 falls between its halves and moves back to 0.
    auto within = preedit_event(chinese, 1);
    auto past_end = preedit_event(chinese, 99);
    auto inside_pair = preedit_event(emoji, 1);
    auto negative = preedit_event(chinese, -4);
    // This event has commit text and an empty preedit, and must give just the commit, with no
    // empty preedit beside it.
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8("é"));
    for (QInputMethodEvent* event : {&within, &past_end, &inside_pair, &negative, &commit}) {
        QCoreApplication::sendEvent(&window, event);
    }
    const std::vector<InputEvent> expected = {
        ImePreedit{"中文", 3, std::nullopt},
        ImePreedit{"中文", 6, std::nullopt},
        ImePreedit{"😀!", 0, std::nullopt},
        ImePreedit{"中文", 0, std::nullopt},
        ImeCommit{"é"},
    };
    EXPECT_EQ(received_, expected);
}

TEST_F(QtWindowInput, ResizingTheContentIsDeliveredWithTheNewViewport) {
    PlatformWindow& window = open_window();
    window.resize_content(Size{320, 240});
    // Looks through the whole record, so resize events with other sizes, before or after, do not
    // matter.
    const auto resized = [&] {
        for (const auto& event : received_) {
            const auto* resize = std::get_if<Resize>(&event);
            if (resize && resize->viewport == Size{320, 240}) return true;
        }
        return false;
    };
    EXPECT_TRUE(run_until(resized));
    EXPECT_EQ(window.viewport_size(), (Size{320, 240}));
}

}  // namespace
}  // namespace ui::backend_qt
