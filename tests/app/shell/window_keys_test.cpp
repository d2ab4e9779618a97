/*
 * Sends key, pointer and gesture events to a real document window and checks where they end up: in
 * the text, the find bar, the outline, the history map or a dialog. Each test opens its window
 * with show(), brings it to a starting state by keys or commands, and then compares the document's
 * text, the caret or the keyboard's holder. The input helpers draw a frame after each event, so a
 * check sees the settled window; events sent by hand need their own frame() call. Typing once more
 * at the end of a test is a common way to prove who has the keyboard.
 */
#include <gtest/gtest.h>

#include <QNativeGestureEvent>
#include <QPointingDevice>
#include <functional>

#include "penloft/app/actions/actions.h"
#include "penloft/app/history_pane/history_pane.h"
#include "penloft/app/outline/outline.h"
#include "penloft/app/settings/store.h"
#include "penloft/app/startup/welcome.h"
#include "tests/core/doc_builders.h"
#include "window_input_fixture.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using namespace core::test;

// A line above a choice point of two takes inside a paragraph, and a line below.
core::Document lines_round_a_take() {
    // The numbers are node ids that the tests look up again: 8 is the take "swayed", whose outline
    // row is double-clicked, and 11 is the text on which a downward selection ends.
    return document(seq(1, {para(2), text(3, "First line"),                     //
                            para(4), text(5, "Boats "),                         //
                            alt(6, {text(7, "rocked"), text(8, "swayed")}),     //
                            text(9, " all night"),                              //
                            para(10), text(11, "Last line")}));
}

// As above, but the first take runs over two paragraphs.
core::Document lines_round_a_long_take() {
    // The paragraph break 9 lies inside the first take, so with that take showing the page has
    // four lines: "First line", "Boats rocked", "swayed on all night" and "Last line". That is one
    // more Down to the end than in the document above.
    return document(seq(1, {para(2), text(3, "First line"),                                  //
                            para(4), text(5, "Boats "),                                      //
                            alt(6, {seq(7, {text(8, "rocked"), para(9), text(10, "swayed on")}),
                                    seq(11, {text(12, "lay")})}),                            //
                            text(13, " all night"),                                          //
                            para(14), text(15, "Last line")}));
}

// Adds short ways to the document view and its session. They are looked up on each call, so they
// follow the window that the latest show() opened.
class WindowKeysTest : public WindowInputTest {
protected:
    const canvas::document::DocumentView& view() { return shell().document_view().read(app()); }
    const core::Session& session() { return view().session(); }
    // An untitled window with the welcome sheet open over it, drawn.
    void show_welcome_sheet() {
        show(shared::document::OpenDocument::new_untitled(1));
        ui::open_dialog(window(), app(), startup::welcome::render);
        frame();
        frame();
        // A fatal assertion leaves only this helper, not the test that called it, so callers wrap
        // the call in ASSERT_NO_FATAL_FAILURE to stop there too.
        ASSERT_TRUE(ui::has_open_dialog(window(), app()));
    }
};

TEST_F(WindowKeysTest, CharactersOutsideTheFirstPlaneTypeFromKeyEvents) {
    show(shared::document::OpenDocument::new_untitled(1));
    type_keys("a");
    // Qt reports no key code of its own for them, only the text, in two UTF-16 units.
    for (const char* typed_text : {"\xF0\x9F\x98\x80", "\xF0\x9D\x84\x9E", "\xF0\x9F\x91\x8D"})
        press({Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8(typed_text)});
    type_keys("b");
    // The literal is split before the b because b is a hex digit and would otherwise be read as
    // part of the escape in front of it.
    EXPECT_EQ(text(), "a\xF0\x9F\x98\x80\xF0\x9D\x84\x9E\xF0\x9F\x91\x8D" "b");
}

TEST_F(WindowKeysTest, ChordsThatNothingTakesTypeNothing) {
    show(shared::document::OpenDocument::new_untitled(1));
    type_keys("ab");
    // The chords carry text, as real key events can, so it must be the modifiers that keep them
    // from typing.
    const Key chords[] = {
        {Qt::Key_Equal, Qt::ControlModifier, "="},
        {Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, "+"},
        {Qt::Key_Minus, Qt::ControlModifier, "-"},
        {Qt::Key_Semicolon, Qt::ControlModifier, ";"},
        {Qt::Key_Q, Qt::MetaModifier, "q"},
    };
    for (const Key& chord : chords) press(chord);
    EXPECT_EQ(text(), "ab");
    // Ctrl with Alt is AltGr on some keyboards, which types.
    press({Qt::Key_E, Qt::ControlModifier | Qt::AltModifier, "\xE2\x82\xAC"});
    EXPECT_EQ(text(), "ab\xE2\x82\xAC");
}

