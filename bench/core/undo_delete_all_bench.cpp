// Undo and redo of one step that deleted every paragraph of a document of short ones (Arg: the
// paragraphs): the revert brings back, or deletes again, one text per paragraph at once.
#include <string>

#include <benchmark/benchmark.h>

#include "penloft/core/session/session.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

Document short_paragraphs(int64_t paragraphs) {
    uint64_t next = 0;
    const auto fresh = [&] { return Ulid{9, ++next}; };
    Document doc{SeqNode{fresh(), {}}, {}, {}, {}, {}};
    auto& children = doc.root.get<SeqNode>()->children;
    for (int64_t p = 0; p < paragraphs; ++p) {
        children.push_back(MarkerNode{fresh(), MarkerKind::para()});
        children.push_back(TextNode{fresh(), Rope("line " + std::to_string(p))});
    }
    return doc;
}

// Every paragraph selected and deleted in one step.
Session emptied(int64_t paragraphs) {
    Session session = Session::from_document(short_paragraphs(paragraphs));
    session.move_caret(std::nullopt, 0, session.projection()->len, true);
    if (!session.delete_backward(1).value_or(false)) std::abort();
    benchmark::DoNotOptimize(session.projection());
    return session;
}

// Each undo after a redo of the step, as a writer stepping back and forth would.
void BM_UndoDeleteAll(benchmark::State& state) {
    Session session = emptied(state.range(0));
    for (auto _ : state) {
        if (!session.undo()) state.SkipWithError("nothing undone");
        benchmark::DoNotOptimize(session.projection());
        state.PauseTiming();
        if (!session.redo()) state.SkipWithError("nothing redone");
        benchmark::DoNotOptimize(session.projection());
        state.ResumeTiming();
    }
}

void BM_RedoDeleteAll(benchmark::State& state) {
    Session session = emptied(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        if (!session.undo()) state.SkipWithError("nothing undone");
        benchmark::DoNotOptimize(session.projection());
        state.ResumeTiming();
        if (!session.redo()) state.SkipWithError("nothing redone");
        benchmark::DoNotOptimize(session.projection());
    }
}

BENCHMARK(BM_UndoDeleteAll)->Arg(2000)->Arg(20000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedoDeleteAll)->Arg(2000)->Arg(20000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::core
