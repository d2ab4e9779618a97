/*
 * Puts documents into a peer and holds what comes back to what went in. They enter through
 * Peer::from_document, through write_doc_node on a bare tree or through a writer that makes one
 * edit per entry, and return through Peer::document or as exported bytes. Some tests then
 * overwrite single keys in the meta maps to see what the read clamps, leaves out or fails on.
 * Edits made straight on the tree or its maps are followed by commit_now before the document is
 * read or exported. The last test joins hand-made text runs without a peer.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "hostile_inputs.h"
#include "penloft/core/import/block.h"
#include "penloft/core/markdown/read.h"
#include "penloft/core/model/attributes.h"
#include "penloft/core/model/comment_writer.h"
#include "penloft/core/model/node_writer.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/text_runs.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/export.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;
using vorn::VornValue;

// A document with nearly everything a read must give back: an alt nested in a take of another, an
// empty text, a label, a name, overlapping marks and a comment with a reply and a resolution. The
// configuration picks take 8 of alt 6 and take 13 of alt 11.
Document sample() {
    Document doc = document(
        seq(1, {section(2, 1), text(3, "Title"), para(4), text(5, "Hello wörld"),
                alt(6, {text(7, "one"), seq(8, {text(9, "two"), item(10, true, 3),
                                                alt(11, {text(12, "deep"), text(13, "er")})})}),
                item(14, false, 1), text(15, "")}),
        {{6, 8}, {11, 13}});
    // Child 4 of the root is alt 6. Its first take has no label, so the round trip must keep an
    // absent label apart from a present one.
    doc.root.get<SeqNode>()->children[4].get<AltNode>()->labels = {std::nullopt, "second"};
    doc.root.get<SeqNode>()->children[4].get<AltNode>()->name = "choice";
    // The two marks overlap from 2 to 5. Positions count characters: the ö at 7 is two bytes in
    // UTF-8, so the second mark would end elsewhere if bytes were counted.
    set_node_marks(doc.marks, id(5), {{0, 5, Mark::Strong}, {2, 8, Mark::Emphasis}});
    const Ulid comment = id(100);
    doc.comments[comment] = Comment{{"Ann", AuthorKind::Person},
                                    {1'700'000'000, 250'000'000},
                                    "why?",
                                    {Reply{id(101), {"Bot", AuthorKind::Agent}, {1'700'000'100, 0}, "because"}},
                                    Resolution{{"Ann", AuthorKind::Person}, {1'700'000'200, 0}}};
    // One comment is anchored at two ranges of one text and at a third in another text, inside a
    // take. Characters 6 to 9 are "wör".
    doc.anchors[id(5)] = {{comment, 0, 3}, {comment, 6, 9}};
    doc.anchors[id(9)] = {{comment, 1, 2}};
    return doc;
}

TEST(PeerDocument, ADocumentRoundTripsThroughAPeerAndItsSnapshot) {
    const Document doc = sample();
    auto peer = Peer::from_document(doc, 7);
    ASSERT_TRUE(peer) << peer.error().message();
    const auto back = peer->document();
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, doc);

    const auto bytes = vorn::export_(peer->doc(), vorn::ExportMode::snapshot());
    ASSERT_TRUE(bytes);
    // The snapshot goes into a peer of another number, so the second comparison rests on the
    // exported bytes alone and on nothing the first peer holds in memory.
    Peer other = Peer::create(8);
    ASSERT_TRUE(other.import(*bytes));
    EXPECT_EQ(other.document(), doc);
}

TEST(PeerDocument, ManyParagraphsKeepTheirOrderWithShortPositionKeys) {
    // Keys made one after the last grow by a byte every 128 siblings, 40 bytes by 5,000; keys
    // made between two grow with the logarithm of the count, 12 bytes by 5,000.
    for (const size_t count : {size_t{1}, size_t{2}, size_t{3}, size_t{5'000}}) {
        SCOPED_TRACE(count);
        std::vector<DocNode> paragraphs;
        for (size_t i = 0; i < count; ++i)
            paragraphs.push_back(text(10 + i, "ab"));
        const Document doc = document(seq(1, std::move(paragraphs)));
        auto peer = Peer::from_document(doc, 7);
        ASSERT_TRUE(peer) << peer.error().message();
        EXPECT_EQ(peer->document(), doc);
        size_t longest = 0;
        for (size_t i = 0; i < count; ++i) {
            // The paragraphs' ids start at 10 and so keep clear of the root's 1; each is looked up
            // by its id to read the position key the tree gave it.
            const vorn::TreeID node = peer->node_by_ulid(id(10 + i)).value();
            longest = std::max(longest, peer->tree().get_position(node).value().size());
        }
        // The bound lies between the 12 bytes and the 40 named above, so at 5,000 paragraphs it
        // tells the two ways of making keys apart.
        EXPECT_LE(longest, 16u);
    }
}

// The document as edits write it, one engine call per entry: each family of children made in
// one run, then each node's attributes inserted one at a time, its text typed, its marks set.
struct EntryByEntryWriter {
    // Both are held by reference, so the tree handler and the document must outlive the writer.
    const vorn::TreeHandler& tree;
    const Document& doc;

    // Writes the ulid, then the kind, then what that kind holds, and goes down into children. The
    // order matters: each insert is an edit of its own, and the test compares the history these
    // edits leave byte for byte with that of Peer::from_document.
    void fill(vorn::TreeID node, const DocNode& written) {
        const vorn::MapHandler meta = tree.meta_map(node).value();
        ASSERT_TRUE(meta.insert("ulid", VornValue::from_str(written.id().to_string())));
        if (const auto* text = written.get<TextNode>()) {
            ASSERT_TRUE(meta.insert("kind", VornValue::from_str("text")));
            fill_text(meta, *text);
        } else if (const auto* marker = written.get<MarkerNode>()) {
            ASSERT_TRUE(meta.insert("kind", VornValue::from_str("marker")));
            ASSERT_TRUE(write_marker(meta, marker->marker));
        } else if (const auto* seq = written.get<SeqNode>()) {
            ASSERT_TRUE(meta.insert("kind", VornValue::from_str("seq")));
            fill_children(node, seq->children);
        } else if (const auto* alt = written.get<AltNode>()) {
            ASSERT_TRUE(meta.insert("kind", VornValue::from_str("alt")));
            if (alt->name) {
                ASSERT_TRUE(meta.insert("name", VornValue::from_str(*alt->name)));
            }
            // An alt without an entry in the configuration gets no "active" key at all, rather
            // than an empty one.
            if (const auto active = doc.configuration.find(alt->id); active != doc.configuration.end()) {
                ASSERT_TRUE(meta.insert("active", VornValue::from_str(active->second.to_string())));
            }
            // Labels are kept in the takes' own meta maps, so they can be written only once the
            // takes exist. Label i belongs to take i, and the loop stops at the shorter list. For
            // alt 6 of sample() only the second take gets a "label" key.
            const std::vector<vorn::TreeID> takes = fill_children(node, alt->children);
            for (size_t i = 0; i < takes.size() && i < alt->labels.size(); ++i) {
                if (alt->labels[i]) {
                    const vorn::MapHandler take = tree.meta_map(takes[i]).value();
                    ASSERT_TRUE(take.insert("label", VornValue::from_str(*alt->labels[i])));
                }
            }
        }
    }

    // Makes all the siblings in one call before filling the first, so their creation comes ahead
    // of any of their attributes. The ids return in the children's order, which the labels rely
    // on. As the method returns a value, ASSERT macros can't be used in it, and value() stands in
    // for them.
    std::vector<vorn::TreeID> fill_children(vorn::TreeID parent, const std::vector<DocNode>& children) {
        const std::vector<vorn::TreeID> made =
            tree.create_children(vorn::TreeParent::node(parent), 0, children.size()).value();
        for (size_t i = 0; i < made.size(); ++i) fill(made[i], children[i]);
        return made;
    }

    void fill_text(const vorn::MapHandler& meta, const TextNode& node) {
        // The text is written through the handler insert_container returns, the one placed in the
        // map, not through the detached one handed in.
        const vorn::TextHandler text =
            *meta.insert_container("text", vorn::Handler(vorn::TextHandler::new_detached()))->as_text();
        // The characters must be there before a range can be marked on them. Comment anchors
        // follow, then marks, and this order is part of the compared history too.
        ASSERT_TRUE(text.insert(0, node.text.str(), vorn::TextHandler::PosUnit::Unicode));
        if (const auto found = doc.anchors.find(node.id); found != doc.anchors.end()) {
            for (const CommentAnchor& anchor : found->second)
                ASSERT_TRUE(mark_comment_range(text, anchor.comment, anchor.start, anchor.end));
        }
        for (const MarkRange& range : node_marks(doc.marks, node.id)) {
            // A mark is cut to the text's length and dropped if nothing is left: on 5 characters,
            // 3 to 9 becomes 3 to 5, while 6 to 9 starts past the cut end and is skipped.
            const uint64_t end = std::min(range.end, text.len());
            if (range.start >= end) continue;
            ASSERT_TRUE(text.mark(range.start, end, style_key(range.mark), VornValue::from_bool(true),
                                  vorn::TextHandler::PosUnit::Unicode));
        }
    }
};

// The same edit on two peers holding one document: a paragraph of new text after the last
// node of the top sequence.
void add_paragraph(Peer& peer) {
    const vorn::TreeHandler tree = peer.tree();
    const vorn::TreeID top = tree.children(vorn::TreeParent::root())->front();
    const vorn::TreeParent parent = vorn::TreeParent::node(top);
    // Only text 902 is written to the peer; the seq and the para around it just make up a document
    // for the writer to refer to.
    const Document later = document(seq(900, {para(901), text(902, "later")}));
    // The number of children is the index after the last one, so the new node is appended.
    const vorn::TreeID made = tree.create_at(parent, *tree.children_num(parent)).value();
    EntryByEntryWriter{tree, later}.fill(made, later.root.get<SeqNode>()->children[1]);
    vorn::commit_now(peer.doc());
}

// A document is written into a fresh peer in one pass, not through the edits; its engine state
// must be the one those edits leave, to the byte, or peers that loaded the same file diverge.
TEST(PeerDocument, AWrittenDocumentHoldsTheBytesOfOneWrittenEditByEdit) {
    const auto from_markdown = [](std::string_view text) {
        return import::to_document(markdown::read(text));
    };
    // The marks overlap on the "ld" of "bold", from 8 to 10, and the second ends one character
    // before the text does. The empty text has nothing to mark.
    Document marked = document(seq(1, {text(2, "plain bold slanted"), para(3), text(4, "")}));
    set_node_marks(marked.marks, id(2), {{6, 10, Mark::Strong}, {8, 17, Mark::Emphasis}});
    struct Case {
        std::string name;
        Document doc;
    };
    const std::vector<Case> cases = {
        {"empty", document(seq(1, {}))},
        {"one paragraph", document(seq(1, {text(2, "Only one.")}))},
        {"empty texts", document(seq(1, {text(2, ""), para(3), text(4, "")}))},
        {"marks", marked},
        {"takes, choice points and comments", sample()},
        {"sections and breaks", from_markdown("# One\n\ntext\n\n---\n\n### Three\n")},
        {"nested lists", from_markdown("- a\n  1. b\n     - c\n  2. d\n- e\n\ntail\n")},
        {"table", from_markdown("| a | b |\n|---|---|\n| *1* | 2 |\n| 3 | **4** |\n")},
        {"tiny paragraphs", from_markdown(test::tiny_paragraphs(300))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both peers are given number 7, since the number is part of the ids in the exported bytes
        // and two numbers would make them differ.
        Peer edited = Peer::create(7);
        const vorn::TreeHandler tree = edited.tree();
        const vorn::TreeID top = tree.create_at(vorn::TreeParent::root(), 0).value();
        EntryByEntryWriter{tree, c.doc}.fill(top, c.doc.root);
        // Comments are written after the whole tree, in the order the document's map gives them,
        // and one commit closes everything.
        for (const auto& [comment, content] : c.doc.comments)
            ASSERT_TRUE(write_comment(edited.comments(), comment, content));
        vorn::commit_now(edited.doc());
        auto written = Peer::from_document(c.doc, 7);
        ASSERT_TRUE(written) << written.error().message();
        // The second pass goes on from the first: both peers get the same further edit and are
        // compared again. This shows that a peer written in one pass also carries on like one that
        // was edited, and not just that it exports alike once.
        for (const bool later : {false, true}) {
            SCOPED_TRACE(later ? "after a later edit" : "as written");
            if (later) {
                add_paragraph(edited);
                add_paragraph(*written);
            }
            EXPECT_EQ(vorn::export_(written->doc(), vorn::ExportMode::snapshot()),
                      vorn::export_(edited.doc(), vorn::ExportMode::snapshot()));
            // Updates since an empty version are the whole history, so the bytes are compared in
            // this form as well as in the snapshot's.
            EXPECT_EQ(vorn::export_(written->doc(), vorn::ExportMode::updates({})),
                      vorn::export_(edited.doc(), vorn::ExportMode::updates({})));
        }
        // Read from a fresh peer, because the one above now holds the added paragraph.
        EXPECT_EQ(Peer::from_document(c.doc, 7)->document(), c.doc);
    }
}

TEST(PeerDocument, ANewPeerHoldsNoDocumentAndABadBlobLeavesItUsable) {
    Peer peer = Peer::create(0);
    // A peer without a top-level node answers with an error of its own, not with an empty
    // document.
    EXPECT_EQ(peer.document().error(), Error(Error::NoDocument{}));
    const uint8_t junk[] = {1, 2, 3};
    const auto imported = peer.import(junk);
    ASSERT_FALSE(imported);
    EXPECT_TRUE(imported.error().get<Error::Vorn>());
    // The failed import must leave no trace: the same peer then takes a first node and reads back
    // exactly that. The top node here is a text, so a root need not be a seq.
    ASSERT_TRUE(write_doc_node(peer.tree(), vorn::TreeParent::root(), 0, text(1, "x"), {}, {}, {}));
    vorn::commit_now(peer.doc());
    EXPECT_EQ(peer.document(), document(text(1, "x")));
}

TEST(PeerDocument, ReadingClampsAndDefaultsWhatAPeerWroteOddly) {
    Peer peer = Peer::create(1);
    const vorn::TreeHandler tree = peer.tree();
    // The writer stores numbers as given, so levels 0 and 12 and depth 40 get into the tree. Alt 6
    // is told to use take 99, which it does not have.
    ASSERT_TRUE(write_doc_node(tree, vorn::TreeParent::root(), 0,
                               seq(1, {section(2, 0), section(3, 12), item(4, true, 40), para(5),
                                       alt(6, {text(7, "a")})}),
                               {{id(6), id(99)}}, {}, {}));
    // A second top-level node is never read.
    ASSERT_TRUE(write_doc_node(tree, vorn::TreeParent::root(), 1, text(50, "ignored"), {}, {}, {}));
    // Overwrites one key of a node found by its ULID, to leave values there that the typed writer
    // would not produce.
    const auto set = [&](uint64_t node, std::string_view key, VornValue value) {
        const auto found = peer.node_by_ulid(id(node));
        ASSERT_TRUE(found);
        ASSERT_TRUE(tree.meta_map(*found)->insert(key, std::move(value)));
    };
    set(4, "ordered", VornValue::from_str("yes"));
    set(5, "marker", VornValue::from_str("heading"));
    set(1, "kind", VornValue::from_str("list"));
    vorn::commit_now(peer.doc());
    // Level 0 reads as 1, 12 as 6 and depth 40 as 9. An "ordered" that is no bool reads as false,
    // an unknown marker as a line break, and the unknown kind of a node with children as a seq.
    // The choice of take 99 is left out.
    EXPECT_EQ(peer.document(),
              document(seq(1, {section(2, 1), section(3, 6), item(4, false, 9), line_break(5),
                               alt(6, {text(7, "a")})})));
}

TEST(PeerDocument, NodesMissingTheirIdOrKindFailTheRead) {
    // A case without a value deletes the key; the others overwrite it. An unknown kind is
    // tolerated by the read, but a missing one is not.
    struct Case {
        std::string_view key;
        std::optional<VornValue> value;
        Error error;
    };
    const Case cases[] = {
        {"ulid", std::nullopt, Error::Malformed{"ulid"}},
        {"ulid", VornValue::from_i64(3), Error::Malformed{"ulid"}},
        {"ulid", VornValue::from_str("not a ulid"), Error::Malformed{"ulid"}},
        {"kind", std::nullopt, Error::Malformed{"kind"}},
    };
    for (const Case& c : cases) {
        Peer peer = Peer::create(1);
        ASSERT_TRUE(write_doc_node(peer.tree(), vorn::TreeParent::root(), 0,
                                   seq(1, {text(2, "a")}), {}, {}, {}));
        // The node is found while its ulid is still readable, because the lookup goes by that very
        // key. It is a child, so one bad node below the root is enough to fail the whole read.
        const vorn::TreeID node = *peer.node_by_ulid(id(2));
        const vorn::MapHandler meta = *peer.tree().meta_map(node);
        ASSERT_TRUE(c.value ? meta.insert(c.key, *c.value) : meta.delete_(c.key));
        vorn::commit_now(peer.doc());
        EXPECT_EQ(peer.document().error(), c.error) << c.key;
    }
}

TEST(PeerDocument, CommentsWithoutAnchorsOrWithBadEntriesAreLeftOut) {
    Document doc = sample();
    // This comment has no anchor in any text, and for that alone the read leaves it out.
    doc.comments[id(200)] = Comment{{"Cy", AuthorKind::Person}, {5, 0}, "orphan", {}, std::nullopt};
    auto peer = Peer::from_document(doc, 3);
    ASSERT_TRUE(peer);
    // An entry whose time does not read is skipped; the others still read.
    const vorn::MapHandler entry = *peer->comment_map(id(100));
    ASSERT_TRUE(entry.insert("at", VornValue::from_str("yesterday")));
    vorn::commit_now(peer->doc());
    const Document back = *peer->document();
    // Comment 100 is gone for its unreadable time and its anchors in texts 5 and 9 go with it,
    // while the marks on the same text stay.
    EXPECT_TRUE(back.comments.empty());
    EXPECT_TRUE(back.anchors.empty());
    EXPECT_EQ(back.marks, doc.marks);
}

TEST(PeerDocument, ACommentAnchorOverRunsOfDifferentMarksReadsAsOne) {
    Document doc = document(seq(1, {text(2, "abcdef")}));
    set_node_marks(doc.marks, id(2), {{2, 4, Mark::Strong}});
    doc.comments[id(9)] = Comment{{"A", AuthorKind::Person}, {1, 0}, "c", {}, std::nullopt};
    // The mark cuts the text into runs at 2 and 4, so the anchor lies over "b", "cd" and "e". The
    // read must join 1 to 2, 2 to 4 and 4 to 5 into the one range 1 to 5.
    doc.anchors[id(2)] = {{id(9), 1, 5}};
    auto peer = Peer::from_document(doc, 3);
    ASSERT_TRUE(peer);
    EXPECT_EQ(peer->document(), doc);
}

TEST(PeerDocument, MarkersKeepExactlyTheKeysOfTheirKind) {
    Peer peer = Peer::create(4);
    ASSERT_TRUE(write_doc_node(peer.tree(), vorn::TreeParent::root(), 0, seq(1, {section(2, 0)}),
                               {}, {}, {}));
    const vorn::MapHandler meta = *peer.tree().meta_map(*peer.node_by_ulid(id(2)));
    // The level is stored as 0, unclamped; the read of the document is what raises it to 1.
    EXPECT_EQ(meta.current_value("level"), VornValue::from_i64(0));
    // Writing another kind over the same map must also remove the old kind's keys, or a level
    // would linger on a para. The item then adds its own two keys.
    ASSERT_TRUE(write_marker(meta, MarkerKind::para()));
    EXPECT_FALSE(meta.get("level"));
    ASSERT_TRUE(write_marker(meta, MarkerKind::item(true, 3)));
    EXPECT_EQ(meta.current_value("depth"), VornValue::from_i64(3));
    EXPECT_EQ(meta.current_value("ordered"), VornValue::from_bool(true));
    EXPECT_FALSE(meta.get("level"));
}

TEST(TextRuns, MarkRangesCountCharactersAndReadFalseAndNullAsAbsent) {
    // Builds one run of a text delta. Without attributes the field stays unset rather than holding
    // an empty map.
    const auto run = [](std::string text, std::vector<std::pair<std::string, VornValue>> attrs) {
        vorn::TextDeltaInsert insert{std::move(text), std::nullopt};
        if (!attrs.empty()) insert.attributes = vorn::StyleMap(attrs.begin(), attrs.end());
        return vorn::TextDelta(std::move(insert));
    };
    const VornValue yes = VornValue::from_bool(true);
    // The unmarked "c" at 2 keeps the two strong runs apart, though both carry the same mark.
    EXPECT_EQ(mark_ranges_of_runs(std::vector{run("ab", {{"strong", yes}}), run("c", {}),
                                              run("de", {{"strong", yes}})}),
              (std::vector<MarkRange>{{0, 2, Mark::Strong}, {3, 5, Mark::Strong}}));
    // Strong continues through both runs and gives one range, 0 to 4, although emphasis ends at 2.
    EXPECT_EQ(mark_ranges_of_runs(std::vector{run("ab", {{"emphasis", yes}, {"strong", yes}}),
                                              run("cd", {{"strong", yes}})}),
              (std::vector<MarkRange>{{0, 2, Mark::Emphasis}, {0, 4, Mark::Strong}}));
    // The é counts as one character, so "y" is at 2 to 3 where bytes would give 3 to 4. A value
    // that is neither false nor null, here a string, counts as the mark being set.
    EXPECT_EQ(mark_ranges_of_runs(std::vector{run("é", {{"strong", VornValue::from_bool(false)}}),
                                              run("x", {{"strong", VornValue::null()}}),
                                              run("y", {{"strong", VornValue::from_str("s")}})}),
              (std::vector<MarkRange>{{2, 3, Mark::Strong}}));
}

}  // namespace
}  // namespace penloft::core
