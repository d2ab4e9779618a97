// A 100,000-word document written as Markdown, and that Markdown read back into blocks.
#include <benchmark/benchmark.h>

#include "long_document.h"
#include "penloft/core/markdown/read.h"
#include "penloft/core/markdown/write.h"

namespace penloft::core::bench {
namespace PENLOFT_FILE_LOCAL {

// The document is built before the loop. The written string is a local of the loop body, so
// freeing it is timed along with writing it.
void BM_MarkdownWrite(benchmark::State& state) {
    const Document doc = long_document(2000);
    for (auto _ : state) {
        auto markdown = markdown::write(doc.root, doc.configuration, doc.marks);
        benchmark::DoNotOptimize(markdown);
    }
}
BENCHMARK(BM_MarkdownWrite)->Unit(benchmark::kMillisecond);

// Stops at the blocks: no document is built from them, so the figure is the reader's alone.
void BM_MarkdownRead(benchmark::State& state) {
    const Document doc = long_document(2000);
    const std::string markdown = *markdown::write(doc.root, doc.configuration, doc.marks);
    for (auto _ : state) {
        auto blocks = markdown::read(markdown);
        benchmark::DoNotOptimize(blocks);
    }
    // The Markdown's own size is counted, marks and line breaks included, so the rate is per byte
    // read rather than per word.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * markdown.size()));
}
BENCHMARK(BM_MarkdownRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace penloft::core::bench
