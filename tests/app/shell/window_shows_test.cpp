// What a document window shows: room below the last line for the Context Bar, the Format menu's
// checks, the settings problem with its button, key labels that name the keys pressed, and the
// close prompt's buttons in their promised order.
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>

#include <gtest/gtest.h>

#include "penloft/app/actions/actions.h"
#include "penloft/app/keymap/key_maps.h"
#include "penloft/app/outline/outline.h"
#include "penloft/app/settings/store.h"
#include "penloft/app/startup/welcome.h"
#include "penloft/canvas/actions/actions.h"
#include "shell_fixture.h"
#include "tests/app/support/temp_folder.h"
#include "ui/backend_qt/qt_dialogs.h"
#include "ui/kit/key_hint.h"
#include "ui/window/frame_record.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

using canvas::document::DocumentView;

// Helpers that drive a real window and read back what it shows. The ones that change something run
// the pending events before they return, so a test can check the result at once.
class WindowShowsTest : public ShellTest {
protected:
    // Draws first, so that the action meets a window laid out for the current text. What the
    // dispatch returns is dropped, so a test learns whether the action worked only from its later
    // checks.
    void act(const shell::DocumentWindow& entry, const ui::Action& action) {
        window_of(entry).draw();
        (void)window_of(entry).dispatch_action(action);
        run_events();
    }
    // Selects by two caret moves: the first drops any selection and sets the start, the second
    // extends from there to the end. Equal offsets leave a plain caret, as with 6 and 6.
    void select(const shell::DocumentWindow& entry, uint64_t start, uint64_t end) {
        shell_of(entry).document_view().update(app(), [&](DocumentView& view, auto& cx) {
            view.move_caret_to(start, true, false, true, cx);
            view.move_caret_to(end, true, true, true, cx);
        });
        run_events();
    }
    // Recording has to be on before the draw that fills the record. The reference is to the
    // window's own record, so call this again after a change instead of reading an older one.
    const ui::FrameRecord& frame(const shell::DocumentWindow& entry) {
        ui::Window& window = window_of(entry);
        window.record_frames(true);
        window.draw();
        return *window.frame_record();
    }
    // Looks the item up by its visible label. A label that is not in the menu fails the test by
    // itself; the false returned then would otherwise let an expectation of "not checked" pass on
    // a misspelt name.
    bool checked(const shell::DocumentWindow& entry, std::string_view label) {
        for (const menus::Menu& menu : shell_of(entry).menus()) {
            if (menu.name != "Format") continue;
            for (const menus::MenuItem& item : menu.items)
                if (item.label == label) return item.checked;
        }
        ADD_FAILURE() << "no Format item " << label;
        return false;
    }
};

TEST_F(WindowShowsTest, TheLastLineScrollsClearOfTheContextBar) {
    const auto entry = open_untitled();
    std::string lines;
    // Enough lines to outgrow the window, since without a distance to scroll the inset could not
    // be seen at work.
    for (int line = 0; line < 60; ++line) lines += "A line of the long document.\n";
    type(entry, lines + "The last line.");
    const auto view = shell_of(entry).document_view();
    EXPECT_EQ(view.read(app()).end_inset(), shell::kContextBarInset);
    window_of(entry).draw();
    view.update(app(), [](DocumentView& shown, auto&) {
        ui::ScrollHandle scroll = shown.scroll();
        // Offsets run from zero at the top to negative further down, so a range of 900 puts the
        // end at -900. The range is known only once the text has been laid out, hence the draw
        // before this.
        scroll.set_offset({0, -scroll.max_offset().height});
    });
    window_of(entry).draw();
    window_of(entry).draw();
    const canvas::FrameGeometry geometry = view.read(app()).geometry();
    const auto blocks = geometry.main_blocks();
    ASSERT_FALSE(blocks.empty());
    // A block's top is counted from the main area, so the area's origin is added before comparing
    // with the visible part. With an origin of 50, a top of 500 and a height of 20, the text ends
    // at 570.
    const float last_bottom =
        geometry.main_area.origin.y + blocks.back().top + blocks.back().own_height();
    EXPECT_LE(last_bottom, geometry.visible.bottom() - shell::kContextBarInset)
        << "the last line lies under the Context Bar";
}

TEST_F(WindowShowsTest, TheOutlineScrollsToTheRowOfTheCaret) {
    TempFolder folder;
    std::string book;
    for (int section = 1; section <= 80; ++section)
        book += "# Section " + std::to_string(section) + "\n\nWords of it.\n\n";
    // Eighty headings make the outline longer than its panel, so the last row can be reached only
    // by scrolling.
    write_file(folder / "book.md", book);
    const auto entry = open_window(shared::document::OpenDocument::open(folder / "book.md").value());
    window_of(entry).draw();
    const auto tree = shell_of(entry).outline()->read(app()).tree();
    EXPECT_EQ(tree.read(app()).scroll_offset(), 0);
    act(entry, canvas::actions::MoveToDocumentEnd{});
    window_of(entry).draw();
    window_of(entry).draw();
    // The tree's offset also grows negative as it scrolls down, so below zero means it has left
    // the top.
    EXPECT_LT(tree.read(app()).scroll_offset(), 0) << "the outline stays at its top";
}

