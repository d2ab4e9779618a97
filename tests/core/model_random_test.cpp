// Random documents against simple references: a patched or partly laid out projection against
// a rebuilt one, and moved runs against a plain reordering. PENLOFT_MODEL_SEEDS="first count" runs
// other seeds.
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/model/cursor.h"
#include "penloft/core/model/projection.h"
#include "penloft/core/model/tree_queries.h"
#include "penloft/core/ops/move_run.h"
#include "seed_runs.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using test::id;

class RandomDocs {
public:
    explicit RandomDocs(uint32_t seed) : rng_(seed) {}

    Document document() {
        next_ = 1;
        texts_.clear();
        seqs_.clear();
        Document doc = test::document(seq(0));
        UlidSet alts;
        collect_alts(doc.root, alts);
        for (const Ulid& alt : alts) {
            const auto* node = find_node(doc.root, alt)->get<AltNode>();
            const uint32_t roll = below(6);
            if (roll == 0) doc.configuration[alt] = id(9999);
            if (roll >= 3 && !node->children.empty()) {
                doc.configuration[alt] = node->children[below(node->children.size())].id();
            }
        }
        return doc;
    }

    uint32_t below(size_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
    const std::vector<Ulid>& texts() const { return texts_; }
    const std::vector<Ulid>& seqs() const { return seqs_; }

private:
    DocNode seq(int depth) {
        std::vector<DocNode> children;
        for (uint32_t n = below(6); n > 0; --n)
            children.push_back(child(depth));
        seqs_.push_back(id(next_));
        return test::seq(next_++, std::move(children));
    }

    DocNode child(int depth) {
        const uint32_t roll = below(depth < 3 ? 10 : 6);
        if (roll < 3) {
            texts_.push_back(id(next_));
            return test::text(next_++, std::string(below(4), 'x'));
        }
        if (roll < 6) {
            static constexpr MarkerKind kinds[] = {MarkerKind::para(), MarkerKind::section(2),
                                                   MarkerKind::line_break(),
                                                   MarkerKind::item(true, 3)};
            return test::marker(next_++, kinds[below(4)]);
        }
        if (roll < 8) return seq(depth + 1);
        std::vector<DocNode> takes;
        for (uint32_t n = below(4); n > 0; --n)
            takes.push_back(below(2) ? seq(depth + 1) : child(depth + 1));
        return test::alt(next_++, std::move(takes));
    }

    std::mt19937 rng_;
    uint64_t next_ = 1;
    std::vector<Ulid> texts_;
    std::vector<Ulid> seqs_;
};

// The child of the top seq that holds the node, or the node itself when it is that child.
UlidSet top_child_holding(const DocNode& root, const Ulid& node) {
    for (const DocNode& child : *root.children()) {
        if (find_node(child, node)) return {child.id()};
    }
    return {};
}

// What a projection laid out again from `old` differs in from one built anew; none when nothing.
std::optional<std::string> relaid_fault(const Projection& old, const Document& after,
                                        const UlidSet& changed, const std::string& edit) {
    Projection taken = old;
    const Projection relaid = Projection::relaid(taken, after.root, after.configuration, changed);
    if (test::entries(relaid) != test::entries(Projection::build(after.root, after.configuration)))
        return "laid out again after " + edit + ", the projection differs from a build";
    return std::nullopt;
}

// The first fault the seed finds, if any.
std::optional<std::string> run_seed(uint32_t seed) {
    RandomDocs random(seed);
    for (int round = 0; round < 40; ++round) {
        const Document doc = random.document();
        const Projection p = Projection::build(doc.root, doc.configuration);
        for (const AltEntry& alt : p.alts) {
            for (const TextEntry& text : p.texts) {
                const bool inside = text.lies_in(alt.alt);
                if (inside &&
                    (text.global.start < alt.global.start || text.global.end > alt.global.end)) {
                    return "a text sticks out of its alt";
                }
            }
        }
        for (uint64_t offset = 0; offset <= p.len; ++offset) {
            const auto at = cursor::insertion_position(p, offset, {});
            if (p.texts.empty() != !at)
                return "offset " + std::to_string(offset) + " found nothing";
            if (at && !p.text_entry_at(*at)) return "a position outside every entry";
        }
        if (random.texts().empty()) continue;
        const Ulid edited = random.texts()[random.below(random.texts().size())];
        const auto* node = find_node(doc.root, edited)->get<TextNode>();
        const std::string replacement(random.below(5), 'y');
        Projection patched = p;
        if (patched.adjust_text_length(edited, node->text.char_count(), replacement.size())) {
            const DocNode root =
                *with_node_replaced(doc.root, edited, TextNode{edited, Rope(replacement)});
            if (test::entries(patched) !=
                test::entries(Projection::build(root, doc.configuration))) {
                return "patched projection differs after editing " + edited.to_string();
            }
        }
        {
            Document after = doc;
            after.root = *with_node_replaced(doc.root, edited, TextNode{edited, Rope(replacement)});
            if (auto fault = relaid_fault(p, after, top_child_holding(doc.root, edited),
                                          "editing " + edited.to_string()))
                return fault;
        }
        if (!p.alts.empty()) {
            const Ulid alt = p.alts[random.below(p.alts.size())].alt;
            const auto& takes = *find_node(doc.root, alt)->children();
            Document after = doc;
            if (takes.empty() || random.below(3) == 0) {
                after.configuration.erase(alt);
            } else {
                after.configuration[alt] = takes[random.below(takes.size())].id();
            }
            if (auto fault = relaid_fault(p, after, top_child_holding(doc.root, alt),
                                          "choosing a take of " + alt.to_string()))
                return fault;
        }
        const Ulid parent = random.seqs()[random.below(random.seqs().size())];
        const auto* children = find_node(doc.root, parent)->children();
        if (children->empty()) continue;
        size_t first = random.below(children->size());
        size_t last = random.below(children->size());
        if (first > last) std::swap(first, last);
        const size_t to = random.below(children->size() + 1);
        const std::optional<Ulid> destination =
            to < children->size() ? std::optional((*children)[to].id()) : std::nullopt;
        const auto moved =
            ops::move_run(doc, (*children)[first].id(), (*children)[last].id(), destination);
        if (to > first && to <= last) {
            if (moved) return "a destination inside the run was taken";
            continue;
        }
        if (!moved) return "a sound move failed: " + moved.error().message();
        std::vector<Ulid> expected;
        for (const DocNode& child : *children)
            expected.push_back(child.id());
        std::vector<Ulid> run(expected.begin() + first, expected.begin() + last + 1);
        expected.erase(expected.begin() + first, expected.begin() + last + 1);
        const size_t at =
            to == first ? first
            : to == children->size()
                ? expected.size()
                : static_cast<size_t>(std::ranges::find(expected, (*children)[to].id()) -
                                      expected.begin());
        expected.insert(expected.begin() + at, run.begin(), run.end());
        std::vector<Ulid> got;
        for (const DocNode& child : *find_node(moved->root, parent)->children())
            got.push_back(child.id());
        if (got != expected) return "the run landed elsewhere";
        const UlidSet moved_in =
            parent == doc.root.id() ? UlidSet{} : top_child_holding(doc.root, parent);
        if (auto fault = relaid_fault(p, *moved, moved_in, "moving a run in " + parent.to_string()))
            return fault;
    }
    return std::nullopt;
}

TEST(ModelRandom, PatchedProjectionsAndMovedRunsMatchTheirReferences) {
    test::expect_seeds_hold("PENLOFT_MODEL_SEEDS", 20, run_seed);
}

}  // namespace
}  // namespace penloft::core
