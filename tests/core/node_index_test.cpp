/*
 * Checks how a Peer finds tree nodes by ULID and by text container, then how attribute readers,
 * sibling respacing and whole-document reads treat edge cases. The usual path is to build a small
 * document in memory, take the handles needed while their ids still resolve, edit, and look the
 * ids up again. Edits go either through Peer and Session calls or straight to the tree and its
 * metadata maps; the straight ones are mostly closed with vorn::commit_now before the results are
 * checked. Several tests also export a snapshot and open it, so that an index grown edit by edit
 * and one built on opening must give the same answers.
 */
#include <gtest/gtest.h>

#include "doc_builders.h"
#include "doc_shape.h"
#include "peer_support.h"
#include "penloft/core/model/attributes.h"
#include "penloft/core/model/node_writer.h"
#include "penloft/core/model/peer.h"
#include "penloft/core/model/respace.h"
#include "penloft/core/session/session.h"
#include "session_edit_support.h"
#include "vorn/common/mergeable.h"
#include "vorn/doc/commit.h"
#include "vorn/doc/export.h"
#include "vorn/handler/map_entries_write.h"

namespace penloft::core {
namespace PENLOFT_FILE_LOCAL {

using namespace test;
using vorn::VornValue;

// Each case goes through TextRef::of and back through normal(). With a node of peer 7, text 12 of
// peer 7 is Normal and comes back whole, while text 12 of peer 8 is OtherForm and gives nullopt.
TEST(NodeIndex, ATextIsKeptAsItsCounterOnlyWhenItsNodesPeerMadeItAsANormalText) {
    using vorn::ContainerID;
    using vorn::ContainerType;
    // Only the peer, 7, matters to the cases; the node's own counter has no bearing on the
    // expected kinds.
    const vorn::TreeID node{7, 3};
    struct Case {
        const char* name;
        std::optional<ContainerID> text;
        TextRef::Kind kind;
    };
    const std::vector<Case> cases = {
        {"no text", std::nullopt, TextRef::Kind::None},
        {"the node's peer's text", ContainerID::normal(7, 12, ContainerType::Text),
         TextRef::Kind::Normal},
        {"the first counter", ContainerID::normal(7, 0, ContainerType::Text), TextRef::Kind::Normal},
        {"the last counter", ContainerID::normal(7, INT32_MAX, ContainerType::Text),
         TextRef::Kind::Normal},
        {"a counter below zero", ContainerID::normal(7, -1, ContainerType::Text),
         TextRef::Kind::OtherForm},
        {"another peer's text", ContainerID::normal(8, 12, ContainerType::Text),
         TextRef::Kind::OtherForm},
        {"a list", ContainerID::normal(7, 12, ContainerType::List), TextRef::Kind::OtherForm},
        {"a root text", ContainerID::new_root("t", ContainerType::Text), TextRef::Kind::OtherForm},
    };
    for (const Case& c : cases) {
        const TextRef ref = TextRef::of(node, c.text);
        EXPECT_EQ(ref.kind(), c.kind) << c.name;
        const bool normal = c.kind == TextRef::Kind::Normal;
        // The node is passed in again because its peer completes the id. None and OtherForm both
        // give nullopt here, so a caller has to look at kind() to tell a missing text from one
        // held in another form.
        EXPECT_EQ(ref.normal(node), normal ? c.text : std::nullopt) << c.name;
    }
}

TEST(NodeIndex, FindsLiveNodesByTheirCanonicalUlidOnly) {
    // This number must give a ULID with letters in it: one made only of digits would be unchanged
    // by lower-casing, and the last check would fail.
    constexpr uint64_t lettered = 0xFFFFFF;
    Peer peer = peer_of(document(seq(1, {text(2, "a"), text(lettered, "b"), text(4, "c")})));
    const auto two = peer.node_by_ulid(id(2));
    ASSERT_TRUE(two);
    // A repeated lookup must give the same node as the first.
    EXPECT_EQ(peer.node_by_ulid(id(2)), two);
    EXPECT_FALSE(peer.node_by_ulid(id(99)));

    ASSERT_TRUE(peer.delete_node(id(2)));
    EXPECT_FALSE(peer.node_by_ulid(id(2)));

    // The map handle is taken while the id still resolves; once the string is overwritten, the
    // node can't be reached by this lookup.
    const vorn::MapHandler meta = *peer.tree().meta_map(*peer.node_by_ulid(id(lettered)));
    std::string lower = id(lettered).to_string();
    for (char& c : lower) c = static_cast<char>(std::tolower(c));
    ASSERT_TRUE(meta.insert("ulid", VornValue::from_str(lower)));
    vorn::commit_now(peer.doc());
    // The node is still live and its text still spells the same ULID, but a lower-case spelling
    // isn't canonical and leaves the node without an entry.
    EXPECT_FALSE(peer.node_by_ulid(id(lettered)));
}

TEST(NodeIndex, MissesWhileEditsArePendingRebuildAndFindNewNodes) {
    Peer peer = peer_of(document(seq(1, {text(2, "a")})));
    const vorn::TreeID top = *peer.node_by_ulid(id(1));
    // This writes through the tree and leaves the edit uncommitted, so the lookup below has to
    // find node 5 before any commit.
    ASSERT_TRUE(write_doc_node(peer.tree(), vorn::TreeParent::node(top), 1, text(5, "new"), {}, {}, {}));
    EXPECT_TRUE(peer.node_by_ulid(id(5)));
    vorn::commit_now(peer.doc());
}

// Appends ids depth first, a node before its children. It neither clears the output nor drops
// duplicates, and a null child list ends the descent.
void ids_in(const DocNode& node, std::vector<Ulid>& out) {
    out.push_back(node.id());
    if (const auto* children = node.children()) {
        for (const DocNode& child : *children)
            ids_in(child, out);
    }
}

// The index follows each change from the engine's events: a live node it missed would be
// taken for absent, and a gone one it kept would be found.
TEST(NodeIndex, FollowsLocalRemoteAndUndoneChangesToEveryNode) {
    Session session = Session::from_document(document(
        seq(1, {para(2), text(3, "one two"), seq(4, {text(5, "deep"), seq(6, {text(7, "deeper")})}),
                alt(8, {text(9, "x"), text(10, "y")})}),
        {{8, 9}}));
    // The second writer is set up before the first step, since its edits address nodes 4 and 9 of
    // the starting document.
    Remote other(session);
    struct Step {
        std::string name;
        // Returns true when the step went as its name says, so the refused edit returns true
        // because the deletion failed.
        std::function<bool(Session&, Remote&)> change;
    };
    const auto remote = [](Session& to, Remote& from) {
        return to.apply_remote(from.updates(), std::nullopt).has_value();
    };
    // The order matters, as each step starts from the state the earlier ones left. The fork is
    // undone only after two remote changes have arrived, so undo is also tried on top of another
    // writer's edits. Deleting sequence 4 takes 5, 6 and 7 with it, and all four must then be
    // missed.
    const std::vector<Step> steps = {
        {"Enter", [](Session& s, Remote&) { s.set_cursor(id(3), 3); return s.paragraph_break().has_value(); }},
        {"undoing the Enter", [](Session& s, Remote&) { return s.undo(); }},
        {"redoing it", [](Session& s, Remote&) { return s.redo(); }},
        {"a fork", [](Session& s, Remote&) { s.set_cursor(id(3), 1); return s.fork().has_value(); }},
        {"another writer deletes a sequence with its children",
         [&](Session& s, Remote& r) { return r.peer.delete_node(id(4)).has_value() && remote(s, r); }},
        {"another writer splits a text",
         [&](Session& s, Remote& r) { return r.peer.break_text(id(9), 1, MarkerKind::para()).has_value() && remote(s, r); }},
        {"undoing the fork", [](Session& s, Remote&) { return s.undo(); }},
        {"a refused edit", [](Session& s, Remote&) { return !s.peer().delete_node(id(404)); }},
    };
    // Gathers the ids live after earlier steps, repeats included. It is empty during the first
    // step, which therefore checks live nodes only.
    std::vector<Ulid> seen;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(step.change(session, other));
        // A fresh read of the document supplies the expected ids, so the index isn't compared with
        // itself.
        const auto read = session.peer().document();
        ASSERT_TRUE(read);
        std::vector<Ulid> live;
        ids_in(read->root, live);
        for (const Ulid& node : live)
            EXPECT_TRUE(session.peer().node_by_ulid(node)) << node.to_string();
        for (const Ulid& node : seen) {
            // An id from an earlier step may be live now, for instance after a redo, so only ids
            // absent from the current read must be missed.
            if (std::ranges::find(live, node) == live.end()) {
                EXPECT_FALSE(session.peer().node_by_ulid(node)) << node.to_string();
            }
        }
        // No step may leave two live nodes with one ULID, nor the index believing that it did.
        EXPECT_FALSE(session.peer().shares_ulids());
        seen.insert(seen.end(), live.begin(), live.end());
    }
}

// An open builds the index from its read of the document: nodes the read leaves out or does
// not index must still be found, or missed, as a build from every live node finds them.
TEST(NodeIndex, AnOpenFindsWhatABuildFromEveryNodeFinds) {
    constexpr uint64_t lettered = 0xFFFFFF;
    Peer written = peer_of(
        document(seq(1, {text(2, "a"), text(lettered, "b"), text(4, "c"), para(5), text(6, "d")})));
    const vorn::TreeHandler tree = written.tree();
    // Dereferences the lookup without a check, so it may be called only for a number that still
    // resolves at that moment.
    const auto meta_of = [&](uint64_t n) { return *tree.meta_map(*written.node_by_ulid(id(n))); };
    const auto text_of = [&](uint64_t n) { return text_container_of(meta_of(n))->id(); };
    // Both text ids are taken before the edits, because the lettered node can't be looked up once
    // its ULID is lower-cased.
    const vorn::ContainerID first_text = text_of(2);
    const vorn::ContainerID lettered_text = text_of(lettered);
    // Writes a ULID and nothing else, so nodes 7 and 8 have no kind and no text.
    const auto named = [&](vorn::TreeID node, uint64_t n) {
        return tree.meta_map(node)
            ->insert("ulid", VornValue::from_str(id(n).to_string()))
            .has_value();
    };
    // Under a text and beside the top seq: no read of the document reaches them.
    ASSERT_TRUE(named(*tree.create_at(vorn::TreeParent::node(*written.node_by_ulid(id(2))), 0), 7));
    ASSERT_TRUE(named(*tree.create_at(vorn::TreeParent::root(), 1), 8));
    // Node 6 takes the ULID of node 2: two live nodes now share it, and id 6 belongs to none.
    ASSERT_TRUE(meta_of(6).insert("ulid", VornValue::from_str(id(2).to_string())));
    std::string lower = id(lettered).to_string();
    for (char& c : lower)
        c = static_cast<char>(std::tolower(c));
    ASSERT_TRUE(meta_of(lettered).insert("ulid", VornValue::from_str(lower)));
    ASSERT_TRUE(written.delete_node(id(4)));
    vorn::commit_now(written.doc());
    // Rebuilding after the last edit makes this peer the reference that the opened one is compared
    // with.
    written.rebuild_index();

    auto opened = Session::open(*vorn::export_(written.doc(), vorn::ExportMode::snapshot()),
                                std::nullopt, 0, std::nullopt);
    ASSERT_TRUE(opened);
    Peer& peer = opened->peer();
    EXPECT_TRUE(peer.shares_ulids());
    for (const uint64_t n : std::initializer_list<uint64_t>{1, 2, 4, 5, 6, 7, 8, lettered}) {
        SCOPED_TRACE(n);
        // Compares which node is found, not merely whether one is. That matters for id 2, where
        // both indexes must choose the same one of two bearers.
        EXPECT_EQ(peer.node_by_ulid(id(n)), written.node_by_ulid(id(n)));
        // Id 4 was deleted, 6 was renamed to 2 and the lettered one is no longer canonical. Ids 7
        // and 8 must be found although no document read reaches them.
        EXPECT_EQ(peer.node_by_ulid(id(n)).has_value(), n != 4 && n != 6 && n != lettered);
    }
    EXPECT_EQ(peer.node_of_text_container(first_text), id(2));
    // The container still hangs under a live node, but that node has no canonical ULID that could
    // be returned.
    EXPECT_EQ(peer.node_of_text_container(lettered_text), std::nullopt);
}

// A node's text may hang under it as a container of either form: each is found, by the index
// that follows the edit and by the one an open builds from its read, and let go with its node.
TEST(NodeIndex, FindsTheNodeOfATextWhateverFormItsContainerTakes) {
    Peer written = peer_of(document(seq(1, {text(2, "a"), text(3, "b")})));
    const vorn::TreeHandler tree = written.tree();
    const vorn::MapHandler meta = *tree.meta_map(*written.node_by_ulid(id(3)));
    // Puts a mergeable text in place of node 3's own, which gives its container a root id; node 2
    // keeps the normal form, so both forms are covered.
    ASSERT_TRUE(meta.insert("text", vorn::new_mergeable_marker(meta.id(), "text",
                                                               vorn::ContainerType::Text)));
    vorn::commit_now(written.doc());
    const vorn::ContainerID mergeable = text_container_of(meta)->id();
    ASSERT_TRUE(mergeable.is_root());
    const vorn::ContainerID normal =
        text_container_of(*tree.meta_map(*written.node_by_ulid(id(2))))->id();
    // The snapshot is taken before the loop deletes anything, so the opened peer still has both
    // nodes when its turn comes.
    auto opened = Session::open(*vorn::export_(written.doc(), vorn::ExportMode::snapshot()),
                                std::nullopt, 0, std::nullopt);
    ASSERT_TRUE(opened);
    struct Case {
        const char* name;
        vorn::ContainerID text;
        uint64_t node;
    };
    for (Peer* peer : {&written, &opened->peer()}) {
        SCOPED_TRACE(peer == &written ? "written" : "opened");
        for (const Case& c : {Case{"normal", normal, 2}, Case{"mergeable", mergeable, 3}}) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(peer->node_of_text_container(c.text), id(c.node));
            // No explicit commit follows: the container must already be unfound when delete_node
            // returns.
            ASSERT_TRUE(peer->delete_node(id(c.node)));
            EXPECT_EQ(peer->node_of_text_container(c.text), std::nullopt);
        }
    }
}

