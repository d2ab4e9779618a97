// A writer's long document through the model: building its peer, reading it back, and one
// typed character.
#include <benchmark/benchmark.h>

#include "long_document.h"
#include "penloft/core/model/peer.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

// Times making a Peer from a long document, reading the document back out of one, and inserting
// single characters. The document is built on the first call and then shared as const, so each
// benchmark works on a Peer of its own.
const Document& shared_document() {
    static const Document doc = bench::long_document(2000);
    return doc;
}

void BM_PeerFromDocument(benchmark::State& state) {
    for (auto _ : state) {
        auto peer = Peer::from_document(shared_document(), 1);
        benchmark::DoNotOptimize(peer);
    }
}
BENCHMARK(BM_PeerFromDocument)->Unit(benchmark::kMillisecond);

void BM_ReadDocumentBack(benchmark::State& state) {
    const Peer peer = *Peer::from_document(shared_document(), 1);
    for (auto _ : state) {
        auto doc = peer.document();
        benchmark::DoNotOptimize(doc);
    }
}
BENCHMARK(BM_ReadDocumentBack)->Unit(benchmark::kMillisecond);

void BM_TypeOneCharacter(benchmark::State& state) {
    Peer peer = *Peer::from_document(shared_document(), 1);
    const Document& doc = shared_document();
    const Ulid node = doc.root.get<SeqNode>()->children[1001].id();
    uint64_t offset = 5;
    const std::vector<Mark> marks{Mark::Emphasis};
    for (auto _ : state) {
        // The offset moves on with each insert, 5, 6, 7, so every character lands just after the
        // last, as in typing. The peer outlives the loop, so the paragraph grows by one character
        // an iteration.
        if (!peer.insert_marked_text(node, offset++, "x", marks)) state.SkipWithError("typing failed");
    }
}
BENCHMARK(BM_TypeOneCharacter)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace penloft::core
