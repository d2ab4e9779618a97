// Containers copied into containers: sources from another document, and the copies that would
// never end because the source holds its own destination.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "vorn/handler/handler.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;

// Makes containers, detached or attached to a document, hands them to insert_container, and checks
// either the deep value of the resulting copy or the exact text of the refusal. Links between
// detached containers and copies of attached ones are refused with different messages, so each
// group of cases has its own expected string. The loop tables store lambdas that use handlers made
// earlier in the test, and afterwards the same handlers are read again to see what the refused
// calls left behind.
VornValue i64(int64_t value) {
    return VornValue::from_i64(value);
}

TEST(AttachingFromAnotherDocument, CopiesIntoTheParentsDocumentOnly) {
    const VornDoc source_doc = auto_doc();
    const MapHandler source = get_map(source_doc, "src");
    ASSERT_TRUE(source.insert("a", i64(1)).has_value());
    const Result<Handler, VornError> items =
        source.insert_container("items", Handler(ListHandler::new_detached()));
    ASSERT_TRUE(items.has_value());
    ASSERT_TRUE(items->as_list()->insert(0, i64(2)).has_value());
    // Committing empties the source's open transaction, so the later check for zero pending ops
    // fails if the copy records anything in the source document.
    commit_with(source_doc, CommitOptions{});
    const VornValue source_value = source.get_deep_value();

    const VornDoc target_doc = auto_doc();
    const Result<Handler, VornError> copy =
        get_map(target_doc, "m").insert_container("copy", Handler(source));
    ASSERT_TRUE(copy.has_value());
    // The id of a non-root container carries the peer of the op that created it, so the copy must
    // be named after an op of the target document and not keep the source's id.
    EXPECT_EQ(copy->id().peer(), target_doc.peer_id());
    EXPECT_EQ(copy->get_deep_value(), source_value);
    EXPECT_EQ(source_doc.pending_txn_len(), 0u);

    // The copy lives in the target document: editing it leaves the source as it was.
    ASSERT_TRUE(copy->as_map()->insert("a", i64(9)).has_value());
    commit_with(target_doc, CommitOptions{});
    EXPECT_EQ(source.get_deep_value(), source_value);
    // Reads through a fresh root handler, so the edit is shown to be in the document itself and
    // not just visible through the handler that the insertion returned.
    EXPECT_EQ(get_map(target_doc, "m").get_deep_value().as_map().at("copy").as_map().at("a"),
              i64(9));
}

// The tests compare the whole message, so any change of its wording must be made here too.
const std::string kDetachedLoop =
    "Invalid argument (Cannot insert a detached container into "
    "itself or into a container it holds)";
const std::string kCopyLoop =
    "Invalid argument (Cannot copy a container into itself or into a container it holds)";

