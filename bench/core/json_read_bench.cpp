// Reading large JSON texts: a document file and a clipboard fragment of about 20 MB each; the
// fragment is past what a paste takes, so its time is that of the refusal.
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "long_document.h"
#include "penloft/core/format/fragment.h"
#include "penloft/core/format/json_file_reader.h"
#include "penloft/core/format/json_file_writer.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

// About 20 MB of JSON either way.
constexpr int paragraphs = 40'000;

const std::string& document_text() {
    static const std::string text =
        file::write_json(file::Loaded{bench::long_document(paragraphs), {}, {}, std::nullopt});
    return text;
}

const std::string& fragment_text() {
    static const std::string text = [] {
        const Document doc = bench::long_document(paragraphs);
        return fragment_to_json(
            Fragment{doc.root.get<SeqNode>()->children, doc.configuration, doc.marks});
    }();
    return text;
}

void BM_ReadLargeJsonFile(benchmark::State& state) {
    const std::string& text = document_text();
    const auto read = [&] {
        auto loaded = file::read_json(text);
        benchmark::DoNotOptimize(loaded);
        return loaded.has_value();
    };
    for (auto _ : state) {
        if (!read()) state.SkipWithError("the read failed");
    }
    state.counters["text_mb"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ReadLargeJsonFile)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_ReadLargeFragment(benchmark::State& state) {
    const std::string& text = fragment_text();
    const auto read = [&] {
        auto fragment = fragment_from_json(text);
        benchmark::DoNotOptimize(fragment);
        return fragment.has_value();
    };
    for (auto _ : state) {
        // Refused past the bound a paste accepts: the time and memory of saying so count too.
        benchmark::DoNotOptimize(read());
    }
    state.counters["text_mb"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_ReadLargeFragment)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace penloft::core
