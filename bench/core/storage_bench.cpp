// Saving and opening a writer's long document with a long history: about 100,000 words and
// 20,000 steps, each an edit of the engine document, with the document on its trunk (branch:0)
// or on the last of seven branches (branch:1). The file goes to the temporary folder.
// BM_SaveLongDocument saves the same document again and again; BM_SaveOpenedLongDocument saves a
// document just opened and typed into, whose snapshot a save has not written before.
#include <filesystem>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "long_document.h"
#include "penloft/core/model/clock.h"
#include "penloft/core/storage/read.h"
#include "penloft/core/storage/read_file.h"
#include "penloft/core/storage/restore.h"
#include "penloft/core/storage/save.h"
#include "vorn/doc/doc_versions.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

constexpr int steps = 20'000;

struct Edited {
    Peer peer;
    History history;
    file::Loaded file;
};

// One typed character at `text` of `peer`, as a step after `parent` on the history's current
// path; `parent` becomes the new step.
void type_step(Peer& peer, History& history, const Ulid& text, StepKind kind,
               std::optional<Ulid>& parent) {
    if (!peer.insert_text(text, 3, "x")) std::abort();
    Step step = Step::create(kind, peer.doc().state_frontiers(), parent, history.current_path());
    parent = step.id;
    history.append_step(std::move(step));
}

// One typed character a step, spread over the paragraphs, each step after the one before;
// then `branches` paths begun at steps further and further back, each with a few steps of its
// own, the document left on the last.
Edited make_edited(int branches) {
    const Document doc = bench::long_document(2000);
    Peer peer = *Peer::from_document(doc, 1);
    History history = History::create();
    std::vector<Ulid> texts;
    for (const DocNode& child : doc.root.get<SeqNode>()->children)
        if (child.get<TextNode>()) texts.push_back(child.id());
    std::optional<Ulid> parent;
    for (int i = 0; i < steps; ++i) {
        type_step(peer, history, texts[static_cast<size_t>(i * 7) % texts.size()],
                  i == 0 ? StepKind::Load : StepKind::Typing, parent);
        if (i % 500 == 0)
            history.find_step(*parent)->set_checkpoint_name("checkpoint " + std::to_string(i));
    }
    for (int branch = 1; branch <= branches; ++branch) {
        parent = history.steps()[static_cast<size_t>(steps - branch * 2500)].id;
        if (!history.go_to_step(peer.doc(), *parent)) std::abort();
        for (int i = 0; i < 30; ++i)
            type_step(peer, history, texts[static_cast<size_t>(branch * 31 + i * 3) % texts.size()],
                      StepKind::Typing, parent);
    }
    history.set_detached_version(vorn::detached_state_frontiers(peer.doc()));
    Document now = *peer.document();
    return Edited{std::move(peer), std::move(history),
                  file::Loaded{std::move(now), {}, {}, std::nullopt}};
}

// The document on its trunk, or on the last of seven branches.
Edited& shared_edited(bool on_branch) {
    if (on_branch) {
        static Edited branch = make_edited(7);
        return branch;
    }
    static Edited trunk = make_edited(0);
    return trunk;
}

std::filesystem::path bench_file() {
    return std::filesystem::temp_directory_path() /
           ("penloft-bench-" + std::to_string(::getpid()) + ".penloft");
}

// The edited document saved once, for the benchmarks of opening.
std::filesystem::path saved_file(benchmark::State& state) {
    Edited& edited = shared_edited(state.range(0) != 0);
    const auto path = bench_file();
    if (!storage::save(path, edited.file, &edited.peer.doc(), &edited.history, "Penloft"))
        state.SkipWithError("the save failed");
    return path;
}

void BM_SaveLongDocument(benchmark::State& state) {
    Edited& edited = shared_edited(state.range(0) != 0);
    const auto path = bench_file();
    for (auto _ : state) {
        if (!storage::save(path, edited.file, &edited.peer.doc(), &edited.history, "Penloft"))
            state.SkipWithError("the save failed");
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveLongDocument)->ArgName("branch")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_ReadLongDocument)->ArgName("branch")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_OpenLongDocument)->ArgName("branch")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A writer's first save after opening the file and typing one character: on a branch the
// snapshot must still store the latest state, which the document does not show.
void BM_SaveOpenedLongDocument(benchmark::State& state) {
    const auto path = saved_file(state);
    const Ulid text = shared_edited(state.range(0) != 0).file.document.root.get<SeqNode>()
                          ->children[1]
                          .id();
    for (auto _ : state) {
        state.PauseTiming();
        storage::Restored opened = storage::restore(*storage::read(*storage::read_file(path)));
        state.ResumeTiming();
        if (!opened.peer || !opened.history || !opened.peer->insert_text(text, 0, "x")) {
            state.SkipWithError("the document did not open for typing");
            break;
        }
        if (!storage::save(path, opened.file, &opened.peer->doc(), &*opened.history, "Penloft"))
            state.SkipWithError("the save failed");
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveOpenedLongDocument)
    ->ArgName("branch")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace penloft::core
