// Files of about a megabyte shaped to cost a reader far more than their size (deep nesting,
// endless attributes, long chains). Each should read in time and memory that grow with its size.
#include <benchmark/benchmark.h>

#include "bench/core/peak_memory.h"
#include "penloft/core/docx/read.h"
#include "penloft/core/import/block.h"
#include "penloft/core/markdown/read.h"
#include "penloft/core/rtf/reader.h"
#include "penloft/core/session/session.h"
#include "tests/core/hostile_inputs.h"
#include "vorn/doc/export.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

void read_markdown(benchmark::State& state, const std::string& text) {
    for (auto _ : state)
        benchmark::DoNotOptimize(markdown::read(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_MarkdownNestedEmphasis(benchmark::State& state) {
    read_markdown(state, test::nested_delimiters("*", 200'000));
}
BENCHMARK(BM_MarkdownNestedEmphasis)->Unit(benchmark::kMillisecond);

void BM_MarkdownNestedStrong(benchmark::State& state) {
    read_markdown(state, test::nested_delimiters("**", 150'000));
}
BENCHMARK(BM_MarkdownNestedStrong)->Unit(benchmark::kMillisecond);

void BM_MarkdownNestedStrikethrough(benchmark::State& state) {
    read_markdown(state, test::nested_delimiters("~~", 150'000));
}
BENCHMARK(BM_MarkdownNestedStrikethrough)->Unit(benchmark::kMillisecond);

void BM_MarkdownNestedTags(benchmark::State& state) {
    read_markdown(state, test::nested_tags("em", 100'000));
}
BENCHMARK(BM_MarkdownNestedTags)->Unit(benchmark::kMillisecond);

void BM_MarkdownNestedQuotes(benchmark::State& state) {
    read_markdown(state, test::nested_quotes(300'000));
}
BENCHMARK(BM_MarkdownNestedQuotes)->Unit(benchmark::kMillisecond);

void BM_MarkdownNestedListMarkers(benchmark::State& state) {
    read_markdown(state, test::nested_list_markers(300'000));
}
BENCHMARK(BM_MarkdownNestedListMarkers)->Unit(benchmark::kMillisecond);

void BM_MarkdownNestedLinks(benchmark::State& state) {
    read_markdown(state, test::nested_links(200'000));
}
BENCHMARK(BM_MarkdownNestedLinks)->Unit(benchmark::kMillisecond);

// 200,000 one-word paragraphs, read, made into a session: what opening them costs before any
// window shows them; "peak_mib" is what one session adds at its peak.
void BM_SessionOfTinyParagraphs(benchmark::State& state) {
    const Document document = import::to_document(markdown::read(test::tiny_paragraphs(200'000)));
    // Measured first: a child forked after the runs would find their freed memory still held.
    state.counters["peak_mib"] =
        bench::peak_growth_mib([&] { benchmark::DoNotOptimize(Session::from_document(document)); });
    for (auto _ : state)
        benchmark::DoNotOptimize(Session::from_document(document));
}
BENCHMARK(BM_SessionOfTinyParagraphs)->Unit(benchmark::kMillisecond)->Iterations(2);

// Their whole history as updates, as the first keep for recovery after opening them writes it;
// "peak_mib" is what one export adds at its peak.
void BM_UpdatesOfTinyParagraphs(benchmark::State& state) {
    const Session session =
        Session::from_document(import::to_document(markdown::read(test::tiny_paragraphs(200'000))));
    const vorn::VornDoc& doc = session.peer().doc();
    const auto export_all = [&] { return vorn::export_(doc, vorn::ExportMode::updates({})); };
    size_t bytes = 0;
    for (auto _ : state) {
        auto updates = export_all();
        if (!updates) state.SkipWithError("the updates did not encode");
        bytes = updates ? updates->size() : 0;
    }
    state.counters["updates_mib"] = static_cast<double>(bytes) / (1 << 20);
    state.counters["peak_mib"] = bench::peak_growth_mib([&] { (void)export_all(); });
}
BENCHMARK(BM_UpdatesOfTinyParagraphs)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_DocxCrowdedRun(benchmark::State& state) {
    const vorn::Bytes file = test::crowded_run_docx(300'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(docx::read(file));
}
BENCHMARK(BM_DocxCrowdedRun)->Unit(benchmark::kMillisecond);

void BM_DocxLongStyleChain(benchmark::State& state) {
    const vorn::Bytes file = test::style_chain_docx(100'000, 2'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(docx::read(file));
}
BENCHMARK(BM_DocxLongStyleChain)->Unit(benchmark::kMillisecond);

void BM_RtfBinaryData(benchmark::State& state) {
    const std::string rtf = test::binary_rtf(10'000'000);
    for (auto _ : state)
        benchmark::DoNotOptimize(rtf::read(vorn::as_bytes(rtf)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rtf.size()));
}
BENCHMARK(BM_RtfBinaryData)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace penloft::core
