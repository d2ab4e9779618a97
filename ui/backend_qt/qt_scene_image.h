// Decodes image files into the premultiplied pixels that scenes show. Any thread.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "ui/paint/image_error.h"
#include "ui/paint/scene.h"

namespace ui::backend_qt {

// PNG, JPEG and the other formats Qt reads. Pictures of more than 64 megapixels, or wider or
// taller than 16384 pixels, are refused before their pixels are decoded.
[[nodiscard]] std::expected<std::shared_ptr<const ImageData>, ImageError> decode_image(
    std::span<const uint8_t> bytes);

}  // namespace ui::backend_qt
