// The op log under a typing session: 100,000 changes of one character each, every one
// continuing the one before, appended as committed local changes and as imported ones, then
// exported as a change store and read back into a fresh document.
#include <benchmark/benchmark.h>

#include "vorn/common/arena.h"
#include "vorn/doc/config.h"
#include "vorn/oplog/oplog.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

constexpr Counter kChanges = 100'000;
constexpr PeerID kPeer = 7;

// The changes, their text already in `arena`: runs of 20 characters typed one after another,
// the caret then moving back to the start of the text.
struct Session {
    std::shared_ptr<SharedArena> arena = std::make_shared<SharedArena>();
    ContainerIdx text =
        arena->register_container(ContainerID::root(InternalString("text"), ContainerType::Text));
    std::vector<Change> changes;

    Session() {
        changes.reserve(kChanges);
        for (Counter i = 0; i < kChanges; ++i) {
            Op op = arena->convert_op_content(
                LocalOpContent(LocalOpContent::InsertText{"x", 1, static_cast<uint32_t>(i)}), i,
                text);
            changes.push_back(Change{.id = {kPeer, i},
                                     .lamport = static_cast<Lamport>(i),
                                     .deps = i == 0 ? Frontiers() : Frontiers(ID{kPeer, i - 1}),
                                     .timestamp = i / 100,
                                     .message = nullptr,
                                     .ops = {std::move(op)}});
        }
    }
};

Session& session() {
    static Session s;
    return s;
}

void BM_AppendLocalChanges(benchmark::State& state) {
    Session& s = session();
    for (auto _ : state) {
        OpLog log(s.arena, DocConfig::new_default());
        for (const Change& change : s.changes) {
            log.apply_local_op(change.id, 1, change.lamport, change.deps);
            log.insert_new_change(change, true);
        }
        benchmark::DoNotOptimize(log.vv());
    }
    state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_AppendLocalChanges)->Unit(benchmark::kMillisecond);

void BM_AppendImportedChanges(benchmark::State& state) {
    Session& s = session();
    for (auto _ : state) {
        OpLog log(s.arena, DocConfig::new_default());
        for (const Change& change : s.changes)
            log.insert_new_change(change, false);
        benchmark::DoNotOptimize(log.vv());
    }
    state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_AppendImportedChanges)->Unit(benchmark::kMillisecond);

// The session's op log, built once.
OpLog& typed_log() {
    static OpLog* log = [] {
        Session& s = session();
        auto* out = new OpLog(s.arena, DocConfig::new_default());
        for (const Change& change : s.changes)
            out->insert_new_change(change, false);
        return out;
    }();
    return *log;
}

void BM_ExportChanges(benchmark::State& state) {
    Session& s = session();
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        OpLog log(s.arena, DocConfig::new_default());
        for (const Change& change : s.changes)
            log.insert_new_change(change, false);
        state.ResumeTiming();
        bytes = log.change_store().encode_all(log.vv(), log.frontiers()).size();
    }
    state.SetItemsProcessed(state.iterations() * kChanges);
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ExportChanges)->Unit(benchmark::kMillisecond);

void BM_ImportChanges(benchmark::State& state) {
    OpLog& source = typed_log();
    const kv::SharedBytes blob = source.change_store().encode_all(source.vv(), source.frontiers());
    for (auto _ : state) {
        OpLog log(std::make_shared<SharedArena>(), DocConfig::new_default());
        if (!log.load_oplog_section(blob)) state.SkipWithError("the export did not load");
        // Every block decoded, every graph node loaded.
        size_t changes = 0;
        log.change_store().visit_all_changes([&](const Change&) { ++changes; });
        benchmark::DoNotOptimize(log.dag().frontiers_to_vv(log.frontiers()));
        benchmark::DoNotOptimize(changes);
    }
    state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_ImportChanges)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vorn
