// Frames of the document element over a document of 100,000 words (1,000 paragraphs of 100),
// drawn offscreen through the Qt backend: the first frame, a frame after one character changed
// (prepare, shape, prepaint and paint of the edited text), and a frame after scrolling one page.
// Then one paragraph of 900 KB scrolled to its middle: a frame after the caret moved one
// character, and one after a key typed at the caret.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>

#include "penloft/canvas/document/element/document_element.h"
#include "penloft/shared/text/document_text.h"
#include "ui/backend_qt/qt_platform.h"
#include "ui/core/app.h"
#include "ui/element/div.h"
#include "ui/window/window.h"

namespace PENLOFT_FILE_LOCAL {

using penloft::canvas::DocumentElement;
using penloft::shared::DocumentText;

// Opens hidden windows and times window->draw() on them. Bench owns the app and keeps a handle to
// the Page entity, whose DocumentElement the benchmarks change between frames. Page renders a copy
// of that element inside a scrolling div, and the results of a frame are read back through the
// element's layout and frame. Texts are shared as const, so an edit builds a new text and puts it
// in `shown`. Except for the first-frame benchmark, some frames are drawn before the loop, so that
// only the change is timed.
constexpr ui::Size kViewport{1000, 800};

std::shared_ptr<const DocumentText> document() {
    static const char* const words[] = {"orchard", "ladder", "fruit", "summer", "nobody", "trees",
                                        "the", "and", "long", "after", "came", "pick"};
    DocumentText text;
    for (uint64_t p = 0; p < 1000; ++p) {
        // The newline goes in before the block's start is taken, so it lies between two blocks and
        // belongs to neither.
        if (p > 0) text.text += '\n';
        penloft::shared::TextBlock block;
        block.id = penloft::core::Ulid{1, p + 1};
        block.start = text.text.size();
        for (int w = 0; w < 100; ++w) {
            if (w > 0) text.text += ' ';
            // Steps of 3 through 12 words give each paragraph four words in turn: paragraph 0
            // takes entries 0, 3, 6 and 9, paragraph 1 takes 7, 10, 1 and 4.
            text.text += words[(p * 7 + uint64_t(w) * 3) % 12];
        }
        block.end = text.text.size();
        block.space_above = p == 0 ? 0 : 16;
        text.blocks.push_back(block);
    }
    // The offset tables describe the finished text, so they are made after the last append.
    text.utf8 = penloft::shared::OffsetTable::of(text.text, penloft::shared::TextUnit::Utf8);
    text.utf16 = penloft::shared::OffsetTable::of(text.text, penloft::shared::TextUnit::Utf16);
    return std::make_shared<const DocumentText>(std::move(text));
}

// One block of `bytes` bytes of sentences, in one block of its own.
std::shared_ptr<const DocumentText> one_paragraph(size_t bytes) {
    static const char* const words[] = {"the ",  "orchard ", "stood ", "in ",    "rows, ",
                                        "bent ", "toward ",  "a ",     "river. "};
    DocumentText text;
    // Whole words are added until the size is reached, so the text may run up to 7 bytes over.
    for (size_t w = 0; text.text.size() < bytes; ++w)
        text.text += words[w % 9];
    penloft::shared::TextBlock block;
    block.id = penloft::core::Ulid{1, 1};
    block.end = text.text.size();
    text.blocks.push_back(block);
    text.utf8 = penloft::shared::OffsetTable::of(text.text, penloft::shared::TextUnit::Utf8);
    text.utf16 = penloft::shared::OffsetTable::of(text.text, penloft::shared::TextUnit::Utf16);
    return std::make_shared<const DocumentText>(std::move(text));
}

// `text` with "x" typed at `at`.
std::shared_ptr<const DocumentText> typed(const DocumentText& text, uint64_t at) {
    // A full copy, because the old text is const and may still be held by the element.
    DocumentText changed = text;
    changed.text.insert(changed.text.begin() + std::ptrdiff_t(at), 'x');
    // Only the last block's end moves, so `at` must lie in that block; one_paragraph() makes just
    // one.
    changed.blocks.back().end += 1;
    // Offsets after the insertion have shifted, so both tables are made again from the whole text.
    changed.utf8 = penloft::shared::OffsetTable::of(changed.text, penloft::shared::TextUnit::Utf8);
    changed.utf16 =
        penloft::shared::OffsetTable::of(changed.text, penloft::shared::TextUnit::Utf16);
    return std::make_shared<const DocumentText>(std::move(changed));
}

// Rendering hands out a copy and keeps the original, so a benchmark can set the caret or the text
// for the next frame. The div tracks the element's own scroll handle, so setting an offset there
// scrolls the page.
struct Page {
    DocumentElement element;
    ui::AnyElement render(ui::Window&, ui::Context<Page>&) {
        return ui::div()
            .size_full()
            .flex_col()
            .overflow_y_scroll()
            .track_scroll(element.scroll)
            .child(ui::AnyElement(DocumentElement(element)));
    }
};

ui::Platform& platform() {
    // Qt goes on using the argument count and strings after start-up, so they are static and
    // outlive the call.
    static char program_name[] = "canvas_bench";
    static char* arguments[] = {program_name, nullptr};
    static int argument_count = 1;
    static const auto made = ui::backend_qt::make_qt_platform(argument_count, arguments, {});
    return *made;
}

struct Bench {
    std::unique_ptr<ui::App> app;
    std::optional<ui::Entity<Page>> page;
    ui::Window* window = nullptr;

