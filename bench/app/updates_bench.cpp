// Proving a downloaded release (its SHA-256 digest and its prehashed minisign signature) and
// counting a usage event with the tally's save, which runs on the main thread.
#include <benchmark/benchmark.h>


#include <fstream>

#include "penloft/app/telemetry/tally.h"
#include "penloft/app/updates/download.h"
#include "penloft/app/updates/signature.h"
#include "tests/app/support/signer.h"

namespace PENLOFT_FILE_LOCAL {

using namespace penloft::app;

// Times two jobs that work on files in a temporary folder. The first writes a patterned file,
// signs and hashes it once, then proves it anew in each iteration. The second fills a tally with
// eight days of counts and adds one event per iteration. Both report wall-clock time, because
// waiting for the disk does not show in CPU time.
void BM_VerifyRelease(benchmark::State& state) {
    // The argument counts MiB: 100 << 20 is 104,857,600 bytes.
    const size_t size = static_cast<size_t>(state.range(0)) << 20;
    testing::TempFolder folder;
    const auto file = folder / "penloft-0.4.0.run";
    {
        std::string block(1 << 20, '\0');
        // i * 131 alone repeats every 256 bytes; adding i >> 9 shifts the pattern by one after
        // each 512.
        for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + (i >> 9));
        // The stream closes at the end of this scope, so the file is complete before it is signed
        // and hashed.
        std::ofstream out(file, std::ios::binary);
        for (size_t written = 0; written < size; written += block.size()) out << block;
    }
    testing::Signer signer;
    updates::Release release;
    release.file_name = "penloft-0.4.0.run";
    release.version = updates::Version{0, 4, 0, "", ""};
    release.signature = signer.sign(file, "penloft 0.4.0 x86_64-unknown-linux-gnu");
    const auto digests = updates::digest_file(file);
    release.sha256 = updates::to_hex(digests->sha256.data(), digests->sha256.size());
    for (auto _ : state) {
        auto proved = updates::verify_release(file, release, signer.key_line(), "x86_64-unknown-linux-gnu");
        if (!proved) state.SkipWithError(proved.error().message().c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}
BENCHMARK(BM_VerifyRelease)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CountWithSave(benchmark::State& state) {
    testing::TempFolder folder;
    telemetry::Tally tally;
    tally.data_file = folder / "telemetry.json";
    const updates::Date today{std::chrono::year(2026), std::chrono::December, std::chrono::day(16)};
    // A fixed clock keeps the counted day the same, whatever day the benchmark runs on.
    tally.today = [today] { return today; };
    // A full week of a busy writer: every event counted on each of eight days.
    for (int day = 0; day < 8; ++day) {
        // The date goes through sys_days because a calendar date has no day arithmetic; day 7
        // gives 9 December.
        auto& counts = tally.days[updates::Date{std::chrono::sys_days(today) - std::chrono::days(day)}];
        for (size_t e = 0; e < telemetry::kEventCount; ++e) {
            counts[std::string(telemetry::event_name(static_cast<telemetry::TelemetryEvent>(e)))] = 1000 + e;
        }
    }
    tally.cohorts["2026-12"] = updates::random_uuid();
    for (auto _ : state) tally.count(telemetry::TelemetryEvent::WritingActiveMinutes);
}
BENCHMARK(BM_CountWithSave)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