TEST_F(WindowShowsTest, TheFormatMenuChecksTheMarksAndListAtTheCaret) {
    const auto entry = open_untitled();
    type(entry, "Bold words");
    EXPECT_FALSE(checked(entry, "Strong"));
    select(entry, 0, 4);
    act(entry, canvas::actions::ToggleStrong{});
    EXPECT_TRUE(checked(entry, "Strong"));
    EXPECT_FALSE(checked(entry, "Emphasis"));
    // Offset 6 lies inside "words", past the strong "Bold" at 0 to 4, so the check must follow the
    // caret and go off.
    select(entry, 6, 6);
    EXPECT_FALSE(checked(entry, "Strong"));
    act(entry, canvas::actions::BulletedList{});
    EXPECT_TRUE(checked(entry, "Bulleted List"));
    EXPECT_FALSE(checked(entry, "Numbered List"));
}

TEST_F(WindowShowsTest, ASettingsProblemIsShownWithItsOpenSettingsFileButton) {
    const auto entry = open_untitled();
    EXPECT_FALSE(frame(entry).find("settings-problem-notice"));
    settings::set_problem(app(), "settings.json has an error (unexpected token). Penloft is using your last settings.");
    // A fresh record, since the one taken before the problem was set cannot show the notice.
    const ui::FrameRecord& record = frame(entry);
    EXPECT_TRUE(record.holds("status-bar", "settings-problem-notice"));
    EXPECT_TRUE(record.holds("settings-problem-notice", "settings-problem-open-file"));
    // The button must also be found by role and name in the accessibility tree, which is what a
    // screen reader goes by.
    EXPECT_TRUE(ui::find_accessible(window_of(entry).access_tree(), ui::AccessRole::button,
                                    "Open Settings File"));
    settings::set_problem(app(), std::nullopt);
    EXPECT_FALSE(frame(entry).find("settings-problem-notice"));
}

TEST_F(WindowShowsTest, KeyLabelsNameTheKeysPressedInMenusAndOnTheWelcomeSheet) {
    // Labels are looked up from the bound keys, so without these bindings there would be nothing
    // to name.
    app().bind_keys(keymap::application_bindings());
    const auto entry = open_untitled();
    window_of(entry).draw();
    const struct {
        // A reference keeps the action's own type. The temporaries in the braces below live as
        // long as the table, because aggregate initialization with braces extends their lifetime.
        const ui::Action& action;
        const char* label;
    } cases[] = {
        {canvas::actions::Compare{}, "Ctrl+Shift+\\"},
        {canvas::actions::NumberedList{}, "Ctrl+Shift+7"},
        {canvas::actions::BulletedList{}, "Ctrl+Shift+8"},
    };
    // The label names the key that is pressed along with Shift, so it says 7 and not the character
    // that Shift and 7 produce.
    for (const auto& c : cases)
        EXPECT_EQ(ui::key_hint(c.action, std::nullopt, window_of(entry), app()), c.label);
    // The welcome sheet starts from the action's name and the keymap instead of a window, and must
    // arrive at the same label.
    EXPECT_EQ(startup::welcome::bindings_for({"penloft::Compare"}, app().keymap()),
              std::vector<std::string>{"Ctrl+Shift+\\"});
}

TEST_F(WindowShowsTest, TheClosePromptShowsSaveCancelDeleteInThatOrder) {
    const auto entry = open_untitled();
    type(entry, "Unsaved words.");
    command(CloseWindow{});
    // The fixture collects prompts instead of showing them, which lets the same prompt be handed
    // to the real Qt provider below.
    ASSERT_EQ(dialogs_->prompts.size(), 1u);
    // The prompt the window asked for, as the desktop's message box shows it.
    ui::backend_qt::QtDialogProvider qt;
    // Stays empty until a button is clicked, so a click that answers nothing fails the last check.
    std::optional<size_t> answer;
    qt.prompt(dialogs_->prompts[0], [&](size_t chosen) { answer = chosen; });
    run_events();
    QMessageBox* box = nullptr;
    // The provider does not hand back its box, so it is looked for among the application's
    // top-level widgets.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<QMessageBox*>(widget)) box = found;
    ASSERT_NE(box, nullptr);
    const QList<QAbstractButton*> shown = box->buttons();
    std::vector<QAbstractButton*> buttons(shown.begin(), shown.end());
    // The order in which Qt lists the buttons need not be the order on screen, so they are sorted
    // by their left edge in screen coordinates.
    std::ranges::sort(buttons, [](QAbstractButton* a, QAbstractButton* b) {
        return a->mapToGlobal(QPoint(0, 0)).x() < b->mapToGlobal(QPoint(0, 0)).x();
    });
    std::vector<std::string> labels;
    for (QAbstractButton* button : buttons) labels.push_back(button->text().toStdString());
    EXPECT_EQ(labels, (std::vector<std::string>{"Save", "Cancel", "Delete"}));
    // Delete still answers Delete, whatever its place.
    buttons.back()->click();
    run_events();
    EXPECT_EQ(answer, 2u);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
