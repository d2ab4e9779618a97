// Reaching a document's containers: which exist, and the empty root states the getters make.
#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "vorn/doc/document_record.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;

TEST(ContainerAccess, PlainRootsAlwaysExistOtherIdsOnlyWhenMade) {
    const VornDoc doc = auto_doc();
    const ContainerID root = ContainerID::new_root("never used", ContainerType::Map);
    EXPECT_TRUE(has_container(doc, root));
    const ContainerID child = ContainerID::normal(doc.peer_id(), 0, ContainerType::List);
    EXPECT_FALSE(has_container(doc, child));

    const MapHandler map = get_map(doc, root);
    EXPECT_NE(doc->state->lock()->store().inner().slot(*doc->arena->id_to_idx(root)), nullptr);
    ASSERT_TRUE(map.insert_container("l", Handler::new_detached(ContainerType::List)).has_value());
    EXPECT_TRUE(has_container(doc, child));
    EXPECT_EQ(get_list(doc, child).len(), 0u);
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
