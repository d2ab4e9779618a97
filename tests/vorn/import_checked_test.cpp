// Checked imports: the check is shown what the changes do to the tree and to maps over the state
// as it stands, a refusal leaves the document as it was, and the check runs only when the state
// moves.
#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/import_preview.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_import_test;

// A node's metadata map takes its container id from the node's own peer and counter, so a test can
// name the map without going through a handler.
ContainerID meta_of(TreeID node) {
    return ContainerID::normal(node.peer, node.counter, ContainerType::Map);
}

// A's tree holds x with children kept and gone; B starts from it.
struct TwoPeers {
    VornDoc a = peer_doc(A);
    VornDoc b = peer_doc(B);
    TreeID x;
    TreeID kept;
    TreeID gone;

    TwoPeers() {
        const TreeHandler tree = get_tree(a, "tr");
        tree.enable_fractional_index(0);
        x = *tree.create_under(TreeParent::root());
        kept = *tree.create_under(TreeParent::node(x));
        gone = *tree.create_under(TreeParent::node(x));
        // EXPECT is used because the ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(tree.meta_map(x)->insert("name", VornValue::from_str("x")));
        commit_with(a, CommitOptions{});
        // The empty version vector asks for the whole history, so B starts with the same nodes,
        // under the same ids, as A.
        EXPECT_TRUE(import(b, updates_since(a, {})));
    }
    VornValue tree_value(const VornDoc& doc) const { return get_tree(doc, "tr").get_deep_value(); }
};

TEST(ImportChecked, TheCheckSeesTheChangesOverTheStateAsItStands) {
    TwoPeers peers;
    const TreeHandler tree = get_tree(peers.b, "tr");
    // One commit of B holds a new node with a name, a rename of x and the removal of gone. Nothing
    // touches kept, which shows how the preview answers for an unchanged node.
    const TreeID added = *tree.create_under(TreeParent::node(peers.x));
    ASSERT_TRUE(tree.meta_map(added)->insert("name", VornValue::from_str("added")));
    ASSERT_TRUE(tree.meta_map(peers.x)->insert("name", VornValue::from_str("renamed")));
    ASSERT_TRUE(tree.delete_node(peers.gone));
    commit_with(peers.b, CommitOptions{});

    const ContainerID tree_id = tree.id();
    int checks = 0;
    const auto imported = import_checked(
        peers.a, updates_since(peers.b, vv_of(peers.a)), [&](const ImportPreview& preview) {
            ++checks;
            // The two tree changes are the creation of added and the deletion of gone; writes to
            // the metadata maps are counted apart, in written_maps.
            EXPECT_EQ(preview.tree_changes(tree_id).size(), 2u);
            // A node the state has not held yet has the parent unexist, which is distinct from
            // deleted, the parent a removed node ends up with.
            EXPECT_EQ(preview.parent_before(tree_id, added), TreeParent::unexist());
            EXPECT_EQ(preview.parent_after(tree_id, added), TreeParent::node(peers.x));
            EXPECT_EQ(preview.parent_before(tree_id, peers.gone), TreeParent::node(peers.x));
            EXPECT_EQ(preview.parent_after(tree_id, peers.gone), TreeParent::deleted());
            // No change names kept, so this answer has to come from the standing state.
            EXPECT_EQ(preview.parent_after(tree_id, peers.kept), TreeParent::node(peers.x));
            // Both lists are sorted because the order of the children is not what is being
            // checked, only which nodes are there.
            auto children = preview.children_after(tree_id, peers.x);
            std::ranges::sort(children);
            auto expected = std::vector<TreeID>{peers.kept, added};
            std::ranges::sort(expected);
            EXPECT_EQ(children, expected);
            EXPECT_EQ(preview.map_value_before(meta_of(peers.x), "name"), VornValue::from_str("x"));
            EXPECT_EQ(preview.map_value_after(meta_of(peers.x), "name"),
                      VornValue::from_str("renamed"));
            EXPECT_EQ(preview.map_value_after(meta_of(added), "name"), VornValue::from_str("added"));
            // Nothing was written to kept's map, so the answer is no value at all, not a null
            // value.
            EXPECT_EQ(preview.map_value_after(meta_of(peers.kept), "name"), std::nullopt);
            // The two maps are those of x and added.
            EXPECT_EQ(preview.written_maps().size(), 2u);
            // The state has not moved yet.
            EXPECT_EQ(get_tree(peers.a, "tr").children(TreeParent::node(peers.x))->size(), 2u);
            return true;
        });
    ASSERT_TRUE(imported && *imported);
    // The expectations inside the check would pass unnoticed if it were not called, so the count
    // makes sure that it ran, and ran once.
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(peers.tree_value(peers.a), peers.tree_value(peers.b));
}