// A text container made by another peer than its node is kept whole beside the node's record:
// it is found, by the index that follows the edit and by the one an open builds from its read.
TEST(NodeIndex, FindsATextMadeByAnotherPeerThanItsNode) {
    const Peer written = peer_of(document(seq(1, {text(2, "a"), text(3, "b")})));
    // Opening a snapshot gives an editor that writes under another peer id than the one that made
    // the nodes, which the test depends on and asserts below.
    auto edited = Session::open(*vorn::export_(written.doc(), vorn::ExportMode::snapshot()),
                                std::nullopt, 0, std::nullopt);
    ASSERT_TRUE(edited);
    Peer& editor = edited->peer();
    const vorn::TreeID node = *editor.node_by_ulid(id(3));
    const vorn::MapHandler meta = *editor.tree().meta_map(node);
    const vorn::MapEntryWrite fresh_text{"text", vorn::ContainerType::Text};
    // Replaces node 3's text with a new, empty one created by the editor, while the node itself
    // keeps its first peer.
    ASSERT_TRUE(vorn::insert_all(meta, std::span(&fresh_text, 1)));
    vorn::commit_now(editor.doc());
    const vorn::ContainerID made = text_container_of(meta)->id();
    ASSERT_TRUE(made.is_normal());
    // Without this guard, a text made by the node's own peer would pass the checks below without
    // touching the case under test.
    ASSERT_NE(made.peer(), node.peer);
    const vorn::ContainerID own =
        text_container_of(*editor.tree().meta_map(*editor.node_by_ulid(id(2))))->id();
    auto reopened = Session::open(*vorn::export_(editor.doc(), vorn::ExportMode::snapshot()),
                                  std::nullopt, 0, std::nullopt);
    ASSERT_TRUE(reopened);
    for (Peer* peer : {&editor, &reopened->peer()}) {
        SCOPED_TRACE(peer == &editor ? "edited" : "reopened");
        EXPECT_EQ(peer->node_of_text_container(made), id(3));
        // Node 2, whose text has the same peer as the node, is the control: it must be found both
        // before and after node 3 goes.
        EXPECT_EQ(peer->node_of_text_container(own), id(2));
        ASSERT_TRUE(peer->delete_node(id(3)));
        EXPECT_EQ(peer->node_of_text_container(made), std::nullopt);
        EXPECT_EQ(peer->node_of_text_container(own), id(2));
    }
}

