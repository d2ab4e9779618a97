// Reading large JSON texts: a document file and a clipboard fragment of about 20 MB each, timed,
// with the peak memory the read adds measured in a child process of its own.
#include <optional>
#include <string>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "long_document.h"
#include "penloft/core/format/fragment.h"
#include "penloft/core/format/json_file_reader.h"
#include "penloft/core/format/json_file_writer.h"

namespace penloft::core {
namespace {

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

size_t resident_bytes() {
    long pages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm) {
        long size = 0;
        if (std::fscanf(statm, "%ld %ld", &size, &pages) != 2) pages = 0;
        std::fclose(statm);
    }
    return static_cast<size_t>(pages) * static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

// The peak resident memory `read` adds above what the process held before it, in MB; measured
// in a fork, whose peak starts where the parent stands.
template <class Read>
double peak_added_mb(const Read& read) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        const size_t before = resident_bytes();
        read();
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const double added =
            (static_cast<double>(usage.ru_maxrss) * 1024.0 - static_cast<double>(before)) / 1e6;
        (void)!::write(pipe_ends[1], &added, sizeof added);
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    double added = -1;
    if (::read(pipe_ends[0], &added, sizeof added) != sizeof added) added = -1;
    ::close(pipe_ends[0]);
    ::waitpid(child, nullptr, 0);
    return added;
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
    state.counters["peak_added_mb"] = peak_added_mb(read);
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
    state.counters["peak_added_mb"] = peak_added_mb(read);
}
BENCHMARK(BM_ReadLargeFragment)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace penloft::core
