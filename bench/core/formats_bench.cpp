// Export and import of a writer's long document (about 100,000 words) through the formats that
// take blocks: the cut into blocks, plain text, RTF and HTML, each written and read back, and
// plain text imported into a document.
#include <benchmark/benchmark.h>

#include "long_document.h"
#include "penloft/core/export/blocks.h"
#include "penloft/core/export/plain_text.h"
#include "penloft/core/html/reader.h"
#include "penloft/core/html/writer.h"
#include "penloft/core/import/import_file.h"
#include "penloft/core/rtf/reader.h"
#include "penloft/core/rtf/writer.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

// Builds the document on the first call and returns the same object afterwards, since the library
// may call a benchmark function several times while it settles the iteration count. The benchmarks
// share it, so it stays const.
const Document& document() {
    static const Document doc = bench::long_document(2000);
    return doc;
}

// Cuts the shared document once and keeps the result as the common input of the writers and
// readers below. A static initialiser has no benchmark state to report to, so a failed cut ends
// the program.
const std::vector<import::Block>& blocks() {
    static const std::vector<import::Block> cut = [] {
        auto made = export_::blocks(document().root, document().configuration, document());
        if (!made) std::abort();
        return *made;
    }();
    return cut;
}

// Calls the cut itself rather than blocks(), whose kept result would leave nothing to time.
void BM_ExportBlocks(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            export_::blocks(document().root, document().configuration, document()));
}
BENCHMARK(BM_ExportBlocks)->Unit(benchmark::kMillisecond);

void BM_WritePlainText(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(export_::plain_text(blocks()));
}
BENCHMARK(BM_WritePlainText)->Unit(benchmark::kMillisecond);

// Times two stages together, bytes into blocks and blocks into a document. The text is written
// before the loop, so the export stays out of the figure.
void BM_ImportPlainText(benchmark::State& state) {
    const std::string text = export_::plain_text(blocks());
    for (auto _ : state) {
        auto read = import::read_plain_text(vorn::as_bytes(text));
        if (!read) std::abort();
        benchmark::DoNotOptimize(import::to_document(*read));
    }
}
BENCHMARK(BM_ImportPlainText)->Unit(benchmark::kMillisecond);

void BM_WriteRtf(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(rtf::write(blocks()));
}
BENCHMARK(BM_WriteRtf)->Unit(benchmark::kMillisecond);

void BM_ReadRtf(benchmark::State& state) {
    const std::string rtf = rtf::write(blocks());
    for (auto _ : state)
        benchmark::DoNotOptimize(rtf::read(vorn::as_bytes(rtf)));
    // The total over the whole run, from which the library works out bytes per second: 10
    // iterations over 600,000 bytes count as 6,000,000.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rtf.size()));
}
BENCHMARK(BM_ReadRtf)->Unit(benchmark::kMillisecond);

void BM_WriteHtml(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(html::write(blocks()));
}
BENCHMARK(BM_WriteHtml)->Unit(benchmark::kMillisecond);

void BM_ReadHtml(benchmark::State& state) {
    const std::string html = html::write(blocks());
    for (auto _ : state)
        benchmark::DoNotOptimize(html::read(html));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
}
BENCHMARK(BM_ReadHtml)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace penloft::core
