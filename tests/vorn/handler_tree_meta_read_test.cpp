// Reading a tree's nodes with their meta maps in one walk: each child, in order, with the entries
// its map handler reads (deleted keys left out, child containers as Container values), in the
// document that wrote them and in one loaded from its snapshot; and the refusals.
#include <map>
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

using Entries = std::map<std::string, VornValue>;

Entries entries_of(std::span<const MapEntryRef> meta) {
    Entries out;
    for (const MapEntryRef& entry : meta)
        out.emplace(std::string(entry.key), *entry.value);
    return out;
}

// What the node's map handler reads under each key it holds.
Entries entries_by_handler(const TreeHandler& tree, TreeID node) {
    const MapHandler meta = tree.meta_map(node).value();
    Entries out;
    const VornValue all = meta.get_value();
    for (const auto& [key, unused] : all.as_map())
        out.emplace(key, meta.get(key)->to_value());
    return out;
}

template <class T>
void ok(const Result<T, VornError>& done) {
    ASSERT_TRUE(done.has_value()) << debug(done.error());
}

// Three nodes under the root: one with plain values and a deleted key, one holding a text, one
// with an empty meta map; the first has a child of its own.
void write_nodes(const VornDoc& doc) {
    const TreeHandler tree = get_tree(doc, "nodes");
    const TreeID plain = tree.create_under(TreeParent::root()).value();
    const TreeID texted = tree.create_under(TreeParent::root()).value();
    ok(tree.create_under(TreeParent::root()));
    ok(tree.create_under(TreeParent::node(plain)));
    const MapHandler meta = tree.meta_map(plain).value();
    ok(meta.insert("ulid", VornValue::from_str("01ARZ3NDEKTSV4RRFFQ69G5FAV")));
    ok(meta.insert("level", VornValue::from_i64(3)));
    ok(meta.insert("ordered", VornValue::from_bool(true)));
    ok(meta.insert("gone", VornValue::from_str("soon")));
    ok(meta.delete_("gone"));
    const MapHandler text_meta = tree.meta_map(texted).value();
    ok(text_meta.insert("kind", VornValue::from_str("text")));
    ok(text_meta.insert_container("text", Handler(TextHandler::new_detached())));
    commit_with(doc, CommitOptions{});
}

TEST(TreeMetaReads, ChildrenReadAsTheirMapHandlersRead) {
    const VornDoc written = peer_doc(doc_import_test::A);
    write_nodes(written);
    const VornDoc loaded = peer_doc(77);
    ASSERT_TRUE(import(loaded, *export_(written, ExportMode::snapshot())).has_value());
    for (const VornDoc& doc : {written, loaded}) {
        SCOPED_TRACE(doc.peer_id());
        const TreeHandler tree = get_tree(doc, "nodes");
        std::vector<TreeID> order;
        std::vector<Entries> read;
        ASSERT_TRUE(
            tree.read_children_with_texts(TreeParent::root(), [&](TreeID node, auto meta, auto) {
                order.push_back(node);
                read.push_back(entries_of(meta));
            }));
        ASSERT_EQ(order, tree.children(TreeParent::root()));
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(read[i], entries_by_handler(tree, order[i])) << i;
        EXPECT_FALSE(read[0].contains("gone"));
        EXPECT_EQ(read[1].at("text").kind(), VornValue::Kind::Container);
        EXPECT_TRUE(read[2].empty());

        Entries alone;
        ok(tree.read_node_meta(order[0], [&](TreeID, auto meta) { alone = entries_of(meta); }));
        EXPECT_EQ(alone, read[0]);
    }
}

TEST(TreeMetaReads, RefusalsAsTheOtherReads) {
    const VornDoc doc = peer_doc(doc_import_test::A);
    write_nodes(doc);
    const TreeHandler tree = get_tree(doc, "nodes");
    const TreeID leaf = tree.children(TreeParent::root())->back();
    int calls = 0;
    const auto count = [&](TreeID, auto) { ++calls; };
    EXPECT_EQ(
        tree.read_children_with_texts(TreeParent::node(leaf), [&](TreeID, auto, auto) { ++calls; }),
        tree.children(TreeParent::node(leaf)).has_value());
    const TreeID unknown{99, 5};
    EXPECT_EQ(tree.read_node_meta(unknown, count).error(),
              VornError(VornTreeError::TreeNodeNotExist{unknown}));
    EXPECT_EQ(calls, 0);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace vorn
