// A window's frame of layout: the tree requested afresh and computed, as elements do each
// frame. 10,000 small boxes in rows that wrap inside a column, and 2,000 measured paragraphs
// in a scrolling column; each also without the requests, as the computation alone.
#include <cmath>
#include <vector>

#include <benchmark/benchmark.h>

#include "ui/layout/layout_engine.h"

namespace PENLOFT_FILE_LOCAL {

// Two request functions each build a tree bottom up, since a parent is requested with the ids of
// its children, and return the root's id. Two benchmark templates take such a function as a
// parameter and lay its tree out in a 1280 by 800 space, one timing the requests as well and the
// other leaving them out. The engine outlives the iterations and is cleared at the start of each,
// so ids from one iteration must not be carried into the next.
constexpr int kRows = 100;
constexpr int kBoxesPerRow = 100;
constexpr int kParagraphs = 2'000;
constexpr float kRemSize = 16;

ui::Style fixed_box() {
    ui::Style style;
    style.width = ui::px(16);
    style.height = ui::px(16);
    style.margin = ui::Edges<ui::Length>::all(ui::px(1));
    return style;
}

// Makes 10,000 boxes, 100 rows and one column. A box takes 16 + 2 * 1 = 18 pixels with its margin,
// and a row 1280 wide has 1276 inside its padding, so 58 boxes fit on a line (58 * 18 + 57 * 4 =
// 1272) and the other 42 wrap to a second.
ui::LayoutId request_boxes(ui::LayoutEngine& engine) {
    const ui::Style box = fixed_box();
    ui::Style row;
    row.flex_wrap = ui::FlexWrap::Wrap;
    row.column_gap = ui::px(4);
    row.row_gap = ui::px(4);
    row.padding = ui::Edges<ui::DefiniteLength>::all(ui::px(2));
    ui::Style column;
    column.flex_direction = ui::FlexDirection::Column;
    column.width = ui::relative(1);
    column.overflow_y = ui::Overflow::Scroll;

    std::vector<ui::LayoutId> rows;
    // Sized once and overwritten for every row, so it must keep exactly kBoxesPerRow entries.
    std::vector<ui::LayoutId> boxes(kBoxesPerRow);
    for (int r = 0; r < kRows; ++r) {
        for (auto& id : boxes)
            id = engine.request_layout(box, kRemSize, {});
        rows.push_back(engine.request_layout(row, kRemSize, boxes));
    }
    return engine.request_layout(column, kRemSize, rows);
}

// Text of a fixed advance wrapped at the offered width, as a shaper's estimate would be.
struct Paragraph {
    float full_width;
    // A known width wins over the offered one. Otherwise a definite offer is capped at the full
    // width, a minimum-content query gets the longest word, and the remaining kind leaves the text
    // on one line. For a full width of 4219 and an offer of 1000, the wrap is 1000 and the height
    // ceil(4.219) = 5 lines, or 90 pixels.
    ui::Size operator()(ui::KnownDimensions known, ui::AvailableSpace width,
                        ui::AvailableSpace) const {
        constexpr float kLineHeight = 18;
        constexpr float kLongestWord = 70;
        float wrap = full_width;
        if (known.width) {
            wrap = *known.width;
        } else if (width.kind == ui::AvailableSpace::Kind::Definite) {
            wrap = std::min(full_width, width.pixels);
        } else if (width.kind == ui::AvailableSpace::Kind::MinContent) {
            wrap = kLongestWord;
        }
        // The divisor never drops below the longest word, so an offer of zero still gives a finite
        // line count. The returned width is not raised with it.
        const float lines = std::ceil(full_width / std::max(wrap, kLongestWord));
        return {known.width.value_or(wrap), known.height.value_or(lines * kLineHeight)};
    }
};

ui::LayoutId request_paragraphs(ui::LayoutEngine& engine) {
    ui::Style paragraph;
    // Paragraphs must not shrink: they keep their measured height and overflow the scroller
    // instead of being squeezed into the window.
    paragraph.flex_shrink = 0;
    paragraph.margin.bottom = ui::px(8);
    ui::Style scroller;
    scroller.flex_direction = ui::FlexDirection::Column;
    scroller.flex_grow = 1;
    scroller.overflow_y = ui::Overflow::Scroll;
    scroller.padding = ui::Edges<ui::DefiniteLength>::all(ui::px(24));
    ui::Style window;
    window.flex_direction = ui::FlexDirection::Column;
    window.width = ui::relative(1);
    window.height = ui::relative(1);

    std::vector<ui::LayoutId> paragraphs;
    paragraphs.reserve(kParagraphs);
    for (int i = 0; i < kParagraphs; ++i) {
        // Spreads the full widths over 300 to 4299 in a fixed, scattered order, the same on every
        // run: i = 0 gives 300 and i = 1 gives 300 + 3919 = 4219. As 7919 and 4000 share no
        // factor, no two of the 2,000 paragraphs have the same width.
        const float full_width = 300.0f + static_cast<float>((i * 7919) % 4000);
        paragraphs.push_back(
            engine.request_measured_layout(paragraph, kRemSize, Paragraph{full_width}));
    }
    const ui::LayoutId column = engine.request_layout(scroller, kRemSize, paragraphs);
    const std::vector<ui::LayoutId> children{column};
    return engine.request_layout(window, kRemSize, children);
}

// The request function is a template argument, so each tree gets its own instantiation and the
// call needs no runtime pointer.
template <ui::LayoutId (*Request)(ui::LayoutEngine&)>
void BM_LayoutFrame(benchmark::State& state) {
    ui::LayoutEngine engine;
    const auto width = ui::AvailableSpace::definite(1280);
    const auto height = ui::AvailableSpace::definite(800);
    for (auto _ : state) {
        engine.clear();
        const ui::LayoutId root = Request(engine);
        engine.compute_layout(root, width, height);
        benchmark::DoNotOptimize(engine.content_size(root));
    }
}
// The computation alone, without the requests that build the tree.
template <ui::LayoutId (*Request)(ui::LayoutEngine&)>
void BM_LayoutComputation(benchmark::State& state) {
    ui::LayoutEngine engine;
    const auto width = ui::AvailableSpace::definite(1280);
    const auto height = ui::AvailableSpace::definite(800);
    for (auto _ : state) {
        // Clearing and requesting happen with the clock stopped; it must run again before
        // compute_layout, or the measured time would be empty.
        state.PauseTiming();
        engine.clear();
        const ui::LayoutId root = Request(engine);
        state.ResumeTiming();
        engine.compute_layout(root, width, height);
        benchmark::DoNotOptimize(engine.content_size(root));
    }
}

// Explicit names replace the template spelling in reports, and a benchmark filter has to match
// these names.
BENCHMARK(BM_LayoutFrame<request_boxes>)
    ->Name("BM_LayoutFrameOf10000WrappedBoxes")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutFrame<request_paragraphs>)
    ->Name("BM_LayoutFrameOf2000MeasuredParagraphs")
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_LayoutComputation<request_boxes>)
    ->Name("BM_LayoutComputationOf10000WrappedBoxes")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutComputation<request_paragraphs>)
    ->Name("BM_LayoutComputationOf2000MeasuredParagraphs")
    ->Unit(benchmark::kMillisecond);

}  // namespace
