// Reading a tree's nodes with the texts their meta maps hold, in one walk: each text reads as its
// own text handler reads it, in the document that wrote it and in one loaded from its snapshot,
// live or deleted, empty or styled, with two writers' marks at once; other containers read as
// no text.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "vorn/common/debug.h"
#include "vorn/doc/commit.h"
#include "vorn/handler/handler.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using doc_import_test::peer_doc;
using doc_import_test::updates_since;
using doc_import_test::vv_of;
using PosUnit = TextHandler::PosUnit;

template <class T>
void ok(const Result<T, VornError>& done) {
    ASSERT_TRUE(done.has_value()) << debug(done.error());
}

void imported(const VornDoc& doc, const Bytes& bytes) {
    const auto done = import(doc, bytes);
    ASSERT_TRUE(done.has_value()) << debug(done.error());
}

// A new node under the root whose meta map holds a text under "text"; returns that text.
TextHandler node_with_text(const VornDoc& doc) {
    const TreeHandler tree = get_tree(doc, "nodes");
    const TreeID node = tree.create_under(TreeParent::root()).value();
    const MapHandler meta = tree.meta_map(node).value();
    const Handler text =
        meta.insert_container("text", Handler(TextHandler::new_detached())).value();
    return *text.as_text();
}

// The one text of the writer's only node.
TextHandler only_text(const VornDoc& doc) {
    const TreeHandler tree = get_tree(doc, "nodes");
    const TreeID node = tree.children(TreeParent::root())->front();
    return *tree.meta_map(node).value().get("text")->as_handler()->as_text();
}

struct Read {
    TreeID node;
    std::optional<ContainerID> text;
    std::vector<TextDelta> runs;
};

// Each child of `parent` with the runs of the text under its "text" key, read in one walk.
std::vector<Read> read_with_texts(const TreeHandler& tree, const TreeParent& parent) {
    std::vector<Read> out;
    tree.read_children_with_texts(parent, [&](TreeID node, auto meta, const HeldTexts& texts) {
        Read read{node, std::nullopt, {}};
        for (const MapEntryRef& entry : meta) {
            if (entry.key != "text" || entry.value->kind() != VornValue::Kind::Container) continue;
            read.text = entry.value->as_container();
            read.runs = texts.to_delta(*read.text);
        }
        out.push_back(std::move(read));
    });
    return out;
}

// What the per-node reads give: the node's map handler for its text, the text's handler for
// its runs.
std::vector<TextDelta> runs_by_handler(const TreeHandler& tree, TreeID node) {
    const auto text = tree.meta_map(node).value().get("text");
    if (!text || !text->as_handler() || !text->as_handler()->as_text()) return {};
    return text->as_handler()->as_text()->to_delta();
}

TEST(TreeTextReads, TextsReadAsTheirHandlersRead) {
    const VornValue yes = VornValue::from_bool(true);
    struct Case {
        const char* name;
        // Writes nodes with texts for the first writer; the second one may join in.
        std::function<void(const VornDoc&, const VornDoc&)> write;
    };
    const Case cases[] = {
        {"plain texts",
         [](auto& a, auto&) {
             ok(node_with_text(a).insert(0, "first", PosUnit::Unicode));
             ok(node_with_text(a).insert(0, "second \xC3\xA9", PosUnit::Unicode));
         }},
        {"a text never typed in and one all deleted",
         [](auto& a, auto&) {
             node_with_text(a);
             const TextHandler gone = node_with_text(a);
             ok(gone.insert(0, "gone", PosUnit::Unicode));
             ok(gone.delete_(0, 4, PosUnit::Unicode));
         }},
        {"styled texts",
         [&](auto& a, auto&) {
             const TextHandler text = node_with_text(a);
             ok(text.insert(0, "hello world", PosUnit::Unicode));
             ok(text.mark(0, 6, "bold", yes, PosUnit::Unicode));
             ok(text.mark(3, 9, "link", VornValue::from_str("x"), PosUnit::Unicode));
             ok(text.unmark(4, 5, "bold", PosUnit::Unicode));
         }},
        {"deleted nodes keep their texts",
         [&](auto& a, auto&) {
             const TextHandler text = node_with_text(a);
             ok(text.insert(0, "kept", PosUnit::Unicode));
             ok(text.mark(1, 3, "bold", yes, PosUnit::Unicode));
             ok(node_with_text(a).insert(0, "live", PosUnit::Unicode));
             const TreeHandler tree = get_tree(a, "nodes");
             ok(tree.delete_node(tree.children(TreeParent::root())->front()));
         }},
        {"two writers mark one text at once",
         [&](auto& a, auto& b) {
             ok(node_with_text(a).insert(0, "hello world", PosUnit::Unicode));
             commit_with(a, CommitOptions{});
             imported(b, updates_since(a, vv_of(b)));
             ok(only_text(a).mark(0, 6, "bold", VornValue::from_i64(1), PosUnit::Unicode));
             ok(only_text(b).mark(3, 9, "bold", VornValue::from_i64(2), PosUnit::Unicode));
             ok(only_text(b).mark(8, 11, "italic", yes, PosUnit::Unicode));
             commit_with(b, CommitOptions{});
             imported(a, updates_since(b, vv_of(a)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc a = peer_doc(doc_import_test::A);
        const VornDoc b = peer_doc(doc_import_test::B);
        c.write(a, b);
        commit_with(a, CommitOptions{});
        const VornDoc loaded = peer_doc(77);
        imported(loaded, *export_(a, ExportMode::snapshot()));
        for (const VornDoc& doc : {a, loaded}) {
            SCOPED_TRACE(doc.peer_id());
            const TreeHandler tree = get_tree(doc, "nodes");
            size_t texts = 0;
            for (const TreeParent& parent : {TreeParent::root(), TreeParent::deleted()}) {
                const std::vector<Read> reads = read_with_texts(tree, parent);
                std::vector<TreeID> order;
                for (const Read& read : reads) {
                    order.push_back(read.node);
                    EXPECT_EQ(read.runs, runs_by_handler(tree, read.node));
                    texts += read.text.has_value();
                }
                EXPECT_EQ(order, tree.children(parent).value_or(std::vector<TreeID>{}));
            }
            EXPECT_EQ(texts, tree.nodes().size());
        }
    }
}

TEST(TreeTextReads, OtherContainersReadAsNoText) {
    const VornDoc doc = peer_doc(doc_import_test::A);
    ok(node_with_text(doc).insert(0, "text", PosUnit::Unicode));
    const TreeHandler tree = get_tree(doc, "nodes");
    const ContainerID meta_map = tree.meta_map(tree.children(TreeParent::root())->front())->id();
    const ContainerID never_made = ContainerID::normal(ID{99, 5}, ContainerType::Text);
    std::vector<std::vector<TextDelta>> reads;
    tree.read_children_with_texts(TreeParent::root(), [&](TreeID, auto, const HeldTexts& texts) {
        reads.push_back(texts.to_delta(meta_map));
        reads.push_back(texts.to_delta(never_made));
    });
    EXPECT_EQ(reads, (std::vector<std::vector<TextDelta>>{{}, {}}));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace vorn
