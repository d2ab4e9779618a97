// Tree handler, attached and detached: position keys of creates and moves, the order moves
// leave, refusals with their exact texts, reads of deleted nodes, events through commits,
// copying a tree into a document, and the key-based steps of diff replay.
#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_import_test_support.h"
#include "doc_test_support.h"
#include "vorn/common/debug.h"
#include "vorn/common/tree_op.h"
#include "vorn/doc/document_record.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace doc_test;

using KeyBytes = std::vector<uint8_t>;

// Copies the key into a plain vector, so that the tables below can spell expected keys as byte
// lists and a mismatch prints the bytes.
KeyBytes bytes_of(const FractionalIndex& key) {
    return KeyBytes(key.as_bytes().begin(), key.as_bytes().end());
}

// Gives an empty vector for a node without a position. The keys the tests expect hold at least one
// byte, so a missing key fails the comparison instead of dereferencing an empty optional.
KeyBytes key_of(const TreeHandler& tree, TreeID node) {
    const std::optional<FractionalIndex> key = tree.get_position(node);
    if (!key) return {};
    return bytes_of(*key);
}

// Reads the id counter the open transaction would hand out next. Two readings around a call show
// how many ops the call recorded. The guard from lock() is a temporary, released before the
// function returns.
Counter next_counter(const VornDoc& doc) {
    return (*doc->txn->lock())->next_counter();
}

// The tree diff the last commit reported for `tree`, in its debug form.
std::string committed_tree_diff(const EventLog& log, const ContainerID& tree) {
    // Only the newest event is searched, and back() needs one to exist: make the EventLog before
    // the edits and commit them before calling this.
    for (const ContainerChange& change : log.events.back().changes) {
        if (change.container == tree) return debug(std::get<TreeDiff>(change.diff));
    }
    // A text rather than a failure here, so the caller's EXPECT_EQ fails and shows it beside the
    // expected diff.
    return "no tree change";
}

// Wraps a tree error in the general error type that the handler's calls return, so that a test
// compares whole errors, with the ids and indexes they carry.
VornError tree_err(VornTreeError error) {
    return VornError(std::move(error));
}

// Unwraps the id of a create that should succeed. A fatal assertion needs a function returning
// void, so a refusal is recorded as a plain failure and the test goes on with a default id.
TreeID must(Result<TreeID, VornError> result) {
    if (!result) ADD_FAILURE() << result.error().message();
    return result.value_or(TreeID{});
}

