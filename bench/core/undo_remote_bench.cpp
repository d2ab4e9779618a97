// Undo and remote edits in a long document, and the look for nodes sharing a ULID that follows
// each of them: its share of an undo or an import is shown here, whole and as an import leaves it.
#include <benchmark/benchmark.h>

#include "long_document.h"
#include "penloft/core/session/session.h"
#include "vorn/doc/export.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

const Document& long_document_of(int64_t paragraphs) {
    static const Document ten_thousand = bench::long_document(200);
    static const Document hundred_thousand = bench::long_document(2000);
    return paragraphs == 200 ? ten_thousand : hundred_thousand;
}

Ulid middle_text(const Session& session) {
    const auto& top = session.document().root.get<SeqNode>()->children;
    size_t middle = top.size() / 2;
    while (!top[middle].get<TextNode>())
        ++middle;
    return top[middle].id();
}

// A word typed and undone: the undo's share.
void BM_UndoATypedWord(benchmark::State& state) {
    Session session = Session::from_document(long_document_of(state.range(0)));
    session.set_cursor(middle_text(session), 5);
    for (auto _ : state) {
        state.PauseTiming();
        if (!session.replace_selection("word")) state.SkipWithError("typing failed");
        benchmark::DoNotOptimize(session.projection());
        state.ResumeTiming();
        if (!session.undo()) state.SkipWithError("nothing undone");
        benchmark::DoNotOptimize(session.projection());
    }
}
BENCHMARK(BM_UndoATypedWord)->Arg(200)->Arg(2000)->Iterations(200)->Unit(benchmark::kMillisecond);

// Another writer's keystroke arriving.
void BM_ApplyARemoteKeystroke(benchmark::State& state) {
    Session session = Session::from_document(long_document_of(state.range(0)));
    const Ulid target = middle_text(session);
    Peer other = Peer::create(77);
    if (!other.import(*vorn::export_(session.peer().doc(), vorn::ExportMode::snapshot())))
        state.SkipWithError("the other writer could not open");
    for (auto _ : state) {
        state.PauseTiming();
        const auto seen = other.version_vector();
        if (!other.insert_text(target, 3, "x")) state.SkipWithError("typing failed");
        const auto bytes = vorn::export_(other.doc(), vorn::ExportMode::updates(seen));
        state.ResumeTiming();
        if (!session.apply_remote(*bytes, std::nullopt)) state.SkipWithError("import failed");
        benchmark::DoNotOptimize(session.projection());
    }
}
BENCHMARK(BM_ApplyARemoteKeystroke)
    ->Arg(200)
    ->Arg(2000)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

// The look alone, over an index that is never current: a walk of every node.
void BM_LookForSharedUlids(benchmark::State& state) {
    Session session = Session::from_document(long_document_of(state.range(0)));
    Peer& peer = session.peer();
    for (auto _ : state) {
        peer.rebuild_index();
        benchmark::DoNotOptimize(peer.shares_ulids());
    }
}
BENCHMARK(BM_LookForSharedUlids)->Arg(200)->Arg(2000)->Unit(benchmark::kMillisecond);

// The look as it follows an import of another writer's Enter: the index reads again only the
// nodes the import touched, so the time should not grow with the document.
void BM_LookForSharedUlidsAfterAnImport(benchmark::State& state) {
    Session session = Session::from_document(long_document_of(state.range(0)));
    Peer& peer = session.peer();
    const Ulid target = middle_text(session);
    Peer other = Peer::create(77);
    if (!other.import(*vorn::export_(peer.doc(), vorn::ExportMode::snapshot())))
        state.SkipWithError("the other writer could not open");
    benchmark::DoNotOptimize(peer.shares_ulids());
    for (auto _ : state) {
        state.PauseTiming();
        const auto seen = other.version_vector();
        if (!other.break_text(target, 3, MarkerKind::para())) state.SkipWithError("Enter failed");
        const auto bytes = vorn::export_(other.doc(), vorn::ExportMode::updates(seen));
        if (!peer.import(*bytes)) state.SkipWithError("import failed");
        state.ResumeTiming();
        benchmark::DoNotOptimize(peer.shares_ulids());
    }
}
BENCHMARK(BM_LookForSharedUlidsAfterAnImport)
    ->Arg(200)
    ->Arg(2000)
    ->Iterations(200)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace penloft::core
