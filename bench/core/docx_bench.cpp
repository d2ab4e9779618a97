// A Word file of about 100,000 words: exported from the document (blocks, then the package) and
// imported into a document (the package read, then the document built). A Word file of one 5 MB
// paragraph turned into Markdown, with the peak memory that takes.
#include <iterator>
#include <random>

#include <benchmark/benchmark.h>

#include "long_document.h"
#include "peak_memory.h"
#include "penloft/core/docx/read.h"
#include "penloft/core/docx/write.h"
#include "penloft/core/export/blocks.h"
#include "penloft/core/markdown/write.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

const Document& long_document() {
    // Fifty words a paragraph.
    static const Document document = bench::long_document(2000);
    return document;
}

void BM_DocxExport(benchmark::State& state) {
    const Document& document = long_document();
    size_t bytes = 0;
    for (auto _ : state) {
        const auto blocks = export_::blocks(document.root, document.configuration, document);
        if (!blocks) state.SkipWithError("the document has no blocks");
        bytes = docx::write(*blocks).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_DocxExport)->Unit(benchmark::kMillisecond);

// The package alone, apart from cutting the document into blocks.
void BM_DocxWrite(benchmark::State& state) {
    const Document& document = long_document();
    const auto blocks = export_::blocks(document.root, document.configuration, document);
    for (auto _ : state)
        benchmark::DoNotOptimize(docx::write(*blocks));
}
BENCHMARK(BM_DocxWrite)->Unit(benchmark::kMillisecond);

void BM_DocxImport(benchmark::State& state) {
    const Document& document = long_document();
    const vorn::Bytes file =
        docx::write(*export_::blocks(document.root, document.configuration, document));
    for (auto _ : state) {
        const auto blocks = docx::read(file);
        if (!blocks) state.SkipWithError("the file does not read back");
        benchmark::DoNotOptimize(import::to_document(*blocks));
    }
}
BENCHMARK(BM_DocxImport)->Unit(benchmark::kMillisecond);

// Read, made a document and written as Markdown, as opening the file and exporting it does.
size_t docx_to_markdown(const vorn::Bytes& file) {
    const auto blocks = docx::read(file);
    if (!blocks) return 0;
    const Document document = import::to_document(*blocks);
    const auto markdown = markdown::write(document.root, document.configuration, document.marks);
    return markdown ? markdown->size() : 0;
}

void BM_DocxToMarkdownOneLongParagraph(benchmark::State& state) {
    // Words drawn at random, so that the package compresses as a writer's text does.
    static const char* const words[] = {"the",   "writer", "keeps",  "several", "wordings", "of",
                                        "a",     "passage", "side",  "by",      "and",      "settles,",
                                        "later", "orchard", "river.", "nobody", "planted",  "them"};
    std::mt19937 pick(7);
    std::string text;
    while (text.size() < 5'000'000)
        (text += words[pick() % std::size(words)]) += ' ';
    const vorn::Bytes file = docx::write({import::Block{{text}, {}, {}, {}}});
    if (const auto read = docx::read(file); !read) {
        state.SkipWithError(read.error().message().c_str());
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(docx_to_markdown(file));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["peak_mib"] = bench::peak_growth_mib([&] { (void)docx_to_markdown(file); });
    state.counters["text_mib"] = static_cast<double>(text.size()) / (1 << 20);
}
BENCHMARK(BM_DocxToMarkdownOneLongParagraph)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace penloft::core