// Keys sort byte by byte. In "between two" the neighbours are 80 and 81 80, and the third create
// takes 81 7F 80, which sorts above the first because 81 > 80 and below the second because 7F <
// 80. Neither neighbour's key changes.
TEST(TreeKeys, CreatesTakeKeysFromTheirNeighbours) {
    struct Case {
        const char* name;
        std::vector<size_t> create_at;  // indexes under the top level, in turn
        std::vector<KeyBytes> keys;     // the children's keys in order
    };
    const Case cases[] = {
        {"first node", {0}, {{0x80}}},
        {"each before the first", {0, 0, 0}, {{0x7E, 0x80}, {0x7F, 0x80}, {0x80}}},
        {"after the last", {0, 1}, {{0x80}, {0x81, 0x80}}},
        {"between two", {0, 1, 1}, {{0x80}, {0x81, 0x7F, 0x80}, {0x81, 0x80}}},
        {"three appended", {0, 1, 2, 3}, {{0x80}, {0x81, 0x80}, {0x82, 0x80}, {0x83, 0x80}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh document for each case, so that the keys come from that case's creates alone.
        const VornDoc doc = auto_doc();
        const TreeHandler tree = get_tree(doc, "t");
        for (const size_t index : c.create_at)
            must(tree.create_at(TreeParent::root(), index));
        // value() relies on the case having created at least one node: a parent that has had no
        // children lists as nullopt, not as an empty vector.
        const std::vector<TreeID> order = tree.children(TreeParent::root()).value();
        std::vector<KeyBytes> keys;
        for (const TreeID node : order)
            keys.push_back(key_of(tree, node));
        EXPECT_EQ(keys, c.keys);
    }
}

TEST(TreeKeys, ANewNodeTakesTheTransactionsNextId) {
    const VornDoc doc = auto_doc();
    const TreeHandler tree = get_tree(doc, "t");
    EXPECT_EQ(tree.children(TreeParent::root()), std::nullopt);
    EXPECT_EQ(tree.children_num(TreeParent::root()), std::nullopt);
    // The id has to be read before the create, which takes that counter. Asking for next_tree_id()
    // does not use it up, as the create on the line after it still gets the same id.
    const TreeID expected{doc.peer_id(), next_counter(doc)};
    EXPECT_EQ(tree.next_tree_id(), expected);
    EXPECT_EQ(must(tree.create_at(TreeParent::root(), 0)), expected);
    EXPECT_EQ(tree.children(TreeParent::root()), std::vector{expected});
    EXPECT_EQ(tree.children_num(TreeParent::root()), 1u);
    // A default FractionalIndex is the key of a first child, the single byte 80 of the table
    // above.
    EXPECT_EQ(tree.get_position(expected), FractionalIndex());
}

// Creates `count` nodes at `index` of the top level one by one, the middle one first, then
// each half likewise.
void create_middle_first(const TreeHandler& tree, size_t index, size_t count) {
    // Ends the recursion for an empty half. A count of 0 from the start therefore creates nothing,
    // as the "none" case needs.
    if (count == 0) return;
    const size_t left = count / 2;
    must(tree.create_at(TreeParent::root(), index));
    // The left half must go in before the right one, whose index counts on it. With index 2 and
    // count 7, left is 3: the middle goes in at 2, the left half pushes it to 5, and the right
    // half starts at 2 + 3 + 1 = 6.
    create_middle_first(tree, index, left);
    create_middle_first(tree, index + left + 1, count - left - 1);
}

std::vector<KeyBytes> top_keys(const TreeHandler& tree) {
    std::vector<KeyBytes> keys;
    for (const TreeID node : tree.children(TreeParent::root()).value_or(std::vector<TreeID>{}))
        keys.push_back(key_of(tree, node));
    return keys;
}

// Builds the same top level in two documents, node by node in one and with create_children in the
// other. Only keys are compared between them, as the ids run differently: the single creates
// number the middle node first, while the run numbers its nodes from left to right.
TEST(TreeKeys, ARunOfChildrenTakesTheKeysOfCreatingThemMiddleFirst) {
    struct Case {
        const char* name;
        size_t before;  // top-level nodes appended first
        uint8_t jitter;
        size_t index;
        size_t count;
    };
    const Case cases[] = {
        {"into an empty tree", 0, 0, 0, 1000},
        {"before the first", 3, 0, 0, 7},
        {"between two", 3, 0, 2, 64},
        {"after the last", 3, 0, 3, 5},
        {"with jitter", 2, 3, 1, 33},
        {"none", 2, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VornDoc one_by_one = auto_doc();
        const VornDoc at_once = auto_doc();
        const TreeHandler expected = get_tree(one_by_one, "t");
        const TreeHandler tree = get_tree(at_once, "t");
        for (const TreeHandler* t : {&expected, &tree}) {
            // Set before the first create, so that both trees draw random bytes from the start.
            // With jitter 3 the keys agree only if the run draws its bytes in the same order as
            // the single creates.
            t->enable_fractional_index(c.jitter);
            for (size_t i = 0; i < c.before; ++i)
                must(t->create_under(TreeParent::root()));
        }
        create_middle_first(expected, c.index, c.count);
        // Read after the leading nodes are in and before the run, so this is the counter of the
        // run's first node.
        const Counter first = next_counter(at_once);
        const auto created = tree.create_children(TreeParent::root(), c.index, c.count);
        ASSERT_TRUE(created.has_value()) << created.error().message();
        EXPECT_EQ(top_keys(tree), top_keys(expected));
        // In order, with the transaction's next ids, one op each.
        std::vector<TreeID> ids;
        for (size_t i = 0; i < c.count; ++i)
            ids.push_back(TreeID{at_once.peer_id(), first + static_cast<Counter>(i)});
        EXPECT_EQ(*created, ids);
        const std::vector<TreeID> children = tree.children(TreeParent::root()).value();
        // The run must sit in one piece from c.index on: with index 2 and count 64, children 2 to
        // 65 are the new ids in order.
        EXPECT_TRUE(std::equal(ids.begin(), ids.end(),
                               children.begin() + static_cast<std::ptrdiff_t>(c.index)));
        // A run of 0 must leave the counter where it was.
        EXPECT_EQ(next_counter(at_once), first + static_cast<Counter>(c.count));
        // Replayed from the history alone, each node's op places it where the run did.
        const VornDoc replayed = auto_doc();
        // Exporting from an empty version vector sends the whole history, so the second document
        // has to rebuild order and keys from the ops.
        ASSERT_TRUE(import(replayed, *export_(at_once, ExportMode::updates(VersionVector()))));
        const TreeHandler copy = get_tree(replayed, "t");
        EXPECT_EQ(copy.children(TreeParent::root()), tree.children(TreeParent::root()));
        EXPECT_EQ(top_keys(copy), top_keys(tree));
    }
}

// Two children sharing one key, as two peers inserting at one spot leave them.
class EqualKeys : public ::testing::Test {
protected:
    // Writes the two creates straight into the transaction. Going through the handler would give
    // the second child a key of its own, and the tests need both to hold the default key.
    void SetUp() override {
        for (const TreeID node : {first, second}) {
            // The guard lives for one pass of the loop, so the transaction's lock is free again
            // before commit_with runs.
            auto slot = doc->txn->lock();
            // No parent in the op stands for the root, the parent that the event hint names.
            auto op = std::make_shared<const TreeOp>(
                TreeOp{TreeOp::Kind::Create, node, std::nullopt, FractionalIndex()});
            ASSERT_TRUE((*slot)
                            ->apply_local_op(*doc, tree_idx(), op,
                                             EventHint::Tree{TreeDiffItem{
                                                 node, TreeDiffAction::Create{TreeParent::root(), 0,
                                                                              FractionalIndex()}}})
                            .has_value());
        }
        // Committing here keeps these two creates out of the event that a test logs for its own
        // edits.
        commit_with(doc, CommitOptions{});
    }
    // The transaction addresses a container by its arena index rather than by its id, so the id is
    // turned into one here.
    ContainerIdx tree_idx() const { return doc->arena->register_container(tree.id()); }

    // Members are initialised in the order of their declaration, and the three below all read doc,
    // so it has to stay first.
    const VornDoc doc = auto_doc();
    const TreeHandler tree = get_tree(doc, "t");
    // The ids of the first two ops of a fresh document. SetUp has to apply the creates in this
    // order, or a node's id would differ from the id of the op that creates it.
    const TreeID first{doc.peer_id(), 0};
    const TreeID second{doc.peer_id(), 1};
};

// No key fits between two equal ones, so the create also has to give the right neighbour a new
// key. The first child keeps its key and serves as the lower bound for the fresh ones.
TEST_F(EqualKeys, CreatingBetweenThemRekeysTheRun) {
    ASSERT_EQ(tree.children(TreeParent::root()), (std::vector{first, second}));
    EventLog log(doc);
    const TreeID added = must(tree.create_at(TreeParent::root(), 1));
    commit_with(doc, CommitOptions{});

    // Two keys above the default one with no upper bound: one for the new node and one for the
    // second child.
    const auto fresh = FractionalIndex::generate_n_evenly(FractionalIndex(), std::nullopt, 2);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(tree.children(TreeParent::root()), (std::vector{first, added, second}));
    EXPECT_EQ(tree.get_position(added), (*fresh)[0]);
    EXPECT_EQ(tree.get_position(second), (*fresh)[1]);
    const TreeParent root = TreeParent::root();
    // The second child's move names index 2 as both its new and its old place. The added node has
    // already pushed it from 1 to 2 by then, so only its key changes.
    const TreeDiff expected{{
        {added, TreeDiffAction::Create{root, 1, (*fresh)[0]}},
        {second, TreeDiffAction::Move{root, 2, (*fresh)[1], root, 2}},
    }};
    EXPECT_EQ(committed_tree_diff(log, tree.id()), debug(expected));
}

TEST_F(EqualKeys, ARunOfChildrenBetweenThemRekeysTheRun) {
    const auto added = tree.create_children(TreeParent::root(), 1, 3);
    ASSERT_TRUE(added.has_value());
    const std::vector<TreeID> order = tree.children(TreeParent::root()).value();
    EXPECT_EQ(order, (std::vector{first, (*added)[0], (*added)[1], (*added)[2], second}));
    // Strictly rising keys show that no equal pair is left, neither inside the run nor at its two
    // ends.
    for (size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(*tree.get_position(order[i - 1]), *tree.get_position(order[i])) << i;
}

TEST_F(EqualKeys, MovingBetweenThemRekeysTheRun) {
    // The mover starts after both children, at index 2, so that moving it to index 1 has to
    // squeeze it between the equal keys.
    const TreeID mover = must(tree.create_at(TreeParent::root(), 2));
    ASSERT_TRUE(tree.move_to(mover, TreeParent::root(), 1).has_value());
    EXPECT_EQ(tree.children(TreeParent::root()), (std::vector{first, mover, second}));
    EXPECT_LT(*tree.get_position(first), *tree.get_position(mover));
    EXPECT_LT(*tree.get_position(mover), *tree.get_position(second));
}

// The handlers under test, attached to a fresh document or detached.
struct TreeUnderTest {
    const char* name;
    // Makes a new empty tree on each call, so that cases don't see each other's nodes.
    std::function<TreeHandler()> make;
};

// The attached form lets go of its VornDoc as soon as the handler is made, so these tests also
// count on a handler keeping its document's state alive.
const TreeUnderTest kForms[] = {
    {"attached", [] { return get_tree(auto_doc(), "t"); }},
    {"detached", [] { return TreeHandler::new_detached(); }},
};

// A run the engine takes at once hands back the maps it registered, not looked up again: each
// must be its node's own, in order, whether the run went in at once or one by one.
TEST(TreeCreates, EachChildOfARunComesWithItsOwnAttributeMap) {
    struct Case {
        // placeholder
        const char* name;
        size_t before;
        size_t count;
    };
    const Case cases[] = {
        {"at once into an empty parent", 0, 4},
        {"one by one after a child", 1, 3},
        {"a single child", 0, 1},
    };
    for (const TreeUnderTest& form : kForms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(form.name) + ", " + c.name);
            const TreeHandler tree = form.make();
            for (size_t i = 0; i < c.before; ++i)
                must(tree.create_under(TreeParent::root()));
            // The index equals the number of children already there, so the run is appended.
            const auto created = tree.create_children_with_meta(TreeParent::root(), c.before, c.count);
            ASSERT_TRUE(created.has_value()) << created.error().message();
            ASSERT_EQ(created->size(), c.count);
            const std::vector<TreeID> children = tree.children(TreeParent::root()).value();
            for (size_t i = 0; i < c.count; ++i) {
                const auto& [node, meta] = (*created)[i];
                // The children made beforehand come first in the listing, hence the offset.
                EXPECT_EQ(node, children[c.before + i]);
                EXPECT_EQ(meta.id(), tree.meta_map(node).value().id());
                // Every map gets a different number. Were two nodes handed the same map, the later
                // write would replace the earlier one and the loop below would read the wrong
                // number.
                ASSERT_TRUE(meta.insert("n", VornValue::from_i64(static_cast<int64_t>(i))));
            }
            // A loop of its own, since reading back only tells shared maps apart once the writes
            // are done. It looks the maps up through the tree instead of using the handlers that
            // came with the run.
            for (size_t i = 0; i < c.count; ++i) {
                const MapHandler meta = tree.meta_map((*created)[i].first).value();
                EXPECT_EQ(meta.get_value(),
                          VornValue::from_map({{"n", VornValue::from_i64(static_cast<int64_t>(i))}}));
            }
        }
    }
}

TEST(TreeErrors, ARefusedRunOfChildrenRecordsNothing) {
    for (const TreeUnderTest& form : kForms) {
        SCOPED_TRACE(form.name);
        const TreeHandler tree = form.make();
        must(tree.create_under(TreeParent::root()));
        // One child exists, so index 1 would append and 2 is out of range. The error carries the
        // length first and then the index: {1, 2}.
        const auto past_end = tree.create_children(TreeParent::root(), 2, 3);
        ASSERT_FALSE(past_end.has_value());
        EXPECT_EQ(past_end.error(), tree_err(VornTreeError::IndexOutOfBound{1, 2}));
        const auto unexist = tree.create_children(TreeParent::unexist(), 0, 3);
        ASSERT_FALSE(unexist.has_value());
        EXPECT_EQ(unexist.error(), tree_err(VornTreeError::InvalidParent{}));
        // Only the node made at the start remains, so neither refused run left some of its nodes
        // behind.
        EXPECT_EQ(tree.node_count(), 1u);
    }
}

// An index for move_to counts the siblings without the moved node. For "a to 2", taking a out
// leaves b, c, and index 2 is then the end, giving b, c, a. Likewise "a before c" gives b, a, c.
TEST(TreeMoves, SiblingOrderAfterEachMove) {
    enum class Op { To, ToEnd, Before, After };
    struct Case {
        const char* name;
        Op op;
        size_t target;  // 0 = a, 1 = b, 2 = c
        size_t other;   // index for To, sibling for Before and After
        // The expected order, again as indexes into a, b, c: {1, 2, 0} reads b, c, a.
        std::vector<size_t> order;
    };
    const Case cases[] = {
        {"a to 2", Op::To, 0, 2, {1, 2, 0}},
        {"a to its own index", Op::To, 0, 0, {0, 1, 2}},
        {"c to 0", Op::To, 2, 0, {2, 0, 1}},
        {"a to the end", Op::ToEnd, 0, 0, {1, 2, 0}},
        {"c to the end", Op::ToEnd, 2, 0, {0, 1, 2}},
        {"c before a", Op::Before, 2, 0, {2, 0, 1}},
        {"a before c", Op::Before, 0, 2, {1, 0, 2}},
        {"a before b", Op::Before, 0, 1, {0, 1, 2}},
        {"a before itself", Op::Before, 0, 0, {0, 1, 2}},
        {"a after c", Op::After, 0, 2, {1, 2, 0}},
        {"c after a", Op::After, 2, 0, {0, 2, 1}},
        {"b after a", Op::After, 1, 0, {0, 1, 2}},
        {"b after itself", Op::After, 1, 1, {0, 1, 2}},
    };
    for (const TreeUnderTest& form : kForms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(form.name) + ": " + c.name);
            const TreeHandler tree = form.make();
            const TreeID p = must(tree.create_under(TreeParent::root()));
            const TreeParent parent = TreeParent::node(p);
            std::vector<TreeID> abc;
            for (int i = 0; i < 3; ++i)
                abc.push_back(must(tree.create_under(parent)));
            const TreeID target = abc[c.target];
            // Starts out as a success, so an Op added without its own case below would pass this
            // check and show up only in the order.
            Result<void, VornError> done;
            switch (c.op) {
                case Op::To:
                    done = tree.move_to(target, parent, c.other);
                    break;
                case Op::ToEnd:
                    done = tree.move_to_end(target, parent);
                    break;
                case Op::Before:
                    done = tree.move_before(target, abc[c.other]);
                    break;
                case Op::After:
                    done = tree.move_after(target, abc[c.other]);
                    break;
            }
            ASSERT_TRUE(done.has_value()) << done.error().message();
            std::vector<TreeID> expected;
            for (const size_t i : c.order)
                expected.push_back(abc[i]);
            EXPECT_EQ(tree.children(parent), expected);
            // Three reads have to agree: the listing, the index a node reports, and the child
            // found at that index.
            for (size_t i = 0; i < expected.size(); ++i) {
                EXPECT_EQ(tree.index_among_siblings(expected[i]), i);
                EXPECT_EQ(tree.child_at(parent, i), expected[i]);
            }
            // One past the last child is answered with nullopt, and so is index 0 of a node
            // without children.
            EXPECT_EQ(tree.child_at(parent, expected.size()), std::nullopt);
            EXPECT_EQ(tree.child_at(TreeParent::node(target), 0), std::nullopt);
            // A detached tree reports the same default key for its nodes, so a strict order of
            // keys can be asked only of an attached one.
            if (tree.is_attached()) {
                for (size_t i = 1; i < expected.size(); ++i)
                    EXPECT_LT(*tree.get_position(expected[i - 1]), *tree.get_position(expected[i]));
            }
        }
    }
}