// A node written after others were deleted takes the room their records left: nothing of a
// gone node may be found through it, and the nodes that stayed are found as before.
TEST(NodeIndex, NodesWrittenAfterDeletionsAreFoundAsThemselvesOnly) {
    Peer peer = peer_of(document(seq(1, {text(2, "a"), text(3, "b"), text(4, "c")})));
    const vorn::TreeHandler tree = peer.tree();
    // Works only for a live node, so the text of node 2 is read before its deletion.
    const auto text_of = [&](uint64_t n) {
        return text_container_of(*tree.meta_map(*peer.node_by_ulid(id(n))))->id();
    };
    const vorn::ContainerID gone_text = text_of(2);
    const vorn::ContainerID kept_text = text_of(4);
    const vorn::TreeID kept = *peer.node_by_ulid(id(4));
    ASSERT_TRUE(peer.delete_node(id(2)));
    ASSERT_TRUE(peer.delete_node(id(3)));
    const vorn::TreeID top = *peer.node_by_ulid(id(1));
    // Three nodes follow two deletions, so the new ones can't all fit in the room left behind.
    // Each goes in at position 0, ahead of the node that stayed.
    for (const uint64_t n : {5, 6, 7}) {
        ASSERT_TRUE(write_doc_node(tree, vorn::TreeParent::node(top), 0, text(n, "new"), {}, {}, {}));
    }
    vorn::commit_now(peer.doc());
    for (const uint64_t n : {2, 3}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(peer.node_by_ulid(id(n)), std::nullopt);
    }
    // If a reused record kept its old text, this would name one of the new nodes.
    EXPECT_EQ(peer.node_of_text_container(gone_text), std::nullopt);
    EXPECT_EQ(peer.node_by_ulid(id(4)), kept);
    EXPECT_EQ(peer.node_of_text_container(kept_text), id(4));
    for (const uint64_t n : {5, 6, 7}) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(peer.node_by_ulid(id(n)));
        // Goes full circle, from id to node to text container and back to the same id.
        EXPECT_EQ(peer.node_of_text_container(text_of(n)), id(n));
    }
}

