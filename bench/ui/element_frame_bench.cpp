// Frames of element trees, drawn offscreen through the Qt backend: 2,000 wrapped paragraphs in a
// scrolling column of which a screenful shows, built whole or only those in view (measured as
// they show), 10,000 small boxes in a wrapping grid, and a list of 100,000 rows scrolled to its
// middle that builds only the rows in view. Each iteration is one frame after the first: layout,
// prepaint and paint of the whole tree.
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ui/backend_qt/qt_platform.h"
#include "ui/core/app.h"
#include "ui/element/div.h"
#include "ui/element/measured_list.h"
#include "ui/element/text.h"
#include "ui/element/uniform_list.h"
#include "ui/window/platform.h"
#include "ui/window/window.h"

namespace PENLOFT_FILE_LOCAL {

using ui::AnyElement;
using ui::Pixels;

// Measures the cost of redrawing one window whose root view is a large element tree. Each
// benchmark fills a view's state and hands it to run_frames, which moves it into an entity, draws
// once untimed and then times further draws. The views' render methods build their elements anew
// on each call, so what must last between frames, such as scroll handles and texts, is kept in the
// view. The primitives counter reports how much the last frame painted.
constexpr ui::Size kViewport{1000, 800};

// Words 0, 7, 14, 21, 28 and 35 are the longer one, so paragraph 0 has 13 + 6 × 9 + 34 × 6 = 271
// characters, enough to wrap in the 968 px left between the side paddings.
std::string paragraph(int index) {
    std::string text = "Paragraph " + std::to_string(index) + ": ";
    for (int word = 0; word < 40; ++word)
        text += word % 7 == 0 ? "drafting " : "words ";
    return text;
}

struct Paragraphs {
    ui::ScrollHandle scroll;
    std::vector<std::string> texts;
    AnyElement render(ui::Window&, ui::Context<Paragraphs>&) {
        std::vector<AnyElement> children;
        children.reserve(texts.size());
        // Without the zero shrink, flex layout could squeeze the paragraphs towards the view's
        // height. At full height they overflow it and give the column something to scroll: the
        // 1,999 gaps of 8 px alone take 15,992 px of an 800 px view.
        for (const auto& text : texts)
            children.push_back(ui::div().flex_shrink(0).child(ui::text(text)));
        return ui::div()
            .size_full()
            .flex_col()
            .gap(Pixels{8})
            .p(Pixels{16})
            .overflow_y_scroll()
            .track_scroll(scroll)
            .font_family("DejaVu Sans")
            .text_size(Pixels{14})
            .line_height(Pixels{20})
            .children(std::move(children));
    }
};

// The same paragraphs in a list that builds only those in view.
struct ParagraphList {
    ui::ListScrollHandle scroll;
    // Shared so that the row builder in render copies a pointer, not 2,000 strings, and holds its
    // own share of the texts however long the list keeps it.
    std::shared_ptr<const std::vector<std::string>> texts;
    AnyElement render(ui::Window&, ui::Context<ParagraphList>&) {
        return ui::measured_list(
                   "paragraphs", texts->size(),
                   [texts = texts](size_t first, size_t end, ui::Window&, ui::App&) {
                       std::vector<AnyElement> rows;
                       rows.reserve(end - first);
                       // The column's 8 px gap, as padding below each.
                       for (size_t index = first; index < end; ++index) {
                           // The last row has this padding too, so the content comes out 8 px
                           // taller than the column's, which has gaps only between paragraphs.
                           rows.push_back(ui::div()
                                              .padding({Pixels{0}, Pixels{0}, Pixels{8}, Pixels{0}})
                                              .child(ui::text((*texts)[index])));
                       }
                       return rows;
                   })
            .size_full()
            .p(Pixels{16})
            .track_scroll(scroll)
            .font_family("DejaVu Sans")
            .text_size(Pixels{14})
            .line_height(Pixels{20});
    }
};

struct Grid {
    int count = 0;
    AnyElement render(ui::Window&, ui::Context<Grid>&) {
        std::vector<AnyElement> children;
        children.reserve(count);
        for (int i = 0; i < count; ++i) {
            // At 8 px and a 1 px gap, 111 boxes fit across 1,000 px (888 + 110 = 998). The 10,000
            // boxes make 91 lines, 818 px in all, so the grid only just overruns the 800 px height
            // and nearly all of it is in view.
            children.push_back(ui::div()
                                   .size(Pixels{8})
                                   .bg(ui::hsla(i % 360 / 360.0f, 0.6f, 0.5f, 1))
                                   .rounded(Pixels{2}));
        }
        return ui::div().size_full().flex_row().flex_wrap().gap(Pixels{1}).children(
            std::move(children));
    }
};

struct Rows {
    ui::ListScrollHandle scroll;
    size_t count = 0;
    AnyElement render(ui::Window&, ui::Context<Rows>&) {
        return ui::uniform_list(
                   "rows", count,
                   [](size_t first, size_t end, ui::Window&, ui::App&) {
                       std::vector<AnyElement> rows;
                       rows.reserve(end - first);
                       for (size_t index = first; index < end; ++index) {
                           // Every row has the same fixed height, so a row's offset follows from
                           // its index alone: row 50,000 starts 1,400,000 px down the content. The
                           // 792 px inside the list's padding hold a little over 28 rows.
                           rows.push_back(ui::div()
                                              .flex_row()
                                              .items_center()
                                              .h(Pixels{28})
                                              .p(Pixels{4})
                                              .child(ui::text("Row " + std::to_string(index))));
                       }
                       return rows;
                   })
            .size_full()
            .p(Pixels{4})
            .track_scroll(scroll)
            .font_family("DejaVu Sans")
            .text_size(Pixels{14});
    }
};

// Opens an offscreen window on the Qt platform showing `root`, and runs frames.
template <class V>
void run_frames(benchmark::State& state, V root_state) {
    // Qt goes on using argc and argv while its application object lives, so they are static and
    // writable rather than locals that end with this call. The array ends in a null pointer that
    // the count leaves out.
    static char program_name[] = "ui_bench";
    static char* arguments[] = {program_name, nullptr};
    static int argument_count = 1;
    // Declared before the app, which is built on it, so that it is destroyed after the app.
    auto platform = ui::backend_qt::make_qt_platform(argument_count, arguments, {});
    ui::App app(*platform, 1);
    auto opened = app.open_window(ui::WindowOptions{.bounds = ui::Bounds{{0, 0}, kViewport},
                                                    .title = "bench",
                                                    .app_id = "penloft",
                                                    .show = false,
                                                    .focus = false},
                                  [&](ui::Window& window, ui::App& cx) {
                                      // This moves root_state out of run_frames, so the callback
                                      // can serve only one window.
                                      window.set_root(cx.new_entity<V>(
                                          [&](ui::Context<V>&) { return std::move(root_state); }));
                                  });
    if (!opened) {
        state.SkipWithError("no display");
        return;
    }
    ui::Window& window = *app.find_window(*opened);
    // Takes one-time work, such as the first layout of the tree, out of the timed frames.
    window.draw();
    for (auto _ : state) {
        window.draw();
        benchmark::DoNotOptimize(window.scene().primitives.size());
    }
    // Read after the loop, so it counts the last frame only. It tells a view that paints little
    // from one that paints much at a similar time.
    state.counters["primitives"] = static_cast<double>(window.scene().primitives.size());
}

void BM_FrameOfTwoThousandWrappedParagraphsScrolled(benchmark::State& state) {
    // The scroll handle is left as constructed. Each render still creates all 2,000 paragraph
    // elements, whatever part of the column shows.
    Paragraphs paragraphs;
    for (int i = 0; i < 2000; ++i)
        paragraphs.texts.push_back(paragraph(i));
    run_frames(state, std::move(paragraphs));
}
BENCHMARK(BM_FrameOfTwoThousandWrappedParagraphsScrolled)->Unit(benchmark::kMillisecond);

void BM_FrameOfTwoThousandWrappedParagraphsInAMeasuredList(benchmark::State& state) {
    std::vector<std::string> texts;
    for (int i = 0; i < 2000; ++i)
        texts.push_back(paragraph(i));
    ParagraphList list;
    // The strings are the same as in the column benchmark, so the two times differ by how the
    // paragraphs are built and laid out, not by their text.
    list.texts = std::make_shared<const std::vector<std::string>>(std::move(texts));
    run_frames(state, std::move(list));
}
BENCHMARK(BM_FrameOfTwoThousandWrappedParagraphsInAMeasuredList)->Unit(benchmark::kMillisecond);

void BM_FrameOfTenThousandSmallElements(benchmark::State& state) {
    run_frames(state, Grid{10'000});
}
BENCHMARK(BM_FrameOfTenThousandSmallElements)->Unit(benchmark::kMillisecond);

void BM_FrameOfAHundredThousandRowList(benchmark::State& state) {
    Rows rows;
    rows.count = 100'000;
    // Asked for before any window or layout exists, so the request has to wait in the handle,
    // which moves into the view with the rows and reaches the list through track_scroll.
    rows.scroll.scroll_to_row(50'000, ui::ScrollStrategy::Center);
    run_frames(state, std::move(rows));
}
BENCHMARK(BM_FrameOfAHundredThousandRowList)->Unit(benchmark::kMillisecond);

}  // namespace
