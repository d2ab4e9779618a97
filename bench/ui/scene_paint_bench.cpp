// Painting a 1600 x 1000 frame of 10,000 quads (plain, rounded and bordered) and 2,000 underlines
// (solid and wavy) with the Qt backend: a first frame with a fresh painter and target, and the
// steady state of a window repainting the same scene; 10,000 boxes alone; and a window's repaint
// when one box of them changes.

#include <benchmark/benchmark.h>

#include "ui/backend_qt/qt_scene_render.h"
#include "ui/paint/scene_builder.h"

namespace PENLOFT_FILE_LOCAL {

// One generated scene feeds all the benchmarks, and they differ in what is kept between
// iterations. Where the surface is created inside the loop, its construction is timed too; where
// it is created before the loop, only repeated painting is. The last benchmark uses present
// instead of paint and alternates two scenes that differ in one quad. Scenes are always built
// before the timing starts, so scene building is never measured.
constexpr int kWidth = 1600;
constexpr int kHeight = 1000;
constexpr int kQuadColumns = 100;
constexpr int kQuadRows = 100;
constexpr int kUnderlines = 2'000;

ui::Scene busy_scene(bool underlines = true) {
    ui::SceneBuilder scene({{0, 0}, {kWidth, kHeight}});
    const float cell_width = static_cast<float>(kWidth) / kQuadColumns;
    const float cell_height = static_cast<float>(kHeight) / kQuadRows;
    for (int row = 0; row < kQuadRows; ++row) {
        for (int column = 0; column < kQuadColumns; ++column) {
            // Kinds run along diagonals: 1 is rounded, 2 has a border, and 0 and 3 are both plain,
            // so half of the quads are plain. A cell is 16 by 10 pixels and the quad is inset by 1
            // on each side, leaving 14 by 8 and a gap between neighbours.
            const int kind = (row + column) % 4;
            scene.paint_quad(
                {.bounds = {{column * cell_width + 1, row * cell_height + 1},
                            {cell_width - 2, cell_height - 2}},
                 .mask = {},
                 .background = ui::hsla(static_cast<float>(column) / kQuadColumns, 0.5f, 0.7f, 1),
                 .border_color = kind == 2 ? ui::black() : ui::Hsla{},
                 .border_widths = ui::Edges<float>::all(kind == 2 ? 1 : 0),
                 .border_style = ui::BorderStyle::Solid,
                 .corner_radii = ui::Corners<float>::all(kind == 1 ? 3 : 0)});
        }
    }
    for (int i = 0; i < (underlines ? kUnderlines : 0); ++i) {
        const int line = i / 4;
        scene.paint_underline({.origin = {static_cast<float>(i % 4) * 400 + 10,
                                          static_cast<float>(line * 2 % kHeight)},
                               .width = 300,
                               .thickness = 1,
                               .color = ui::hsla(0, 0.8f, 0.5f, 1),
                               .wavy = i % 2 == 0,
                               .mask = {}});
    }
    return scene.take();
}

void BM_PaintSceneFirstFrame(benchmark::State& state) {
    const ui::Scene scene = busy_scene();
    for (auto _ : state) {
        ui::backend_qt::OffscreenSurface surface(kWidth, kHeight);
        surface.paint(scene);
        benchmark::DoNotOptimize(surface.pixels());
    }
}
BENCHMARK(BM_PaintSceneFirstFrame)->Unit(benchmark::kMillisecond);

void BM_PaintSceneSteadyState(benchmark::State& state) {
    const ui::Scene scene = busy_scene();
    // Made outside the loop, so whatever the surface keeps from one paint to the next is there for
    // the following one. The first timed paint still meets a new surface.
    ui::backend_qt::OffscreenSurface surface(kWidth, kHeight);
    for (auto _ : state) {
        surface.paint(scene);
        benchmark::DoNotOptimize(surface.pixels());
    }
}
BENCHMARK(BM_PaintSceneSteadyState)->Unit(benchmark::kMillisecond);

void BM_PaintTenThousandBoxes(benchmark::State& state) {
    const ui::Scene scene = busy_scene(false);
    ui::backend_qt::OffscreenSurface surface(kWidth, kHeight);
    for (auto _ : state) {
        surface.paint(scene);
        benchmark::DoNotOptimize(surface.pixels());
    }
}
BENCHMARK(BM_PaintTenThousandBoxes)->Unit(benchmark::kMillisecond);

// A hover or a typed character changes one box: finding what changed and repainting it.
void BM_RepaintOneChangedBox(benchmark::State& state) {
    const ui::Scene plain = busy_scene();
    ui::Scene changed = plain;
    // The index must refer to a quad, since std::get throws on any other primitive. Quads are
    // painted before underlines, row by row, so in paint order 5,050 is row 50, column 50, a plain
    // one as (50 + 50) % 4 = 0.
    std::get<ui::Quad>(changed.primitives[5'050]).background = ui::rgb(0x202020);
    ui::backend_qt::OffscreenSurface surface(kWidth, kHeight);
    // Presents the whole scene once before timing, so the first iteration already has a previous
    // frame to differ from.
    surface.present(plain);
    bool flip = false;
    for (auto _ : state) {
        // The flag flips before it is tested, so the first iteration shows the changed scene after
        // the plain one above. Alternating keeps exactly one box different each time; presenting
        // the same scene twice running would leave nothing to repaint.
        surface.present((flip = !flip) ? changed : plain);
        benchmark::DoNotOptimize(surface.pixels());
    }
}
BENCHMARK(BM_RepaintOneChangedBox)->Unit(benchmark::kMicrosecond);

}  // namespace
