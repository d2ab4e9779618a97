// Saving and opening a writer's long document with a long history: about 100,000 words and
// 20,000 steps, each an edit of the engine document. The file goes to the temporary folder.
#include <benchmark/benchmark.h>

#include <filesystem>

#include <unistd.h>

#include "long_document.h"
#include "penloft/core/model/clock.h"
#include "penloft/core/storage/read.h"
#include "penloft/core/storage/read_file.h"
#include "penloft/core/storage/restore.h"
#include "penloft/core/storage/save.h"

namespace penloft::core {
namespace {

constexpr int steps = 20'000;

struct Edited {
    Peer peer;
    History history;
    file::Loaded file;
};

// One typed character a step, spread over the paragraphs, each step after the one before.
Edited& shared_edited() {
    static Edited edited = [] {
        const Document doc = bench::long_document(2000);
        Peer peer = *Peer::from_document(doc, 1);
        History history = History::create();
        std::vector<Ulid> texts;
        for (const DocNode& child : doc.root.get<SeqNode>()->children)
            if (child.get<TextNode>()) texts.push_back(child.id());
        std::optional<Ulid> parent;
        for (int i = 0; i < steps; ++i) {
            if (!peer.insert_text(texts[static_cast<size_t>(i * 7) % texts.size()], 3, "x"))
                std::abort();
            Step step = Step::create(i == 0 ? StepKind::Load : StepKind::Typing,
                                     peer.doc().state_frontiers(), parent, history.current_path());
            if (i % 500 == 0) step.set_checkpoint_name("checkpoint " + std::to_string(i));
            parent = step.id;
            history.append_step(std::move(step));
        }
        Document now = *peer.document();
        return Edited{std::move(peer), std::move(history),
                      file::Loaded{std::move(now), {}, {}, std::nullopt}};
    }();
    return edited;
}

std::filesystem::path bench_file() {
    return std::filesystem::temp_directory_path() /
           ("penloft-bench-" + std::to_string(::getpid()) + ".penloft");
}

// The edited document saved once, for the benchmarks of opening.
std::filesystem::path saved_file(benchmark::State& state) {
    Edited& edited = shared_edited();
    const auto path = bench_file();
    if (!storage::save(path, edited.file, &edited.peer.doc(), &edited.history, "Penloft"))
        state.SkipWithError("the save failed");
    return path;
}

void BM_SaveLongDocument(benchmark::State& state) {
    Edited& edited = shared_edited();
    const auto path = bench_file();
    for (auto _ : state) {
        if (!storage::save(path, edited.file, &edited.peer.doc(), &edited.history, "Penloft"))
            state.SkipWithError("the save failed");
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveLongDocument)->Unit(benchmark::kMillisecond);

// Opening's first half alone: the file's bytes decoded, the history of steps among them.
void BM_ReadLongDocument(benchmark::State& state) {
    const auto path = saved_file(state);
    const vorn::Bytes bytes = *storage::read_file(path);
    for (auto _ : state) {
        auto loaded = storage::read(bytes);
        if (!loaded) state.SkipWithError("the read failed");
        benchmark::DoNotOptimize(loaded);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_ReadLongDocument)->Unit(benchmark::kMillisecond);

void BM_OpenLongDocument(benchmark::State& state) {
    const auto path = saved_file(state);
    for (auto _ : state) {
        auto loaded = storage::read(*storage::read_file(path));
        if (!loaded) state.SkipWithError("the read failed");
        const storage::Restored restored = storage::restore(std::move(*loaded));
        if (!restored.peer || restored.recovery) state.SkipWithError("the history did not open");
        benchmark::DoNotOptimize(restored);
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_OpenLongDocument)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace penloft::core
