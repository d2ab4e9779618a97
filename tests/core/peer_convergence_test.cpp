// Two writers edit one document at once and exchange their changes in both orders: they must
// end with equal documents that read back whole.
#include <gtest/gtest.h>

#include <functional>

#include "doc_shape.h"
#include "penloft/core/model/peer.h"
#include "random_documents.h"
#include "vorn/doc/export.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

// What a random edit can pick from, as one walk of the document finds it. Each text keeps its
// character count, so that positions can be drawn inside it, and each alt keeps the ids of its
// takes.
struct Nodes {
    std::vector<std::pair<Ulid, uint64_t>> texts;
    std::vector<Ulid> markers;
    std::vector<std::pair<Ulid, std::vector<Ulid>>> alts;
    std::vector<Ulid> top_children;
    size_t count = 0;
};

// Walks the node and all below it, adding one to count per node. An alt's takes are listed here by
// id and then walked as children like the rest, so texts inside takes can be edited as well.
void collect(const DocNode& node, Nodes& out) {
    ++out.count;
    if (const auto* text = node.get<TextNode>()) out.texts.emplace_back(text->id, text->text.char_count());
    if (node.get<MarkerNode>()) out.markers.push_back(node.id());
    if (const auto* alt = node.get<AltNode>()) {
        std::vector<Ulid> takes;
        for (const DocNode& take : alt->children) takes.push_back(take.id());
        out.alts.emplace_back(alt->id, std::move(takes));
    }
    if (const auto* children = node.children()) {
        for (const DocNode& child : *children) collect(child, out);
    }
}

// The top node's direct children are listed apart because the sibling moves draw only from them.
// The list stays empty when the root has no children.
Nodes nodes_of(const Document& doc) {
    Nodes nodes;
    collect(doc.root, nodes);
    if (const auto* children = doc.root.children()) {
        for (const DocNode& child : *children) nodes.top_children.push_back(child.id());
    }
    return nodes;
}

