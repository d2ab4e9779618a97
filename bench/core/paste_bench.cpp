// Pasting into a long document through the session: one structured paste of about 10,000
// words into about 100,000, and plain text of many lines, the session built anew outside the
// timing.
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "long_document.h"
#include "penloft/core/session/session.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

// A session with its caret inside the text nearest the middle of the document.
std::optional<Session> session_in_middle(const Document& doc) {
    std::optional<Session> session = Session::from_document(doc);
    const auto& top = session->document().root.get<SeqNode>()->children;
    size_t middle = top.size() / 2;
    while (!top[middle].get<TextNode>())
        ++middle;
    session->set_cursor(top[middle].id(), 5);
    return session;
}

// Paragraphs of fifty words: 200 make about 10,000 words, 2,000 about 100,000.
void BM_PasteAFragment(benchmark::State& state) {
    static const Document into = bench::long_document(2000);
    const Document words = bench::long_document(200);
    const Fragment fragment{words.root.get<SeqNode>()->children, words.configuration, words.marks};
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<Session> session = session_in_middle(into);
        state.ResumeTiming();
        if (!session->paste(fragment)) state.SkipWithError("paste failed");
        benchmark::DoNotOptimize(session->projection());
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PasteAFragment)->Iterations(3)->Unit(benchmark::kMillisecond);

// Lines of a few words, every third followed by a blank line: line and paragraph breaks both.
void BM_PasteLines(benchmark::State& state) {
    std::string text;
    for (int64_t line = 0; line < state.range(0); ++line)
        text += "a line of pasted words\n" + std::string(line % 3 == 2 ? "\n" : "");
    const Document into = bench::long_document(200);
    for (auto _ : state) {
        state.PauseTiming();
        std::optional<Session> session = session_in_middle(into);
        state.ResumeTiming();
        if (!session->paste_text(text)) state.SkipWithError("paste failed");
        benchmark::DoNotOptimize(session->projection());
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    state.counters["lines"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PasteLines)->Arg(1500)->Arg(15000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace penloft::core
