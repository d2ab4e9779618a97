/*
 * Opens prompts and file dialogs through the platform and answers them as a user would. Since each
 * one is asked for through a callback, the tests find the Qt widget among the application's
 * top-level widgets, click, accept or reject it, and turn the event loop until the answer arrives.
 * The last test replaces the provider behind the platform and shows that a window's prompt goes
 * there instead of to a Qt message box.
 */
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QWindow>
#include <filesystem>

#include "qt_platform_fixture.h"

namespace ui::backend_qt {
namespace PENLOFT_FILE_LOCAL {

// Finds the first visible dialog of this type, or null. Visibility counts because a closed dialog
// may remain among the top-level widgets until it is deleted.
template <typename Dialog>
Dialog* open_dialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<Dialog*>(widget);
        if (dialog != nullptr && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

// Matches the whole label exactly; null if no button carries it.
QAbstractButton* button_labelled(QMessageBox& box, const QString& label) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == label) return button;
    }
    return nullptr;
}

// The answer is a position in this list: Save is 0, Cancel 1, Delete 2. The tests rely on that
// order.
Prompt closing_prompt() {
    Prompt prompt;
    prompt.level = PromptLevel::warning;
    prompt.message = "Do you want to keep this new document “Untitled”?";
    prompt.detail = "You can choose to save your changes, or delete this document immediately.";
    prompt.buttons = {{"Save", PromptButtonRole::default_button},
                      {"Cancel", PromptButtonRole::cancel},
                      {"Delete", PromptButtonRole::normal}};
    return prompt;
}

using QtDialogs = QtPlatformTest;

TEST_F(QtDialogs, APromptAnswersLaterWithTheChosenButtonsIndex) {
    PlatformWindow& window = open_window();
    std::vector<size_t> answers;
    window.prompt(closing_prompt(), [&](size_t index) { answers.push_back(index); });
    // The prompt call only opens the box and must return before any answer is given.
    EXPECT_TRUE(answers.empty());

    QMessageBox* box = open_dialog<QMessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), closing_prompt().message);
    // The cast gives both sides the same pointer type, as the lookup returns the button's base
    // class.
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), button_labelled(*box, "Save"));
    button_labelled(*box, "Delete")->click();
    ASSERT_TRUE(run_until([&] { return !answers.empty(); }));

    window.prompt(closing_prompt(), [&](size_t index) { answers.push_back(index); });
    box = open_dialog<QMessageBox>();
    ASSERT_NE(box, nullptr);
    // Dismissing the box without pressing a button must count as the button with the cancel role.
    box->reject();
    ASSERT_TRUE(run_until([&] { return answers.size() == 2; }));
    // Delete was clicked first, index 2; the dismissal then answered Cancel, index 1.
    EXPECT_EQ(answers, (std::vector<size_t>{2, 1}));
}

TEST_F(QtDialogs, TheNewPathDialogAnswersTheChosenPathOrNone) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path();
    std::vector<std::optional<std::string>> answers;
    // Each call opens a new dialog and adds one answer, so the size of `answers` tells which
    // dialog has been answered.
    const auto ask = [&] {
        platform_->dialogs().prompt_for_new_path(
            NewPathOptions{.directory = folder.string(),
                           .suggested_name = "Untitled.penloft",
                           .filters = {},
                           .parent = std::nullopt},
            [&](std::optional<std::string> path) { answers.push_back(std::move(path)); });
    };
    ask();
    QFileDialog* dialog = open_dialog<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(answers.empty());
    // QFileDialog makes accept() protected, so it is called through QDialog, where it is public.
    // Being virtual, it still runs the file dialog's version, which takes the suggested name.
    static_cast<QDialog*>(dialog)->accept();
    ASSERT_TRUE(run_until([&] { return answers.size() == 1; }));

    ask();
    dialog = open_dialog<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->reject();
    ASSERT_TRUE(run_until([&] { return answers.size() == 2; }));

    // Must hold before the next line dereferences it.
    ASSERT_TRUE(answers[0]);
    // Compared as paths, element by element, so the way separators are written does not matter.
    EXPECT_EQ(std::filesystem::path(*answers[0]), folder / "Untitled.penloft");
    EXPECT_EQ(answers[1], std::nullopt);
}

