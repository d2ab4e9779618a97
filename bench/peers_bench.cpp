// Checkout and import on histories of the same length written by 2 and by 1,000 peers, as a
// document whose every detached branch brings a new peer grows: the cost should not follow the
// number of peers.
#include <optional>
#include <string>
#include <utility>

#include <benchmark/benchmark.h>

#include "bench_docs.h"
#include "vorn/doc/checkout.h"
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

constexpr std::string_view kText = "text";
constexpr int64_t kCommits = 1'000;
constexpr int64_t kCharsPerCommit = 100;

Frontiers frontiers_of(const VornDoc& doc) {
    return doc->op_log->lock()->frontiers();
}

bool type_line(const VornDoc& doc, uint64_t at) {
    static const std::string line(kCharsPerCommit, 'x');
    if (!get_text(doc, kText).insert(at, line, PosUnit::Unicode)) return false;
    commit_now(doc);
    return true;
}

// A line per commit at scattered places, each commit by the next of `peers` writers in turn and
// after every commit before it; with the version halfway through.
struct History {
    VornDoc doc = writer_doc(1);
    Frontiers halfway;
};

std::optional<History> history(int64_t peers) {
    History h;
    for (int64_t commit = 0; commit < kCommits; ++commit) {
        if (!h.doc.set_peer_id(static_cast<PeerID>(commit % peers + 1))) return std::nullopt;
        const auto length = static_cast<uint64_t>(commit * kCharsPerCommit);
        if (!type_line(h.doc, length == 0 ? 0 : static_cast<uint64_t>(commit * 7919) % length))
            return std::nullopt;
        if (commit == kCommits / 2) h.halfway = frontiers_of(h.doc);
    }
    return h;
}

// To the version halfway through the history and back to the latest.
void BM_CheckoutAcrossPeers(benchmark::State& bm) {
    std::optional<History> h = history(bm.range(0));
    if (!h) {
        bm.SkipWithError("the history could not be written");
        return;
    }
    for (auto _ : bm) {
        if (!checkout_and_emit(h->doc, h->halfway)) {
            bm.SkipWithError("the checkout failed");
            return;
        }
        checkout_to_latest(h->doc);
    }
}
BENCHMARK(BM_CheckoutAcrossPeers)
    ->ArgName("peers")
    ->Arg(2)
    ->Arg(1'000)
    ->Unit(benchmark::kMillisecond);

// A new document taking the whole history.
void BM_ImportWholeHistoryAcrossPeers(benchmark::State& bm) {
    const std::optional<History> h = history(bm.range(0));
    const std::optional<Bytes> blob = [&]() -> std::optional<Bytes> {
        if (!h) return std::nullopt;
        Result<Bytes, VornEncodeError> all = export_(h->doc, ExportMode::updates(VersionVector()));
        if (!all) return std::nullopt;
        return std::move(*all);
    }();
    if (!blob) {
        bm.SkipWithError("the history could not be written");
        return;
    }
    for (auto _ : bm) {
        const VornDoc copy = writer_doc(kCommits + 1);
        if (!import(copy, *blob)) {
            bm.SkipWithError("the import failed");
            return;
        }
    }
}
BENCHMARK(BM_ImportWholeHistoryAcrossPeers)
    ->ArgName("peers")
    ->Arg(2)
    ->Arg(1'000)
    ->Unit(benchmark::kMillisecond);

// Two writers holding the whole history each type a line into its middle; the second then
// imports the first's line. The first takes the second's earlier lines beforehand, so each
// import crosses one line, not all the second typed in earlier iterations.
void BM_ImportAcrossLocalEditsAndPeers(benchmark::State& bm) {
    std::optional<History> h = history(bm.range(0));
    const VornDoc other = writer_doc(kCommits + 1);
    if (!h || !pull(other, h->doc)) {
        bm.SkipWithError("the history could not be written");
        return;
    }
    const auto middle = static_cast<uint64_t>(kCommits * kCharsPerCommit / 2);
    const auto cross = [&] { return type_line(h->doc, middle) && type_line(other, middle + 1); };
    // The first crossing import reads the whole history once; the measured ones follow it.
    if (!cross() || !pull(other, h->doc)) {
        bm.SkipWithError("the first crossing import failed");
        return;
    }
    for (auto _ : bm) {
        bm.PauseTiming();
        const bool typed = pull(h->doc, other) && cross();
        const Result<Bytes, VornEncodeError> blob =
            export_(h->doc, ExportMode::updates(vv_of(other)));
        bm.ResumeTiming();
        if (!typed || !blob || !import(other, *blob)) {
            bm.SkipWithError("the import failed");
            return;
        }
    }
}
BENCHMARK(BM_ImportAcrossLocalEditsAndPeers)
    ->ArgName("peers")
    ->Arg(2)
    ->Arg(1'000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vorn
