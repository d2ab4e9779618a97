/*
 * Shows message boxes and file dialogs and hands the result to a callback. The three provider
 * methods share one path: build a dialog on the heap, fill it from the options, connect its
 * finished signal, then open it through `open_modal`, which returns at once. The callback runs
 * later from the event loop, after the options passed in may be gone, so whatever it needs is
 * copied or moved into the lambda first.
 */
#include "ui/backend_qt/qt_dialogs.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QWindow>

#include "ui/window/platform_window.h"

namespace ui::backend_qt {
namespace {

QMessageBox::Icon icon_for(PromptLevel level) {
    switch (level) {
        case PromptLevel::info:
            return QMessageBox::Information;
        case PromptLevel::warning:
            return QMessageBox::Warning;
        case PromptLevel::critical:
            return QMessageBox::Critical;
    }
    // Reached by a value that matches none of the cases, which then gets the mildest icon.
    return QMessageBox::Information;
}

std::vector<std::string> to_strings(const QStringList& list) {
    std::vector<std::string> result;
    result.reserve(static_cast<size_t>(list.size()));
    for (const auto& entry : list)
        result.push_back(entry.toStdString());
    return result;
}

// "Penloft documents (*.penloft *.pen)"; characters that would end the pattern list are dropped.
QString name_filter(const FileTypeFilter& filter) {
    QStringList patterns;
    for (const auto& extension : filter.extensions) {
        QString clean = QString::fromStdString(extension);
        // Qt splits the list between the parentheses into patterns, so a stray separator would add
        // one. "p en;" becomes "pen" and yields "*.pen"; an extension of "*" becomes empty and is
        // skipped.
        clean.remove(QRegularExpression(QStringLiteral("[()\\s;*]")));
        if (!clean.isEmpty()) patterns.append(QStringLiteral("*.") + clean);
    }
    QString name = QString::fromStdString(filter.name);
    // Leaves the pattern list as the one parenthesised part: "Images (all)" with png and jpg gives
    // "Images all (*.png *.jpg)".
    name.remove(QRegularExpression(QStringLiteral("[()]")));
    return name + QStringLiteral(" (") + patterns.join(u' ') + u')';
}

void set_filters(QFileDialog& dialog, const std::vector<FileTypeFilter>& filters) {
    // With no filters the dialog keeps its own default.
    if (filters.empty()) return;
    QStringList names;
    for (const auto& filter : filters)
        names.append(name_filter(filter));
    dialog.setNameFilters(names);
}

// A dialog with a parent window blocks that window alone while it is open; without one it
// stands alone.
void open_modal(QDialog& dialog, std::optional<WindowId> parent) {
    if (parent) {
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            // The top-level windows include those of open dialogs, which are no `PlatformWindow`;
            // the cast yields null for them. If no window has the id, the dialog opens without a
            // parent.
            const auto* platform_window = dynamic_cast<const PlatformWindow*>(window);
            if (platform_window == nullptr || platform_window->id() != *parent) continue;
            // Called for its side effect: it creates the native window, without which
            // `windowHandle()` may be null.
            dialog.winId();
            dialog.windowHandle()->setTransientParent(window);
            break;
        }
    }
    dialog.open();
}

}  // namespace

void QtDialogProvider::prompt(const Prompt& prompt, PromptAnswer answer) {
    auto* box =
        new QMessageBox(icon_for(prompt.level), QString(), QString::fromStdString(prompt.message));
    // The box frees itself once closed. Qt defers that deletion to the event loop, so the finished
    // handler can still read the box.
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (prompt.detail) box->setInformativeText(QString::fromStdString(*prompt.detail));
    std::vector<QAbstractButton*> buttons;
    for (const auto& button : prompt.buttons) {
        // One role for all: the box would otherwise sort them by role in the desktop's order,
        // and the caller's order is the one the writer is promised.
        QPushButton* added =
            box->addButton(QString::fromStdString(button.label), QMessageBox::ActionRole);
        // If several buttons carry the same role, the last one wins, here and for cancel.
        if (button.role == PromptButtonRole::default_button) box->setDefaultButton(added);
        if (button.role == PromptButtonRole::cancel) box->setEscapeButton(added);
        buttons.push_back(added);
    }
    // Worked out now because `prompt` is a reference that the handler, running later, must not
    // touch.
    const size_t dismissed = dismissed_prompt_answer(prompt);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, buttons = std::move(buttons), dismissed, answer = std::move(answer)] {
                         size_t index = dismissed;
                         // `buttons` has the order of `prompt.buttons`, so a position here is the
                         // caller's index: the second button answers 1. A box closed without a
                         // click on one of them matches nothing and keeps `dismissed`.
                         for (size_t i = 0; i < buttons.size(); ++i) {
                             if (buttons[i] == box->clickedButton()) index = i;
                         }
                         answer(index);
                     });
    open_modal(*box, prompt.parent);
}

void QtDialogProvider::prompt_for_paths(const PathPromptOptions& options, PathsAnswer answer) {
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Directory mode needs a request for directories alone; when files are wanted too, file mode
    // applies and `multiple` decides between one and several.
    if (options.directories && !options.files) {
        dialog->setFileMode(QFileDialog::Directory);
    } else {
        dialog->setFileMode(options.multiple ? QFileDialog::ExistingFiles
                                             : QFileDialog::ExistingFile);
    }
    if (options.prompt) {
        dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(*options.prompt));
    }
    set_filters(*dialog, options.filters);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, answer = std::move(answer)](int result) {
                         // Cancelling answers with no value, which callers can tell apart from a
                         // list of paths.
                         if (result != QDialog::Accepted) return answer(std::nullopt);
                         answer(to_strings(dialog->selectedFiles()));
                     });
    open_modal(*dialog, options.parent);
}

void QtDialogProvider::prompt_for_new_path(const NewPathOptions& options, NewPathAnswer answer) {
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // Lets the user name a file that does not exist yet, which the two existing-file modes refuse.
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!options.directory.empty()) dialog->setDirectory(QString::fromStdString(options.directory));
    if (options.suggested_name) dialog->selectFile(QString::fromStdString(*options.suggested_name));
    set_filters(*dialog, options.filters);
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, answer = std::move(answer)](int result) {
                         const QStringList files = dialog->selectedFiles();
                         // The emptiness check guards `front()`, which is undefined on an empty
                         // list.
                         if (result != QDialog::Accepted || files.isEmpty()) {
                             return answer(std::nullopt);
                         }
                         answer(files.front().toStdString());
                     });
    open_modal(*dialog, options.parent);
}

}  // namespace ui::backend_qt
