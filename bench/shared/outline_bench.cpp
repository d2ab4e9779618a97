// The outline after one typed character: the outline pane and the Export All pane rebuild it
// from the document on every edit, so a long document's rebuild must stay well under a frame.
#include <benchmark/benchmark.h>

#include "../core/long_document.h"
#include "penloft/core/session/session.h"
#include "penloft/shared/outline/entries.h"
#include "penloft/shared/outline/outline_model.h"
#include "penloft/shared/outline/refresh_texts.h"

namespace penloft::shared::outline {
namespace PENLOFT_FILE_LOCAL {

enum class Caret { Middle, End };

// Paragraphs of fifty words: 2,000 make about 100,000 words. The caret stands in a text in the
// middle or in the last one, which `typed` names.
core::Session typing_session(int paragraphs, core::Ulid* typed = nullptr,
                             Caret caret = Caret::Middle) {
    core::Session session = core::Session::from_document(core::bench::long_document(paragraphs));
    const auto& top = session.document().root.get<core::SeqNode>()->children;
    size_t at = caret == Caret::Middle ? top.size() / 2 : top.size() - 1;
    while (!top[at].get<core::TextNode>())
        caret == Caret::Middle ? ++at : --at;
    session.set_cursor(top[at].id(), 5);
    if (typed) *typed = top[at].id();
    return session;
}

// The keystroke itself is the session's benchmark; only the outline is timed here.
void type_one(benchmark::State& state, core::Session& session) {
    state.PauseTiming();
    if (!session.replace_selection("x")) state.SkipWithError("typing failed");
    state.ResumeTiming();
}

void BM_OutlineEntriesAfterTyping(benchmark::State& state) {
    core::Session session = typing_session(static_cast<int>(state.range(0)));
    size_t count = 0;
    for (auto _ : state) {
        type_one(state, session);
        const auto list = entries(session.document());
        const auto found = lookups(list);
        benchmark::DoNotOptimize(found);
        count = list.size();
    }
    state.counters["entries"] = static_cast<double>(count);
}
BENCHMARK(BM_OutlineEntriesAfterTyping)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

// What the outline pane does while the writer types: its rows stay, their texts are read again.
// At the end of the document the entries above the caret's lie furthest from the root's start.
void BM_OutlineTextsAfterTyping(benchmark::State& state, Caret caret) {
    core::Ulid typed;
    core::Session session = typing_session(static_cast<int>(state.range(0)), &typed, caret);
    auto list = entries(session.document());
    const auto found = lookups(list);
    const core::NodePaths paths(session.document().root);
    for (auto _ : state) {
        type_one(state, session);
        benchmark::DoNotOptimize(refresh_texts(list, found, paths, session.document(), typed));
    }
}
// The untimed keystroke costs far more than the refresh: a count of its own keeps the run short.
BENCHMARK_CAPTURE(BM_OutlineTextsAfterTyping, middle, Caret::Middle)
    ->Arg(200)
    ->Arg(2000)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_OutlineTextsAfterTyping, end, Caret::End)
    ->Arg(2000)
    ->Iterations(2000)
    ->Unit(benchmark::kMicrosecond);

void BM_ExportAllRefreshAfterTyping(benchmark::State& state) {
    core::Session session = typing_session(static_cast<int>(state.range(0)));
    OutlineModel model(session.document());
    for (auto _ : state) {
        type_one(state, session);
        model.refresh(session.document());
        benchmark::DoNotOptimize(model.rows());
    }
    state.counters["rows"] = static_cast<double>(model.rows().size());
}
BENCHMARK(BM_ExportAllRefreshAfterTyping)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace penloft::shared::outline
