#include "ui/backend_qt/qt_dialogs.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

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
    return QMessageBox::Information;
}

QMessageBox::ButtonRole role_for(PromptButtonRole role) {
    switch (role) {
        case PromptButtonRole::default_button:
            return QMessageBox::AcceptRole;
        case PromptButtonRole::cancel:
            return QMessageBox::RejectRole;
        case PromptButtonRole::normal:
            return QMessageBox::DestructiveRole;
    }
    return QMessageBox::ActionRole;
}

std::vector<std::string> to_strings(const QStringList& list) {
    std::vector<std::string> result;
    result.reserve(static_cast<size_t>(list.size()));
    for (const auto& entry : list)
        result.push_back(entry.toStdString());
    return result;
}

}  // namespace

void QtDialogProvider::prompt(const Prompt& prompt, PromptAnswer answer) {
    auto* box =
        new QMessageBox(icon_for(prompt.level), QString(), QString::fromStdString(prompt.message));
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (prompt.detail) box->setInformativeText(QString::fromStdString(*prompt.detail));
    std::vector<QAbstractButton*> buttons;
    for (const auto& button : prompt.buttons) {
        QPushButton* added =
            box->addButton(QString::fromStdString(button.label), role_for(button.role));
        if (button.role == PromptButtonRole::default_button) box->setDefaultButton(added);
        if (button.role == PromptButtonRole::cancel) box->setEscapeButton(added);
        buttons.push_back(added);
    }
    const size_t dismissed = dismissed_prompt_answer(prompt);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, buttons = std::move(buttons), dismissed, answer = std::move(answer)] {
                         size_t index = dismissed;
                         for (size_t i = 0; i < buttons.size(); ++i) {
                             if (buttons[i] == box->clickedButton()) index = i;
                         }
                         answer(index);
                     });
    box->open();
}

void QtDialogProvider::prompt_for_paths(const PathPromptOptions& options, PathsAnswer answer) {
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (options.directories && !options.files) {
        dialog->setFileMode(QFileDialog::Directory);
    } else {
        dialog->setFileMode(options.multiple ? QFileDialog::ExistingFiles
                                             : QFileDialog::ExistingFile);
    }
    if (options.prompt) {
        dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(*options.prompt));
    }
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, answer = std::move(answer)](int result) {
                         if (result != QDialog::Accepted) return answer(std::nullopt);
                         answer(to_strings(dialog->selectedFiles()));
                     });
    dialog->open();
}

void QtDialogProvider::prompt_for_new_path(const NewPathOptions& options, NewPathAnswer answer) {
    auto* dialog = new QFileDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    if (!options.directory.empty()) dialog->setDirectory(QString::fromStdString(options.directory));
    if (options.suggested_name) dialog->selectFile(QString::fromStdString(*options.suggested_name));
    QObject::connect(dialog, &QFileDialog::finished, dialog,
                     [dialog, answer = std::move(answer)](int result) {
                         const QStringList files = dialog->selectedFiles();
                         if (result != QDialog::Accepted || files.isEmpty()) {
                             return answer(std::nullopt);
                         }
                         answer(files.front().toStdString());
                     });
    dialog->open();
}

}  // namespace ui::backend_qt
