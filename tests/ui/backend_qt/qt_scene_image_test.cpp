/*
 * Feeds encoded bytes to the platform's image decoder and checks either the premultiplied pixels
 * it returns or its reason for refusing. Readable pictures are written with Qt's own PNG encoder.
 * Pictures that an encoder would not write, such as a header claiming a huge size, are put
 * together chunk by chunk with correct checksums, so that a refusal comes from the claim and not
 * from a damaged header.
 */
#include <QBuffer>
#include <QImage>
#include <array>
#include <cstdint>
#include <vector>

#include "qt_scene_fixture.h"

namespace ui::backend_qt {
namespace PENLOFT_FILE_LOCAL {

using QtImageDecoding = QtPlatformTest;

// Encodes in memory. PNG keeps pixels exactly, so a decoded picture can be compared with the
// values put in.
std::vector<uint8_t> png_of(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

// The checksum PNG puts after each chunk: it starts with all bits set, takes the low bit first and
// is inverted at the end.
uint32_t crc32(const uint8_t* data, size_t size) {
    uint32_t crc = 0xffffffff;
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // The subtraction gives all ones when the low bit is set and zero when it is not, so the
        // polynomial is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// Highest byte first, as PNG stores its numbers: 100000 is written as 00 01 86 a0.
void put_be32(std::vector<uint8_t>& bytes, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(value >> shift));
}

void put_chunk(std::vector<uint8_t>& bytes, const char (&type)[5], std::vector<uint8_t> data) {
    put_be32(bytes, static_cast<uint32_t>(data.size()));
    // The length field counts only the data, while the checksum covers the type and the data but
    // not the length. The start is therefore noted after the length is written.
    const size_t start = bytes.size();
    bytes.insert(bytes.end(), type, type + 4);
    bytes.insert(bytes.end(), data.begin(), data.end());
    put_be32(bytes, crc32(bytes.data() + start, bytes.size() - start));
}

// A well-formed PNG claiming a picture of `width` x `height`, with no pixel data behind it.
std::vector<uint8_t> png_header_claiming(uint32_t width, uint32_t height) {
    std::vector<uint8_t> bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> header;
    put_be32(header, width);
    put_be32(header, height);
    // Eight bits per channel, colour with alpha, the standard compression and filter methods, and
    // no interlacing. With the two sizes this makes the 13 bytes an IHDR holds.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    put_chunk(bytes, "IHDR", header);
    put_chunk(bytes, "IDAT", {});
    put_chunk(bytes, "IEND", {});
    return bytes;
}

TEST_F(QtImageDecoding, APngDecodesIntoPremultipliedRgba) {
    QImage source(3, 2, QImage::Format_ARGB32);
    source.fill(QColor(255, 0, 0, 255));
    source.setPixelColor(1, 0, QColor(0, 0, 255, 128));
    source.setPixelColor(2, 1, QColor(0, 255, 0, 0));
    const auto decoded = platform_->decode_image(png_of(source));
    ASSERT_TRUE(decoded) << message(decoded.error());
    const ImageData& image = **decoded;
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    ASSERT_EQ(image.pixels.size(), 3u * 2 * 4);
    const auto pixel = [&](int x, int y) {
        // Rows follow each other without padding, 12 bytes each: pixel (1, 0) starts at byte 4 and
        // pixel (2, 1) at (3 + 2) * 4 = 20.
        const size_t at = static_cast<size_t>((y * 3 + x) * 4);
        return std::array<int, 4>{image.pixels[at], image.pixels[at + 1], image.pixels[at + 2],
                                  image.pixels[at + 3]};
    };
    EXPECT_EQ(pixel(0, 0), (std::array<int, 4>{255, 0, 0, 255}));
    // Blue 255 at alpha 128 is stored as 255 * 128 / 255 = 128. The fully transparent green below
    // loses its colour altogether.
    EXPECT_EQ(pixel(1, 0), (std::array<int, 4>{0, 0, 128, 128}));
    EXPECT_EQ(pixel(2, 1), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST_F(QtImageDecoding, BytesThatAreNoImageAreRefusedWithAReason) {
    const std::vector<uint8_t> good = png_of(QImage(4, 4, QImage::Format_ARGB32));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        ImageError error;
    };
    // The last two cases have no pixel data either, yet must be called too large, so the claimed
    // size has to be judged first. At 16000 x 16000 neither side is as long as in the case before,
    // but the pixels alone would take about 1 GB.
    const Case cases[] = {
        {"nothing", {}, ImageError::not_an_image},
        {"text", {'h', 'e', 'l', 'l', 'o'}, ImageError::not_an_image},
        {"signature only", {good.begin(), good.begin() + 8}, ImageError::not_an_image},
        {"cut short",
         {good.begin(), good.begin() + static_cast<long>(good.size() / 2)},
         ImageError::not_an_image},
        {"header without pixels", png_header_claiming(4, 4), ImageError::not_an_image},
        {"too wide", png_header_claiming(100000, 1), ImageError::too_large},
        {"too many pixels", png_header_claiming(16000, 16000), ImageError::too_large},
    };
    for (const auto& c : cases) {
        const auto decoded = platform_->decode_image(c.bytes);
        // Stops here on a success, because error() may be read only from a failed result.
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_EQ(decoded.error(), c.error) << c.name;
    }
    EXPECT_EQ(message(ImageError::not_an_image), "the bytes are not an image that can be read");
    EXPECT_EQ(message(ImageError::too_large), "the image is too large to show");
}

}  // namespace
}  // namespace ui::backend_qt
