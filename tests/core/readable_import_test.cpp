// Bytes that change the tree are looked at before the engine applies them; the answer must be
// the one a read of the whole document after an import on a copy gives, and a refusal must
// change nothing.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "penloft/core/model/node_writer.h"
#include "penloft/core/model/peer.h"
#include "random_documents.h"
#include "seed_runs.h"
#include "session_edit_support.h"
#include "vorn/doc/export.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;

// Texts 2 and 4 with a paragraph between, then a choice point 5 of takes 6 and 7.
Document base() {
    return document(seq(1, {text(2, "abcdef"), para(3), text(4, "ghij"),
                            alt(5, {text(6, "one"), text(7, "two")})}));
}

// A remote writer that also finds nodes by their ULIDs and writes deep nests of seqs.
struct Writer : Remote {
    // Nodes kept by their tree ids, which outlive a deletion and need no look-up.
    std::vector<vorn::TreeID> kept;

    using Remote::Remote;
    vorn::TreeID node(uint64_t n) {
        const auto found = peer.node_by_ulid(id(n));
        EXPECT_TRUE(found);
        return *found;
    }
    vorn::MapHandler meta(uint64_t n) { return *peer.tree().meta_map(node(n)); }
    // `levels` nested seqs under the top node; the innermost.
    vorn::TreeID nest_seqs(size_t levels) {
        DocNode chain = seq(1000 + levels, {});
        for (size_t level = levels - 1; level > 0; --level)
            chain = seq(1000 + level, {std::move(chain)});
        const auto written = write_doc_node(peer.tree(), vorn::TreeParent::node(node(1)), 0,
                                            chain, {}, {}, {});
        EXPECT_TRUE(written);
        vorn::TreeID innermost = *written;
        for (size_t level = 1; level < levels; ++level)
            innermost = peer.tree().children(vorn::TreeParent::node(innermost))->front();
        return innermost;
    }
};

// The copy's answer, then the peer's own checked import, which must agree and, when it
// refuses, leave the peer as it was. Answers the error's text, empty when accepted.
std::string import_both_ways(Peer& peer, const vorn::Bytes& bytes) {
    const auto tried = peer.try_import(bytes);
    const std::string before = shape(*peer.document());
    const vorn::VersionVector held = peer.version_vector();
    const auto imported = peer.import_readable(bytes);
    EXPECT_EQ(imported.has_value(), tried.has_value());
    if (!imported) {
        if (!tried) {
            EXPECT_EQ(imported.error().message(), tried.error().message());
        }
        EXPECT_EQ(peer.version_vector(), held);
        EXPECT_EQ(shape(*peer.document()), before);
        return imported.error().message();
    }
    EXPECT_TRUE(peer.document()) << "accepted bytes left no readable document";
    return "";
}