// The page's empty room below a short text is still the page: a press there lands on the last
// line, as it does in the toolkit's own editor.
TEST_F(WindowKeysTest, APressInTheEmptyPageBelowTheTextPutsTheCaretOnTheLastLine) {
    show(shared::document::OpenDocument::new_untitled(1));
    type_keys("hello");
    // Home takes the caret away from the end first. If the press below did not move it, the text
    // would come out as "!hello".
    press({Qt::Key_Home});
    const auto page = window().frame_record()->bounds_of(canvas::document::kCanvasElementId);
    ASSERT_TRUE(page.has_value());
    // Twenty pixels above the page's bottom edge, far below the single line of text.
    click_at({page->origin.x + page->size.width / 2, page->origin.y + page->size.height - 20});
    type_keys("!");
    EXPECT_EQ(text(), "hello!");
}

TEST_F(WindowKeysTest, TabInAPlainParagraphKeepsTheKeyboardInTheDocument) {
    show(shared::document::OpenDocument::new_untitled(1));
    type_keys("ab");
    press({Qt::Key_Tab, Qt::NoModifier, "\t"});
    EXPECT_TRUE(document_has_keyboard());
    press({Qt::Key_Backtab, Qt::ShiftModifier, "\t"});
    EXPECT_TRUE(document_has_keyboard());
    // The c lands right after "ab", which also shows that neither Tab nor Backtab put a character
    // into the text.
    type_keys("c");
    EXPECT_EQ(text(), "abc");
}

TEST_F(WindowKeysTest, ADoubleClickOnATakeRowGivesTheNameFieldTheKeyboard) {
    show(shared::document::OpenDocument::from_document(lines_round_a_take(), 1));
    // The row must be in the drawn frame, since middle_of() finds only what the last frame
    // recorded.
    command(ExpandAll{});
    frame();
    const auto row = middle_of("alternative-" + id(8).to_string());
    ASSERT_TRUE(row);
    // No click count is sent with either click, so the window itself has to recognise the pair as
    // a double click.
    click_at(*row);
    click_at(*row);
    const auto& naming = shell().outline()->read(app()).naming();
    ASSERT_TRUE(naming);
    EXPECT_TRUE(naming->field.read(app()).focus_handle().is_focused(window().focus()));
    type_keys("calm");
    press({Qt::Key_Return});
    EXPECT_FALSE(shell().outline()->read(app()).naming());
    const auto* named = shell().outline()->read(app()).row_by_id("alternative-" + id(8).to_string());
    ASSERT_NE(named, nullptr);
    EXPECT_TRUE(named->named);
}

TEST_F(WindowKeysTest, AfterAClickOnAFindBarButtonEscapeAndUndoStillWork) {
    struct Case {
        Key key;
        std::function<bool()> done;
    };
    // Escape has to close the bar, and Ctrl+Z has to change the document although the last typing
    // went into the bar. The predicates run after the key, against the window that is current by
    // then.
    const Case cases[] = {
        {{Qt::Key_Escape}, [this] { return !shell().find().open; }},
        {ctrl(Qt::Key_Z), [this] { return text() != "one one"; }},
    };
    for (const Case& c : cases) {
        show(shared::document::OpenDocument::new_untitled(1));
        type_keys("one one");
        command(Find{});
        frame();
        // This goes into the find bar, not the page; the word stands twice in the text, so there
        // is a next match to go to.
        type_keys("one");
        ASSERT_TRUE(click(ui::AccessRole::button, "Next Match"));
        press(c.key);
        EXPECT_TRUE(c.done()) << c.key.qt_key;
    }
}