// Past a few children an attached tree keeps them in a tree of its own; a child is found by
// its index there too.
TEST(TreeReads, ChildAtAgreesWithTheListingOfALongList) {
    for (const TreeUnderTest& form : kForms) {
        SCOPED_TRACE(form.name);
        const TreeHandler tree = form.make();
        const TreeParent parent = TreeParent::node(must(tree.create_under(TreeParent::root())));
        // i children exist at this point, and the remainder by i + 1 lies between 0 and i, so the
        // index is in range. The first ones are 0, 1, 2, 1, 3, which scatters the creates so that
        // list order differs from id order.
        for (size_t i = 0; i < 40; ++i)
            must(tree.create_at(parent, i * 7 % (i + 1)));
        const std::vector<TreeID> listed = *tree.children(parent);
        ASSERT_EQ(listed.size(), 40u);
        for (size_t i = 0; i < listed.size(); ++i)
            EXPECT_EQ(tree.child_at(parent, i), listed[i]) << i;
        EXPECT_EQ(tree.child_at(parent, listed.size()), std::nullopt);
    }
}

// The children a span of ops created, looked up by id for a short span (through its committed
// ops, or every counter of ops still open) and read off the listing for a long one, are those
// of the listing in its order: moves reorder them, and those the span put under another parent
// or that lie outside it are left out.
TEST(TreeReads, ChildrenCreatedByASpanAreThoseOfTheListingTheSpanMade) {
    // Declared outside the loop because the second form opens its tree in it and the loop commits
    // it. The ops of the first form stay uncommitted.
    const VornDoc committed = auto_doc();
    const TreeUnderTest forms[] = {
        kForms[0],
        {"attached, committed", [&] { return get_tree(committed, "t"); }},
        kForms[1],
    };
    for (const TreeUnderTest& form : forms) {
        SCOPED_TRACE(form.name);
        const TreeHandler tree = form.make();
        const TreeParent parent = TreeParent::node(must(tree.create_under(TreeParent::root())));
        const TreeParent elsewhere = TreeParent::node(must(tree.create_under(TreeParent::root())));
        std::vector<TreeID> made;
        for (size_t i = 0; i < 60; ++i) {
            // Each fifth node, from made[4] on, goes under the other parent. Inserting at 0 lists
            // the newest first, the reverse of counter order, so results sorted by counter would
            // not pass.
            made.push_back(must(tree.create_at(i % 5 == 4 ? elsewhere : parent, 0)));
        }
        // Moves come after the last create, so the counters in made stay consecutive. For the span
        // 8 to 14 the listing gives made[10], 13, 11, 8, 12: the moves put 10 first and 12 last,
        // and 9 lies under the other parent.
        ASSERT_TRUE(tree.move_to(made[10], parent, 0).has_value());
        ASSERT_TRUE(tree.move_to_end(made[12], parent).has_value());
        // Has work to do only in the second form, whose tree belongs to this document.
        commit(committed);
        const std::vector<TreeID> listed = *tree.children(parent);
        const PeerID peer = made.front().peer;
        struct Case {
            const char* name;
            size_t first;
            size_t end;
        };
        const Case cases[] = {
            {"one node", 12, 13},
            {"a short span", 8, 14},
            {"a node of the other parent", 4, 5},
            {"a long span", 0, 60},
            {"nothing", 20, 20},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The span is half open. An end of 60 has no node to read a counter from, so the last
            // node's counter plus one stands in for it.
            const CounterSpan span{made[c.first].counter,
                                   c.end == made.size() ? made.back().counter + 1
                                                        : made[c.end].counter};
            std::vector<TreeID> expected;
            // Filters the full listing by peer and counter, which keeps the listing's order and
            // depends on no lookup by id.
            std::ranges::copy_if(listed, std::back_inserter(expected), [&](TreeID node) {
                return node.peer == peer && node.counter >= span.start && node.counter < span.end;
            });
            EXPECT_EQ(tree.children_created_by(parent, peer, span), expected);
        }
        // A parent without children gives an empty result even for a span wide enough to cover
        // every op of the test.
        EXPECT_TRUE(tree.children_created_by(TreeParent::node(made[0]), peer, {0, 1000}).empty());
    }
}