TEST(ReadableImport, StructuralEditsAreAcceptedOrRefusedAsAReadOfTheWholeDocumentWould) {
    const std::string no_ulid = "a tree node is missing its ulid";
    const std::string no_kind = "a tree node is missing its kind";
    const std::string too_deep = "the document nests more than 1000 levels deep";
    struct Case {
        const char* name;
        // Written and delivered first; must be accepted.
        std::function<void(Writer&)> before;
        std::function<void(Writer&)> edit;
        std::string refusal;
    };
    const auto nothing = [](Writer&) {};
    const Case cases[] = {
        {"Enter inside a text", nothing,
         [](Writer& w) { ASSERT_TRUE(w.peer.break_text(id(2), 3, MarkerKind::para())); }, ""},
        {"a fork inside a text", nothing,
         [](Writer& w) { ASSERT_TRUE(w.peer.fork_text(id(4), 1, 3)); }, ""},
        {"a fork across blocks", nothing,
         [](Writer& w) { ASSERT_TRUE(w.peer.fork_across(id(2), 2, id(4), 2)); }, ""},
        {"pasted paragraphs", nothing,
         [](Writer& w) {
             const std::pair<MarkerKind, std::string_view> lines[] = {
                 {MarkerKind::para(), "first"}, {MarkerKind::para(), "second"}};
             ASSERT_TRUE(w.peer.break_into_lines(id(2), 2, lines));
         },
         ""},
        {"a block deleted", nothing, [](Writer& w) { ASSERT_TRUE(w.peer.delete_node(id(4))); },
         ""},
        {"blocks moved", nothing,
         [](Writer& w) { ASSERT_TRUE(w.peer.move_siblings(id(3), id(4), std::nullopt)); }, ""},
        {"a take switched", nothing,
         [](Writer& w) { ASSERT_TRUE(w.peer.set_active_take(id(5), id(7))); }, ""},
        {"a broken ULID on a deleted block",
         [](Writer& w) {
             w.kept = {w.node(4)};
             ASSERT_TRUE(w.peer.delete_node(id(4)));
         },
         [](Writer& w) {
             const auto meta = w.peer.tree().meta_map(w.kept[0]);
             ASSERT_TRUE(meta);
             ASSERT_TRUE(meta->insert("ulid", vorn::VornValue::from_str("no ulid")));
         },
         ""},
        {"nodes nested as deep as a read goes", nothing,
         [](Writer& w) { (void)w.nest_seqs(1000); }, ""},
        {"a node that lost its ULID", nothing,
         [](Writer& w) { ASSERT_TRUE(w.meta(4).delete_("ulid")); }, no_ulid},
        {"a ULID that does not read", nothing,
         [](Writer& w) {
             ASSERT_TRUE(w.meta(6).insert("ulid", vorn::VornValue::from_str("no ulid")));
         },
         no_ulid},
        {"a node that lost its kind", nothing,
         [](Writer& w) { ASSERT_TRUE(w.meta(2).delete_("kind")); }, no_kind},
        {"a kind that is no text", nothing,
         [](Writer& w) { ASSERT_TRUE(w.meta(7).insert("kind", vorn::VornValue::from_i64(3))); },
         no_kind},
        {"a new node without attributes", nothing,
         [](Writer& w) {
             ASSERT_TRUE(w.peer.tree().create_under(vorn::TreeParent::node(w.node(5))));
         },
         no_ulid},
        {"nodes nested one deeper than a read goes", nothing,
         [](Writer& w) { (void)w.nest_seqs(1001); }, too_deep},
        {"a choice point moved under nodes nested almost as deep as a read goes",
         [](Writer& w) {
             const vorn::TreeID choice = w.node(5);
             w.kept = {choice, w.nest_seqs(999)};
         },
         [](Writer& w) {
             ASSERT_TRUE(w.peer.tree().move_to(w.kept[0], vorn::TreeParent::node(w.kept[1]), 0));
         },
         too_deep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<Peer> peer = Peer::from_document(base(), 1);
        ASSERT_TRUE(peer);
        Writer writer(*peer, 2);
        c.before(writer);
        ASSERT_EQ(import_both_ways(*peer, writer.updates()), "");
        c.edit(writer);
        EXPECT_EQ(import_both_ways(*peer, writer.updates()), c.refusal);
    }
}

// A writer brings back a block another deleted, while it broke the ULID of the block or of a
// node inside it: the nodes that come back are read as new ones.
TEST(ReadableImport, NodesBroughtBackFromADeletionAreReadAgain) {
    struct Case {
        const char* name;
        uint64_t deleted;
        uint64_t broken;
        uint64_t moved;
    };
    const Case cases[] = {
        {"the block itself", 4, 4, 4},
        {"a take of a choice point", 5, 7, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Result<Peer> peer = Peer::from_document(base(), 1);
        ASSERT_TRUE(peer);
        Writer deleting(*peer, 2);
        Writer restoring(*peer, 3);
        ASSERT_TRUE(deleting.peer.delete_node(id(c.deleted)));
        ASSERT_EQ(import_both_ways(*peer, deleting.updates()), "");
        // Written after the deletion by lamport time, so the move wins over it.
        const vorn::TreeID moved = restoring.node(c.moved);
        const vorn::TreeID top = restoring.node(1);
        ASSERT_TRUE(restoring.meta(c.broken).insert("ulid", vorn::VornValue::from_str("no ulid")));
        ASSERT_TRUE(restoring.peer.tree().move_to(moved, vorn::TreeParent::node(top), 0));
        EXPECT_EQ(import_both_ways(*peer, restoring.updates()), "a tree node is missing its ulid");
    }
}

// The nodes of a document below its top node, each with whether it is a text.
void collect_nodes(const DocNode& node, std::vector<std::pair<Ulid, bool>>& out) {
    const auto visit_children = [&](const std::vector<DocNode>& children) {
        for (const DocNode& child : children) {
            out.emplace_back(child.id(), child.get<TextNode>() != nullptr);
            collect_nodes(child, out);
        }
    };
    if (const auto* seq = node.get<SeqNode>()) visit_children(seq->children);
    if (const auto* choice = node.get<AltNode>()) visit_children(choice->children);
}

// Writers edit copies of one document at random, breaking, deleting, moving and forking nodes,
// now and then breaking a node's attributes, and hand their bytes to a peer at random times:
// the checked import must answer as the trial on a copy does. A writer refused starts again
// from the peer's document.
std::optional<std::string> run_writers(uint32_t seed) {
    RandomDocuments random(seed);
    Result<Peer> peer = Peer::from_document(random.make(6), 1);
    if (!peer) return "the document could not be written";
    std::vector<Writer> writers;
    vorn::PeerID next_id = 2;
    for (int w = 0; w < 3; ++w) writers.emplace_back(*peer, next_id++);
    for (int step = 0; step < 40; ++step) {
        Writer& writer = writers[random.below(writers.size())];
        const auto read = writer.peer.document();
        std::vector<std::pair<Ulid, bool>> nodes;
        if (read) collect_nodes(read->root, nodes);
        if (!nodes.empty()) {
            const auto [node, is_text] = nodes[random.below(nodes.size())];
            const auto tree_id = writer.peer.node_by_ulid(node);
            const auto [other, other_is_text] = nodes[random.below(nodes.size())];
            const auto other_id = writer.peer.node_by_ulid(other);
            const vorn::TreeHandler tree = writer.peer.tree();
            const uint64_t at = random.below(6);
            switch (random.below(is_text ? 12 : 8)) {
                case 0: (void)writer.peer.delete_node(node); break;
                case 1:
                case 2:
                    if (tree_id && other_id && !other_is_text)
                        (void)tree.move_to(*tree_id, vorn::TreeParent::node(*other_id), 0);
                    break;
                case 3:
                    if (tree_id) (void)tree.create_under(vorn::TreeParent::node(*tree_id));
                    break;
                case 4:
                    if (tree_id) (void)tree.meta_map(*tree_id)->delete_(random.chance(2) ? "ulid" : "kind");
                    break;
                case 5:
                    if (tree_id)
                        (void)tree.meta_map(*tree_id)->insert("ulid", vorn::VornValue::from_str("no ulid"));
                    break;
                case 8:
                case 9: (void)writer.peer.break_text(node, at, MarkerKind::para()); break;
                case 10:
                case 11: (void)writer.peer.fork_text(node, at / 2, at); break;
                default: break;
            }
        }
        if (random.chance(3)) {
            const vorn::Bytes bytes = writer.updates();
            const auto tried = peer->try_import(bytes);
            const vorn::VersionVector held = peer->version_vector();
            const auto imported = peer->import_readable(bytes);
            if (imported.has_value() != tried.has_value())
                return "at step " + std::to_string(step) + " the copy said \"" +
                       (tried ? "" : tried.error().message()) + "\" and the check \"" +
                       (imported ? "" : imported.error().message()) + "\"";
            if (!imported) {
                if (imported.error().message() != tried.error().message())
                    return "the check refused with \"" + imported.error().message() +
                           "\" where the copy said \"" + tried.error().message() + "\"";
                if (!(peer->version_vector() == held)) return "a refused import changed the peer";
                writer = Writer(*peer, next_id++);
            } else if (!peer->document()) {
                return "accepted bytes left no readable document";
            }
        }
        if (random.chance(4)) {
            auto caught_up = vorn::export_(peer->doc(), vorn::ExportMode::updates(writer.peer.version_vector()));
            if (!caught_up || !writer.peer.import(*caught_up)) return "a writer could not catch up";
        }
    }
    return std::nullopt;
}

TEST(ReadableImport, RandomWritersAreAnsweredAsTheTrialOnACopyAnswers) {
    expect_seeds_hold("PENLOFT_READABLE_IMPORT_SEEDS", 200, run_writers);
}

}  // namespace
}  // namespace penloft::core
