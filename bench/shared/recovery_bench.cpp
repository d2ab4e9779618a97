// Keeping one typed character in the recovery journal of a document of about 100,000 words:
// the engine's change since the last one exported and appended, as a window does on every
// change while the document has unsaved changes. It must stay well under a millisecond, and
// must not grow with the document. The keystroke itself is left out of the timing; the journal
// builds on the document as it stood when the run began, as on a file just saved.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/core/long_document.h"
#include "penloft/core/session/session.h"
#include "penloft/shared/recovery/keeper.h"

namespace penloft::shared {
namespace PENLOFT_FILE_LOCAL {

namespace fs = std::filesystem;

core::Session typist(int paragraphs) {
    core::Session session = core::Session::from_document(core::bench::long_document(paragraphs));
    const auto& top = session.document().root.get<core::SeqNode>()->children;
    size_t middle = top.size() / 2;
    while (!top[middle].get<core::TextNode>()) ++middle;
    session.set_cursor(top[middle].id(), 5);
    return session;
}

void BM_RecoveryKeepsAKeystroke(benchmark::State& state) {
    const fs::path folder = fs::temp_directory_path() /
                            ("penloft-recovery-bench-" + std::to_string(::getpid()));
    core::Session session = typist(static_cast<int>(state.range(0)));
    recovery::RecoveryKeeper keeper(folder);
    keeper.set_base(session.peer().doc().oplog_vv());
    core::storage::JournalOrigin origin;
    origin.path = "story.penloft";
    for (auto _ : state) {
        state.PauseTiming();
        if (!session.replace_selection("x")) state.SkipWithError("typing failed");
        state.ResumeTiming();
        if (!keeper.keep(origin, session.peer().doc())) state.SkipWithError("keeping failed");
    }
    keeper.drop();
    fs::remove_all(folder);
}
// About 50 words a paragraph: 2,000 paragraphs are about 100,000 words.
BENCHMARK(BM_RecoveryKeepsAKeystroke)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::shared
