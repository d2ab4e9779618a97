// Map and counter handlers, attached and detached: values, children, errors with their exact
// texts, and detached containers copied into a document.
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "vorn/common/debug.h"
#include "vorn/common/mergeable.h"
#include "vorn/doc/document_record.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/export.h"
#include "vorn/doc/import.h"
#include "vorn/handler/map_entries_write.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;

// The id of a list that these tests do not create. It serves purely as a value that plain inserts
// have to refuse, so it needs no container behind it.
const ContainerID kSomeList = ContainerID::normal(1, 2, ContainerType::List);

// The reference sits two levels down, in a map inside a list, so a check that looked just at the
// outer value or its direct items would let it through.
VornValue nested_ref() {
    return VornValue::from_list(
        {VornValue::from_map({{"x", VornValue::from_container(kSomeList)}})});
}

TEST(HandlerErrors, EachRefusalHasItsText) {
    const VornDoc doc = auto_doc();
    const MapHandler attached = get_map(doc, "m");
    const MapHandler detached = MapHandler::new_detached();
    struct Case {
        const char* name;
        // The calls are wrapped to share one signature, which lets a single table hold methods
        // with different success types.
        std::function<Result<void, VornError>()> call;
        VornError error;
        std::string text;
    };
    const std::string arg_text =
        "Cannot use a VornValue::Container as a regular value. To create a child container, use "
        "insert_container/set_container, or ensure_mergeable_* on maps for mergeable children";
    // ArgErr carries the bare text and message() wraps it, so a case compares the error with
    // arg_text and the message with arg_message.
    const std::string arg_message = "Invalid argument (" + arg_text + ")";
    const std::string misuse_text =
        "The given method (inner_state) is not allowed when the container is detached. You "
        "should insert the container to the doc first.";
    // A detached map also answers a nested reference with ArgErr, because a plain insert is legal
    // there and the value itself is at fault. The misuse error comes from the methods that take a
    // transaction.
    const Case cases[] = {
        {"container value",
         [&] { return attached.insert("k", VornValue::from_container(kSomeList)); },
         VornError::ArgErr{arg_text}, arg_message},
        {"nested container value", [&] { return attached.insert("k", nested_ref()); },
         VornError::ArgErr{arg_text}, arg_message},
        {"detached container value", [&] { return detached.insert("k", nested_ref()); },
         VornError::ArgErr{arg_text}, arg_message},
        {"forced container value",
         [&] { return attached.insert_forced("k", VornValue::from_container(kSomeList)); },
         VornError::ArgErr{arg_text}, arg_message},
        {"detached insert_with_txn",
         [&] {
             // The transaction is reached through this guard, so the guard has to live until the
             // call is done. It is released when the lambda returns, which lets the next case lock
             // again.
             auto slot = doc->txn->lock();
             return detached.insert_with_txn(**slot, "k", VornValue::from_i64(1));
         },
         VornError::MisuseDetachedContainer{"inner_state"}, misuse_text},
        {"detached delete_with_txn",
         [&] {
             auto slot = doc->txn->lock();
             return detached.delete_with_txn(**slot, "k");
         },
         VornError::MisuseDetachedContainer{"inner_state"}, misuse_text},
        {"detached insert_container_with_txn",
         [&]() -> Result<void, VornError> {
             // The return type of this lambda is spelled out because the closing empty braces give
             // the compiler nothing to deduce it from. TRY passes an error on, and on success the
             // new child is dropped.
             auto slot = doc->txn->lock();
             TRY(detached.insert_container_with_txn(**slot, "k",
                                                    Handler::new_detached(ContainerType::Map)));
             return {};
         },
         VornError::MisuseDetachedContainer{"inner_state"}, misuse_text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<void, VornError> result = c.call();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(result.error().message(), c.text);
    }
    // Pins the length of the joined literal pieces, 87 + 84 = 171 bytes, since a space lost where
    // they meet is easy to overlook.
    EXPECT_EQ(arg_text.size(), 171u);
    // Nothing was recorded or stored by any refusal.
    EXPECT_EQ(doc.pending_txn_len(), 0u);
    EXPECT_EQ(detached.len(), 0u);
    // No case above produces this error, so its text is checked on an error built by hand.
    EXPECT_EQ(VornError(VornError::AutoCommitNotStarted{}).message(),
              "Auto commit has not started. The doc is readonly when detached and detached "
              "editing is not enabled.");
}

// The check goes by what is inside and not by the kind of value: a list or map passes when no
// container reference is found in it, also when there is nothing to look through.
TEST(HandlerErrors, EmptyListsAndMapsPass) {
    EXPECT_TRUE(check_value_has_no_container(VornValue::from_list({})).has_value());
    EXPECT_TRUE(check_value_has_no_container(VornValue::from_map({})).has_value());
    EXPECT_TRUE(
        check_value_has_no_container(VornValue::from_list({VornValue::from_i64(1)})).has_value());
}

TEST(MapHandlerTest, AnEqualValueRecordsNothingUnlessForced) {
    const VornDoc doc = auto_doc();
    const MapHandler map = get_map(doc, "m");
    ASSERT_TRUE(map.insert("k", VornValue::from_str("v")).has_value());
    // The stored value is already "v", so this insert succeeds without recording an op and the
    // pending length stays at 1.
    ASSERT_TRUE(map.insert("k", VornValue::from_str("v")).has_value());
    EXPECT_EQ(doc.pending_txn_len(), 1u);
    // The forced insert records an op although the value is equal, which takes the pending length
    // from 1 to 2.
    ASSERT_TRUE(map.insert_forced("k", VornValue::from_str("v")).has_value());
    EXPECT_EQ(doc.pending_txn_len(), 2u);
    // Deleting a key the map never held still records a delete.
    ASSERT_TRUE(map.delete_("absent").has_value());
    EXPECT_EQ(doc.pending_txn_len(), 3u);
    // Three ops were recorded, but two of them set the same key and the third deleted an absent
    // one, so a single entry is left.
    EXPECT_EQ(map.len(), 1u);
}

// Whatever moves the content (a write, a delete, another peer's import, a checkout) draws a new
// stamp; reads leave it. A detached map has none.
TEST(MapHandlerTest, TheContentStampChangesWithTheContentAlone) {
    const VornDoc doc = auto_doc();
    const MapHandler map = get_map(doc, "m");
    ASSERT_TRUE(map.insert("k", VornValue::from_str("v")).has_value());
    // The insert is committed before the frontiers are read, so that they name a version holding k
    // = "v". The checkout step goes back to that version.
    commit_with(doc, CommitOptions{});
    const Frontiers first = doc.oplog_frontiers();
    const VornDoc other = VornDoc::new_doc();
    // Ops are identified by peer and counter, so the second document needs a peer id of its own to
    // keep its ops apart from those of the first.
    ASSERT_TRUE(other.set_peer_id(doc.peer_id() + 1));
    start_auto_commit_txn(other);
    ASSERT_TRUE(import(other, *export_(doc, ExportMode::snapshot())).has_value());
    ASSERT_TRUE(get_map(other, "m").insert("o", VornValue::from_i64(1)).has_value());
    commit_with(other, CommitOptions{});
    // Taken before the other document's op reaches this one, so that the updates exported since
    // this version contain the insert of "o".
    const VersionVector seen = doc.oplog_vv();
    struct Step {
        const char* name;
        std::function<void()> take;
        // Whether the stamp must differ from the one after the previous step, not from the one at
        // the start.
        bool changes;
    };
    // The steps build on one another. The map goes from k = "v" to k = "w", is emptied by the
    // delete, gains o = 1 by the import, and is back at k = "v" after the checkout.
    const Step steps[] = {
        {"a read", [&] { (void)map.get_value(); }, false},
        {"a write", [&] { ASSERT_TRUE(map.insert("k", VornValue::from_str("w")).has_value()); },
         true},
        {"a commit", [&] { commit_with(doc, CommitOptions{}); }, false},
        {"a delete", [&] { ASSERT_TRUE(map.delete_("k").has_value()); }, true},
        {"an import",
         [&] {
             // The delete of the step before is still pending here. Committing it leaves the stamp
             // alone, as the commit step above shows, so the change seen after this step comes
             // from the import.
             commit_with(doc, CommitOptions{});
             ASSERT_TRUE(
                 import(doc, *export_(other, ExportMode::updates(seen))).has_value());
         },
         true},
        {"a checkout", [&] { ASSERT_TRUE(checkout_and_emit(doc, first)); }, true},
    };
    std::optional<uint64_t> stamp = map.content_stamp();
    ASSERT_TRUE(stamp.has_value());
    for (const Step& step : steps) {
        step.take();
        const std::optional<uint64_t> now = map.content_stamp();
        ASSERT_TRUE(now.has_value()) << step.name;
        EXPECT_EQ(*now != *stamp, step.changes) << step.name;
        // The new stamp becomes the base for the next step, otherwise one early change would make
        // the later steps look changed as well.
        stamp = now;
    }
    EXPECT_EQ(MapHandler::new_detached().content_stamp(), std::nullopt);
}

// A detached map has no transaction to record into: the second insert replaces the value in place,
// and deleting an absent key succeeds without effect.
TEST(MapHandlerTest, DetachedEditsReplaceAndDeleteQuietly) {
    const MapHandler map = MapHandler::new_detached();
    ASSERT_TRUE(map.insert("k", VornValue::from_i64(1)).has_value());
    ASSERT_TRUE(map.insert("k", VornValue::from_i64(2)).has_value());
    ASSERT_TRUE(map.delete_("absent").has_value());
    EXPECT_EQ(map.get_value(), VornValue::from_map({{"k", VornValue::from_i64(2)}}));
    // A copy shares the state.
    const MapHandler copy = map;
    ASSERT_TRUE(copy.delete_("k").has_value());
    EXPECT_EQ(map.len(), 0u);
}

// A root container can be addressed before anything is written to it. Reading it gives the empty
// value of its kind, an empty map or 0.0 for a counter, and not an error.
TEST(MapHandlerTest, LengthAndValueOfANeverStoredMap) {
    const VornDoc doc = auto_doc();
    EXPECT_EQ(get_map(doc, "never").len(), 0u);
    EXPECT_EQ(get_map(doc, "never").get_value(), VornValue::from_map({}));
    EXPECT_EQ(get_counter(doc, "never").get_value(), VornValue::from_double(0.0));
}

TEST(MapHandlerTest, AChildGetsTheIdOfItsOp) {
    const VornDoc doc = auto_doc();
    const PeerID peer = doc.peer_id();
    const MapHandler map = get_map(doc, "m");
    // This insert takes counter 0 of the peer, so the op creating the child gets counter 1. That
    // counter becomes part of the child's id.
    ASSERT_TRUE(map.insert("n", VornValue::from_i64(1)).has_value());
    const Result<Handler, VornError> child =
        map.insert_container("c", Handler::new_detached(ContainerType::Map));
    ASSERT_TRUE(child.has_value());
    EXPECT_EQ(child->id(), ContainerID::normal(peer, 1, ContainerType::Map));
    const std::optional<ValueOrHandler> got = map.get("c");
    ASSERT_TRUE(got && got->as_handler());
    EXPECT_EQ(got->as_handler()->id(), child->id());
    // The id must be registered in the arena while the creating op is still uncommitted, so that
    // the child can be looked up at once.
    EXPECT_TRUE(doc->arena->id_to_idx(child->id()));
    // The write goes through the handler that get returned, not the one from insert_container.
    // Finding x = 5 in the parent's deep value shows that both lead to the same container.
    ASSERT_TRUE(got->as_handler()->as_map()->insert("x", VornValue::from_i64(5)).has_value());
    EXPECT_EQ(map.get_deep_value(),
              VornValue::from_map({{"n", VornValue::from_i64(1)},
                                   {"c", VornValue::from_map({{"x", VornValue::from_i64(5)}})}}));
}

// Entries written at once must leave the engine's bytes of writing them one by one, or peers
// that wrote the same document diverge.
TEST(MapHandlerTest, EntriesWrittenAtOnceLeaveTheBytesOfOneByOne) {
    struct Case {
        const char* name;
        // Entries written and committed ahead of the measured write, so that it meets existing
        // values.
        std::vector<std::pair<std::string, VornValue>> before;
        std::vector<MapEntryWrite> entries;
    };
    // The key set twice is the subtle case. It starts at 1, is set to 2 and then to 1 again, so
    // the last write equals the value stored at the start. It must still be recorded, because it
    // differs from the 2 written just before; comparing with the starting values would leave 2
    // behind.
    const Case cases[] = {
        {"values and a child", {},
         {{"ulid", VornValue::from_str("01H")}, {"kind", VornValue::from_str("text")},
          {"text", ContainerType::Text}}},
        {"an equal value records nothing", {{"kind", VornValue::from_str("seq")}},
         {{"kind", VornValue::from_str("seq")}, {"ulid", VornValue::from_i64(3)}}},
        {"a key set twice", {{"a", VornValue::from_i64(1)}},
         {{"a", VornValue::from_i64(2)}, {"m", ContainerType::Map}, {"a", VornValue::from_i64(1)}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs one way of writing on a fresh document and returns what has to agree: the ids of
        // the new children, the number of ops, and the bytes of both export forms.
        const auto filled = [&](auto&& write) {
            const VornDoc doc = auto_doc();
            // Both runs need the same peer id, because it is part of the container ids and of the
            // exported bytes. With different ids the comparison would fail however the entries
            // were written.
            EXPECT_TRUE(doc.set_peer_id(7));
            const MapHandler map = get_map(doc, "m");
            for (const auto& [key, value] : c.before)
                EXPECT_TRUE(map.insert(key, value).has_value());
            // Commits the starting entries so that the pending length read below counts the ops of
            // the write alone.
            commit_now(doc);
            const std::vector<ContainerID> children = write(map);
            // Has to be read before the commit that follows, which empties the pending
            // transaction.
            const size_t pending = doc.pending_txn_len();
            commit_now(doc);
            // Updates since an empty version vector cover the whole history, so the starting
            // entries are compared too.
            return std::tuple(children, pending, export_(doc, ExportMode::snapshot()),
                              export_(doc, ExportMode::updates(VersionVector())));
        };
        const auto at_once = filled([&](const MapHandler& map) {
            const auto children = insert_all(map, c.entries);
            EXPECT_TRUE(children.has_value());
            std::vector<ContainerID> ids;
            // The result holds handlers for the created children and none for plain values. A
            // failed call falls back to an empty vector, so the test reports it without reading a
            // missing result.
            for (const Handler& child : children.value_or(std::vector<Handler>{}))
                ids.push_back(child.id());
            return ids;
        });
        const auto one_by_one = filled([&](const MapHandler& map) {
            std::vector<ContainerID> ids;
            for (const MapEntryWrite& entry : c.entries) {
                // An entry holds either a value to set or the type of an empty child to create,
                // which decides the method used here.
                if (const VornValue* value = std::get_if<VornValue>(&entry.value)) {
                    EXPECT_TRUE(map.insert(entry.key, *value).has_value());
                } else {
                    const auto child = map.insert_container(
                        entry.key, Handler::new_detached(std::get<ContainerType>(entry.value)));
                    if (child) ids.push_back(child->id());
                }
            }
            return ids;
        });
        EXPECT_EQ(at_once, one_by_one);
    }
}

TEST(MapHandlerTest, EntriesWrittenAtOnceRefuseADetachedMapOrAContainerValue) {
    const VornDoc doc = auto_doc();
    const MapEntryWrite value[] = {{"k", VornValue::from_i64(1)}};
    EXPECT_EQ(insert_all(MapHandler::new_detached(), value).error(),
              VornError::MisuseDetachedContainer{"inner_state"});
    // The valid entry comes first on purpose. The pending length of 0 below then proves that the
    // values are checked before the first one is written, and a refused batch leaves no "k"
    // behind.
    const MapEntryWrite reference[] = {{"k", VornValue::from_i64(1)},
                                       {"c", VornValue::from_container(kSomeList)}};
    EXPECT_FALSE(insert_all(get_map(doc, "m"), reference).has_value());
    EXPECT_EQ(doc.pending_txn_len(), 0u);
}

TEST(MapHandlerTest, AMergeableMarkerReadsAsItsChild) {
    const VornDoc doc = auto_doc();
    const MapHandler map = get_map(doc, "m");
    // This must be the id of the map that holds the marker, since the child's id is derived from
    // the parent id, the key and the type.
    const ContainerID id = ContainerID::new_root("m", ContainerType::Map);
    // The marker goes in through a plain insert like an ordinary value; it is get that recognises
    // it and returns a handler to the child.
    ASSERT_TRUE(map.insert("t", new_mergeable_marker(id, "t", ContainerType::Map)).has_value());
    const std::optional<ValueOrHandler> got = map.get("t");
    ASSERT_TRUE(got && got->as_handler());
    EXPECT_EQ(got->as_handler()->id(),
              ContainerID::new_mergeable_child(id, "t", ContainerType::Map));
}

TEST(DetachedHandlers, PlaceholderIdsAndDebugForms) {
    const Handler a = Handler::new_detached(ContainerType::Map);
    const Handler b = Handler::new_detached(ContainerType::Map);
    EXPECT_EQ(a.id(), b.id());
    // Detached handlers of one type share a placeholder id with the largest peer number, so the id
    // cannot tell two detached containers apart.
    EXPECT_EQ(a.id(), ContainerID::normal(~PeerID{0}, 0, ContainerType::Map));
    EXPECT_EQ(debug(*a.as_map()), "MapHandler Detached");
    // The general handler adds its kind around the text of the concrete handler, which is why both
    // forms are checked.
    EXPECT_EQ(debug(a), "Map(MapHandler Detached)");
    EXPECT_EQ(debug(Handler::new_detached(ContainerType::Counter)),
              "Counter(CounterHandler Detached)");
    EXPECT_EQ(debug(Handler::new_detached(ContainerType::List)), "List(ListHandler Detached)");
    const VornDoc doc = auto_doc();
    EXPECT_EQ(debug(get_map(doc, "m")), "MapHandler cid:root-m:Map");
    EXPECT_EQ(debug(Handler(get_map(doc, "m"))), "Map(MapHandler cid:root-m:Map)");
    EXPECT_EQ(debug(get_counter(doc, "c")), "CounterHandler cid:root-c:Counter");
    EXPECT_EQ(debug(Handler(get_counter(doc, "c"))), "Counter(CounterHandler cid:root-c:Counter)");
}

TEST(CounterHandlerTest, DetachedAddsAndRecordsNothing) {
    const CounterHandler counter = CounterHandler::new_detached();
    ASSERT_TRUE(counter.increment(2.5).has_value());
    ASSERT_TRUE(counter.increment(2.5).has_value());
    EXPECT_EQ(counter.get_value(), VornValue::from_double(5.0));
}

// A counter records an increment of 0.0 too, unlike a map that skips an equal value. That gives
// three ops with the sum 1.5 + 0.0 - 0.5 = 1.0.
TEST(CounterHandlerTest, AttachedRecordsEveryAmount) {
    const VornDoc doc = auto_doc();
    const CounterHandler counter = get_counter(doc, "c");
    ASSERT_TRUE(counter.increment(1.5).has_value());
    ASSERT_TRUE(counter.increment(0.0).has_value());
    ASSERT_TRUE(counter.increment(-0.5).has_value());
    EXPECT_EQ(doc.pending_txn_len(), 3u);
    EXPECT_EQ(counter.get_value(), VornValue::from_double(1.0));
}

TEST(Attaching, ADetachedMapAttachesWithItsContent) {
    const VornDoc doc = auto_doc();
    const PeerID peer = doc.peer_id();
    const MapHandler fields = MapHandler::new_detached();
    ASSERT_TRUE(fields.insert("title", VornValue::from_str("t")).has_value());
    // The counter is filled before it joins the map, so attaching has to carry content over from
    // two levels of detached containers.
    const Handler votes = Handler::new_detached(ContainerType::Counter);
    ASSERT_TRUE(votes.as_counter()->increment(3).has_value());
    ASSERT_TRUE(fields.insert_container("votes", votes).has_value());

    // Attaching creates a new container and returns its handler. The op creating it takes counter
    // 0, ahead of the ops that fill it, and so gives the node its id.
    const Result<Handler, VornError> attached =
        get_map(doc, "m").insert_container("node", Handler(fields));
    ASSERT_TRUE(attached.has_value());
    EXPECT_TRUE(attached->as_map()->is_attached());
    EXPECT_EQ(attached->id(), ContainerID::normal(peer, 0, ContainerType::Map));
    EXPECT_EQ(attached->get_deep_value(),
              VornValue::from_map(
                  {{"title", VornValue::from_str("t")}, {"votes", VornValue::from_double(3.0)}}));
    // The content was readable above while still pending; the same value must be found from the
    // root after the commit.
    commit_with(doc, CommitOptions{});
    EXPECT_EQ(get_map(doc, "m").get_deep_value(),
              VornValue::from_map({{"node", attached->get_deep_value()}}));

    // The detached map stays its own: editing it changes nothing in the document.
    ASSERT_TRUE(fields.insert("title", VornValue::from_str("other")).has_value());
    EXPECT_EQ(attached->as_map()->get("title")->as_value()->as_string(), "t");
}

// For a kind this code does not know, there is no content to copy. Placing it records the single
// op that creates the container, keeps the type number 9, and reads as null.
TEST(Attaching, AnUnknownKindAttachesAsAnEmptyUnknownContainer) {
    const VornDoc doc = auto_doc();
    const Handler unknown =
        Handler::new_attached(ContainerID::new_root("u", ContainerType::unknown(9)), doc);
    EXPECT_EQ(debug(unknown), "Unknown(UnknownHandler)");
    const Result<Handler, VornError> placed = get_map(doc, "m").insert_container("x", unknown);
    ASSERT_TRUE(placed.has_value());
    EXPECT_EQ(placed->kind(), Handler::Kind::Unknown);
    EXPECT_EQ(placed->id(), ContainerID::normal(doc.peer_id(), 0, ContainerType::unknown(9)));
    EXPECT_EQ(placed->get_deep_value(), VornValue::null());
    EXPECT_EQ(doc.pending_txn_len(), 1u);
}

}  // namespace
}  // namespace vorn
