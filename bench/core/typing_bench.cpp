// Typing into a long document through the session, one keystroke an iteration: the cost of a
// keystroke must not grow with the document's length.
#include <benchmark/benchmark.h>

#include "long_document.h"
#include "penloft/core/session/session.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

constexpr int keystrokes = 10'000;

// Paragraphs of fifty words: 200 make about 10,000 words, 2,000 about 100,000.
void BM_TypeAtTheCaret(benchmark::State& state) {
    static const Document ten_thousand = bench::long_document(200);
    static const Document hundred_thousand = bench::long_document(2000);
    const Document& doc = state.range(0) == 200 ? ten_thousand : hundred_thousand;
    Session session = Session::from_document(doc);
    const auto& top = session.document().root.get<SeqNode>()->children;
    size_t middle = top.size() / 2;
    while (!top[middle].get<TextNode>())
        ++middle;
    session.set_cursor(top[middle].id(), 5);
    // The view reads the projection once for the caret it draws.
    benchmark::DoNotOptimize(session.projection());
    for (auto _ : state) {
        if (!session.replace_selection("x")) state.SkipWithError("typing failed");
        benchmark::DoNotOptimize(session.projection());
    }
    state.counters["projection_builds"] = static_cast<double>(session.projection_builds());
}
BENCHMARK(BM_TypeAtTheCaret)
    ->Arg(200)
    ->Arg(2000)
    ->Iterations(keystrokes)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace penloft::core
