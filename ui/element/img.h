// img: an image drawn to fill the element's box, with its corner radii: decoded pixels, or an
// image file's bytes that the window decodes once for all the frames that show them (bytes that
// are no image draw nothing). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "ui/element/element.h"
#include "ui/element/styled.h"

namespace ui {

class Img : public Styled<Img> {
public:
    using RequestLayoutState = bool;
    using PrepaintState = bool;

    explicit Img(std::shared_ptr<const ImageData> image) : image_(std::move(image)) {}
    explicit Img(std::shared_ptr<const std::vector<uint8_t>> source) : source_(std::move(source)) {}

    Style& style() { return style_; }

    // Without a size of its own the box takes the image's.
    std::pair<LayoutId, RequestLayoutState> request_layout(Window& window, App&) {
        if (source_) image_ = window.decoded_image(source_);
        Style style = style_;
        if (image_ && std::holds_alternative<Auto>(style.width) &&
            std::holds_alternative<Auto>(style.height)) {
            style.width = Pixels{static_cast<float>(image_->width)};
            style.height = Pixels{static_cast<float>(image_->height)};
        }
        return {window.request_layout(style, {}), true};
    }
    PrepaintState prepaint(Bounds, RequestLayoutState&, Window&, App&) { return true; }
    void paint(Bounds bounds, RequestLayoutState&, PrepaintState&, Window& window, App&) {
        if (!image_) return;
        const float rem = window.rem_size();
        const auto& radii = style_.corner_radii;
        window.scene_builder().paint_image(ImagePrimitive{
            .bounds = bounds,
            .mask = {},
            .image = image_,
            .corner_radii = {to_pixels(radii.top_left, rem), to_pixels(radii.top_right, rem),
                             to_pixels(radii.bottom_right, rem), to_pixels(radii.bottom_left, rem)},
            .opacity = style_.opacity.value_or(1)});
    }

private:
    Style style_;
    std::shared_ptr<const ImageData> image_;
    std::shared_ptr<const std::vector<uint8_t>> source_;
};

inline Img img(std::shared_ptr<const ImageData> image) {
    return Img(std::move(image));
}
inline Img img(std::shared_ptr<const std::vector<uint8_t>> source) {
    return Img(std::move(source));
}

}  // namespace ui
