// The document view's text after one typed character in a document of about 100,000 words:
// the text brought up to date in place, the word count redone for the touched block, and find
// redone around the change; each beside doing the same from scratch. Each keystroke itself is
// left out of the timing.
#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/core/long_document.h"
#include "penloft/core/session/session.h"
#include "penloft/shared/alternatives/find_matches.h"
#include "penloft/shared/alternatives/text_of.h"
#include "penloft/shared/spans/kept_text.h"
#include "penloft/shared/spans/refresh.h"
#include "penloft/shared/words/block_range.h"
#include "penloft/shared/words/count.h"

namespace penloft::shared {
namespace PENLOFT_FILE_LOCAL {

constexpr int keystrokes = 2'000;

// A session with its caret in the middle of a 2,000-paragraph document, and the view's text.
struct Typist {
    core::Session session = start();
    spans::ViewText view = spans::build_view_text(session);

    static core::Session start() {
        static const core::Document doc = core::bench::long_document(2000);
        core::Session session = core::Session::from_document(doc);
        const auto& top = session.document().root.get<core::SeqNode>()->children;
        size_t middle = top.size() / 2;
        while (!top[middle].get<core::TextNode>())
            ++middle;
        session.set_cursor(top[middle].id(), 5);
        return session;
    }

    // One keystroke, out of the timing.
    void type(benchmark::State& state) {
        state.PauseTiming();
        if (!session.replace_selection("x")) state.SkipWithError("typing failed");
        state.ResumeTiming();
    }

    // One keystroke and the view's text brought up to date, out of the timing; the splices
    // that brought it.
    std::vector<spans::TextSplice> type_and_refresh(benchmark::State& state) {
        state.PauseTiming();
        const uint64_t revision = view.revision;
        if (!session.replace_selection("x")) state.SkipWithError("typing failed");
        view = spans::refresh(view, session);
        auto splices = spans::splices_since(session, revision);
        state.ResumeTiming();
        return splices ? std::move(*splices) : std::vector<spans::TextSplice>{};
    }
};

void BM_TextAfterTyping(benchmark::State& state) {
    Typist typist;
    const bool rebuild = state.range(0) == 1;
    for (auto _ : state) {
        typist.type(state);
        typist.view = rebuild ? spans::build_view_text(typist.session)
                              : spans::refresh(typist.view, typist.session);
        benchmark::DoNotOptimize(typist.view.text->spans.data());
    }
}
BENCHMARK(BM_TextAfterTyping)
    ->ArgName("rebuild")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(keystrokes)
    ->Unit(benchmark::kMicrosecond);

// The view's own holder: the text handed out before the shown one brought forward in place.
void BM_KeptTextAfterTyping(benchmark::State& state) {
    Typist typist;
    spans::KeptText kept(typist.session);
    for (auto _ : state) {
        typist.type(state);
        kept.refresh(typist.session);
        benchmark::DoNotOptimize(kept.text()->spans.data());
    }
}
BENCHMARK(BM_KeptTextAfterTyping)->Iterations(keystrokes)->Unit(benchmark::kMicrosecond);

// The status bar keeps a count per block and recounts the block that holds the change.
void BM_WordCountAfterTyping(benchmark::State& state) {
    Typist typist;
    std::vector<uint64_t> counts;
    uint64_t total = 0;
    for (size_t block = 0; block < typist.view.text->blocks.size(); ++block) {
        const words::ByteRange range = words::block_range(*typist.view.text, block);
        counts.push_back(words::count_range(typist.view.text->text, range.start, range.end));
        total += counts.back();
    }
    const bool whole = state.range(0) == 1;
    for (auto _ : state) {
        const std::vector<spans::TextSplice> splices = typist.type_and_refresh(state);
        const DocumentText& text = *typist.view.text;
        if (whole) {
            total = words::count(text.text);
        } else {
            for (const spans::TextSplice& splice : splices) {
                const uint64_t at = text.byte_of_char(splice.position);
                const auto after = std::ranges::upper_bound(text.blocks, at, {}, &TextBlock::start);
                const size_t block = after == text.blocks.begin()
                                         ? 0
                                         : static_cast<size_t>(after - text.blocks.begin()) - 1;
                const words::ByteRange range = words::block_range(text, block);
                const uint64_t recounted = words::count_range(text.text, range.start, range.end);
                total = total - counts[block] + recounted;
                counts[block] = recounted;
            }
        }
        benchmark::DoNotOptimize(total);
    }
    state.counters["words"] = static_cast<double>(total);
}
BENCHMARK(BM_WordCountAfterTyping)
    ->ArgName("whole")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(keystrokes)
    ->Unit(benchmark::kMicrosecond);

void BM_FindAfterTyping(benchmark::State& state) {
    Typist typist;
    const FindOptions options{false, state.range(1) == 1};
    const char* query = "Wordings";
    std::vector<CharRange> matches = find_matches(typist.view.text->text, query, options);
    const bool fresh = state.range(0) == 1;
    for (auto _ : state) {
        const std::vector<spans::TextSplice> splices = typist.type_and_refresh(state);
        const DocumentText& text = *typist.view.text;
        if (fresh) {
            matches = find_matches(text.text, query, options);
        } else {
            matches = refind_matches(text, query, options, matches, *change_of(splices));
        }
        benchmark::DoNotOptimize(matches.data());
    }
    state.counters["matches"] = static_cast<double>(matches.size());
}
BENCHMARK(BM_FindAfterTyping)
    ->ArgNames({"fresh", "whole_word"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Iterations(keystrokes)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace penloft::shared
