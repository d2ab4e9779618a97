/*
 * Checks that a widget can be put on a screen, then blocks in a modal critical box.
 */
#include "penloft/app/platform/fatal_message_box.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

namespace penloft::app::platform {

void fatal_message_box(const std::string& message) {
    // QMessageBox is a widget, so it needs a QApplication; with a plain QGuiApplication or no
    // application the message is dropped.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return;
    const QString platform = QGuiApplication::platformName();
    if (QGuiApplication::primaryScreen() == nullptr || platform == "offscreen" || platform == "minimal") {
        return;
    }
    QMessageBox::critical(nullptr, QStringLiteral("Penloft can't open its window"),
                          QString::fromStdString(message));
}

}  // namespace penloft::app::platform
