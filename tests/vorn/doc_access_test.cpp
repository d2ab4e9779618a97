// Reaching a document's containers: which exist, and the empty root states the getters make.
#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;

// Asks a document about containers by id, before and after handlers create them, after a tree node
// holding one is deleted, and again on a second document that imported a snapshot. The getters
// also act on the document: reaching a root through one gives it a state. A getter whose type does
// not match the id ends the process instead of returning an error.
TEST(ContainerAccess, PlainRootsAlwaysExistOtherIdsOnlyWhenMade) {
    const VornDoc doc = auto_doc();
    const ContainerID root = ContainerID::new_root("never used", ContainerType::Map);
    EXPECT_TRUE(has_container(doc, root));
    // This id is predicted: the document's first op has counter 0, and the insert_container call
    // below will be that op.
    const ContainerID child = ContainerID::normal(doc.peer_id(), 0, ContainerType::List);
    EXPECT_FALSE(has_container(doc, child));

    const MapHandler map = get_map(doc, root);
    // The root counted as existing before, but its slot in the store is filled by the get_map call
    // above.
    EXPECT_NE(doc->state->lock()->store().inner().slot(*doc->arena->id_to_idx(root)), nullptr);
    ASSERT_TRUE(map.insert_container("l", Handler::new_detached(ContainerType::List)).has_value());
    EXPECT_TRUE(has_container(doc, child));
    EXPECT_EQ(get_list(doc, child).len(), 0u);
}

// Readers of a deleted tree node's text find the node's meta map, and what it notes, through it.
TEST(ContainerAccess, AContainerKnowsTheMapItWasMadeInOnceItsNodeIsDeletedAndOnAnotherPeer) {
    const VornDoc doc = auto_doc();
    const TreeHandler tree = get_tree(doc, "t");
    const TreeID node = *tree.create_under(TreeParent::root());
    const MapHandler meta = *tree.meta_map(node);
    const Handler text = *meta.insert_container("text", Handler::new_detached(ContainerType::Text));
    ASSERT_TRUE(text.as_text());
    const ContainerID text_id = text.as_text()->id();
    ASSERT_TRUE(tree.delete_node(node));
    commit(doc);
    EXPECT_EQ(holding_container(doc, text_id), meta.id());

    // The new document learns of the text through the snapshot alone, so the link to the meta map
    // must survive export and import.
    const VornDoc other = auto_doc();
    ASSERT_TRUE(import(other, *export_(doc, ExportMode::snapshot())));
    EXPECT_EQ(holding_container(other, text_id), meta.id());
    EXPECT_EQ(holding_container(other, ContainerID::new_root("t", ContainerType::Tree)), std::nullopt);
    // Counter 999 was never reached by that peer, so the answer is nullopt and not a failure.
    EXPECT_EQ(holding_container(other, ContainerID::normal(doc.peer_id(), 999, ContainerType::Text)),
              std::nullopt);
}

TEST(ContainerAccessDeath, AGetterOfAnotherTypeStops) {
    const VornDoc doc = auto_doc();
    const ContainerID text = ContainerID::new_root("t", ContainerType::Text);
    EXPECT_DEATH(get_list(doc, text),
                 "The container does not exist in the document. Use `try_get_list` or "
                 "`get_container` to check for existence.");
}

}  // namespace
}  // namespace vorn
