/*
 * Turns the bytes of a picture file into an ImageData of tightly packed RGBA rows. Oversized
 * pictures are refused by the header's size before decoding, and by the decoded sides after it.
 */
#include "ui/backend_qt/qt_scene_image.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <cstring>

namespace ui::backend_qt {
namespace {

constexpr int kLargestSide = 16384;
constexpr int64_t kLargestPixelCount = int64_t{64} * 1024 * 1024;

}  // namespace

std::expected<std::shared_ptr<const ImageData>, ImageError> decode_image(
    std::span<const uint8_t> bytes) {
    // Wraps the caller's bytes without copying them, so they must stay in place until the read is
    // over.
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The header's size is checked first, so that a small file cannot ask for a huge picture.
    const QSize size = reader.size();
    if (size.isValid()) {
        // Widening one factor makes the product 64-bit. 16384 by 4096 is exactly 67108864 pixels
        // and passes; one more row is refused.
        const bool too_large = size.width() > kLargestSide || size.height() > kLargestSide ||
                               int64_t{size.width()} * size.height() > kLargestPixelCount;
        if (too_large) return std::unexpected(ImageError::too_large);
    }
    QImage decoded;
    if (!reader.read(&decoded) || decoded.isNull()) {
        return std::unexpected(ImageError::not_an_image);
    }
    // Catches pictures whose header gave no size and so skipped the first check.
    if (decoded.width() > kLargestSide || decoded.height() > kLargestSide) {
        return std::unexpected(ImageError::too_large);
    }
    decoded.convertTo(QImage::Format_RGBA8888_Premultiplied);
    auto image = std::make_shared<ImageData>();
    image->width = decoded.width();
    image->height = decoded.height();
    const size_t row = static_cast<size_t>(image->width) * 4;
    image->pixels.resize(row * static_cast<size_t>(image->height));
    // Copied row by row, so the packed result does not depend on QImage's row stride.
    for (int y = 0; y < image->height; ++y) {
        std::memcpy(image->pixels.data() + row * static_cast<size_t>(y), decoded.constScanLine(y),
                    row);
    }
    return image;
}

}  // namespace ui::backend_qt
