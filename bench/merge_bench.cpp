// Writers merging concurrent edits: the friendsforever trace replayed with a document per
// writer, each importing exactly the other writers' changes that its transaction's parents
// cover; one import that crosses local edits, after a shared history of 10,000 to 1,000,000
// operations, whose cost should not follow that history's length; the merged history's snapshot
// opened in a new document; and the memory the text trackers kept from one import to the next
// take after both.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>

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

using richtext::PosUnit;

std::string text_of(const VornDoc& doc) {
    return std::string(get_text(doc, kText).get_value().as_string());
}

const traces::EditingTrace* friends_trace(std::string& error) {
    static const std::optional<traces::EditingTrace> trace = [&] {
        return traces::load_editing_trace(traces::trace_path("friendsforever.json.gz"), error);
    }();
    return trace ? &*trace : nullptr;
}

bool type_txn(const VornDoc& doc, const traces::TraceTxn& txn) {
    const TextHandler text = get_text(doc, kText);
    for (const traces::TracePatch& patch : txn.patches) {
        if (patch.del > 0 && !text.delete_(patch.pos, patch.del, PosUnit::Unicode)) return false;
        if (!patch.insert.empty() && !text.insert(patch.pos, patch.insert, PosUnit::Unicode))
            return false;
    }
    commit_now(doc);
    return true;
}

// Writer w edits as peer w + 1; a version is the counter each writer reached.
using WriterVersion = std::vector<Counter>;

WriterVersion version_of(const VornDoc& doc, size_t writers) {
    const VersionVector vv = vv_of(doc);
    WriterVersion out(writers);
    for (size_t w = 0; w < writers; ++w)
        out[w] = vv.get_or_zero(static_cast<PeerID>(w + 1));
    return out;
}

// The whole replay; the writers' documents, or none when a step fails or they end apart.
std::optional<std::vector<VornDoc>> replay_friends(const traces::EditingTrace& trace) {
    const size_t writers = trace.agent_count;
    std::vector<VornDoc> docs;
    for (size_t w = 0; w < writers; ++w)
        docs.push_back(writer_doc(static_cast<PeerID>(w + 1)));
    std::vector<WriterVersion> reached;
    reached.reserve(trace.txns.size());
    for (const traces::TraceTxn& txn : trace.txns) {
        WriterVersion start(writers);
        for (const uint32_t parent : txn.parents)
            for (size_t w = 0; w < writers; ++w)
                start[w] = std::max(start[w], reached[parent][w]);
        const VornDoc& doc = docs[txn.agent];
        const WriterVersion have = version_of(doc, writers);
        for (size_t w = 0; w < writers; ++w) {
            if (w == txn.agent || start[w] <= have[w]) continue;
            const auto peer = static_cast<PeerID>(w + 1);
            const Result<Bytes, VornEncodeError> blob =
                export_(docs[w], ExportMode::updates_in_range({IdSpan{peer, {have[w], start[w]}}}));
            if (!blob || !import(doc, *blob)) return std::nullopt;
        }
        if (!type_txn(doc, txn)) return std::nullopt;
        reached.push_back(version_of(doc, writers));
    }
    for (const VornDoc& to : docs)
        for (const VornDoc& from : docs)
            if (&to != &from && !pull(to, from)) return std::nullopt;
    for (const VornDoc& doc : docs)
        if (text_of(doc) != trace.end_content) return std::nullopt;
    return docs;
}

void BM_TraceReplayFriendsForever(benchmark::State& bm) {
    std::string error;
    const traces::EditingTrace* trace = friends_trace(error);
    if (trace == nullptr) {
        bm.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : bm) {
        std::optional<std::vector<VornDoc>> docs = replay_friends(*trace);
        if (!docs) {
            bm.SkipWithError("the replay misses the trace's end");
            return;
        }
        benchmark::DoNotOptimize(docs);
    }
    bm.SetItemsProcessed(bm.iterations() * static_cast<int64_t>(trace->patch_count()));
}
BENCHMARK(BM_TraceReplayFriendsForever)->Unit(benchmark::kMillisecond);

// The merged history's snapshot opened in a new document: its texts' history holds concurrent
// edits, which the load's check of the stored state against that history must merge.
void BM_TraceImportFriendsForever(benchmark::State& bm) {
    std::string error;
    const traces::EditingTrace* trace = friends_trace(error);
    const std::optional<std::vector<VornDoc>> docs = trace ? replay_friends(*trace) : std::nullopt;
    if (!docs) {
        bm.SkipWithError(trace ? "the replay misses the trace's end" : error.c_str());
        return;
    }
    const Result<Bytes, VornEncodeError> blob = export_(docs->front(), ExportMode::snapshot());
    if (!blob) {
        bm.SkipWithError("the export failed");
        return;
    }
    for (auto _ : bm) {
        const VornDoc copy = writer_doc(99);
        if (!import(copy, *blob)) {
            bm.SkipWithError("the import failed");
            return;
        }
    }
    bm.counters["bytes"] = static_cast<double>(blob->size());
}
BENCHMARK(BM_TraceImportFriendsForever)->Unit(benchmark::kMillisecond);

