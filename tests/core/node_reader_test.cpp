// The whole document's read, which reads texts in bulk with their nodes, against the read of each
// node alone: random documents, in the peer that wrote them and in one opened from its snapshot.
#include "penloft/core/model/node_reader.h"

#include <gtest/gtest.h>

#include "doc_builders.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/session/session.h"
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

// A document said to read back as written skips the read when it opens: it must come back out of
// the peer as it went in; one that would come back changed must never be said to.
TEST(NodeReader, OnlyADocumentThatReadsBackUnchangedIsSaidTo) {
    using namespace test;
    const auto with_mark = [](DocNode root, uint64_t node, uint64_t start, uint64_t end) {
        Document doc = document(std::move(root));
        doc.marks[id(node)] = {MarkRange{start, end, Mark::Strong}};
        return doc;
    };
    const DocNode plain = seq(1, {para(2), text(3, "one"), item(4, true, 2), text(5, "two")});
    struct Case {
        const char* name;
        Document doc;
        bool said;
    };
    const Case cases[] = {
        {"plain", document(plain), true},
        {"marks within their text", with_mark(plain, 3, 0, 3), true},
        {"a section past the deepest level", document(seq(1, {section(2, 9), text(3, "a")})), false},
        {"an item of depth 0", document(seq(1, {item(2, false, 0), text(3, "a")})), false},
        {"a mark past its text's end", with_mark(plain, 3, 1, 9), false},
        {"a mark on no text", with_mark(plain, 7, 0, 1), false},
        {"two texts of one ULID, a mark past the shorter",
         with_mark(seq(1, {text(3, "long text"), para(2), text(3, "ab")}), 3, 0, 5), false},
        {"a take in use that is none of the alt's",
         document(seq(1, {alt(2, {seq(3, {text(4, "a")})})}), {{2, 9}}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(reads_back_as_written(c.doc), c.said);
        const Session session = Session::from_document(c.doc);
        const auto read = session.peer().document();
        ASSERT_TRUE(read) << read.error().message();
        EXPECT_EQ(c.doc == *read, c.said);
        EXPECT_EQ(session.document(), *read);
    }
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE(seed);
        test::RandomDocuments random(seed);
        const Document doc = random.make(1 + random.below(12));
        if (!reads_back_as_written(doc)) continue;
        const auto written = Peer::from_document(doc, seed);
        ASSERT_TRUE(written) << written.error().message();
        EXPECT_EQ(written->document(), doc);
    }
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::core
