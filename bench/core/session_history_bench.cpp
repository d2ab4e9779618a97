// A writer's long session at about 100,000 words, as the window makes it: steps of typing,
// Enter, comments, marks and undo at scattered places, written to the history and saved.
// BM_OpenSessionHistory opens that file as the window does (read, restore, session), with the
// median and the 99th percentile of the opens as counters in milliseconds;
// BM_CommentAndUndoMemory comments on the same words and undoes it, again and again, and counts
// the heap the session holds afterwards (heap_mb) and what the rounds added (added_mb).
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <malloc.h>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "long_document.h"
#include "penloft/core/model/clock.h"
#include "penloft/core/session/session.h"
#include "penloft/core/storage/read.h"
#include "penloft/core/storage/read_file.h"
#include "penloft/core/storage/restore.h"
#include "penloft/core/storage/save.h"
#include "vorn/doc/export.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

// The author put on the comments that both benchmarks add.
const Author writer{"Writer", AuthorKind::Person};

// The heap in use, mapped blocks included.
double heap_mb() {
    // uordblks leaves out the blocks malloc maps on their own, as it may for large buffers, so
    // hblkhd is added. mallinfo2 has size_t fields, where the older mallinfo has int and wraps on
    // big heaps.
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd) / 1e6;
}

// Looks only at the root's own children, so wordings inside a choice are left out while headings
// count. A long_document of 2,000 paragraphs has 2,030 such texts: 1,980 plain paragraphs and 50
// headings.
std::vector<Ulid> top_texts(const Session& session) {
    std::vector<Ulid> texts;
    for (const DocNode& child : session.document().root.get<SeqNode>()->children)
        if (child.get<TextNode>()) texts.push_back(child.id());
    return texts;
}

// `steps` steps spread over the document, each begun by placing the caret.
void take_steps(Session& session, int steps) {
    // Listed once, before any step: texts that later paragraph breaks create are not visited. The
    // list must not be empty, as its size is the divisor below.
    const std::vector<Ulid> texts = top_texts(session);
    for (int i = 0; i < steps; ++i) {
        // 7919 is prime, so the steps jump about yet visit every text before repeating, unless the
        // count is a multiple of it. With 2,030 texts, steps 0 to 3 land on 0, 1829, 1628 and
        // 1427.
        session.set_cursor(texts[static_cast<size_t>(i) * 7919 % texts.size()], 4);
        bool done = true;
        // Each ten steps make one paragraph break, one comment, one mark, one undo and six words
        // typed. The undo follows three edits, so there is something to take back from the first
        // round on.
        switch (i % 10) {
            case 0:
                done = session.paragraph_break().has_value();
                break;
            case 1:
                // The offset is asked for anew at each step, since earlier edits shift the
                // positions in the projection.
                session.move_caret(std::nullopt, session.caret_offset(*session.projection()),
                                   session.caret_offset(*session.projection()) + 8, true);
                done = session.add_comment_at(writer, "look again").has_value();
                break;
            case 2:
                session.move_caret(std::nullopt, session.caret_offset(*session.projection()),
                                   session.caret_offset(*session.projection()) + 8, true);
                done = session.toggle_mark(Mark::Strong).has_value();
                break;
            case 3:
                done = session.undo();
                break;
            default:
                done = session.replace_selection(" word").has_value();
        }
        if (!done) std::abort();
    }
}

// The process id keeps two runs at the same time from writing to one file, and repeated calls
// within a run give the same path.
std::filesystem::path bench_file() {
    return std::filesystem::temp_directory_path() /
           ("penloft-history-bench-" + std::to_string(::getpid()) + ".penloft");
}

void BM_OpenSessionHistory(benchmark::State& state) {
    const auto path = bench_file();
    {
        const clock::SeededIds ids(71);
        // Session and history live only in this block, so they are gone before the first timed
        // open, which works from the file alone.
        Session session = Session::from_document(bench::long_document(2000));
        History history = History::create();
        take_steps(session, static_cast<int>(state.range(0)));
        // Comes before write_steps because the run ends in typing: with 6,000 steps the last is
        // 5999, and 5999 % 10 is 9.
        session.commit(StepKind::Typing);
        session.write_steps(history);
        state.counters["steps"] = static_cast<double>(history.steps().size());
        const file::Loaded file{session.document(), {}, {}, std::nullopt};
        if (!storage::save(path, file, &session.peer().doc(), &history, "Penloft"))
            state.SkipWithError("the save failed");
    }
    // Each open is timed by hand as well, because percentiles need the single times and the
    // library reports an average.
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto loaded = storage::read(*storage::read_file(path));
        if (!loaded) state.SkipWithError("the read failed");
        storage::Restored restored = storage::restore(std::move(*loaded));
        if (!restored.peer || !restored.history) {
            state.SkipWithError("the history did not open");
            break;
        }
        Session session = Session::from_peer(std::move(*restored.peer), std::move(restored.file.document),
                                             std::nullopt, std::nullopt);
        benchmark::DoNotOptimize(session.projection());
        // Taken before the body ends, so a sample leaves out the freeing of the session, which the
        // library's own time includes.
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        samples.push_back(took.count() * 1e3);
    }
    // With no samples, size() - 1 would wrap round to a huge index.
    if (!samples.empty()) {
        std::ranges::sort(samples);
        // Picks from the sorted times by rank, capped at the last. With 20 samples, 0.5 gives
        // index 10 and 0.99 gives 19 (from 19.8), the slowest open.
        const auto at = [&](double share) {
            return samples[std::min(
                samples.size() - 1,
                static_cast<size_t>(share * static_cast<double>(samples.size())))];
        };
        state.counters["p50_ms"] = at(0.5);
        state.counters["p99_ms"] = at(0.99);
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_OpenSessionHistory)->Arg(6000)->Iterations(20)->Unit(benchmark::kMillisecond);

void BM_CommentAndUndoMemory(benchmark::State& state) {
    const double before = heap_mb();
    for (auto _ : state) {
        Session session = Session::from_document(bench::long_document(2000));
        session.set_cursor(top_texts(session)[1000], 4);
        // Read once and used for every round, as each undo takes its comment back before the next
        // begins.
        const uint64_t at = session.caret_offset(*session.projection());
        // Measured after the projection has been asked for, so added_mb starts from an opened
        // session.
        const double opened = heap_mb();
        for (int64_t round = 0; round < state.range(0); ++round) {
            session.move_caret(std::nullopt, at, at + 20, true);
            if (!session.add_comment_at(writer, "look again") || !session.undo()) {
                state.SkipWithError("the comment or its undo failed");
                break;
            }
        }
        // Both counters are read inside the loop body, while the session is still alive; after it
        // the memory would already be released.
        state.counters["heap_mb"] = heap_mb() - before;
        state.counters["added_mb"] = heap_mb() - opened;
    }
}
BENCHMARK(BM_CommentAndUndoMemory)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace penloft::core
