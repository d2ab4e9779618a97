// Why image bytes gave no picture. Any thread.
#pragma once

#include <string_view>

namespace ui {

enum class ImageError { not_an_image, too_large };

std::string_view message(ImageError error);

}  // namespace ui