// Two writers sharing `ops` characters of history, typed a line per commit.
struct SharedHistory {
    VornDoc a = writer_doc(1);
    VornDoc b = writer_doc(2);
};

std::optional<SharedHistory> shared_history(int64_t ops) {
    SharedHistory docs;
    const std::string line(100, 'x');
    const TextHandler text = get_text(docs.a, kText);
    for (int64_t typed = 0; typed < ops; typed += static_cast<int64_t>(line.size())) {
        if (!text.insert(static_cast<uint64_t>(typed), line, PosUnit::Unicode)) return std::nullopt;
        commit_now(docs.a);
    }
    if (!pull(docs.b, docs.a)) return std::nullopt;
    return docs;
}

// Each writer types a word into the middle; the second then imports the first's word. The
// first takes the second's earlier words beforehand, so each import crosses one word, not all
// the second typed in earlier iterations.
bool cross(const SharedHistory& docs, uint64_t at) {
    if (!get_text(docs.a, kText).insert(at, "ab", PosUnit::Unicode)) return false;
    commit_now(docs.a);
    if (!get_text(docs.b, kText).insert(at + 1, "cd", PosUnit::Unicode)) return false;
    commit_now(docs.b);
    return true;
}

void BM_ImportAcrossLocalEdits(benchmark::State& bm) {
    const int64_t ops = bm.range(0);
    std::optional<SharedHistory> docs = shared_history(ops);
    const auto middle = static_cast<uint64_t>(ops / 2);
    // The first crossing import reads the whole history once; the measured ones follow it.
    if (!docs || !cross(*docs, middle) || !pull(docs->b, docs->a)) {
        bm.SkipWithError("the shared history could not be made");
        return;
    }
    for (auto _ : bm) {
        bm.PauseTiming();
        const bool typed = pull(docs->a, docs->b) && cross(*docs, middle);
        const Result<Bytes, VornEncodeError> blob =
            export_(docs->a, ExportMode::updates(vv_of(docs->b)));
        bm.ResumeTiming();
        if (!typed || !blob || !import(docs->b, *blob)) {
            bm.SkipWithError("the import failed");
            return;
        }
    }
}
BENCHMARK(BM_ImportAcrossLocalEdits)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond);

// The heap in use, mapped blocks included.
size_t heap_in_use() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// What the document's kept text trackers hold, as the heap they give back when dropped; `ops`
// gets the operations the document holds.
void count_kept_trackers(const VornDoc& doc, size_t& bytes, int64_t& ops) {
    auto oplog = doc->op_log->lock();
    const size_t before = heap_in_use();
    doc->import_text_trackers->clear();
    bytes += before - heap_in_use();
    ops += oplog->dag().op_count();
}

void report_kept_trackers(benchmark::State& bm, size_t bytes, int64_t ops) {
    bm.counters["tracker_bytes"] = static_cast<double>(bytes);
    bm.counters["bytes_per_op"] = static_cast<double>(bytes) / static_cast<double>(ops);
}

void BM_KeptTextTrackersFriendsForever(benchmark::State& bm) {
    std::string error;
    const traces::EditingTrace* trace = friends_trace(error);
    if (trace == nullptr) {
        bm.SkipWithError(error.c_str());
        return;
    }
    size_t bytes = 0;
    int64_t ops = 0;
    for (auto _ : bm) {
        std::optional<std::vector<VornDoc>> docs = replay_friends(*trace);
        if (!docs) {
            bm.SkipWithError("the replay misses the trace's end");
            return;
        }
        for (const VornDoc& doc : *docs)
            count_kept_trackers(doc, bytes, ops);
    }
    report_kept_trackers(bm, bytes, ops);
}
BENCHMARK(BM_KeptTextTrackersFriendsForever)->Iterations(1)->Unit(benchmark::kMillisecond);

// Two writers sharing `ops` characters typed one at a time at scattered places, a commit per
// hundred: the trackers' runs cannot merge as they do for text typed in order.
std::optional<SharedHistory> scattered_history(int64_t ops) {
    SharedHistory docs;
    const TextHandler text = get_text(docs.a, kText);
    for (int64_t typed = 0; typed < ops; ++typed) {
        const auto at = static_cast<uint64_t>(typed * 7919 % (typed + 1));
        if (!text.insert(at, "x", PosUnit::Unicode)) return std::nullopt;
        if (typed % 100 == 99) commit_now(docs.a);
    }
    commit_now(docs.a);
    if (!pull(docs.b, docs.a)) return std::nullopt;
    return docs;
}

void BM_KeptTextTrackersAfterCrossing(benchmark::State& bm) {
    size_t bytes = 0;
    int64_t ops = 0;
    for (auto _ : bm) {
        std::optional<SharedHistory> docs = scattered_history(bm.range(0));
        if (!docs || !cross(*docs, static_cast<uint64_t>(bm.range(0) / 2)) ||
            !pull(docs->b, docs->a)) {
            bm.SkipWithError("the shared history could not be made");
            return;
        }
        count_kept_trackers(docs->b, bytes, ops);
    }
    report_kept_trackers(bm, bytes, ops);
}
BENCHMARK(BM_KeptTextTrackersAfterCrossing)
    ->Arg(100'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
