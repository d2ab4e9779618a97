// Imports that once took time by the square of their size: one paragraph of 20,000 marks
// (imported from its blocks, and read from Markdown, the clipboard's HTML and RTF), and a book of
// about 300,000 words exported to and imported from DOCX and Markdown. The marks' goal is under
// 100 ms each.
#include <benchmark/benchmark.h>

#include "long_document.h"
#include "penloft/core/docx/read.h"
#include "penloft/core/docx/write.h"
#include "penloft/core/export/blocks.h"
#include "penloft/core/html/reader.h"
#include "penloft/core/html/writer.h"
#include "penloft/core/import/import_file.h"
#include "penloft/core/markdown/read.h"
#include "penloft/core/markdown/write.h"
#include "penloft/core/rtf/reader.h"
#include "penloft/core/rtf/writer.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

// One paragraph of 40,000 words, every other one emphasised, strong or struck through.
const std::vector<import::Block>& many_marks() {
    // Made once by a lambda called on the spot, then shared by the four benchmarks of marks, so
    // that they all work from the same paragraph.
    static const std::vector<import::Block> blocks = [] {
        import::Block block;
        // This reference stays valid only while no further line is added to the block; the loop
        // appends to this one line.
        std::string& line = block.lines.emplace_back();
        for (uint64_t w = 0; w < 40'000; ++w) {
            if (w > 0) line += ' ';
            // Taken after the space, so a mark covers its word and not the gap. Each word with its
            // space is 5 bytes, so word w starts at 5w: word 2 covers 10 to 14, and the whole line
            // is 199,999 bytes.
            const uint64_t start = line.size();
            line += "word";
            // Even words get a mark, 20,000 in all, and the unmarked word between two of them
            // keeps neighbours from touching. The kinds take turns by w / 2 % 3, with 2 replaced
            // by 3: words 0, 2, 4 and 6 get the values 0, 1, 3 and 0.
            if (w % 2 == 0)
                block.marks.push_back(
                    {0, start, line.size(), static_cast<Mark>(w / 2 % 3 == 2 ? 3 : w / 2 % 3)});
        }
        import::normalize_marks(block.marks);
        return std::vector<import::Block>{block};
    }();
    return blocks;
}

void BM_ImportParagraphOf20000Marks(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(import::to_document(many_marks()));
    // Counted after normalize_marks has run, so the counter tells how many marks the import really
    // faced, not how many were pushed.
    state.counters["marks"] = static_cast<double>(many_marks().front().marks.size());
}
BENCHMARK(BM_ImportParagraphOf20000Marks)->Unit(benchmark::kMillisecond);

// The Markdown comes from the same marked paragraph by way of a document, because this writer
// takes a root, a configuration and marks rather than blocks. That preparation is done before the
// loop; reading and building the document are timed.
void BM_ReadMarkdownParagraphOf20000Marks(benchmark::State& state) {
    const Document doc = import::to_document(many_marks());
    const std::string markdown = *markdown::write(doc.root, doc.configuration, doc.marks);
    for (auto _ : state)
        benchmark::DoNotOptimize(import::to_document(markdown::read(markdown)));
}
BENCHMARK(BM_ReadMarkdownParagraphOf20000Marks)->Unit(benchmark::kMillisecond);

void BM_PasteHtmlParagraphOf20000Marks(benchmark::State& state) {
    const std::string html = html::write(many_marks());
    for (auto _ : state)
        benchmark::DoNotOptimize(import::to_document(html::read(html)));
}
BENCHMARK(BM_PasteHtmlParagraphOf20000Marks)->Unit(benchmark::kMillisecond);

// Times the RTF reader and the building of the document as one figure. The reader's result is
// dereferenced without a branch, so this relies on the text written above reading back.
void BM_PasteRtfParagraphOf20000Marks(benchmark::State& state) {
    const std::string rtf = rtf::write(many_marks());
    for (auto _ : state)
        benchmark::DoNotOptimize(import::to_document(*rtf::read(vorn::as_bytes(rtf))));
}
BENCHMARK(BM_PasteRtfParagraphOf20000Marks)->Unit(benchmark::kMillisecond);

// Fifty words a paragraph.
const Document& book() {
    static const Document doc = bench::long_document(6000);
    return doc;
}

// Each iteration cuts the book into blocks and writes the file, so both costs are in the time.
void BM_BookDocxExport(benchmark::State& state) {
    // Declared outside the loop so that the last file's size is still there for the counter.
    size_t bytes = 0;
    for (auto _ : state) {
        const auto blocks = export_::blocks(book().root, book().configuration, book());
        bytes = docx::write(*blocks).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BookDocxExport)->Unit(benchmark::kMillisecond);

void BM_BookDocxImport(benchmark::State& state) {
    // The file is made once, ahead of the loop, so only reading it and building the document are
    // timed.
    const vorn::Bytes file =
        docx::write(*export_::blocks(book().root, book().configuration, book()));
    for (auto _ : state) {
        const auto blocks = docx::read(file);
        if (!blocks) state.SkipWithError("the file does not read back");
        benchmark::DoNotOptimize(import::to_document(*blocks));
    }
}
BENCHMARK(BM_BookDocxImport)->Unit(benchmark::kMillisecond);

void BM_BookMarkdownExport(benchmark::State& state) {
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = markdown::write(book().root, book().configuration, book().marks)->size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BookMarkdownExport)->Unit(benchmark::kMillisecond);

void BM_BookMarkdownImport(benchmark::State& state) {
    const std::string markdown = *markdown::write(book().root, book().configuration, book().marks);
    for (auto _ : state) {
        // Goes through the file import, which takes bytes, where the paragraph benchmark above
        // hands its string straight to markdown::read.
        const auto text = import::read_markdown(vorn::as_bytes(markdown));
        benchmark::DoNotOptimize(import::to_document(*text));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * markdown.size()));
}
BENCHMARK(BM_BookMarkdownImport)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace penloft::core
