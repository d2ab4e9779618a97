// A writer's long document through the model: building its peer, reading it back, and one
// typed character.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "penloft/core/model/peer.h"

namespace penloft::core {
namespace {

// About 100,000 words in 2,000 paragraphs, with headings, list items, marks and a few choice
// points.
Document long_document() {
    static const char* const words[] = {"the", "writer", "keeps", "several", "wordings", "of",
                                        "a", "passage", "side", "by", "and", "settles", "later"};
    std::mt19937_64 rng(7);
    uint64_t next = 0;
    const auto fresh = [&] { return Ulid{9, ++next}; };
    Document doc{SeqNode{fresh(), {}}, {}, {}, {}, {}};
    auto& children = doc.root.get<SeqNode>()->children;
    for (int p = 0; p < 2000; ++p) {
        if (p % 40 == 0) {
            children.push_back(MarkerNode{fresh(), MarkerKind::section(static_cast<uint8_t>(1 + p / 40 % 3))});
            children.push_back(TextNode{fresh(), Rope("Chapter " + std::to_string(p / 40))});
        }
        const MarkerKind kind = p % 7 == 3 ? MarkerKind::item(p % 2 == 0, 1) : MarkerKind::para();
        children.push_back(MarkerNode{fresh(), kind});
        std::string text;
        for (int w = 0; w < 50; ++w) {
            if (w > 0) text += ' ';
            text += words[rng() % std::size(words)];
        }
        const Ulid id = fresh();
        add_mark_range(doc.marks, id, Mark::Emphasis, 10, 30);
        if (p % 100 == 50) {
            const Ulid first = fresh();
            const Ulid second = fresh();
            const Ulid alt = fresh();
            children.push_back(AltNode{alt, {TextNode{first, Rope(text)}, TextNode{second, Rope("another wording")}}, {}, {}});
            doc.configuration[alt] = first;
        } else {
            children.push_back(TextNode{id, Rope(std::move(text))});
        }
    }
    return doc;
}

const Document& shared_document() {
    static const Document doc = long_document();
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
        if (!peer.insert_marked_text(node, offset++, "x", marks)) state.SkipWithError("typing failed");
    }
}
BENCHMARK(BM_TypeOneCharacter)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace penloft::core