// Both nodes already stand where the four moves ask for them. Each call must succeed, and the
// counter must not advance.
TEST(TreeMoves, AMoveThatChangesNothingRecordsNothing) {
    const VornDoc doc = auto_doc();
    const TreeHandler tree = get_tree(doc, "t");
    const TreeID a = must(tree.create_under(TreeParent::root()));
    const TreeID b = must(tree.create_under(TreeParent::root()));
    const Counter before = next_counter(doc);
    ASSERT_TRUE(tree.move_before(a, b).has_value());
    ASSERT_TRUE(tree.move_after(b, a).has_value());
    ASSERT_TRUE(tree.move_to(b, TreeParent::root(), 1).has_value());
    ASSERT_TRUE(tree.move_to_end(b, TreeParent::root()).has_value());
    EXPECT_EQ(next_counter(doc), before);
}

// Refused calls must leave the transaction's counter alone, and the child lists are compared again
// at the end. Each error is checked both as a value and as text, since callers can see either.
TEST(TreeErrors, EachRefusalHasItsTextAndRecordsNothing) {
    const VornDoc doc = auto_doc();
    const TreeHandler tree = get_tree(doc, "t");
    const TreeParent root = TreeParent::root();
    const TreeID p = must(tree.create_under(root));
    const TreeID a = must(tree.create_under(TreeParent::node(p)));
    const TreeID b = must(tree.create_under(TreeParent::node(p)));
    const TreeID c3 = must(tree.create_under(TreeParent::node(p)));
    const TreeID a_child = must(tree.create_under(TreeParent::node(a)));
    const TreeID gone = must(tree.create_under(root));
    // Leaves an id the tree knows but holds as deleted, to set against never, which it has not
    // seen.
    ASSERT_TRUE(tree.delete_node(gone).has_value());
    const TreeID never{7, 3};
    const TreeHandler detached = TreeHandler::new_detached();

    struct Case {
        const char* name;
        // Stored as a callable so that it runs inside the loop, after the counter has been read.
        std::function<Result<void, VornError>()> call;
        VornError error;
        std::string text;
    };
    // Drops the id of a successful create, so that creates fit the table's result type. An error
    // passes through unchanged.
    const auto drop = [](Result<TreeID, VornError> r) -> Result<void, VornError> {
        if (!r) return std::unexpected(r.error());
        return {};
    };
    const std::string cycle = "Movable Tree Error: `Cycle move` occurs when moving tree nodes.";
    const std::string invalid = "Movable Tree Error: The provided parent id is invalid";
    // debug(id) itself begins with "TreeID", so the word comes twice in the finished text.
    const auto deleted_text = [](TreeID id) {
        return "Movable Tree Error: TreeID " + debug(id) + " is deleted or does not exist";
    };
    // Lengths count what the call would find. The root has length 1, as the deleted node no longer
    // counts. Moving a within p reports length 2 although p has three children, because a itself
    // is left out: index 2 would be valid and 3 is not.
    const Case cases[] = {
        {"create past the end", [&] { return drop(tree.create_at(root, 2)); },
         tree_err(VornTreeError::IndexOutOfBound{1, 2}),
         "Movable Tree Error: The index(2) should be <= the length of children (1)"},
        {"create under Deleted", [&] { return drop(tree.create_at(TreeParent::deleted(), 0)); },
         tree_err(VornTreeError::InvalidParent{}), invalid},
        {"create under Unexist", [&] { return drop(tree.create_under(TreeParent::unexist())); },
         tree_err(VornTreeError::InvalidParent{}), invalid},
        {"create under an unknown node",
         [&] { return drop(tree.create_under(TreeParent::node(never))); },
         tree_err(VornTreeError::TreeNodeParentNotFound{never}),
         "Movable Tree Error: The parent of tree node is not found TreeID { peer: 7, counter: 3 "
         "}"},
        {"move under itself", [&] { return tree.move_to(a, TreeParent::node(a), 0); },
         tree_err(VornTreeError::CyclicMoveError{}), cycle},
        {"move under its child", [&] { return tree.move_to(a, TreeParent::node(a_child), 0); },
         tree_err(VornTreeError::CyclicMoveError{}), cycle},
        {"move past the end", [&] { return tree.move_to(a, TreeParent::node(p), 3); },
         tree_err(VornTreeError::IndexOutOfBound{2, 3}),
         "Movable Tree Error: The index(3) should be <= the length of children (2)"},
        {"move to Unexist", [&] { return tree.move_to(a, TreeParent::unexist(), 0); },
         tree_err(VornTreeError::InvalidParent{}), invalid},
        {"move before an unknown sibling", [&] { return tree.move_before(a, never); },
         tree_err(VornTreeError::TreeNodeNotExist{never}),
         "Movable Tree Error: TreeID TreeID { peer: 7, counter: 3 } doesn't exist"},
        {"move after a deleted sibling", [&] { return tree.move_after(a, gone); },
         tree_err(VornTreeError::TreeNodeDeletedOrNotExist{gone}), deleted_text(gone)},
        {"move a deleted node", [&] { return tree.move_to(gone, root, 0); },
         tree_err(VornTreeError::TreeNodeDeletedOrNotExist{gone}), deleted_text(gone)},
        {"move an unknown node", [&] { return tree.move_to(never, root, 0); },
         tree_err(VornTreeError::TreeNodeDeletedOrNotExist{never}), deleted_text(never)},
        {"delete a deleted node", [&] { return tree.delete_node(gone); },
         tree_err(VornTreeError::TreeNodeDeletedOrNotExist{gone}), deleted_text(gone)},
        {"delete an unknown node", [&] { return tree.delete_node(never); },
         tree_err(VornTreeError::TreeNodeDeletedOrNotExist{never}), deleted_text(never)},
        {"meta map of an unknown node",
         [&]() -> Result<void, VornError> {
             if (auto r = tree.meta_map(never); !r) return std::unexpected(r.error());
             return {};
         },
         tree_err(VornTreeError::TreeNodeNotExist{never}),
         "Movable Tree Error: TreeID TreeID { peer: 7, counter: 3 } doesn't exist"},
        {"is_node_deleted of an unknown node",
         [&]() -> Result<void, VornError> {
             if (auto r = tree.is_node_deleted(never); !r) return std::unexpected(r.error());
             return {};
         },
         tree_err(VornTreeError::TreeNodeNotExist{never}),
         "Movable Tree Error: TreeID TreeID { peer: 7, counter: 3 } doesn't exist"},
        {"detached create_with_txn",
         [&] {
             // The guard ends with the lambda, so the lock is free when the loop reads the counter
             // again.
             auto slot = doc->txn->lock();
             return drop(detached.create_with_txn(**slot, root, 0));
         },
         VornError::MisuseDetachedContainer{"inner_state"},
         "The given method (inner_state) is not allowed when the container is detached. You "
         "should insert the container to the doc first."},
        {"detached move_with_txn",
         [&] {
             auto slot = doc->txn->lock();
             return detached.move_with_txn(**slot, a, root, 0);
         },
         VornError::MisuseDetachedContainer{"inner_state"},
         "The given method (inner_state) is not allowed when the container is detached. You "
         "should insert the container to the doc first."},
    };
    // Taken once the setup is complete, so a refused call that still moved a node would differ
    // from it below.
    const std::vector<std::vector<TreeID>> order_before = {*tree.children(root),
                                                           *tree.children(TreeParent::node(p))};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Counter before = next_counter(doc);
        const Result<void, VornError> result = c.call();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        EXPECT_EQ(result.error().message(), c.text);
        // An equal counter shows that the refused call recorded no op.
        EXPECT_EQ(next_counter(doc), before);
    }
    EXPECT_EQ(tree.children(root), order_before[0]);
    EXPECT_EQ(tree.children(TreeParent::node(p)), order_before[1]);
    EXPECT_EQ(tree.children(TreeParent::node(p)), (std::vector{a, b, c3}));
}

