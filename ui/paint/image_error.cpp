/*
 * Maps each ImageError to an English string literal, so the view returned stays valid for the
 * program's life.
 */
#include "ui/paint/image_error.h"

namespace ui {

std::string_view message(ImageError error) {
    switch (error) {
        case ImageError::not_an_image:
            return "the bytes are not an image that can be read";
        case ImageError::too_large:
            return "the image is too large to show";
    }
    return "unknown image error";
}

}  // namespace ui
