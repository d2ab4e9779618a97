/*
 * Exercises both directions of text input through Qt's input method events: queries that read the
 * focused text, and composition events that change it. The first group answers queries from a
 * state the test supplies, so it checks the translation into Qt's terms alone. The second drives a
 * real input element and checks its text, the painted underline and the caret while composing and
 * after committing. Its events build on each other: the commit replaces the composition that the
 * earlier event started.
 */
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QInputMethodQueryEvent>
#include <QRectF>
#include <QWindow>

#include "qt_app_fixture.h"
#include "ui/kit/input.h"

namespace ui::backend_qt {
namespace PENLOFT_FILE_LOCAL {

using QtInputMethodQueries = QtPlatformTest;

// Asks as an input method does and reads the answer from the same event, since sendEvent delivers
// at once and the receiver writes its values into the event. A query left unanswered gives an
// invalid QVariant, which equals none of the expected values.
QVariant ask(PlatformWindow& window, Qt::InputMethodQuery query) {
    QInputMethodQueryEvent event(query);
    QCoreApplication::sendEvent(&qt_window_of(window), &event);
    return event.value(query);
}

TEST_F(QtInputMethodQueries, AreAnsweredFromTheFocusedElement) {
    PlatformWindow& window = open_window();
    // "a👍b|c", with "👍b" selected from its start: the emoji counts two UTF-16 units.
    std::optional<InputMethodState> state =
        InputMethodState{.surrounding_text =
                             "a\xF0\x9F\x91\x8D"
                             "bc",
                         .cursor = 4,
                         .anchor = 1,
                         .cursor_rectangle = {{40, 20}, {1, 16}},
                         .hints = {.multi_line = true, .sensitive = false}};
    // The source captures the local state by reference, so the later edit and reset are seen by
    // the next query without setting the source again.
    window.set_input_method_source([&] { return state; });
    struct Case {
        Qt::InputMethodQuery query;
        QVariant expected;
    };
    // Offsets count UTF-16 units: a is 0 to 1, the emoji 1 to 3, b 3 to 4 and c 4 to 5. The
    // selection therefore runs from 1 to 4 and the text after the cursor starts at 4. Counted in
    // UTF-8 bytes, the b would start at 5, and counted in code points, at 2.
    const Case cases[] = {
        {Qt::ImEnabled, true},
        {Qt::ImCursorRectangle, QRectF(40, 20, 1, 16)},
        {Qt::ImSurroundingText, QString::fromUtf8("a\xF0\x9F\x91\x8D"
                                                  "bc")},
        {Qt::ImCursorPosition, 4},
        {Qt::ImAnchorPosition, 1},
        {Qt::ImCurrentSelection, QString::fromUtf8("\xF0\x9F\x91\x8D"
                                                   "b")},
        {Qt::ImTextBeforeCursor, QString::fromUtf8("a\xF0\x9F\x91\x8D"
                                                   "b")},
        {Qt::ImTextAfterCursor, QString("c")},
        {Qt::ImHints, static_cast<int>(Qt::ImhMultiLine)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ask(window, c.query), c.expected) << "query " << c.query;

    // One sensitive flag has to raise two Qt hints, and the multi-line hint seen in the earlier
    // query has to go.
    state->hints = {.multi_line = false, .sensitive = true};
    const auto hints = static_cast<Qt::InputMethodHints>(ask(window, Qt::ImHints).toInt());
    EXPECT_TRUE(hints.testFlag(Qt::ImhSensitiveData));
    EXPECT_TRUE(hints.testFlag(Qt::ImhNoPredictiveText));
    EXPECT_FALSE(hints.testFlag(Qt::ImhMultiLine));

    // Without a state the answer must be an explicit false, which differs from the invalid value
    // of an unanswered query.
    state.reset();
    EXPECT_EQ(ask(window, Qt::ImEnabled), QVariant(false)) << "nothing takes text";
}

using QtKitInputMethod = QtAppTest;

// Follows a composition to its end: a plain key types "a", then "ni" is composed after it and one
// character replaces it. While composing, the element's own text already reads "ani", with the
// marked range telling which part is provisional.
TEST_F(QtKitInputMethod, ComposedTextIsUnderlinedAtTheCaretUntilCommitted) {
    auto state = app_->new_entity<InputState>([](Context<InputState>&) { return InputState{}; });
    open([state](Window& window, App& app) -> AnyElement {
        state.read(app).focus_handle().focus(window.focus());
        return div().size_full().p(Pixels{20}).child(Input(state));
    });
    QWindow& qt = qt_window_of(window().platform_window());
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QCoreApplication::sendEvent(&qt, &key);

    // The input method composes "ni" after the "a", its cursor at the end.
    QInputMethodEvent composing(
        QStringLiteral("ni"),
        {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, 2, 1, QVariant())});
    // The cursor attribute places the cursor at 2, after both composed letters; its non-zero
    // length tells Qt's receivers to show it.
    QCoreApplication::sendEvent(&qt, &composing);
    // Waits for the scene as well as the marked range, because the geometry below is read from
    // what was painted, not from the state.
    ASSERT_TRUE(run_until([&] {
        return state.read(*app_).marked_range().has_value() &&
               std::ranges::any_of(window().scene().primitives, [](const Primitive& p) {
                   return std::holds_alternative<Underline>(p);
               });
    }));
    EXPECT_EQ(state.read(*app_).text(), "ani");
    const auto& line = *state.read(*app_).layout();
    ASSERT_TRUE(line.line.has_value());
    // Index 1 is the left edge of the "n" and index 3 the right edge of the "i"; both are relative
    // to the line's origin.
    const float composed_left = line.origin.x + line.line->x_for_index(1);
    const float composed_right = line.origin.x + line.line->x_for_index(3);
    // These point into the scene's primitives, so they are used up before any further event is
    // sent.
    const Underline* underline = nullptr;
    const Quad* caret = nullptr;
    for (const Primitive& primitive : window().scene().primitives) {
        if (const auto* found = std::get_if<Underline>(&primitive)) underline = found;
        const auto* quad = std::get_if<Quad>(&primitive);
        // The caret has no primitive type of its own and is picked out as a quad less than 2 wide.
        // If several match, the last one painted wins.
        if (quad && quad->bounds.size.width < 2) caret = quad;
    }
    ASSERT_NE(underline, nullptr);
    EXPECT_NEAR(underline->origin.x, composed_left, 0.01);
    EXPECT_NEAR(underline->origin.x + underline->width, composed_right, 0.01);
    EXPECT_GT(underline->origin.y, line.origin.y) << "below the text's top";
    ASSERT_NE(caret, nullptr);
    EXPECT_NEAR(caret->bounds.left(), composed_right, 0.01) << "the caret ends the composition";

    // The candidate window goes beside the caret; the input method reads the text without what
    // it composes.
    QInputMethodQueryEvent query(Qt::ImCursorRectangle | Qt::ImSurroundingText);
    // Input method queries are bit flags, so one event carries both and each answer is read by its
    // own flag.
    QCoreApplication::sendEvent(&qt, &query);
    EXPECT_NEAR(query.value(Qt::ImCursorRectangle).toRectF().left(), composed_right, 0.01);
    EXPECT_EQ(query.value(Qt::ImSurroundingText).toString(), QStringLiteral("a"));

    QInputMethodEvent committed;
    // One character of three UTF-8 bytes. It takes the place of both composed letters, so "ani"
    // becomes "a" followed by it.
    committed.setCommitString(QString::fromUtf8("\xE4\xBD\xA0"));
    QCoreApplication::sendEvent(&qt, &committed);
    // The old scene keeps its underline until another frame is drawn, so the test waits for a
    // scene without one.
    ASSERT_TRUE(run_until([&] {
        return std::ranges::none_of(window().scene().primitives, [](const Primitive& p) {
            return std::holds_alternative<Underline>(p);
        });
    }));
    EXPECT_EQ(state.read(*app_).text(), "a\xE4\xBD\xA0");
    EXPECT_FALSE(state.read(*app_).marked_range());
}

}  // namespace
}  // namespace ui::backend_qt