    ~Bench() {
        // The page handle is let go while the app that holds its entity still exists.
        page.reset();
        app.reset();
    }

    // A new window, whose text system has shaped nothing yet.
    bool open(std::shared_ptr<const DocumentText> text) {
        app = std::make_unique<ui::App>(platform(), 1);
        auto opened = app->open_window(
            ui::WindowOptions{.bounds = ui::Bounds{{0, 0}, kViewport},
                              .title = "bench",
                              .app_id = "penloft",
                              .show = false,
                              .focus = false},
            [&](ui::Window& w, ui::App& cx) {
                page = cx.new_entity<Page>([&](ui::Context<Page>&) {
                    Page made;
                    made.element.shown = text;
                    made.element.caret = penloft::canvas::CaretPlace{5, false};
                    return made;
                });
                w.set_root(*page);
            });
        // Without a window, false tells the caller to skip its benchmark.
        if (!opened) return false;
        // The app owns the window, so this pointer is good only until the app is reset.
        window = app->find_window(*opened);
        return true;
    }
    // The return type is spelled out because the lambda would otherwise return a copy, and changes
    // made through it would be lost. The reference lasts as long as the page entity.
    DocumentElement& element() { return page->update(*app, [](Page& p, ui::Context<Page>&) -> DocumentElement& { return p.element; }); }
};

void BM_FirstFrame(benchmark::State& state) {
    const auto text = document();
    for (auto _ : state) {
        state.PauseTiming();
        auto bench = std::make_unique<Bench>();
        if (!bench->open(text)) {
            state.SkipWithError("no display");
            return;
        }
        state.ResumeTiming();
        bench->window->draw();
        // Tearing the window down is not timed. The timer is started again afterwards, since the
        // next iteration begins by pausing it.
        state.PauseTiming();
        bench.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFrame)->Unit(benchmark::kMillisecond);

void BM_FrameAfterOneCharacterChanged(benchmark::State& state) {
    const auto text = document();
    Bench bench;
    if (!bench.open(text)) {
        state.SkipWithError("no display");
        return;
    }
    // An untimed frame, so that the loop does not pay for the first layout of the document.
    bench.window->draw();
    uint64_t round = 0;
    std::shared_ptr<const DocumentText> current = text;
    for (auto _ : state) {
        state.PauseTiming();
        // One letter of the third paragraph, in view, replaced by another.
        DocumentText changed = *current;
        const uint64_t at = changed.blocks[2].start + 10;
        // One ASCII byte replaces another, so block ranges and offset tables still fit. The letter
        // runs from a to z and round again, so each frame differs from the one before.
        changed.text[at] = char('a' + round++ % 26);
        current = std::make_shared<const DocumentText>(std::move(changed));
        bench.element().shown = current;
        state.ResumeTiming();
        bench.window->draw();
    }
    state.counters["prepared"] = double(bench.element().layout->prepared_total);
}
BENCHMARK(BM_FrameAfterOneCharacterChanged)->Unit(benchmark::kMillisecond);

void BM_FrameAfterScrollingOnePage(benchmark::State& state) {
    const auto text = document();
    Bench bench;
    if (!bench.open(text)) {
        state.SkipWithError("no display");
        return;
    }
    bench.window->draw();
    bench.window->draw();
    float y = 0;
    for (auto _ : state) {
        ui::ScrollHandle scroll = bench.element().scroll;
        y += kViewport.height;
        // Starts again at the top once a step reaches the end: with a maximum of 2,000 the offsets
        // go 800, 1600, 0.
        if (y >= scroll.max_offset().height) y = 0;
        // Negative, because scrolling down moves the content up.
        scroll.set_offset({0, -y});
        bench.window->draw();
    }
    const auto& painted = bench.element().frame->painted.blocks;
    // -1 stands for a last frame in which no block was painted.
    state.counters["last_first_painted"] = painted.empty() ? -1 : double(painted.front());
    state.counters["shaped"] = double(bench.element().layout->shaped_total);
}
BENCHMARK(BM_FrameAfterScrollingOnePage)->Unit(benchmark::kMillisecond);

// 0: the caret moves one character per frame; 1: a key is typed at the caret per frame.
void BM_LongParagraphFrame(benchmark::State& state) {
    const bool typing = state.range(0) == 1;
    std::shared_ptr<const DocumentText> current = one_paragraph(900'000);
    Bench bench;
    if (!bench.open(current)) {
        state.SkipWithError("no display");
        return;
    }
    bench.window->draw();
    bench.window->draw();
    ui::ScrollHandle scroll = bench.element().scroll;
    // The maximum offset comes from the layout, so the frames above have to be drawn first.
    scroll.set_offset({0, -scroll.max_offset().height / 2});
    // Drawn again so that the frame read below describes the scrolled position.
    bench.window->draw();
    // The caret at the start of the middle line in view.
    const auto& frame = *bench.element().frame;
    // The centre of the visible part, measured from the top of the main area: a visible top of
    // 5,000, a height of 800 and an area top of 20 give 5,380.
    const float middle =
        frame.visible.top() + frame.visible.size.height / 2 - frame.main_area.top();
    const auto& block = frame.main_blocks().front();
    const auto line = size_t(std::max(0.0f, (middle - block.top) / block.shape.line_height));
    // The index is held to the last line. The offset is copied out, so nothing later depends on
    // this frame's shapes.
    uint64_t caret = block.shape.lines[std::min(line, block.shape.lines.size() - 1)].start;
    bench.element().caret = penloft::canvas::CaretPlace{caret, true};
    bench.window->draw();
    for (auto _ : state) {
        state.PauseTiming();
        // Building the new text copies all 900 KB, so it happens while the timer is paused.
        if (typing) {
            current = typed(*current, caret);
            bench.element().shown = current;
        }
        // When typing, this puts the caret just after the new "x". The text is ASCII, so one byte
        // is one character.
        ++caret;
        bench.element().caret = penloft::canvas::CaretPlace{caret, false};
        state.ResumeTiming();
        bench.window->draw();
    }
    size_t glyphs = 0;
    // Counts the glyphs in the scene of the last frame, which shows how much of the long paragraph
    // was really drawn.
    for (const auto& primitive : bench.window->scene().primitives) {
        if (const auto* run = std::get_if<ui::GlyphRun>(&primitive)) glyphs += run->glyphs.size();
    }
    state.counters["glyphs"] = double(glyphs);
}
BENCHMARK(BM_LongParagraphFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
