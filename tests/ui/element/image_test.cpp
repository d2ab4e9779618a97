/*
 * Checks how image files are decoded and kept from frame to frame, using the fixture platform's
 * count of decodes and the image primitives left in the scene.
 */
#include "element_fixture.h"
#include "ui/element/img.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

using ImageTest = ElementTest;

TEST_F(ImageTest, ImageFileIsDecodedOnceWhileFramesShowItAndBadBytesDrawNothing) {
    auto picture =
        std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{'I', 'M', 'G'});
    auto garbage = std::make_shared<const std::vector<uint8_t>>(std::vector<uint8_t>{0xff, 0x00});
    bool shown = true;
    auto build = [&](Window&, App&) -> AnyElement {
        auto root = div().flex_col().child(img(garbage));
        if (shown) std::move(root).child(img(picture));
        return root;
    };
    draw(build);
    draw(build);
    // Two sources, one decode each: the second frame adds none, not even for the bytes that
    // failed.
    EXPECT_EQ(platform_.decodes, 2);
    std::vector<ImagePrimitive> images;
    for (const auto& primitive : window().scene().primitives) {
        if (const auto* image = std::get_if<ImagePrimitive>(&primitive)) images.push_back(*image);
    }
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].bounds.size, (Size{4, 2})) << "the box takes the picture's size";

    // Once a frame no longer shows it, it is decoded anew when it comes back.
    shown = false;
    draw(build);
    shown = true;
    draw(build);
    // The earlier two and one more for the picture; the bad bytes stayed in every frame and were
    // not tried again.
    EXPECT_EQ(platform_.decodes, 3);
}

}  // namespace
}  // namespace ui::testing