TEST(ImportChecked, ARefusalChangesNothingAndTheBytesImportLater) {
    TwoPeers peers;
    const TreeHandler tree = get_tree(peers.b, "tr");
    ASSERT_TRUE(tree.create_under(TreeParent::node(peers.kept)));
    // The bytes hold a new node, a move and a write to a separate map, so a refusal that undid
    // just one kind of change would show in the fingerprint or in the tree value.
    ASSERT_TRUE(tree.move_to(peers.gone, TreeParent::node(peers.kept), 0));
    ASSERT_TRUE(get_map(peers.b, "m").insert("k", VornValue::from_i64(1)));
    commit_with(peers.b, CommitOptions{});
    const Bytes bytes = updates_since(peers.b, vv_of(peers.a));
    const DocFingerprint before = fingerprint(peers.a);
    const VornValue tree_before = peers.tree_value(peers.a);

    const auto refused = import_checked(peers.a, bytes, [](const ImportPreview&) { return false; });
    // A refusal is not an error: the outer result holds a value, and that value is false.
    ASSERT_TRUE(refused);
    EXPECT_FALSE(*refused);
    EXPECT_EQ(fingerprint(peers.a), before);
    EXPECT_EQ(peers.tree_value(peers.a), tree_before);

    // The same bytes go in again. If the refused import had left them recorded as already known,
    // this one would bring nothing and the two trees would differ.
    const auto taken = import_checked(peers.a, bytes, [](const ImportPreview&) { return true; });
    ASSERT_TRUE(taken && *taken);
    EXPECT_EQ(peers.tree_value(peers.a), peers.tree_value(peers.b));
    // This also covers the map m, which tree_value leaves out.
    EXPECT_EQ(root_values(peers.a), root_values(peers.b));
}

TEST(ImportChecked, TheCheckRunsOnlyWhenTheStateMoves) {
    struct Case {
        const char* name;
        bool detached;
        bool missing_first_change;
    };
    const Case cases[] = {
        {"a detached document", true, false},
        {"changes waiting for one that has not come", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The peers are built anew for each row, since detaching and importing change them.
        TwoPeers peers;
        const VersionVector a_before = vv_of(peers.a);
        const TreeHandler tree = get_tree(peers.b, "tr");
        ASSERT_TRUE(tree.create_under(TreeParent::node(peers.x)));
        commit_with(peers.b, CommitOptions{});
        // This version lies between B's two commits. Updates taken from here leave out the first
        // commit, so A receives a change whose predecessor it does not have and has to hold it
        // back.
        const VersionVector first = vv_of(peers.b);
        ASSERT_TRUE(tree.create_under(TreeParent::node(peers.x)));
        commit_with(peers.b, CommitOptions{});
        if (c.detached) detach(peers.a);
        const Bytes bytes = updates_since(peers.b, c.missing_first_change ? first : a_before);
        int checks = 0;
        const auto imported = import_checked(peers.a, bytes, [&](const ImportPreview&) {
            ++checks;
            // The check would refuse, so an import that still reports true was not put to it.
            return false;
        });
        ASSERT_TRUE(imported && *imported);
        EXPECT_EQ(checks, 0);
    }
}

}  // namespace
}  // namespace vorn
