// The whole document's read, which reads texts in bulk with their nodes, against the read of each
// node alone: random documents, in the peer that wrote them and in one opened from its snapshot.
#include "penloft/core/model/node_reader.h"

#include <gtest/gtest.h>

#include "penloft/core/model/peer.h"
#include "random_documents.h"
#include "vorn/doc/export.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

// The node as read alone: a seq or an alt without its children.
DocNode without_children(DocNode node) {
    if (auto* seq = node.get<SeqNode>()) seq->children.clear();
    if (auto* alt = node.get<AltNode>()) {
        alt->children.clear();
        alt->labels.clear();
    }
    return node;
}

template <class Map>
typename Map::mapped_type entry_or_none(const Map& map, const Ulid& id) {
    const auto found = map.find(id);
    return found == map.end() ? typename Map::mapped_type{} : found->second;
}

// Every node under `node`, itself included, against its read alone.
void expect_each_node_reads_alone(Peer& peer, const Document& whole, const DocNode& node) {
    SCOPED_TRACE(node.id().to_string());
    const auto tree_node = peer.node_by_ulid(node.id());
    ASSERT_TRUE(tree_node);
    MarksMap marks;
    AnchorsMap anchors;
    const auto alone = read_node_alone(peer, *tree_node, marks, &anchors);
    ASSERT_TRUE(alone) << alone.error().message();
    EXPECT_EQ(*alone, without_children(node));
    EXPECT_EQ(entry_or_none(marks, node.id()), entry_or_none(whole.marks, node.id()));
    // The whole read leaves out the anchors of comments it could not read; these have all.
    EXPECT_EQ(entry_or_none(anchors, node.id()), entry_or_none(whole.anchors, node.id()));
    if (const auto* children = node.children()) {
        for (const DocNode& child : *children)
            expect_each_node_reads_alone(peer, whole, child);
    }
}

TEST(NodeReader, TheWholeReadGivesWhatEachNodeReadsAlone) {
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        test::RandomDocuments random(seed);
        const Document doc = random.make(1 + random.below(12));
        auto written = Peer::from_document(doc, seed);
        ASSERT_TRUE(written) << written.error().message();
        Peer opened = Peer::create(seed + 1000);
        ASSERT_TRUE(opened.import(*vorn::export_(written->doc(), vorn::ExportMode::snapshot())));
        for (Peer* peer : {&*written, &opened}) {
            bool anchors_left_out = false;
            const auto whole = read_document_and_index(*peer, anchors_left_out);
            ASSERT_TRUE(whole) << whole.error().message();
            ASSERT_EQ(*whole, doc);
            EXPECT_FALSE(anchors_left_out);
            expect_each_node_reads_alone(*peer, *whole, whole->root);
        }
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::core
