/*
 * Carries text and raw bytes by MIME type between ClipboardItem and Qt's clipboard, and plain text
 * to and from the primary selection. Reading returns the text and those formats the caller names;
 * when none of these is present the result is no item, not an empty one.
 */
#include "ui/backend_qt/qt_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace ui::backend_qt {

std::optional<ClipboardItem> read_clipboard(const std::vector<std::string>& mime_types) {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (data == nullptr) return std::nullopt;
    ClipboardItem item;
    if (data->hasText()) item.text = data->text().toStdString();
    for (const auto& mime_type : mime_types) {
        const QString name = QString::fromStdString(mime_type);
        if (!data->hasFormat(name)) continue;
        const QByteArray bytes = data->data(name);
        // Built with an explicit size, so data holding zero bytes is kept whole.
        item.formats.push_back(
            ClipboardFormat{mime_type, std::string(bytes.constData(), bytes.size())});
    }
    if (!item.text && item.formats.empty()) return std::nullopt;
    return item;
}

void write_clipboard(const ClipboardItem& item) {
    // Not deleted here, because setMimeData takes ownership.
    auto* data = new QMimeData;
    if (item.text) data->setText(QString::fromStdString(*item.text));
    for (const auto& format : item.formats) {
        data->setData(QString::fromStdString(format.mime_type),
                      QByteArray(format.data.data(), static_cast<qsizetype>(format.data.size())));
    }
    QGuiApplication::clipboard()->setMimeData(data);
}

std::optional<std::string> read_primary_selection() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection()) return std::nullopt;
    const QString text = clipboard->text(QClipboard::Selection);
    // An empty selection and a missing one look alike here, so both count as none.
    if (text.isEmpty()) return std::nullopt;
    return text.toStdString();
}

void write_primary_selection(std::string_view text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection()) return;
    // The length is passed because a string_view need not end in a zero byte.
    clipboard->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                       QClipboard::Selection);
}

}  // namespace ui::backend_qt
