// A real editing session through the whole document: the automerge-paper trace (about 260,000
// single-character edits) typed through the text handler with a commit after each recorded
// transaction, then the document's snapshot and its import into a new document, with the
// snapshot's size. bench/compare.sh sets these beside JavaScript text libraries on the same trace.
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_docs.h"
#include "editing_trace.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"
#include "vorn/doc/vorn_doc.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace bench;

const traces::EditingTrace* paper_trace(std::string& error) {
    static const std::optional<traces::EditingTrace> trace = [&] {
        return traces::load_editing_trace(traces::trace_path("automerge-paper.json.gz"), error);
    }();
    return trace ? &*trace : nullptr;
}

std::string text_of(const VornDoc& doc) {
    return std::string(get_text(doc, kText).get_value().as_string());
}

// The replayed document, made once and checked against the trace's end.
const VornDoc* paper_doc(std::string& error) {
    static const std::optional<VornDoc> doc = [&]() -> std::optional<VornDoc> {
        const traces::EditingTrace* trace = paper_trace(error);
        if (trace == nullptr) return std::nullopt;
        std::optional<VornDoc> replayed = replay_trace(*trace);
        if (!replayed || text_of(*replayed) != trace->end_content) {
            error = "the replay misses the trace's end";
            return std::nullopt;
        }
        return replayed;
    }();
    return doc ? &*doc : nullptr;
}

void BM_TraceReplayPaper(benchmark::State& bm) {
    std::string error;
    const traces::EditingTrace* trace = paper_trace(error);
    if (trace == nullptr || paper_doc(error) == nullptr) {
        bm.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : bm) {
        std::optional<VornDoc> doc = replay_trace(*trace);
        benchmark::DoNotOptimize(doc);
    }
    bm.SetItemsProcessed(bm.iterations() * static_cast<int64_t>(trace->patch_count()));
}
BENCHMARK(BM_TraceReplayPaper)->Unit(benchmark::kMillisecond);

void BM_TraceExportPaper(benchmark::State& bm) {
    std::string error;
    const VornDoc* doc = paper_doc(error);
    if (doc == nullptr) {
        bm.SkipWithError(error.c_str());
        return;
    }
    size_t bytes = 0;
    for (auto _ : bm) {
        Result<Bytes, VornEncodeError> blob = export_(*doc, ExportMode::snapshot());
        if (!blob) {
            bm.SkipWithError("the export failed");
            return;
        }
        bytes = blob->size();
        benchmark::DoNotOptimize(blob);
    }
    bm.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TraceExportPaper)->Unit(benchmark::kMillisecond);

// The snapshot loads lazily: `read_text` also reads the text once, which decodes what the
// import left encoded, as opening a document to show it would. The whole history as updates
// is replayed in one pass instead, which checks every op against the text it is applied to.
void import_paper(benchmark::State& bm, bool read_text, ExportMode mode = ExportMode::snapshot()) {
    std::string error;
    const VornDoc* doc = paper_doc(error);
    if (doc == nullptr) {
        bm.SkipWithError(error.c_str());
        return;
    }
    const Result<Bytes, VornEncodeError> blob = export_(*doc, mode);
    if (!blob) {
        bm.SkipWithError("the export failed");
        return;
    }
    {
        const VornDoc copy = writer_doc(2);
        if (!import(copy, *blob) || text_of(copy) != text_of(*doc)) {
            bm.SkipWithError("the imported document differs");
            return;
        }
    }
    for (auto _ : bm) {
        const VornDoc copy = writer_doc(2);
        benchmark::DoNotOptimize(import(copy, *blob));
        if (read_text) benchmark::DoNotOptimize(text_of(copy));
    }
    bm.counters["bytes"] = static_cast<double>(blob->size());
}

void BM_TraceImportPaper(benchmark::State& bm) {
    import_paper(bm, false);
}
BENCHMARK(BM_TraceImportPaper)->Unit(benchmark::kMillisecond);

void BM_TraceImportAndReadPaper(benchmark::State& bm) {
    import_paper(bm, true);
}
BENCHMARK(BM_TraceImportAndReadPaper)->Unit(benchmark::kMillisecond);

void BM_TraceImportUpdatesPaper(benchmark::State& bm) {
    import_paper(bm, false, ExportMode::updates({}));
}
BENCHMARK(BM_TraceImportUpdatesPaper)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