// Detached trees refuse an unknown node with TreeNodeNotExist where attached ones say
// TreeNodeDeletedOrNotExist, since deleting from a detached tree keeps no trace of the node.
TEST(TreeErrors, DetachedRefusalsLeaveTheTreeAsItWas) {
    const TreeHandler tree = TreeHandler::new_detached();
    const TreeParent root = TreeParent::root();
    const TreeID a = must(tree.create_under(root));
    const TreeID b = must(tree.create_under(root));
    const TreeID a_child = must(tree.create_under(TreeParent::node(a)));
    const TreeID never{7, 3};
    struct Case {
        const char* name;
        std::function<Result<void, VornError>()> call;
        VornError error;
    };
    // Both out-of-range cases report length 1, for different reasons. In the root, a is left out
    // of its own siblings, which leaves b. Under a, the child a_child is there already and b is
    // not yet among them.
    const Case cases[] = {
        {"move past the end", [&] { return tree.move_to(a, root, 2); },
         tree_err(VornTreeError::IndexOutOfBound{1, 2})},
        {"move to another parent past its end",
         [&] { return tree.move_to(b, TreeParent::node(a), 2); },
         tree_err(VornTreeError::IndexOutOfBound{1, 2})},
        {"move under its child", [&] { return tree.move_to(a, TreeParent::node(a_child), 0); },
         tree_err(VornTreeError::CyclicMoveError{})},
        {"move under an unknown node", [&] { return tree.move_to(a, TreeParent::node(never), 0); },
         tree_err(VornTreeError::TreeNodeParentNotFound{never})},
        {"move an unknown node", [&] { return tree.move_to(never, root, 0); },
         tree_err(VornTreeError::TreeNodeNotExist{never})},
        {"delete an unknown node", [&] { return tree.delete_node(never); },
         tree_err(VornTreeError::TreeNodeNotExist{never})},
        {"create under an unknown node",
         [&]() -> Result<void, VornError> {
             if (auto r = tree.create_under(TreeParent::node(never)); !r)
                 return std::unexpected(r.error());
             return {};
         },
         tree_err(VornTreeError::TreeNodeParentNotFound{never})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<void, VornError> result = c.call();
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), c.error);
        // Checked after each case rather than once at the end, so that a move which takes its node
        // out before finding the target invalid fails under its own name.
        EXPECT_EQ(tree.children(root), (std::vector{a, b}));
        EXPECT_EQ(tree.children(TreeParent::node(a)), std::vector{a_child});
        EXPECT_EQ(tree.parent_of(a_child), TreeParent::node(a));
    }
}

