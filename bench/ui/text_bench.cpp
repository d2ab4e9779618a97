// Shaping and wrapping 2,000 paragraphs of about 80 words at a width of 600 pixels through the
// Qt text system: once with empty caches, and again once every line is cached, beside Qt's own
// layout of the same text; one very long paragraph, whose cost must grow with its length, not
// with its square, shaped and painted, and one very long word wrapped; and a 118 KB paragraph
// and one of a hundred words reshaped after each typed key.
#include <QFont>
#include <QImage>
#include <QTextLayout>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ui/backend_qt/qt_platform.h"
#include "ui/paint/scene_builder.h"
#include "ui/text/text_system.h"

namespace PENLOFT_FILE_LOCAL {

constexpr int kParagraphs = 2'000;
constexpr int kWordsPerParagraph = 80;
constexpr float kWrapWidth = 600;
constexpr float kFontSize = 16;

std::string make_text() {
    static const char* const words[] = {"the",        "quick", "brown", "fox",     "jumps",
                                        "over",       "lazy",  "dog",   "writing", "keeps",
                                        "paragraphs", "short", "and",   "plain",   "wrapping",
                                        "measured",   "every", "line",  "of",      "text"};
    std::string text;
    uint32_t seed = 12345;
    for (int p = 0; p < kParagraphs; ++p) {
        if (p > 0) text += '\n';
        for (int w = 0; w < kWordsPerParagraph; ++w) {
            seed = seed * 1664525u + 1013904223u;
            if (w > 0) text += ' ';
            text += words[(seed >> 16) % std::size(words)];
        }
    }
    return text;
}

ui::Platform& platform() {
    static char name[] = "ui_bench";
    static char* arguments[] = {name, nullptr};
    static int count = 1;
    static const std::unique_ptr<ui::Platform> made = [] {
        // Without a display unless one is asked for.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return ui::backend_qt::make_qt_platform(count, arguments, {});
    }();
    return *made;
}

std::vector<ui::TextRun> runs_for(const std::string& text) {
    ui::TextRun run;
    run.len = text.size();
    run.font = ui::font("DejaVu Sans");
    run.color = ui::black();
    return {run};
}

void BM_ShapeAndWrapFirstTime(benchmark::State& state) {
    const std::string text = make_text();
    const auto runs = runs_for(text);
    for (auto _ : state) {
        ui::TextSystem system(platform().text_system());
        auto lines = system.shape_text(text, kFontSize, runs, kWrapWidth);
        if (!lines) state.SkipWithError("shaping failed");
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * kParagraphs);
}
BENCHMARK(BM_ShapeAndWrapFirstTime)->Unit(benchmark::kMillisecond);

void BM_ShapeAndWrapCached(benchmark::State& state) {
    const std::string text = make_text();
    const auto runs = runs_for(text);
    ui::TextSystem system(platform().text_system());
    if (!system.shape_text(text, kFontSize, runs, kWrapWidth)) state.SkipWithError("failed");
    for (auto _ : state) {
        auto lines = system.shape_text(text, kFontSize, runs, kWrapWidth);
        benchmark::DoNotOptimize(lines);
        system.finish_frame();
    }
    state.SetItemsProcessed(state.iterations() * kParagraphs);
}
BENCHMARK(BM_ShapeAndWrapCached)->Unit(benchmark::kMillisecond);

// Shapes and wraps one text at the common width, with fresh caches each time.
void wrap_with_empty_caches(benchmark::State& state, const std::string& text) {
    const auto runs = runs_for(text);
    for (auto _ : state) {
        ui::TextSystem system(platform().text_system());
        auto lines = system.shape_text(text, kFontSize, runs, kWrapWidth);
        if (!lines) state.SkipWithError("shaping failed");
        benchmark::DoNotOptimize(lines);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

// One paragraph of 5,000 or 20,000 words wrapped at the same width: a pasted file without line
// breaks.
void BM_WrapOneLongParagraph(benchmark::State& state) {
    std::string text = make_text();
    std::replace(text.begin(), text.end(), '\n', ' ');
    text.resize(text.size() / static_cast<size_t>(state.range(0)));
    wrap_with_empty_caches(state, text);
}
BENCHMARK(BM_WrapOneLongParagraph)->Arg(32)->Arg(8)->Unit(benchmark::kMillisecond);

// One word of 30,000 or 120,000 letters with no space in it wrapped at the same width: a
// pasted string of a single character, broken between its characters on every line.
void BM_WrapOneLongWord(benchmark::State& state) {
    const std::string text(static_cast<size_t>(state.range(0)), 'a');
    wrap_with_empty_caches(state, text);
}
BENCHMARK(BM_WrapOneLongWord)->Arg(30'000)->Arg(120'000)->Unit(benchmark::kMillisecond);

// Painting that long paragraph, every visual line of it, into a scene.
void BM_PaintOneLongParagraph(benchmark::State& state) {
    std::string text = make_text();
    std::replace(text.begin(), text.end(), '\n', ' ');
    text.resize(text.size() / 8);
    const auto runs = runs_for(text);
    ui::TextSystem system(platform().text_system());
    auto lines = system.shape_text(text, kFontSize, runs, kWrapWidth);
    if (!lines) state.SkipWithError("shaping failed");
    for (auto _ : state) {
        ui::SceneBuilder scene(ui::Bounds{{0, 0}, {kWrapWidth, 1e6f}});
        lines->front().paint({0, 0}, 20, scene);
        benchmark::DoNotOptimize(scene.scene().primitives.size());
    }
}
BENCHMARK(BM_PaintOneLongParagraph)->Unit(benchmark::kMillisecond);

// Qt's own shaping and wrapping of the same paragraphs, glyphs read back, as the text system asks
// of it: the yardstick for the text system's first shaping above.
void BM_QtOwnShapeAndWrap(benchmark::State& state) {
    const std::string text = make_text();
    (void)platform();
    QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
    // 72 dots per inch, so that a point is a pixel, as the text system sets its fonts.
    device.setDotsPerMeterX(2835);
    device.setDotsPerMeterY(2835);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(kFontSize);
    font.setHintingPreference(QFont::PreferNoHinting);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    const QStringList paragraphs = QString::fromStdString(text).split(u'\n');
    for (auto _ : state) {
        qsizetype glyphs = 0;
        for (const QString& paragraph : paragraphs) {
            QTextLayout layout(paragraph, font, &device);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
                line.setLineWidth(kWrapWidth);
            layout.endLayout();
            for (const QGlyphRun& run : layout.glyphRuns())
                glyphs += run.glyphIndexes().size();
        }
        benchmark::DoNotOptimize(glyphs);
    }
    state.SetItemsProcessed(state.iterations() * kParagraphs);
}
BENCHMARK(BM_QtOwnShapeAndWrap)->Unit(benchmark::kMillisecond);

// A 118 KB paragraph, wrapped, shaped again after each key typed into its middle, as a frame of an
// editor showing it would; with an argument, after as many frames that shape nothing (a caret
// blinking) between keys.
void BM_ReshapeEditedLongParagraph(benchmark::State& state) {
    std::string text = make_text();
    std::replace(text.begin(), text.end(), '\n', ' ');
    text.resize(118 * 1024);
    ui::TextSystem system(platform().text_system());
    if (!system.shape_text(text, kFontSize, runs_for(text), kWrapWidth))
        state.SkipWithError("failed");
    system.finish_frame();
    size_t at = text.size() / 2;
    for (auto _ : state) {
        text.insert(at++, 1, 'x');
        auto lines = system.shape_text(text, kFontSize, runs_for(text), kWrapWidth);
        benchmark::DoNotOptimize(lines);
        system.finish_frame();
        for (int64_t frame = 0; frame < state.range(0); ++frame)
            system.finish_frame();
    }
}
BENCHMARK(BM_ReshapeEditedLongParagraph)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

// A paragraph of a hundred words, wrapped, shaped again after each key, as the frame after a key
// in an editor showing it would: each key puts another letter where the last one stood, at the
// paragraph's end (0) or in its middle (1), so that every key gives a text not shaped before.
void BM_ReshapeEditedParagraph(benchmark::State& state) {
    std::string text = make_text();
    std::replace(text.begin(), text.end(), '\n', ' ');
    text.resize(text.rfind(' ', 650));
    const size_t at = state.range(0) == 0 ? text.size() : text.rfind(' ', text.size() / 2);
    text.insert(at, 1, 'a');
    ui::TextSystem system(platform().text_system());
    if (!system.shape_text(text, kFontSize, runs_for(text), kWrapWidth))
        state.SkipWithError("failed");
    system.finish_frame();
    char letter = 'a';
    for (auto _ : state) {
        letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
        text[at] = letter;
        auto lines = system.shape_text(text, kFontSize, runs_for(text), kWrapWidth);
        benchmark::DoNotOptimize(lines);
        system.finish_frame();
    }
}
BENCHMARK(BM_ReshapeEditedParagraph)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
