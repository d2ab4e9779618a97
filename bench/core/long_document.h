// A writer's long document for benchmarks, the same for every seed-free run.
#pragma once

#include <iterator>
#include <random>
#include <string>

#include "penloft/core/model/document.h"

namespace penloft::core::bench {

// Fifty words a paragraph (2,000 paragraphs make about 100,000 words), with headings, list
// items, marks and a few choice points.
inline Document long_document(int paragraphs) {
    // The word at each place is drawn from these thirteen, so paragraphs differ in length while
    // their word count stays at fifty.
    static const char* const words[] = {"the", "writer",  "keeps",   "several", "wordings",
                                        "of",  "a",       "passage", "side",    "by",
                                        "and", "settles", "later"};
    // A fixed seed, with the raw output reduced by % below: the standard fixes this engine's
    // numbers but not those of its distributions, so the text is the same with any library.
    std::mt19937_64 rng(7);
    uint64_t next = 0;
    // Ids count up from 1, which goes to the root, so the order of these calls decides which node
    // gets which id.
    const auto fresh = [&] { return Ulid{9, ++next}; };
    Document doc{SeqNode{fresh(), {}}, {}, {}, {}, {}};
    auto& children = doc.root.get<SeqNode>()->children;
    for (int p = 0; p < paragraphs; ++p) {
        // Every fortieth paragraph opens a chapter, with levels running 1, 2, 3 and round again:
        // paragraph 80 gets level 3 and "Chapter 2", paragraph 120 level 1.
        if (p % 40 == 0) {
            children.push_back(
                MarkerNode{fresh(), MarkerKind::section(static_cast<uint8_t>(1 + p / 40 % 3))});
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
        // One paragraph in a hundred, starting with number 50, becomes a choice between two
        // wordings, 20 of them in 2,000 paragraphs. The configuration names the first, which holds
        // the fifty words.
        if (p % 100 == 50) {
            const Ulid first = fresh();
            const Ulid second = fresh();
            const Ulid alt = fresh();
            children.push_back(
                AltNode{alt,
                        {TextNode{first, Rope(text)}, TextNode{second, Rope("another wording")}},
                        {},
                        {}});
            doc.configuration[alt] = first;
        } else {
            children.push_back(TextNode{id, Rope(std::move(text))});
        }
    }
    return doc;
}

}  // namespace penloft::core::bench
