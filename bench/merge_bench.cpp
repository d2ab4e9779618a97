// Writers merging concurrent edits: the friendsforever trace replayed with a document per
// writer, each importing exactly the other writers' changes that its transaction's parents
// cover; and one import that crosses local edits, after a shared history of 10,000 to
// 1,000,000 operations, whose cost should not follow that history's length.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "editing_trace.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"
#include "vorn/doc/vorn_doc.h"

namespace vorn {
namespace {

using richtext::PosUnit;

constexpr std::string_view kText = "text";

VornDoc writer_doc(PeerID peer) {
    VornDoc doc = VornDoc::new_doc();
    doc->peer->store(peer);
    start_auto_commit_txn(doc);
    return doc;
}

VersionVector vv_of(const VornDoc& doc) {
    return doc->op_log->lock()->vv();
}

std::string text_of(const VornDoc& doc) {
    return std::string(get_text(doc, kText).get_value().as_string());
}

// Imports what `from` holds beyond `to`'s version; false when that fails.
bool pull(const VornDoc& to, const VornDoc& from) {
    const Result<Bytes, VornEncodeError> blob = export_(from, ExportMode::updates(vv_of(to)));
    return blob && import(to, *blob).has_value();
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

// Each writer types a word into the middle; the second then imports the first's word.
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
        const bool typed = cross(*docs, middle);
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

}  // namespace
}  // namespace vorn
