// A document of many small blocks as an import writes it: one tree of top-level nodes made in
// one run, each with a meta map of three entries, every other node's third entry a text of two
// characters, all in one transaction; then that document opened again from its snapshot.
// "heap_mib" is what the built or opened document holds on the heap.
#include <malloc.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "vorn/doc/commit.h"
#include "vorn/doc/container_access.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"
#include "vorn/doc/vorn_doc.h"
#include "vorn/handler/map_entries_write.h"
#include "vorn/handler/text_handler.h"
#include "vorn/handler/tree_handler.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

constexpr PeerID kPeer = 7;

double heap_mib() {
    return static_cast<double>(mallinfo2().uordblks) / (1 << 20);
}

VornDoc new_writer() {
    VornDoc doc = VornDoc::new_doc();
    start_auto_commit_txn(doc);
    if (!doc.set_peer_id(kPeer)) std::abort();
    return doc;
}

// `n` nodes: even ones a marker (an id, a kind, a marker name), odd ones a text (an id, a
// kind, a text holding two letters).
VornDoc small_blocks(size_t n) {
    VornDoc doc = new_writer();
    if (!mute_open_txn(doc)) std::abort();
    const TreeHandler tree = get_tree(doc, "tree");
    tree.enable_fractional_index(0);
    const auto nodes = tree.create_children_with_meta(TreeParent::root(), 0, n);
    if (!nodes) std::abort();
    const VornValue marker = VornValue::from_str("marker");
    const VornValue para = VornValue::from_str("para");
    const VornValue text_kind = VornValue::from_str("text");
    for (size_t i = 0; i < n; ++i) {
        // As long as a node's ULID.
        const VornValue id = VornValue::from_string(std::string(26, static_cast<char>('A' + i % 26)));
        const bool text = i % 2 == 1;
        const std::array<MapEntryWrite, 3> entries = {
            MapEntryWrite{"ulid", id}, MapEntryWrite{"kind", text ? text_kind : marker},
            text ? MapEntryWrite{"text", ContainerType::Text} : MapEntryWrite{"marker", para}};
        const auto children = insert_all((*nodes)[i].second, entries);
        if (!children) std::abort();
        if (!text) continue;
        const std::array<char, 2> letters = {static_cast<char>('a' + i % 26), 'a'};
        if (!children->front().as_text()->insert(0, std::string_view(letters.data(), 2),
                                                 TextHandler::PosUnit::Unicode))
            std::abort();
    }
    commit_now(doc);
    return doc;
}

// Times `make` and counts the heap the document it makes holds; its teardown is measured apart,
// as no part of making it.
template <class Make>
void time_and_weigh(benchmark::State& state, Make make) {
    double held = 0;
    for (auto _ : state) {
        const double before = heap_mib();
        std::optional<VornDoc> doc = make();
        held = heap_mib() - before;
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
    state.counters["heap_mib"] = held;
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_BuildManySmallBlocks(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    time_and_weigh(state, [n] { return std::optional<VornDoc>(small_blocks(n)); });
}
BENCHMARK(BM_BuildManySmallBlocks)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenManySmallBlocks(benchmark::State& state) {
    const auto n = static_cast<size_t>(state.range(0));
    const auto snapshot = export_(small_blocks(n), ExportMode::snapshot());
    if (!snapshot) std::abort();
    time_and_weigh(state, [&] {
        std::optional<VornDoc> doc = new_writer();
        if (!import(*doc, *snapshot)) std::abort();
        return doc;
    });
}
BENCHMARK(BM_OpenManySmallBlocks)->Arg(200'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace vorn