// One random edit the session could ask for; refusals are allowed, stops are not.
void random_edit(Peer& peer, test::RandomDocuments& random) {
    const auto doc = peer.document();
    ASSERT_TRUE(doc) << doc.error().message();
    const Nodes nodes = nodes_of(*doc);
    // Needs at least one text in the document, as an empty list has no element to index. It
    // returns a copy of the pair.
    const auto pick_text = [&] { return nodes.texts[random.below(nodes.texts.size())]; };
    // Both ends count as positions: a text of 5 characters gives 0 to 5, so an edit can land after
    // its last character.
    const auto pos_in = [&](uint64_t len) { return random.below(len + 1); };
    const auto any_kind = [&] {
        const MarkerKind kinds[] = {MarkerKind::para(), MarkerKind::section(2),
                                    MarkerKind::item(true, 2), MarkerKind::line_break()};
        return kinds[random.below(std::size(kinds))];
    };
    // Inserting text takes three of the twelve draws and the other edits one each; the default is
    // reached by 11 alone. Results are cast to void because an edit may be refused.
    switch (random.below(12)) {
        case 0:
        case 1:
        case 2: {
            const auto [node, len] = pick_text();
            std::vector<Mark> marks;
            if (random.chance(3)) marks.push_back(all_marks[random.below(4)]);
            (void)peer.insert_marked_text(node, pos_in(len), random.words(2) + " ", marks);
            break;
        }
        case 3: {
            const auto [node, len] = pick_text();
            // The length is drawn from what is left after the start: with len 10 and at 7 it is 0
            // to 3, so the range ends within the text and may be empty.
            const uint64_t at = pos_in(len);
            (void)peer.delete_text(node, at, random.below(len - at + 1));
            break;
        }
        case 4: {
            const auto [node, len] = pick_text();
            (void)peer.break_text(node, pos_in(len), any_kind());
            break;
        }
        case 5:
            if (!nodes.markers.empty()) {
                (void)peer.delete_node(nodes.markers[random.below(nodes.markers.size())]);
            }
            break;
        case 6: {
            const auto [node, len] = pick_text();
            const uint64_t start = pos_in(len);
            (void)peer.fork_text(node, start, start + random.below(len - start + 1));
            break;
        }
        case 7:
            if (!nodes.alts.empty()) {
                // An alt without takes can still be given one or be collapsed; choosing or
                // labelling a take is skipped for it, since there is none to draw.
                const auto& [alt, takes] = nodes.alts[random.below(nodes.alts.size())];
                switch (random.below(4)) {
                    case 0: (void)peer.add_take(alt); break;
                    case 1:
                        if (!takes.empty()) (void)peer.set_active_take(alt, takes[random.below(takes.size())]);
                        break;
                    case 2: (void)peer.collapse_alt(alt); break;
                    default:
                        if (!takes.empty()) (void)peer.label_take(alt, takes[random.below(takes.size())], "l");
                }
            }
            break;
        case 8: {
            const auto [node, len] = pick_text();
            const uint64_t start = pos_in(len);
            (void)peer.set_mark({{node, start, start + random.below(len - start + 1)}},
                                all_marks[random.below(4)], random.chance(3));
            break;
        }
        case 9: {
            const auto [node, len] = pick_text();
            // The end lies 1 to 3 after the start and is not held to the text's length: with len 4
            // and start 4 the range asked for is at least 4 to 5.
            const uint64_t start = pos_in(len);
            // The comment's id begins with 7 and the pasted nodes' ids with 8, so the two can't
            // meet.
            const Comment comment{{"W", AuthorKind::Person}, {1'700'000'000, 0}, "note", {}, std::nullopt};
            (void)peer.add_comment(Ulid{7, random.rng()()}, {{node, start, start + 1 + random.below(3)}},
                                   comment);
            break;
        }
        case 10:
            if (nodes.top_children.size() > 2) {
                const auto& top = nodes.top_children;
                const size_t first = random.below(top.size());
                // Moves one to three neighbours. With 5 children and first at 3, two are left, so
                // last is 3 or 4 and never runs off the end.
                const size_t last = first + random.below(std::min<size_t>(3, top.size() - first));
                // May equal the number of children; no node stands there, so the move is then
                // given nullopt as its destination. It may also fall inside the moved run.
                const size_t dest = random.below(top.size() + 1);
                (void)peer.move_siblings(top[first], top[last],
                                         dest < top.size() ? std::optional(top[dest]) : std::nullopt);
            }
            break;
        default: {
            const auto [node, len] = pick_text();
            const std::vector<DocNode> pasted = {TextNode{Ulid{8, random.rng()()}, Rope("pasted")},
                                                 MarkerNode{Ulid{8, random.rng()()}, MarkerKind::para()}};
            (void)peer.paste_nodes(node, pos_in(len), pasted, {}, {});
        }
    }
}

// Every live node of the tree lies under the top node, and the document reads back.
void expect_whole(Peer& peer) {
    const auto doc = peer.document();
    ASSERT_TRUE(doc) << doc.error().message();
    const vorn::TreeHandler tree = peer.tree();
    // Counts the tree's nodes that are not deleted. A live node that can't be reached from the top
    // would be counted here but not by the walk of the document, and the two numbers would differ.
    size_t live = 0;
    for (const vorn::TreeID node : tree.nodes()) live += tree.is_node_deleted(node) == false;
    EXPECT_EQ(nodes_of(*doc).count, live);
}

TEST(PeerConvergence, ConcurrentEditsMergeToOneWholeDocumentInEitherOrder) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        // One generator makes the document and drives both writers, so the traced seed is enough
        // to repeat a failing run.
        test::RandomDocuments random(seed);
        auto a = Peer::from_document(random.make(4), 1);
        ASSERT_TRUE(a);
        Peer b = Peer::create(2);
        // The second peer starts from the first one's snapshot, so both edit the same nodes under
        // peer numbers of their own.
        ASSERT_TRUE(b.import(*vorn::export_(a->doc(), vorn::ExportMode::snapshot())));
        for (int round = 0; round < 3; ++round) {
            // Taken before the round's edits: each peer later exports what the other's version
            // lacked at this point.
            const vorn::VersionVector a_before = a->version_vector();
            const vorn::VersionVector b_before = b.version_vector();
            for (int i = 0; i < 6; ++i) {
                // A fatal assertion inside the helper ends only that call, so the loop goes on
                // after it.
                random_edit(*a, random);
                random_edit(b, random);
            }
            // Both exports are made before either import, so neither contains an answer to the
            // other's edits. Each peer then takes in the other's changes after its own, which
            // gives the two orders.
            const auto from_a = vorn::export_(a->doc(), vorn::ExportMode::updates(b_before));
            const auto from_b = vorn::export_(b.doc(), vorn::ExportMode::updates(a_before));
            ASSERT_TRUE(from_a && from_b);
            ASSERT_TRUE(b.import(*from_a));
            ASSERT_TRUE(a->import(*from_b));
            // A peer whose move the other edited unaware repairs it after the import.
            for (int repair = 0; repair < 4 && a->version_vector() != b.version_vector(); ++repair) {
                // The second export is made after b has imported, so it also carries any repair
                // that import caused. The loop ends once the versions agree, and after four
                // exchanges at most; the documents are compared in either case.
                const auto to_b = vorn::export_(a->doc(), vorn::ExportMode::updates(b.version_vector()));
                ASSERT_TRUE(to_b && b.import(*to_b));
                const auto to_a = vorn::export_(b.doc(), vorn::ExportMode::updates(a->version_vector()));
                ASSERT_TRUE(to_a && a->import(*to_a));
            }
            const auto doc_a = a->document();
            const auto doc_b = b.document();
            ASSERT_TRUE(doc_a && doc_b);
            ASSERT_EQ(test::shape(*doc_a), test::shape(*doc_b));
            ASSERT_EQ(*doc_a, *doc_b);
            expect_whole(*a);
            expect_whole(b);
        }
    }
}

}  // namespace
}  // namespace penloft::core
