// Random documents for property tests: headings, paragraphs, list items, breaks, marked texts,
// choice points with takes nested inside takes, and comments anchored on their texts. Fixed
// seeds give fixed documents.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "penloft/core/model/document.h"

namespace penloft::core::test {

// The draws come from one generator, so adding, dropping or reordering a draw changes what every
// later step makes from the same seed. The distribution's mapping is left to the standard library,
// so another library may give other documents.
class RandomDocuments {
public:
    // The high half of every node id it makes.
    static constexpr uint64_t id_hi = 1;

    explicit RandomDocuments(uint64_t seed) : rng_(seed) {}

    // Nodes come back as return values, but marks and configuration are written straight into the
    // document through doc_, which is why doc_ is set before the first block is built.
    Document make(size_t blocks) {
        Document doc{SeqNode{next_id(), {}}, {}, {}, {}, {}};
        doc_ = &doc;
        auto& children = doc.root.get<SeqNode>()->children;
        for (size_t b = 0; b < blocks; ++b) {
            // The first block opens with a marker only half the time, so a document may also begin
            // with bare text.
            if (b > 0 || chance(2)) children.push_back(random_marker());
            fill_content(children, 0);
        }
        add_comments(doc);
        return doc;
    }

    std::mt19937_64& rng() { return rng_; }
    // An empty range answers 0 without drawing, since n - 1 would wrap round to the largest
    // size_t.
    size_t below(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    bool chance(size_t one_in) { return below(one_in) == 0; }

    // Gives 0 to max_words words, so the text may be empty. The pool mixes character widths:
    // "över" is 4 characters in 5 bytes, so code that confuses the two counts shows up.
    std::string words(size_t max_words) {
        static const char* const pool[] = {"the", "quick", "fox", "jumps", "över", "lazy", "dög",
                                           "naïve", "café", "日本", "😀", "it's", "x_1"};
        std::string out;
        const size_t n = below(max_words + 1);
        for (size_t i = 0; i < n; ++i) {
            if (i > 0) out += ' ';
            out += pool[below(std::size(pool))];
        }
        return out;
    }

private:
    Ulid next_id() { return Ulid{id_hi, ++counter_}; }

    MarkerKind random_marker_kind() {
        switch (below(5)) {
            case 0: return MarkerKind::section(static_cast<uint8_t>(1 + below(6)));
            case 1: return MarkerKind::item(chance(2), static_cast<uint8_t>(1 + below(9)));
            case 2: return MarkerKind::line_break();
            default: return MarkerKind::para();
        }
    }

    DocNode random_marker() { return MarkerNode{next_id(), random_marker_kind()}; }

    DocNode random_text() {
        const std::string content = words(8);
        const Ulid id = next_id();
        const size_t len = utf8_char_count(content);
        // Ranges count characters, are never empty and may overlap. With len 5 and start 3,
        // below(2) gives 0 or 1, so end is 4 or 5 and stays within the text.
        for (size_t m = 0; m < 3 && len > 0 && chance(2); ++m) {
            const size_t start = below(len);
            const size_t end = start + 1 + below(len - start);
            add_mark_range(doc_->marks, id, all_marks[below(all_marks.size())], start, end);
        }
        texts_.push_back({id, len});
        return TextNode{id, Rope(content)};
    }

    // Depth counts enclosing choice points. Takes at depth 3 get no further one, which ends the
    // recursion through random_alt and random_take.
    void fill_content(std::vector<DocNode>& into, size_t depth) {
        into.push_back(random_text());
        if (depth < 3 && chance(5)) into.push_back(random_alt(depth + 1));
        if (chance(3)) into.push_back(random_text());
    }

    DocNode random_take(size_t depth) {
        if (chance(2)) return random_text();
        std::vector<DocNode> children;
        fill_content(children, depth);
        if (chance(2)) {
            children.push_back(random_marker());
            fill_content(children, depth);
        }
        return SeqNode{next_id(), std::move(children)};
    }

    DocNode random_alt(size_t depth) {
        AltNode alt{next_id(), {}, {}, chance(3) ? std::optional<std::string>("choice") : std::nullopt};
        const size_t takes = 1 + below(3);
        bool labelled = false;
        for (size_t t = 0; t < takes; ++t) {
            alt.children.push_back(random_take(depth));
            const bool label = chance(3);
            labelled = labelled || label;
            alt.labels.push_back(label ? std::optional<std::string>("take " + std::to_string(t)) : std::nullopt);
        }
        // Labels are either absent altogether or one per take: with only the second of three
        // labelled, the list is nullopt, "take 1", nullopt.
        if (!labelled) alt.labels.clear();
        if (!chance(4)) doc_->configuration[alt.id] = alt.children[below(alt.children.size())].id();
        return alt;
    }

    // Runs after all blocks are made, because it picks from the texts they recorded. Empty texts
    // are left out, as a range of at least one character would not fit in them.
    void add_comments(Document& doc) {
        const size_t count = below(4);
        for (size_t c = 0; c < count; ++c) {
            std::vector<std::pair<Ulid, size_t>> candidates;
            for (const auto& text : texts_) {
                if (text.second > 0) candidates.push_back(text);
            }
            if (candidates.empty()) return;
            // Comments use 2 and replies 3 as the high half, which keeps them apart from node ids.
            const Ulid comment_id{2, c + 1};
            Comment comment{{"Writer", chance(2) ? AuthorKind::Person : AuthorKind::Agent},
                            {static_cast<int64_t>(1'700'000'000 + below(1000)), static_cast<uint32_t>(below(3)) * 1'000'000},
                            words(5), {}, std::nullopt};
            if (chance(2)) comment.replies.push_back({Ulid{3, c + 1}, {"Other", AuthorKind::Person}, {1'700'001'000, 0}, words(3)});
            if (chance(3)) comment.resolved = Resolution{{"Writer", AuthorKind::Person}, {1'700'002'000, 0}};
            const auto& [node, len] = candidates[below(candidates.size())];
            const size_t start = below(len);
            auto& list = doc.anchors[node];
            list.push_back({comment_id, start, start + 1 + below(len - start)});
            // Several comments may land on one text, so its list is put back in order after each
            // addition.
            std::sort(list.begin(), list.end(), anchor_order);
            doc.comments[comment_id] = std::move(comment);
        }
    }

    std::mt19937_64 rng_;
    uint64_t counter_ = 0;
    Document* doc_ = nullptr;
    std::vector<std::pair<Ulid, size_t>> texts_;
};

}  // namespace penloft::core::test
