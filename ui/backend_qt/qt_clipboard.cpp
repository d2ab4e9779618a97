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
        item.formats.push_back(
            ClipboardFormat{mime_type, std::string(bytes.constData(), bytes.size())});
    }
    if (!item.text && item.formats.empty()) return std::nullopt;
    return item;
}

void write_clipboard(const ClipboardItem& item) {
    auto* data = new QMimeData;
    if (item.text) data->setText(QString::fromStdString(*item.text));
    for (const auto& format : item.formats) {
        data->setData(QString::fromStdString(format.mime_type),
                      QByteArray(format.data.data(), static_cast<qsizetype>(format.data.size())));
    }
    QGuiApplication::clipboard()->setMimeData(data);
}

}  // namespace ui::backend_qt