// Deleting a moves only a itself, to the Deleted parent. Its children stay below it with their
// order and keys, and count as deleted because their ancestor is.
TEST(TreeReads, DeletedNodesStayReadable) {
    const VornDoc doc = auto_doc();
    const TreeHandler tree = get_tree(doc, "t");
    const TreeID a = must(tree.create_under(TreeParent::root()));
    const TreeID a1 = must(tree.create_under(TreeParent::node(a)));
    const TreeID a2 = must(tree.create_under(TreeParent::node(a)));
    ASSERT_TRUE(tree.meta_map(a)->insert("k", VornValue::from_i64(1)).has_value());
    ASSERT_TRUE(tree.delete_node(a).has_value());

    // An empty list and not nullopt: the root has had children, unlike the untouched tree at the
    // start of the next-id test.
    EXPECT_EQ(tree.children(TreeParent::root()), std::vector<TreeID>{});
    EXPECT_EQ(tree.parent_of(a), TreeParent::deleted());
    // Index and key belong to a place among siblings, which the deleted node has lost. Its child
    // a2 still has both, as the second child of a.
    EXPECT_EQ(tree.index_among_siblings(a), std::nullopt);
    EXPECT_EQ(tree.get_position(a), std::nullopt);
    EXPECT_EQ(tree.index_among_siblings(a2), 1u);
    EXPECT_TRUE(tree.get_position(a2).has_value());
    for (const TreeID node : {a, a1, a2}) {
        EXPECT_EQ(tree.is_node_deleted(node), true);
        EXPECT_FALSE(tree.is_node_missing(node));
    }
    std::vector<TreeID> nodes = tree.nodes();
    // Sorted because the test does not rely on the order in which nodes() lists them.
    std::sort(nodes.begin(), nodes.end());
    EXPECT_EQ(nodes, (std::vector{a, a1, a2}));
    EXPECT_EQ(tree.meta_map(a)->get_value(), VornValue::from_map({{"k", VornValue::from_i64(1)}}));
    // An id the tree does not know gives false here rather than an error.
    EXPECT_FALSE(tree.is_child_of(TreeID{7, 3}, TreeParent::root()));
    EXPECT_TRUE(tree.is_child_of(a1, TreeParent::node(a)));
}

// Ids count up from 0 under the peer kPeerIdMax in order of creation, whatever the place: b is
// made second and gets counter 1, though it goes in at index 0 and is listed first.
TEST(TreeReads, DetachedTreesHaveNoKeysAndNoDeletedNodes) {
    const TreeHandler tree = TreeHandler::new_detached();
    const TreeID a = must(tree.create_under(TreeParent::root()));
    const TreeID b = must(tree.create_at(TreeParent::root(), 0));
    EXPECT_EQ(a, (TreeID{kPeerIdMax, 0}));
    EXPECT_EQ(b, (TreeID{kPeerIdMax, 1}));
    EXPECT_EQ(tree.next_tree_id(), (TreeID{kPeerIdMax, 2}));
    EXPECT_EQ(tree.children(TreeParent::root()), (std::vector{b, a}));
    EXPECT_EQ(tree.is_node_deleted(a), false);
    EXPECT_EQ(tree.get_position(a), FractionalIndex());
    EXPECT_TRUE(tree.is_fractional_index_enabled());
    // Setting a jitter has no effect on the keys a detached tree reports, which stay the default
    // one.
    tree.enable_fractional_index(4);
    EXPECT_EQ(tree.get_position(b), FractionalIndex());
    EXPECT_EQ(tree.id(), ContainerID::normal(kPeerIdMax, 0, ContainerType::Tree));
    EXPECT_EQ(debug(tree), "TreeHandler Detached");
}

// Unlike in an attached tree, the nodes are really gone: a, its child and its grandchild leave
// nodes(), and is_node_missing is true for the child.
TEST(TreeReads, ADetachedDeleteTakesTheWholeSubtree) {
    const TreeHandler tree = TreeHandler::new_detached();
    const TreeID a = must(tree.create_under(TreeParent::root()));
    const TreeID a1 = must(tree.create_under(TreeParent::node(a)));
    must(tree.create_under(TreeParent::node(a1)));
    const TreeID b = must(tree.create_under(TreeParent::root()));
    ASSERT_TRUE(tree.delete_node(a).has_value());
    EXPECT_EQ(tree.nodes(), std::vector{b});
    EXPECT_TRUE(tree.is_node_missing(a1));
    EXPECT_EQ(tree.children(TreeParent::root()), std::vector{b});
}

TEST(TreeValues, ADetachedTreesDeepValueListsNodesBreadthFirst) {
    const TreeHandler tree = TreeHandler::new_detached();
    const TreeID a = must(tree.create_under(TreeParent::root()));
    const TreeID b = must(tree.create_under(TreeParent::root()));
    const TreeID c = must(tree.create_under(TreeParent::node(a)));
    ASSERT_TRUE(tree.meta_map(c)->insert("name", VornValue::from_str("c")).has_value());
    // Builds the map expected for one node. A top-level node has a null parent, other nodes the
    // parent's id as a string, and index is the place among siblings.
    const auto record = [](TreeID id, VornValue parent, ValueMap meta, int64_t index) {
        return VornValue::from_map({{"id", VornValue::from_str(to_string(id))},
                                    {"parent", std::move(parent)},
                                    {"meta", VornValue::from_map(std::move(meta))},
                                    {"index", VornValue::from_i64(index)}});
    };
    // Breadth first puts c after b even though its parent a comes before b. Its index is 0 again,
    // counted under a.
    EXPECT_EQ(
        tree.get_deep_value(),
        VornValue::from_list({
            record(a, VornValue::null(), {}, 0),
            record(b, VornValue::null(), {}, 1),
            record(c, VornValue::from_str(to_string(a)), {{"name", VornValue::from_str("c")}}, 0),
        }));
    EXPECT_EQ(Handler(tree).get_deep_value(), tree.get_deep_value());
}