TEST(DetachedLoops, AContainerThatWouldHoldItselfIsRefused) {
    struct Case {
        const char* name;
        // Deferred so that each insertion runs inside the loop, under the trace of its own case.
        std::function<Result<Handler, VornError>()> insert;
    };
    const MapHandler map = MapHandler::new_detached();
    const ListHandler list = ListHandler::new_detached();
    const MovableListHandler movable = MovableListHandler::new_detached();
    const TreeHandler tree = TreeHandler::new_detached();
    // The tree case needs a node because it inserts into that node's meta map, giving the loop
    // tree, node, meta map, tree.
    const Result<TreeID, VornError> node = tree.create_at(TreeParent::root(), 0);
    ASSERT_TRUE(node.has_value());
    // Builds holder [ outer { inner {} } ]. The cases below put outer and holder into inner and
    // expect a refusal, so the inner handler has to stay the same container that outer holds, not
    // the original of a copy.
    const MapHandler outer = MapHandler::new_detached();
    const MapHandler inner = MapHandler::new_detached();
    ASSERT_TRUE(outer.insert_container("inner", Handler(inner)).has_value());
    const ListHandler holder = ListHandler::new_detached();
    ASSERT_TRUE(holder.insert_container(0, Handler(outer)).has_value());
    const Case cases[] = {
        {"map into itself", [&] { return map.insert_container("self", Handler(map)); }},
        {"list into itself", [&] { return list.insert_container(0, Handler(list)); }},
        {"movable list into itself", [&] { return movable.insert_container(0, Handler(movable)); }},
        {"tree into a node's meta map",
         [&] { return tree.meta_map(*node)->insert_container("t", Handler(tree)); }},
        {"map into its child", [&] { return inner.insert_container("up", Handler(outer)); }},
        {"grandparent into grandchild",
         [&] { return inner.insert_container("up", Handler(holder)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<Handler, VornError> inserted = c.insert();
        ASSERT_FALSE(inserted.has_value());
        EXPECT_EQ(inserted.error().message(), kDetachedLoop);
    }
    // A refused insertion must leave its destination empty. An "up" entry left in inner would also
    // close a cycle that the attachment further down would have to walk.
    EXPECT_EQ(map.get_value(), VornValue::from_map({}));
    EXPECT_EQ(list.len(), 0u);
    EXPECT_EQ(inner.get_value(), VornValue::from_map({}));

    // The same detached container may sit twice side by side: that is no loop, and it attaches.
    ASSERT_TRUE(holder.insert_container(1, Handler(inner)).has_value());
    const VornDoc doc = auto_doc();
    const Result<Handler, VornError> attached =
        get_map(doc, "m").insert_container("h", Handler(holder));
    ASSERT_TRUE(attached.has_value());
    // The holder had outer at 0 and gained inner at 1, so inner's empty map shows up twice: under
    // the key "inner" and as the second element.
    EXPECT_EQ(attached->get_deep_value(),
              VornValue::from_list({VornValue::from_map({{"inner", VornValue::from_map({})}}),
                                    VornValue::from_map({})}));
}

TEST(CopyLoops, AnAttachedContainerCannotBeCopiedIntoItsOwnSubtree) {
    const VornDoc doc = auto_doc();
    const MapHandler root = get_map(doc, "m");
    ASSERT_TRUE(root.insert("a", i64(1)).has_value());
    const Result<Handler, VornError> child =
        root.insert_container("list", Handler(ListHandler::new_detached()));
    ASSERT_TRUE(child.has_value());
    const Result<Handler, VornError> moving =
        root.insert_container("moving", Handler(MovableListHandler::new_detached()));
    ASSERT_TRUE(moving.has_value());
    // Closes the transaction with the three insertions above, so the zero checked after each case
    // means that the refusal came before any op was recorded.
    commit_with(doc, CommitOptions{});
    const VornValue before = root.get_deep_value();

    struct Case {
        const char* name;
        std::function<Result<Handler, VornError>()> insert;
    };
    // The first and last cases put a container straight into itself. The middle two put the root
    // map under a child it holds, where the copy would keep meeting its own destination.
    const Case cases[] = {
        {"into itself", [&] { return root.insert_container("again", Handler(root)); }},
        {"into its child", [&] { return child->as_list()->insert_container(0, Handler(root)); }},
        {"into a movable list it holds",
         [&] { return moving->as_movable_list()->insert_container(0, Handler(root)); }},
        {"child into itself", [&] { return child->as_list()->insert_container(0, *child); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<Handler, VornError> inserted = c.insert();
        ASSERT_FALSE(inserted.has_value());
        EXPECT_EQ(inserted.error().message(), kCopyLoop);
        EXPECT_EQ(doc.pending_txn_len(), 0u);
    }
    // The deep value covers the whole subtree, so this also shows that both child containers are
    // still empty.
    EXPECT_EQ(root.get_deep_value(), before);

    // A copy beside the source, not inside it, is fine.
    const Result<Handler, VornError> beside =
        get_map(doc, "other").insert_container("copy", Handler(root));
    ASSERT_TRUE(beside.has_value());
    EXPECT_EQ(beside->get_deep_value(), before);
}

TEST(CopyLoops, ADetachedContainerHoldingTheDestinationStopsWithAnError) {
    const VornDoc doc = auto_doc();
    const MapHandler root = get_map(doc, "m");
    ASSERT_TRUE(root.insert("a", i64(1)).has_value());
    // The wrapper is detached but holds the attached root, so copying it into root would go root,
    // w, copy of root, w and so on.
    const MapHandler wrapper = MapHandler::new_detached();
    ASSERT_TRUE(wrapper.insert_container("root", Handler(root)).has_value());

    const Result<Handler, VornError> inserted = root.insert_container("w", Handler(wrapper));
    ASSERT_FALSE(inserted.has_value());
    EXPECT_EQ(inserted.error().message(), kCopyLoop);
    // What was copied before the refusal stays, as with any failed copy; it is finite.
    commit_with(doc, CommitOptions{});
    // The empty map under "w" shows how far the copy got: the wrapper's own map was created, then
    // the refusal came at its child "root", which is therefore missing.
    EXPECT_EQ(root.get_deep_value(),
              VornValue::from_map({{"a", i64(1)}, {"w", VornValue::from_map({})}}));
}

}  // namespace
}  // namespace vorn