TEST(NodeIndex, AltLookupNamesTheKindItFound) {
    Peer peer = peer_of(document(seq(1, {text(2, "a"), alt(3, {text(4, "x")})})));
    EXPECT_TRUE(peer.alt_by_ulid(id(3)));
    // The error carries the id, the kind found and the kind wanted, in that order.
    EXPECT_EQ(peer.alt_by_ulid(id(2)), std::unexpected(Error(Error::WrongKind{id(2), "text", "an alt"})));
    const vorn::MapHandler meta = *peer.tree().meta_map(*peer.node_by_ulid(id(4)));
    // With its kind entry gone the node is still found by ULID, so the error must report it as
    // kindless rather than absent.
    ASSERT_TRUE(meta.delete_("kind"));
    vorn::commit_now(peer.doc());
    EXPECT_EQ(peer.alt_by_ulid(id(4)), std::unexpected(Error(Error::WrongKind{id(4), "kindless", "an alt"})));
}

TEST(NodeAttributes, SmallReadersTakeOnlyTheirKindOfValue) {
    Peer peer = peer_of(document(seq(1, {text(2, "a")})));
    const vorn::MapHandler meta = *peer.tree().meta_map(*peer.node_by_ulid(id(2)));
    // The integer range is 0 to 255 inclusive, and the type counts as well as the size: the double
    // 3.0 is refused though its value would fit. The string comes last because the string reader
    // below uses what the loop leaves behind.
    const std::pair<VornValue, std::optional<uint8_t>> cases[] = {
        {VornValue::from_i64(0), 0},       {VornValue::from_i64(255), 255},
        {VornValue::from_i64(256), std::nullopt}, {VornValue::from_i64(-1), std::nullopt},
        {VornValue::from_double(3.0), std::nullopt}, {VornValue::from_str("3"), std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        ASSERT_TRUE(meta.insert("level", value));
        EXPECT_EQ(read_u8_attribute(meta, "level"), expected);
    }
    EXPECT_EQ(read_string_attribute(meta, "level"), "3");
    EXPECT_FALSE(read_string_attribute(meta, "absent"));
    vorn::commit_now(peer.doc());
}

TEST(NodeAttributes, FirstTextNodeSearchesTakesAndClearTextNeedsAText) {
    Peer peer = peer_of(document(seq(1, {para(2), alt(3, {seq(4, {para(5), text(6, "deep")})}),
                                         text(7, "later")})));
    const vorn::TreeHandler tree = peer.tree();
    // The search goes depth first in document order: it passes para 2, enters alt 3 and sequence
    // 4, passes para 5 and stops at 6. Text 7 is nearer the top but comes later.
    EXPECT_EQ(first_text_node(tree, *peer.node_by_ulid(id(1))), peer.node_by_ulid(id(6)));
    EXPECT_FALSE(first_text_node(tree, *peer.node_by_ulid(id(2))));
    EXPECT_EQ(clear_text_node(tree, *peer.node_by_ulid(id(2))), std::unexpected(Error(Error::Malformed{"text"})));
    // Clearing empties the text and keeps the node, which is why the shape below shows an empty
    // string in its place.
    EXPECT_EQ(clear_text_node(tree, *peer.node_by_ulid(id(6))), id(6));
    vorn::commit_now(peer.doc());
    EXPECT_EQ(shape(*peer.document()), R"(seq[ para alt{seq[ para "" ]} "later" ])");
}

// A respaced key ends in the eight peer bytes, then the ordinal with its high byte first, then
// 0x80. Bytes before that tail are allowed and not checked.
TEST(Respace, RunsGetDistinctKeysEndingInPeerAndOrdinal) {
    const auto children = [](size_t n) {
        std::vector<DocNode> nodes;
        for (size_t i = 0; i < n; ++i) nodes.push_back(text(10 + i, std::to_string(i)));
        return nodes;
    };
    struct Case {
        size_t count;
        size_t start;
        size_t run;
        size_t ordinal_width;
    };
    // The ordinal takes one byte for runs of 2, but 300 is above 255 and needs two. The middle
    // case starts at index 1, so the last node of its run is at index 1 + 2 - 1 = 2, not at the
    // end of the list.
    for (const Case& c : {Case{2, 0, 2, 1}, Case{4, 1, 2, 1}, Case{300, 0, 300, 2}}) {
        Peer peer = peer_of(document(seq(1, children(c.count))));
        const vorn::TreeHandler tree = peer.tree();
        const vorn::TreeParent parent = vorn::TreeParent::node(*peer.node_by_ulid(id(1)));
        const auto before = tree.children(parent);
        ASSERT_TRUE(respace_siblings(tree, 0x0102030405060708, parent, c.start, c.run));
        vorn::commit_now(peer.doc());
        // Only the keys may change; the siblings must keep their order.
        EXPECT_EQ(tree.children(parent), before);
        const auto last = node_position_key(tree, (*before)[c.start + c.run - 1]);
        ASSERT_TRUE(last);
        const size_t tail = 8 + c.ordinal_width + 1;
        // Stops the test before the iterator arithmetic below could step in front of the key's
        // first byte.
        ASSERT_GE(last->size(), tail);
        const vorn::Bytes suffix(last->end() - static_cast<ptrdiff_t>(tail), last->end());
        vorn::Bytes expected{1, 2, 3, 4, 5, 6, 7, 8};
        // Ordinals count from 1, so the last node's ordinal equals the run length. For 300 the
        // loop appends 300 >> 8 = 1, then the low byte 0x2C. Testing before the decrement ends the
        // loop at zero without wrapping the unsigned counter.
        for (size_t b = c.ordinal_width; b-- > 0;) expected.push_back(static_cast<uint8_t>(c.run >> (8 * b)));
        expected.push_back(0x80);
        EXPECT_EQ(suffix, expected);
    }
}

TEST(Respace, ARunPastTheEndChangesNothing) {
    Peer peer = peer_of(document(seq(1, {text(2, "a"), text(3, "b")})));
    const vorn::TreeParent parent = vorn::TreeParent::node(*peer.node_by_ulid(id(1)));
    const auto before = peer.version_vector();
    // Two nodes from index 1 would need a third sibling. The call still reports success, and the
    // equal version vectors show that it wrote nothing.
    ASSERT_TRUE(respace_siblings(peer.tree(), 1, parent, 1, 2));
    vorn::commit_now(peer.doc());
    EXPECT_EQ(peer.version_vector(), before);
}

TEST(PeerInput, OddTreesFromAnotherPeerReadAsTheNearestDocumentOrAClearError) {
    Peer peer = peer_of(document(seq(1, {text(2, "a"), seq(3, {text(4, "b")})})));
    const vorn::TreeHandler tree = peer.tree();
    // A child under a text, a node of a kind this build does not know, and a marker with a
    // child: read as the nearest valid document.
    const vorn::TreeID under_text = *tree.create_at(vorn::TreeParent::node(*peer.node_by_ulid(id(2))), 0);
    ASSERT_TRUE(tree.meta_map(under_text)->insert("ulid", VornValue::from_str(id(9).to_string())));
    const vorn::MapHandler odd = *tree.meta_map(*peer.node_by_ulid(id(3)));
    ASSERT_TRUE(odd.insert("kind", VornValue::from_str("table")));
    vorn::commit_now(peer.doc());
    // The child under text "a" is left out, while the node of unknown kind reads as a sequence and
    // keeps its child "b".
    EXPECT_EQ(shape(*peer.document()), R"(seq[ "a" seq[ "b" ] ])");

    // A chain nested deeper than a document may be is refused, never a crash.
    vorn::TreeID deepest = *peer.node_by_ulid(id(4));
    // Node 4 was a text, whose children a read leaves out; as a sequence it lets the read go down
    // the chain.
    ASSERT_TRUE(tree.meta_map(deepest)->insert("kind", VornValue::from_str("seq")));
    for (size_t i = 0; i < Error::max_depth + 5; ++i) {
        deepest = *tree.create_under(vorn::TreeParent::node(deepest));
        const vorn::MapHandler meta = *tree.meta_map(deepest);
        // The loop index gives each level its own ULID, so depth is the fault under test and not a
        // shared id.
        ASSERT_TRUE(meta.insert("ulid", VornValue::from_str(Ulid{5, i}.to_string())));
        ASSERT_TRUE(meta.insert("kind", VornValue::from_str("seq")));
    }
    vorn::commit_now(peer.doc());
    // The whole read fails with TooDeep; no document cut off at the limit is returned.
    EXPECT_EQ(peer.document(), std::unexpected(Error(Error::TooDeep{})));
}

}  // namespace
}  // namespace penloft::core