// The four edits go into one commit and must come out as one event with four items, neither merged
// nor cancelled out, though b is created and then moved, and a is created and then deleted.
TEST(TreeEvents, ACommitReportsEachEditInOrder) {
    const VornDoc doc = auto_doc();
    const TreeHandler tree = get_tree(doc, "t");
    EventLog log(doc);
    const TreeParent root = TreeParent::root();
    const TreeID a = must(tree.create_under(root));
    const TreeID b = must(tree.create_under(root));
    ASSERT_TRUE(tree.move_to(b, TreeParent::node(a), 0).has_value());
    ASSERT_TRUE(tree.delete_node(a).has_value());
    commit_with(doc, CommitOptions{});

    ASSERT_EQ(log.events.size(), 1u);
    const FractionalIndex first;
    const FractionalIndex after = FractionalIndex::from_key_bytes({0x81, 0x80});
    // A move lists the new parent, index and key and then the old parent and index. As the only
    // child of a, b gets the first key again. Deleting a adds no item for b below it.
    const TreeDiff expected{{
        {a, TreeDiffAction::Create{root, 0, first}},
        {b, TreeDiffAction::Create{root, 1, after}},
        {b, TreeDiffAction::Move{TreeParent::node(a), 0, first, root, 1}},
        {a, TreeDiffAction::Delete{root, 0}},
    }};
    EXPECT_EQ(committed_tree_diff(log, tree.id()), debug(expected));
}

// Jitter adds its bytes after the usual key: with 3, the first key is 80 and three more, 4 bytes
// in all, and the second is 81 80 and three more, 5 in all. The leading bytes alone still decide
// the order.
TEST(TreeKeys, JitteredKeysCarryRandomBytesFromAFixedSeed) {
    std::vector<KeyBytes> runs[2];
    for (std::vector<KeyBytes>& keys : runs) {
        const VornDoc doc = auto_doc();
        const TreeHandler tree = get_tree(doc, "t");
        tree.enable_fractional_index(3);
        const TreeID a = must(tree.create_under(TreeParent::root()));
        const TreeID b = must(tree.create_under(TreeParent::root()));
        keys = {key_of(tree, a), key_of(tree, b)};
        // Asserted before the bytes are indexed, as a shorter key would be read past its end.
        ASSERT_EQ(keys[0].size(), 4u);
        EXPECT_EQ(keys[0][0], 0x80);
        ASSERT_EQ(keys[1].size(), 5u);
        EXPECT_EQ((KeyBytes{keys[1][0], keys[1][1]}), (KeyBytes{0x81, 0x80}));
        EXPECT_LT(keys[0], keys[1]);
    }
    // Every tree starts its generator from the same seed.
    EXPECT_EQ(runs[0], runs[1]);
}

TEST(TreeAttach, ADetachedTreeIsCopiedBreadthFirstWithItsMetaMaps) {
    const TreeHandler source = TreeHandler::new_detached();
    const TreeID a = must(source.create_under(TreeParent::root()));
    const TreeID b = must(source.create_under(TreeParent::root()));
    const TreeID a1 = must(source.create_under(TreeParent::node(a)));
    const TreeID a2 = must(source.create_under(TreeParent::node(a)));
    for (const auto& [node, name] : {std::pair{a, "a"}, {b, "b"}, {a1, "a1"}, {a2, "a2"}})
        ASSERT_TRUE(source.meta_map(node)->insert("name", VornValue::from_str(name)).has_value());

    const VornDoc doc = auto_doc();
    const MapHandler map = get_map(doc, "m");
    const Result<Handler, VornError> inserted = map.insert_container("tree", Handler(source));
    ASSERT_TRUE(inserted.has_value()) << inserted.error().message();
    // Points into inserted, which therefore has to outlive it.
    const TreeHandler* copy = inserted->as_tree();
    ASSERT_NE(copy, nullptr);

    // One op for the key, then per node its create and its meta entry, level by level.
    const PeerID peer = doc.peer_id();
    // Op 0 sets the key in the map. Node a then takes 1 and its name 2, b takes 3 and 4, a1 takes
    // 5 and 6, and a2 starts at 7.
    const TreeID na{peer, 1}, nb{peer, 3}, na1{peer, 5}, na2{peer, 7};
    EXPECT_EQ(copy->children(TreeParent::root()), (std::vector{na, nb}));
    EXPECT_EQ(copy->children(TreeParent::node(na)), (std::vector{na1, na2}));
    const std::pair<TreeID, const char*> names[] = {{na, "a"}, {nb, "b"}, {na1, "a1"}, {na2, "a2"}};
    for (const auto& [node, name] : names) {
        const MapHandler meta = copy->meta_map(node).value();
        // A node's meta map has the node's own peer and counter in its id, with the type Map.
        EXPECT_EQ(meta.id(), ContainerID::normal(node.peer, node.counter, ContainerType::Map));
        EXPECT_EQ(meta.get_value(), VornValue::from_map({{"name", VornValue::from_str(name)}}));
    }
    // The source stays detached and apart from the copy.
    ASSERT_TRUE(source.delete_node(a).has_value());
    EXPECT_EQ(copy->children_num(TreeParent::root()), 2u);
}

TEST(TreeAttach, AnAttachedTreeIsCopiedDeeply) {
    const VornDoc doc = auto_doc();
    const TreeHandler tree = get_tree(doc, "t");
    const TreeID a = must(tree.create_under(TreeParent::root()));
    const TreeID a1 = must(tree.create_under(TreeParent::node(a)));
    const TreeID b = must(tree.create_under(TreeParent::root()));
    ASSERT_TRUE(tree.meta_map(a1)->insert("x", VornValue::from_i64(5)).has_value());
    // Puts b in front of the older a, so the copy has to follow the present order of the siblings
    // and not that of their ids.
    ASSERT_TRUE(tree.move_to(b, TreeParent::root(), 0).has_value());

    const Result<Handler, VornError> inserted =
        get_map(doc, "m").insert_container("copy", Handler(tree));
    ASSERT_TRUE(inserted.has_value()) << inserted.error().message();
    const TreeHandler& copy = *inserted->as_tree();
    const std::vector<TreeID> roots = copy.children(TreeParent::root()).value();
    ASSERT_EQ(roots.size(), 2u);
    // The copy of b comes first and has had no children, so the count is nullopt and not 0.
    EXPECT_EQ(copy.children_num(TreeParent::node(roots[0])), std::nullopt);
    const std::vector<TreeID> below = copy.children(TreeParent::node(roots[1])).value();
    ASSERT_EQ(below.size(), 1u);
    EXPECT_EQ(copy.meta_map(below[0])->get_value(),
              VornValue::from_map({{"x", VornValue::from_i64(5)}}));
    // Depth first: b, then a, then a's child.
    EXPECT_LT(roots[0].counter, roots[1].counter);
    EXPECT_LT(roots[1].counter, below[0].counter);
    ASSERT_TRUE(tree.delete_node(a).has_value());
    EXPECT_EQ(copy.children_num(TreeParent::root()), 2u);
}