TEST_F(WindowKeysTest, ShiftDownCarriesTheSelectionPastATake) {
    struct Case {
        const char* name;
        core::Document document;
        int downs;
        uint64_t last_text;
    };
    // The selection may end neither inside the take nor on the line it was held at.
    const Case cases[] = {
        {"a take in a line", lines_round_a_take(), 2, 11},
        {"a take over two paragraphs", lines_round_a_long_take(), 3, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(shared::document::OpenDocument::from_document(c.document, 1));
        press(ctrl(Qt::Key_Home));
        // From the first line, one Down reaches the line with the take and the second reaches text
        // 11. The long take adds a line, so there the third Down reaches text 15.
        for (int down = 0; down < c.downs; ++down) press(shift(Qt::Key_Down));
        ASSERT_TRUE(session().caret());
        EXPECT_EQ(session().caret()->node, id(c.last_text));
        EXPECT_TRUE(view().has_selection());
    }
}

// Escape leaves the stacked takes standing; their own key puts them away.
TEST_F(WindowKeysTest, EscapeLeavesTheStackedTakesAndTheirKeyPutsThemAway) {
    show(shared::document::OpenDocument::from_document(lines_round_a_take(), 1));
    press(ctrl(Qt::Key_Home));
    press({Qt::Key_Down});
    // "Boats " is six characters long, so six steps cross it from the start of the line and the
    // rest carry the caret into the take.
    for (int step = 0; step < 8; ++step) press({Qt::Key_Right});
    ASSERT_TRUE(session().alt_at_caret());
    // Ctrl with Backslash carries the control character 0x1C as its text, as a keyboard sends it.
    press({Qt::Key_Backslash, Qt::ControlModifier, "\x1c"});
    ASSERT_TRUE(view().stack());
    press({Qt::Key_Escape});
    EXPECT_TRUE(view().stack());
    press({Qt::Key_Backslash, Qt::ControlModifier, "\x1c"});
    EXPECT_FALSE(view().stack());
    EXPECT_TRUE(document_has_keyboard());
}

TEST_F(WindowKeysTest, SpaceHeldOverTheHistoryMapLetsAPressPanIt) {
    show(shared::document::OpenDocument::new_untitled(1));
    type_keys("one");
    command(ToggleHistory{});
    frame();
    command(FocusHistory{});
    frame();
    const auto& pane = shell().history_pane();
    ASSERT_TRUE(pane.read(app()).focus_handle().is_focused(window().focus()));
    // The press and the release of Space are sent apart, because the whole drag has to happen
    // while the key is down.
    send_key(qt_window(), QEvent::KeyPress, {Qt::Key_Space, Qt::NoModifier, " "});
    frame();
    EXPECT_TRUE(pane.read(app()).grab());

    const ui::Bounds graph = pane.read(app()).map_snapshot().bounds;
    const ui::Point from = middle(graph);
    // The scroll is asked for by timeline scale, so the same scale is used before and after the
    // drag to keep the two values comparable.
    const size_t shown_view = pane.read(app()).timeline_scale(app());
    const float before = pane.read(app()).scroll(shown_view);
    send_pointer(qt_window(), QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    frame();
    // A move has no button of its own; the one still held goes in the last argument, and without
    // it this would be a plain hover.
    send_pointer(qt_window(), QEvent::MouseMove, {from.x - 80, from.y}, Qt::NoButton,
                 Qt::LeftButton);
    frame();
    send_pointer(qt_window(), QEvent::MouseButtonRelease, {from.x - 80, from.y}, Qt::LeftButton);
    frame();
    EXPECT_NE(pane.read(app()).scroll(shown_view), before);

    send_key(qt_window(), QEvent::KeyRelease, {Qt::Key_Space, Qt::NoModifier, " "});
    frame();
    EXPECT_FALSE(pane.read(app()).grab());
    // The held Space was taken by the map and typed nothing into the page.
    EXPECT_EQ(text(), "one");
}

TEST_F(WindowKeysTest, APinchOverTheHistoryMapZoomsItAboutThePointer) {
    show(shared::document::OpenDocument::new_untitled(1));
    type_keys("one");
    command(ToggleHistory{});
    frame();
    frame();
    const auto& pane = shell().history_pane();
    const float before = pane.read(app()).zoom();
    const ui::Point at = middle(pane.read(app()).map_snapshot().bounds);
    // The same point serves as local and scene position; only the global one has to be mapped to
    // the screen.
    const QPointF local(at.x, at.y);
    QNativeGestureEvent pinch(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(), 2,
                              local, local, qt_window().mapToGlobal(local), 0.5, QPointF());
    QCoreApplication::sendEvent(&qt_window(), &pinch);
    frame();
    // Qt gives a zoom gesture's value as a change in scale, so 0.5 means a factor of 1 + 0.5 =
    // 1.5.
    EXPECT_FLOAT_EQ(pane.read(app()).zoom(), before * 1.5F);
    EXPECT_EQ(text(), "one");
}

TEST_F(WindowKeysTest, EnterClosesTheWelcomeSheetAndTheNextKeysType) {
    ASSERT_NO_FATAL_FAILURE(show_welcome_sheet());
    // If the page had the keyboard already, the typing below would prove nothing about closing the
    // sheet.
    ASSERT_FALSE(document_has_keyboard());

    press({Qt::Key_Return});
    EXPECT_FALSE(ui::has_open_dialog(window(), app()));
    // Closing the sheet with Enter must also leave the show_welcome setting off.
    EXPECT_EQ(settings::current(app()).show_welcome, false);
    type_keys("hello");
    EXPECT_EQ(text(), "hello");
}

// The sheet holds the keyboard while open: F10 does not take it away to a menu acting on the
// page behind, and Escape still closes the sheet.
TEST_F(WindowKeysTest, TheMenuKeyLeavesAnOpenWelcomeSheetHoldingTheKeyboard) {
    ASSERT_NO_FATAL_FAILURE(show_welcome_sheet());

    press({Qt::Key_F10});
    frame();
    EXPECT_EQ(shell().open_menu(), std::nullopt);
    EXPECT_FALSE(document_has_keyboard());
    press({Qt::Key_Escape});
    EXPECT_FALSE(ui::has_open_dialog(window(), app()));
    // No click comes between: closing the sheet alone has to give the keyboard back to the page.
    type_keys("hello");
    EXPECT_EQ(text(), "hello");
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
