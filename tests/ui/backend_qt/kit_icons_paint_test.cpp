// Every icon of the kit's set parses and draws, at the size the kit shows icons.
#include <gtest/gtest.h>

#include "qt_scene_fixture.h"
#include "ui/kit/icons.h"

namespace ui::backend_qt {
namespace PENLOFT_FILE_LOCAL {

class KitIconsPainting : public QtSceneTest {};

TEST_F(KitIconsPainting, EveryIconDrawsInkAt16Pixels) {
    for (IconName name : all_icons()) {
        const QImage image = render({16, 16}, [&](SceneBuilder& scene) {
            scene.paint_svg({.bounds = {{0, 0}, {16, 16}},
                             .mask = {},
                             .source = icon_source(asset_path(name)),
                             .color = rgb(0xff0000)});
        });
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                inked += at(image, x, y).alpha() > 128 ? 1 : 0;
        }
        // A stroke of the 24-unit grid is 1.3 pixels wide here: any drawing covers some.
        EXPECT_GE(inked, 8) << asset_path(name);
        EXPECT_LE(inked, 16 * 16 * 3 / 4) << asset_path(name) << " is drawn filled";
    }
}

}  // namespace
}  // namespace ui::backend_qt