TEST_F(QtDialogs, AFileDialogOffersItsFileTypesAndBlocksOnlyItsWindow) {
    PlatformWindow& parent = open_window();
    PlatformWindow& other = open_window();
    std::optional<std::vector<std::string>> chosen;
    // The second filter holds characters that have a meaning in Qt's filter syntax, where
    // parentheses enclose the patterns and a star is a wildcard. They must be dropped: "Odd
    // (names)" becomes "Odd names" and "a)b;*c" becomes the pattern *.abc. An extension with a dot
    // inside, penloft.json, stays whole.
    platform_->dialogs().prompt_for_paths(
        PathPromptOptions{.files = true,
                          .directories = false,
                          .multiple = false,
                          .prompt = std::nullopt,
                          .filters = {{"Penloft documents", {"penloft", "penloft.json"}},
                                      {"Odd (names)", {"a)b;*c"}}},
                          .parent = parent.id()},
        [&](std::optional<std::vector<std::string>> paths) { chosen = std::move(paths); });
    QFileDialog* dialog = open_dialog<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->nameFilters(),
              (QStringList{"Penloft documents (*.penloft *.penloft.json)", "Odd names (*.abc)"}));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    // A widget has a window handle only once its native window exists, and the next check needs
    // it.
    ASSERT_NE(dialog->windowHandle(), nullptr);
    // A window-modal dialog blocks its transient parent, so this link decides which of the two
    // windows stays usable.
    EXPECT_EQ(dialog->windowHandle()->transientParent(), &qt_window_of(parent));
    EXPECT_NE(dialog->windowHandle()->transientParent(), &qt_window_of(other));
    dialog->reject();
    EXPECT_TRUE(run_until([&] { return open_dialog<QFileDialog>() == nullptr; }));

    // A window's own prompt is modal to it.
    parent.prompt(closing_prompt(), [](size_t) {});
    QMessageBox* box = open_dialog<QMessageBox>();
    ASSERT_NE(box, nullptr);
    ASSERT_NE(box->windowHandle(), nullptr);
    EXPECT_EQ(box->windowHandle()->transientParent(), &qt_window_of(parent));
    box->reject();
}

// Stands for a person who answers a while after being asked.
class LaterProvider final : public DialogProvider {
public:
    void prompt(const Prompt& prompt, PromptAnswer answer) override {
        asked.push_back(prompt.message);
        // Keeps the callback unanswered until the test calls it. A second prompt before that would
        // replace the first.
        pending = std::move(answer);
    }
    void prompt_for_paths(const PathPromptOptions&, PathsAnswer answer) override {
        // File requests are answered at once with no choice, since only prompts are under test.
        answer(std::nullopt);
    }
    void prompt_for_new_path(const NewPathOptions&, NewPathAnswer answer) override {
        answer(std::nullopt);
    }

    std::vector<std::string> asked;
    PromptAnswer pending;
};

TEST_F(QtDialogs, WindowsAskTheProviderTheProgramWasGiven) {
    auto provider = std::make_unique<LaterProvider>();
    // Taken before ownership moves into the platform; it stays valid as long as that platform
    // lives.
    LaterProvider& later = *provider;
    // The old platform has to go first: a plain assignment would build the new one while the old
    // still existed.
    platform_.reset();
    platform_ = make_platform(std::move(provider));
    PlatformWindow& window = open_window();

    std::optional<size_t> answer;
    window.prompt(closing_prompt(), [&](size_t index) { answer = index; });
    EXPECT_EQ(later.asked, std::vector<std::string>{closing_prompt().message});
    EXPECT_EQ(open_dialog<QMessageBox>(), nullptr);
    EXPECT_EQ(answer, std::nullopt);
    // Plays the person's choice of Save; the answer must reach the window's callback within this
    // call.
    later.pending(0);
    EXPECT_EQ(answer, 0u);
}

}  // namespace
}  // namespace ui::backend_qt