// These calls answer with a bool inside the result: true if an op was recorded, false if there was
// nothing to do. Asking for a's present parent and key is such a case, and so is creating a node
// that is already live, even with another key.
TEST(TreeReplay, PlacingByKey) {
    const VornDoc doc = auto_doc();
    const TreeHandler tree = get_tree(doc, "t");
    const TreeParent root = TreeParent::root();
    const TreeID a = must(tree.create_under(root));
    const TreeID b = must(tree.create_under(root));
    const TreeID c = must(tree.create_under(root));
    const FractionalIndex a_key = *tree.get_position(a);
    const Counter start = next_counter(doc);

    EXPECT_EQ(tree.move_at_position(a, root, a_key), false);
    EXPECT_EQ(tree.create_at_position(a, root, FractionalIndex::from_key_bytes({0x10, 0x80})),
              false);
    EXPECT_EQ(next_counter(doc), start);

    commit_with(doc, CommitOptions{});
    EventLog log(doc);
    // 90 sorts above 82 80, the key of the third appended node, so a lands last and goes from
    // index 0 to 2.
    const FractionalIndex last = FractionalIndex::from_key_bytes({0x90, 0x80});
    EXPECT_EQ(tree.move_at_position(a, root, last), true);
    commit_with(doc, CommitOptions{});
    EXPECT_EQ(tree.children(root), (std::vector{b, c, a}));
    EXPECT_EQ(committed_tree_diff(log, tree.id()),
              debug(TreeDiff{{{a, TreeDiffAction::Move{root, 2, last, root, 0}}}}));
}

// A create under a deleted parent is turned down with false and not with an error. A deleted node
// can be created again under its old id, and the event then reports it as a create.
TEST(TreeReplay, BringingNodesBack) {
    const VornDoc doc = auto_doc();
    const TreeHandler tree = get_tree(doc, "t");
    const TreeParent root = TreeParent::root();
    const TreeID live = must(tree.create_under(root));
    const TreeID gone = must(tree.create_under(root));
    ASSERT_TRUE(tree.delete_node(gone).has_value());
    // 70 sorts below 80, the key of the live node, so the returning node comes before it under the
    // root.
    const FractionalIndex key = FractionalIndex::from_key_bytes({0x70, 0x80});

    const Counter before_refused = next_counter(doc);
    EXPECT_EQ(tree.create_at_position(tree.next_tree_id().value(), TreeParent::node(gone), key),
              false);
    EXPECT_EQ(next_counter(doc), before_refused);

    commit_with(doc, CommitOptions{});
    EventLog log(doc);
    // Read again after the commit. A new node's id has to be the next one the transaction gives
    // out, while gone keeps the id it had.
    const TreeID fresh = tree.next_tree_id().value();
    EXPECT_EQ(tree.create_at_position(fresh, TreeParent::node(live), key), true);
    EXPECT_EQ(tree.create_at_position(gone, root, key), true);
    commit_with(doc, CommitOptions{});
    EXPECT_EQ(tree.children(TreeParent::node(live)), std::vector{fresh});
    EXPECT_EQ(tree.children(root), (std::vector{gone, live}));
    EXPECT_EQ(tree.is_node_deleted(gone), false);
    EXPECT_EQ(committed_tree_diff(log, tree.id()),
              debug(TreeDiff{{
                  {fresh, TreeDiffAction::Create{TreeParent::node(live), 0, key}},
                  {gone, TreeDiffAction::Create{root, 0, key}},
              }}));
}

// Two peers move one node at once: the tree keeps the move that sorts last, and the op log
// still tells where the other meant the node to go.
TEST(TreeOpsOfChange, TellWhereAMoveThatLostMeantItsNodeToGo) {
    using namespace doc_import_test;
    const VornDoc a = peer_doc(A);
    const TreeHandler tree_a = get_tree(a, "t");
    const TreeParent root = TreeParent::root();
    const TreeID left = must(tree_a.create_under(root));
    const TreeID right = must(tree_a.create_under(root));
    const TreeID node = must(tree_a.create_under(root));
    commit_with(a, CommitOptions{});
    const VornDoc b = peer_doc(B);
    ASSERT_TRUE(import(b, updates_since(a, {})).has_value());
    // The version both peers share, taken before either of them moves the node. It marks where B's
    // export starts and which op of A is the losing move.
    const VersionVector shared = vv_of(a);

    ASSERT_TRUE(tree_a.move_to(node, TreeParent::node(left), 0).has_value());
    commit_with(a, CommitOptions{});
    const TreeHandler tree_b = get_tree(b, "t");
    // A few ops first, so that B's move sorts last.
    for (int n = 0; n < 3; ++n) must(tree_b.create_under(TreeParent::node(right)));
    ASSERT_TRUE(tree_b.move_to(node, TreeParent::node(right), 0).has_value());
    commit_with(b, CommitOptions{});
    ASSERT_TRUE(import(a, updates_since(b, shared)).has_value());
    // Makes sure that B's move won, or the checks below would not be about a move that lost.
    ASSERT_EQ(tree_a.parent_of(node), TreeParent::node(right));

    // Counters start at 0, so the number of A's ops in the shared version is the counter of its
    // next one. The three creates took 0 to 2, which makes the move op 3.
    const ID lost{A, shared.get_or_zero(A)};
    // The store may fold A's commits into one change: the creates come first.
    const auto ops = a.tree_ops_of_change(lost);
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().first, lost);
    EXPECT_EQ(ops.back().second.kind, TreeOp::Kind::Move);
    EXPECT_EQ(ops.back().second.target, node);
    // The op keeps the parent that A asked for, although the tree now has the node under right.
    EXPECT_EQ(ops.back().second.parent, std::optional(left));
    // An id beyond A's history gives an empty list.
    EXPECT_TRUE(a.tree_ops_of_change(ID{A, 1000}).empty());
}

TEST(TreeHandlerForms, DebugAndHandlerVariant) {
    const VornDoc doc = auto_doc();
    const TreeHandler tree = get_tree(doc, "t");
    EXPECT_EQ(debug(tree), "TreeHandler " + to_string(tree.id()));
    // The container type is part of the id, so a handler made from the id alone comes out as the
    // tree variant.
    const Handler handler = Handler::new_attached(tree.id(), doc);
    ASSERT_NE(handler.as_tree(), nullptr);
    // The variant's debug form wraps the handler's own form in the type name, for attached and
    // detached trees alike.
    EXPECT_EQ(debug(handler), "Tree(" + debug(tree) + ")");
    EXPECT_EQ(debug(Handler::new_detached(ContainerType::Tree)), "Tree(TreeHandler Detached)");
}

}  // namespace
}  // namespace vorn
