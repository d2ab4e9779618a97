// Undo and redo through the manager: every container kind is reverted and re-applied, edits
// of other peers imported in between are kept, saved cursors come back where their text went,
// and a step whose revert later edits keep from applying is taken back as far as it can be.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "undo_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/doc/cursor_resolution.h"
#include "vorn/doc/doc_subscriptions.h"
#include "vorn/oplog/log.h"
#include "vorn/undo/undo_internal.h"

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

using namespace undo_test;

// A tree's nodes by their "name" meta entries: "a(b,c),d".
std::string tree_shape(const TreeHandler& tree, const TreeParent& parent) {
    std::string out;
    for (const TreeID id : tree.children(parent).value_or(std::vector<TreeID>{})) {
        if (!out.empty()) out += ",";
        const VornValue meta = tree.meta_map(id)->get_deep_value();
        const auto name = meta.as_map().find(std::string("name"));
        out += name == meta.as_map().end() ? "?" : std::string(name->second.as_string());
        const std::string below = tree_shape(tree, TreeParent::node(id));
        if (!below.empty()) out += "(" + below + ")";
    }
    return out;
}

TreeID named_node(const TreeHandler& tree, const TreeParent& parent, std::string_view name) {
    const TreeID id = *tree.create_under(parent);
    EXPECT_TRUE(tree.meta_map(id)->insert("name", VornValue::from_str(name)).has_value());
    return id;
}

// The tree's nodes in creation order, as the setup made them.
std::vector<TreeID> tree_nodes(const VornDoc& doc) {
    const TreeHandler tree = get_tree(doc, "tree");
    std::vector<TreeID> out;
    std::function<void(const TreeParent&)> walk = [&](const TreeParent& parent) {
        for (const TreeID id : tree.children(parent).value_or(std::vector<TreeID>{})) {
            out.push_back(id);
            walk(TreeParent::node(id));
        }
    };
    walk(TreeParent::root());
    std::sort(out.begin(), out.end());
    return out;
}

// What a case reads: one string per container, so that replaced child containers and
// re-created tree nodes compare by content.
std::string values_of(const VornDoc& doc) {
    const TextHandler text = get_text(doc, "t");
    std::string marks;
    for (const TextDelta& run : text.to_delta()) {
        const auto* insert = std::get_if<TextDeltaInsert>(&run);
        if (!insert) continue;
        marks += insert->attributes ? "[" + insert->insert + "]" : insert->insert;
    }
    return "map " + debug(get_map(doc, "m").get_deep_value()) + "\nlist " +
           debug(get_list(doc, "l").get_deep_value()) + "\ntext " + marks + "\nmovable " +
           debug(get_movable_list(doc, "ml").get_deep_value()) + "\ntree " +
           tree_shape(get_tree(doc, "tree"), TreeParent::root()) + "\ncounter " +
           debug(get_counter(doc, "c").get_value());
}

void setup_all(const VornDoc& doc) {
    const MapHandler map = get_map(doc, "m");
    ASSERT_TRUE(map.insert("keep", VornValue::from_i64(1)).has_value());
    ASSERT_TRUE(map.insert("k", VornValue::from_i64(2)).has_value());
    const ListHandler list = get_list(doc, "l");
    const MovableListHandler movable = get_movable_list(doc, "ml");
    for (int64_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(list.insert(list.len(), VornValue::from_i64(i)).has_value());
        ASSERT_TRUE(movable.insert(movable.len(), VornValue::from_i64(i)).has_value());
    }
    ASSERT_TRUE(get_text(doc, "t").insert(0, "hello world", PosUnit::Unicode).has_value());
    const TreeHandler tree = get_tree(doc, "tree");
    const TreeID a = named_node(tree, TreeParent::root(), "a");
    named_node(tree, TreeParent::node(a), "b");
    named_node(tree, TreeParent::root(), "c");
    ASSERT_TRUE(get_counter(doc, "c").increment(5).has_value());
    commit_with(doc, CommitOptions{});
}

using Edit = std::function<void(const VornDoc&)>;

struct KindCase {
    const char* name;
    Edit own;     // the manager's step
    Edit remote;  // the other peer's concurrent edit, elsewhere in the same container
};

std::vector<KindCase> kind_cases() {
    return {
        {"map set and delete",
         [](const VornDoc& d) {
             ASSERT_TRUE(get_map(d, "m").insert("k", VornValue::from_i64(20)).has_value());
             ASSERT_TRUE(get_map(d, "m").insert("new", VornValue::from_str("n")).has_value());
             ASSERT_TRUE(get_map(d, "m").delete_("keep").has_value());
         },
         [](const VornDoc& d) {
             ASSERT_TRUE(get_map(d, "m").insert("remote", VornValue::from_i64(9)).has_value());
         }},
        {"map child container",
         [](const VornDoc& d) {
             const Handler child = *get_map(d, "m").insert_container(
                 "child", Handler::new_detached(ContainerType::Text));
             ASSERT_TRUE(child.as_text()->insert(0, "inner", PosUnit::Unicode).has_value());
         },
         [](const VornDoc& d) {
             ASSERT_TRUE(get_map(d, "m").insert("remote", VornValue::from_i64(9)).has_value());
         }},
        {"list insert and delete",
         [](const VornDoc& d) {
             ASSERT_TRUE(get_list(d, "l").insert(1, VornValue::from_str("x")).has_value());
             ASSERT_TRUE(get_list(d, "l").delete_(3, 1).has_value());
         },
         [](const VornDoc& d) {
             ASSERT_TRUE(get_list(d, "l").insert(4, VornValue::from_str("r")).has_value());
         }},
        {"text insert and delete",
         [](const VornDoc& d) {
             ASSERT_TRUE(get_text(d, "t").delete_(0, 5, PosUnit::Unicode).has_value());
             ASSERT_TRUE(get_text(d, "t").insert(0, "goodbye", PosUnit::Unicode).has_value());
         },
         [](const VornDoc& d) {
             ASSERT_TRUE(get_text(d, "t").insert(11, "!", PosUnit::Unicode).has_value());
         }},
        {"text mark",
         [](const VornDoc& d) {
             ASSERT_TRUE(
                 get_text(d, "t").mark(0, 5, "bold", VornValue::from_bool(true), PosUnit::Unicode));
         },
         [](const VornDoc& d) {
             ASSERT_TRUE(get_text(d, "t").insert(11, "!", PosUnit::Unicode).has_value());
         }},
        {"movable list insert, move and delete",
         [](const VornDoc& d) {
             const MovableListHandler ml = get_movable_list(d, "ml");
             ASSERT_TRUE(ml.insert(0, VornValue::from_str("x")).has_value());
             ASSERT_TRUE(ml.move(1, 3).has_value());
             ASSERT_TRUE(ml.delete_(1, 1).has_value());
         },
         [](const VornDoc& d) {
             ASSERT_TRUE(get_movable_list(d, "ml").insert(4, VornValue::from_str("r")).has_value());
         }},
        {"tree create, move and delete",
         [](const VornDoc& d) {
             const TreeHandler tree = get_tree(d, "tree");
             const std::vector<TreeID> nodes = tree_nodes(d);  // a, b, c
             named_node(tree, TreeParent::node(nodes[2]), "n");
             ASSERT_TRUE(tree.move_to_end(nodes[0], TreeParent::node(nodes[2])).has_value());
             ASSERT_TRUE(tree.delete_node(nodes[1]).has_value());
         },
         [](const VornDoc& d) { named_node(get_tree(d, "tree"), TreeParent::root(), "r"); }},
        {"counter",
         [](const VornDoc& d) { ASSERT_TRUE(get_counter(d, "c").increment(-2.5).has_value()); },
         [](const VornDoc& d) { ASSERT_TRUE(get_counter(d, "c").increment(10).has_value()); }},
    };
}

TEST(UndoRedo, EveryContainerKindIsRevertedAndReapplied) {
    for (const bool with_remote : {false, true}) {
        for (const KindCase& c : kind_cases()) {
            SCOPED_TRACE(std::string(c.name) + (with_remote ? ", remote edit between" : ""));
            const VornDoc own = peer_doc(A);
            setup_all(own);
            const VornDoc other = peer_doc(B);
            sync(own, other);
            UndoManager undo(own);
            c.own(own);
            commit_with(own, CommitOptions{});
            if (with_remote) {
                c.remote(other);
                commit_with(other, CommitOptions{});
                sync(other, own);
            }
            const std::string edited = values_of(own);
            ASSERT_NE(edited, values_of(other));

            // Undone: what the other peer sees, who never saw the step.
            ASSERT_EQ(undo.undo(), (Result<bool, VornError>(true)));
            EXPECT_EQ(values_of(own), values_of(other));
            ASSERT_EQ(undo.redo(), (Result<bool, VornError>(true)));
            EXPECT_EQ(values_of(own), edited);
            // And once more, through the steps the first round made.
            ASSERT_EQ(undo.undo(), (Result<bool, VornError>(true)));
            EXPECT_EQ(values_of(own), values_of(other));
            ASSERT_EQ(undo.redo(), (Result<bool, VornError>(true)));
            EXPECT_EQ(values_of(own), edited);
            EXPECT_EQ(undo.redo(), (Result<bool, VornError>(false)));
        }
    }
}

// The caret the session would store: a stable cursor at `caret` when a step is pushed.
struct CaretFixture {
    CaretFixture() {
        d.undo.set_on_push([this](UndoKind, CounterSpan, const event::DocEvent*) {
            const std::optional<Cursor> cursor =
                get_text(d.doc, "t").get_cursor(caret, Side::Middle, true);
            UndoMeta meta;
            if (cursor) meta.cursors.push_back(PositionedCursor{*cursor, {caret, Side::Middle}});
            return meta;
        });
        d.undo.set_on_pop([this](UndoKind kind, CounterSpan, const UndoMeta& meta) {
            popped.push_back({kind, meta.cursors});
        });
    }

    struct Pop {
        UndoKind kind;
        std::vector<PositionedCursor> cursors;
    };

    // Where the popped step's first cursor stands now, by the document's own resolution.
    uint64_t resolved(const Pop& pop) const {
        const auto at = cursor_position(d.doc, pop.cursors.at(0).cursor);
        EXPECT_TRUE(at.has_value());
        return at ? at->position.index : ~uint64_t{0};
    }

    UndoDoc d;
    uint64_t caret = 0;
    std::vector<Pop> popped;
};

void remote_insert(const VornDoc& own, const VornDoc& other, uint64_t pos, std::string_view s) {
    sync(own, other);
    ASSERT_TRUE(get_text(other, "t").insert(pos, s, PosUnit::Unicode).has_value());
    commit_with(other, CommitOptions{});
    sync(other, own);
}

TEST(UndoRedo, CursorsComeBackPastRemoteEdits) {
    CaretFixture f;
    const VornDoc other = peer_doc(B);
    f.caret = 0;
    f.d.type("hello");
    f.caret = 2;  // inside "hello", where the second step's caret was
    f.d.type(" world");
    remote_insert(f.d.doc, other, 0, "XY");
    ASSERT_EQ(f.d.text(), "XYhello world");

    f.caret = 3;  // the caret the undo leaves: on "e" of "XYhello"
    ASSERT_TRUE(f.d.undo.undo().value());
    EXPECT_EQ(f.d.text(), "XYhello");
    ASSERT_EQ(f.popped.size(), 1u);
    EXPECT_EQ(f.popped[0].kind, UndoKind::Undo);
    // Saved at 2 before the remote "XY": the pop hands it out at 4, anchored there.
    EXPECT_EQ(f.popped[0].cursors.at(0).position.index, 4u);
    EXPECT_EQ(f.resolved(f.popped[0]), 4u);

    remote_insert(f.d.doc, other, 0, "Q");
    remote_insert(f.d.doc, other, 8, "Z");
    ASSERT_EQ(f.d.text(), "QXYhelloZ");
    ASSERT_TRUE(f.d.undo.redo().value());
    // Remote text on either side stays; " world" comes back where it was.
    EXPECT_EQ(f.d.text(), "QXYhello worldZ");
    ASSERT_EQ(f.popped.size(), 2u);
    EXPECT_EQ(f.popped[1].kind, UndoKind::Redo);
    // The redo step carries the caret pushed by the first undo (3), moved past "Q".
    EXPECT_EQ(f.popped[1].cursors.at(0).position.index, 4u);
    EXPECT_EQ(f.resolved(f.popped[1]), 4u);

    // The undo step the redo pushed carries the cursors of the step the undo popped, brought
    // past the "Q" that came in since: the first "l" of hello.
    ASSERT_TRUE(f.d.undo.undo().value());
    EXPECT_EQ(f.d.text(), "QXYhelloZ");
    ASSERT_EQ(f.popped.size(), 3u);
    EXPECT_EQ(f.popped[2].cursors.at(0).position.index, 5u);
    EXPECT_EQ(f.resolved(f.popped[2]), 5u);
}

TEST(UndoRedo, OnlyTheManagersOwnOpsAreUndone) {
    UndoDoc d;
    const VornDoc other = peer_doc(B);
    d.type("abc");
    remote_insert(d.doc, other, 1, "R");
    d.type("def");
    remote_insert(d.doc, other, 7, "S");
    ASSERT_EQ(d.text(), "aRbcdefS");
    ASSERT_TRUE(d.undo.undo().value());
    EXPECT_EQ(d.text(), "aRbcS");
    ASSERT_TRUE(d.undo.undo().value());
    EXPECT_EQ(d.text(), "RS");
    EXPECT_EQ(d.undo.undo(), (Result<bool, VornError>(false)));
    ASSERT_TRUE(d.undo.redo().value());
    ASSERT_TRUE(d.undo.redo().value());
    EXPECT_EQ(d.text(), "aRbcdefS");
}

TEST(UndoRedo, AStepOverwrittenRemotelyIsDroppedAndTheOlderOneUndone) {
    UndoDoc d;
    const VornDoc other = peer_doc(B);
    d.type("abc");
    d.type("xyz");
    sync(d.doc, other);
    ASSERT_TRUE(get_text(other, "t").delete_(3, 3, PosUnit::Unicode).has_value());
    commit_with(other, CommitOptions{});
    sync(other, d.doc);
    ASSERT_EQ(d.text(), "abc");
    ASSERT_TRUE(d.undo.undo().value());
    EXPECT_EQ(d.text(), "");
    EXPECT_EQ(d.undo.undo_count(), 0u);
    EXPECT_EQ(d.undo.redo_count(), 1u);
}

TEST(UndoRedo, NothingToUndoAnswersFalseAndPendingEditsBecomeAStepFirst) {
    UndoDoc d;
    EXPECT_EQ(d.undo.undo(), (Result<bool, VornError>(false)));
    EXPECT_EQ(d.undo.redo(), (Result<bool, VornError>(false)));
    // Typed but not committed: undo records it first, then takes it back.
    ASSERT_TRUE(get_text(d.doc, "t").insert(0, "abc", PosUnit::Unicode).has_value());
    ASSERT_TRUE(d.undo.undo().value());
    EXPECT_EQ(d.text(), "");
    // The undo's own commit was no step.
    EXPECT_EQ(d.undo.undo_count(), 0u);
}

TEST(UndoRedo, UndoCommitsCarryTheUndoOrigin) {
    UndoDoc d;
    std::vector<std::string> origins;
    const Subscription sub = subscribe_document_events(
        d.doc, [&](const event::DocEvent& e) { origins.emplace_back(e.origin); });
    d.type("a");
    ASSERT_TRUE(d.undo.undo().value());
    ASSERT_TRUE(d.undo.redo().value());
    EXPECT_EQ(origins, (std::vector<std::string>{"", "undo", "undo"}));
}

TEST(UndoRedo, ADetachedDocumentKeepsTheStep) {
    UndoDoc d;
    d.type("a");
    detach(d.doc);
    const auto refused = d.undo.undo();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), VornError(VornError::EditWhenDetached{}));
    EXPECT_EQ(d.undo.undo_count(), 1u);
    checkout_to_latest(d.doc);  // attached where it stood: nothing was checked out
    ASSERT_TRUE(d.undo.undo().value());
    EXPECT_EQ(d.text(), "");
}

// Node b is moved out of a to the root; the other peer then puts a under b. Taking the move
// back would put b under its own child: that part of the revert cannot apply. The nodes come
// from the other peer, so the move is the manager's only step.
struct CyclicRevert {
    CyclicRevert() {
        const TreeHandler tree = get_tree(other, "tree");
        a = named_node(tree, TreeParent::root(), "a");
        b = named_node(tree, TreeParent::node(a), "b");
        commit_with(other, CommitOptions{});
        sync(other, d.doc);
    }

    void step(bool with_text) {
        if (with_text) {
            ASSERT_TRUE(get_text(d.doc, "t").insert(0, "abc", PosUnit::Unicode).has_value());
        }
        ASSERT_TRUE(get_tree(d.doc, "tree").move_to_end(b, TreeParent::root()).has_value());
        commit_with(d.doc, CommitOptions{});
        sync(d.doc, other);
        ASSERT_TRUE(get_tree(other, "tree").move_to_end(a, TreeParent::node(b)).has_value());
        commit_with(other, CommitOptions{});
        sync(other, d.doc);
    }

    UndoDoc d;
    VornDoc other = peer_doc(B);
    TreeID a;
    TreeID b;
};

// The document's history, replayed into a fresh document, shows what the document shows.
void expect_replay_matches(const VornDoc& doc) {
    const VornDoc fresh = peer_doc(B + 1);
    ASSERT_TRUE(import(fresh, updates_since(doc, {})).has_value());
    EXPECT_EQ(values_of(fresh), values_of(doc));
}

TEST(UndoRedo, ARevertThatCannotFullyApplyWarnsAndTakesBackTheRest) {
    struct Case {
        const char* name;
        bool with_text;
        bool reverted;  // some op was made: the undo answers true and leaves a redo step
    };
    const Case cases[] = {
        {"text taken back, the tree left", true, true},
        {"nothing that applies: the step is dropped", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CyclicRevert f;
        f.step(c.with_text);
        ASSERT_EQ(f.d.undo.undo_count(), 1u);
        const std::string tree_before = tree_shape(get_tree(f.d.doc, "tree"), TreeParent::root());
        ASSERT_EQ(tree_before, "b(a)");

        std::vector<std::string> warnings;
        const LogSink previous = set_log_sink([&](const LogEvent& e) {
            if (e.level == LogLevel::Warning) warnings.push_back(e.message + " " + e.fields);
        });
        const auto undone = f.d.undo.undo();
        set_log_sink(previous);

        EXPECT_EQ(undone, (Result<bool, VornError>(c.reverted)));
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warnings[0].starts_with("Undo Failed TreeError(CyclicMoveError"))
            << warnings[0];
        EXPECT_EQ(f.d.text(), "");
        EXPECT_EQ(tree_shape(get_tree(f.d.doc, "tree"), TreeParent::root()), tree_before);
        EXPECT_EQ(f.d.undo.undo_count(), 0u);
        EXPECT_EQ(f.d.undo.redo_count(), c.reverted ? 1u : 0u);
        expect_replay_matches(f.d.doc);
        sync(f.d.doc, f.other);
        EXPECT_EQ(values_of(f.other), values_of(f.d.doc));

        if (!c.reverted) continue;
        ASSERT_EQ(f.d.undo.redo(), (Result<bool, VornError>(true)));
        EXPECT_EQ(f.d.text(), "abc");
        expect_replay_matches(f.d.doc);
    }
}

// A writer continues from an earlier point: the document is checked out there for editing, and
// undo and redo there must leave it detached at its own version, so that an import does not
// treat its state as the latest one and a return to the latest version shows everything.
TEST(UndoRedo, UndoInADocumentCheckedOutForEditingKeepsItDetached) {
    UndoDoc d;
    d.type("ab");
    const Frontiers earlier = d.doc.oplog_frontiers();
    d.type("cd");
    set_detached_editing(d.doc, true);
    ASSERT_TRUE(checkout_and_emit(d.doc, earlier).has_value());
    d.type("x");
    const Frontiers side = d.doc.state_frontiers();

    ASSERT_TRUE(d.undo.undo().value());
    EXPECT_EQ(d.text(), "ab");
    EXPECT_TRUE(d.doc.is_detached());
    ASSERT_TRUE(d.undo.redo().value());
    EXPECT_EQ(d.text(), "abx");
    EXPECT_TRUE(d.doc.is_detached());
    EXPECT_NE(d.doc.state_frontiers(), d.doc.oplog_frontiers());

    const VornDoc other = peer_doc(B);
    sync(d.doc, other);
    const TextHandler t = get_text(other, "t");
    ASSERT_TRUE(t.insert(0, "Z", PosUnit::Unicode).has_value());
    commit_with(other, CommitOptions{});
    sync(other, d.doc);
    EXPECT_EQ(d.text(), "abx");  // the side branch stays where it is
    EXPECT_NE(d.doc.state_frontiers(), side);

    checkout_to_latest(d.doc);
    sync(d.doc, other);
    EXPECT_EQ(d.text(), text_of(other));
    EXPECT_EQ(d.text().size(), 6u);  // Z, ab, cd and x, whatever their order
}

// Undo after the step's containers changed under it: a tree re-created in a movable list, and a
// container that a redo replaced but a checkout for editing brings back, which later steps
// then edit themselves. Redos of older steps land in a text a redo re-created past what another
// peer wrote there since, and what it wrote stays past them.
TEST(UndoRedo, RevertsReachContainersThatWereReplacedOrReCreated) {
    {
        SCOPED_TRACE("a tree child deleted from a movable list");
        UndoDoc d;
        const MovableListHandler ml = get_movable_list(d.doc, "ml");
        ASSERT_TRUE(ml.insert_container(0, Handler::new_detached(ContainerType::Tree)));
        commit_with(d.doc, CommitOptions{});
        ASSERT_TRUE(ml.delete_(0, 1).has_value());
        commit_with(d.doc, CommitOptions{});
        ASSERT_EQ(d.undo.undo(), (Result<bool, VornError>(true)));
        ASSERT_EQ(ml.len(), 1u);
        EXPECT_EQ(ml.get_value().as_list()[0].as_container().container_type(), ContainerType::Tree);
    }
    {
        SCOPED_TRACE("a replaced list brought back by a checkout");
        UndoDoc d;
        const MapHandler m = get_map(d.doc, "m");
        const Handler first = *m.insert_container("k", Handler::new_detached(ContainerType::List));
        commit_with(d.doc, CommitOptions{});
        const Frontiers with_list = d.doc.oplog_frontiers();
        ASSERT_TRUE(d.undo.undo().value());
        ASSERT_TRUE(d.undo.redo().value());  // a new list in place of the first
        set_detached_editing(d.doc, true);
        ASSERT_TRUE(checkout_and_emit(d.doc, with_list).has_value());
        ASSERT_TRUE(first.as_list()->insert(0, VornValue::from_i64(1)).has_value());
        commit_with(d.doc, CommitOptions{});
        ASSERT_EQ(d.undo.undo(), (Result<bool, VornError>(true)));
        EXPECT_EQ(first.as_list()->len(), 0u);
    }
    {
        SCOPED_TRACE("another peer edits a text a redo replaced before the older steps' redos");
        UndoDoc d;
        const VornDoc other = peer_doc(B);
        const MapHandler m = get_map(d.doc, "m");
        const Handler made = *m.insert_container("k", Handler::new_detached(ContainerType::Text));
        ASSERT_TRUE(made.as_text()->insert(0, "hello world", PosUnit::Unicode).has_value());
        commit_with(d.doc, CommitOptions{});
        for (const auto& [at, typed] : {std::pair(6, "big "), std::pair(15, "!")}) {
            d.now += 10'000;
            ASSERT_TRUE(made.as_text()->insert(at, typed, PosUnit::Unicode).has_value());
            commit_with(d.doc, CommitOptions{});
        }
        for (int step = 0; step < 3; ++step)
            ASSERT_TRUE(d.undo.undo().value());
        ASSERT_TRUE(d.undo.redo().value());  // a new text in place of the first
        sync(d.doc, other);
        const auto replacement = get_map(other, "m").get("k");
        const Handler* replaced = replacement ? replacement->as_handler() : nullptr;
        ASSERT_TRUE(replaced && replaced->as_text());
        ASSERT_TRUE(replaced->as_text()->insert(11, " indeed", PosUnit::Unicode).has_value());
        ASSERT_TRUE(replaced->as_text()->insert(0, "Oh, ", PosUnit::Unicode).has_value());
        commit_with(other, CommitOptions{});
        sync(other, d.doc);
        ASSERT_TRUE(d.undo.redo().value());
        EXPECT_EQ(m.get_deep_value().as_map().at("k").as_string(), "Oh, hello big world indeed");
        ASSERT_TRUE(d.undo.redo().value());
        EXPECT_EQ(m.get_deep_value().as_map().at("k").as_string(), "Oh, hello big world! indeed");
    }
}

// Undo of a move of a child container in a movable list moves the child itself back: its
// content shows once, in the same container, and redo moves it again.
TEST(UndoRedo, AMovedChildOfAMovableListGoesBackWithItsContentOnce) {
    struct Case {
        const char* name;
        ContainerType kind;
        uint64_t from;
        uint64_t to;
    };
    const Case cases[] = {
        {"text forward", ContainerType::Text, 0, 2},
        {"map backward", ContainerType::Map, 2, 0},
        {"list to the middle", ContainerType::List, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoDoc d;
        const MovableListHandler ml = get_movable_list(d.doc, "ml");
        for (int64_t i = 0; i < 2; ++i)
            ASSERT_TRUE(ml.insert(ml.len(), VornValue::from_i64(i)).has_value());
        const uint64_t at = c.from == 0 ? 0 : 2;
        const Handler child = *ml.insert_container(at, Handler::new_detached(c.kind));
        if (const auto* text = child.as_text()) {
            ASSERT_TRUE(text->insert(0, "inner", PosUnit::Unicode).has_value());
        } else if (const auto* map = child.as_map()) {
            ASSERT_TRUE(map->insert("x", VornValue::from_i64(7)).has_value());
        } else {
            ASSERT_TRUE(child.as_list()->insert(0, VornValue::from_str("in")).has_value());
        }
        commit_with(d.doc, CommitOptions{});
        const VornValue before = ml.get_deep_value();
        d.now += 10'000;
        ASSERT_TRUE(ml.move(c.from, c.to).has_value());
        commit_with(d.doc, CommitOptions{});
        const VornValue moved = ml.get_deep_value();

        ASSERT_EQ(d.undo.undo(), (Result<bool, VornError>(true)));
        EXPECT_EQ(ml.get_deep_value(), before);
        EXPECT_EQ(ml.get_value().as_list()[at], VornValue::from_container(child.id()));
        ASSERT_EQ(d.undo.redo(), (Result<bool, VornError>(true)));
        EXPECT_EQ(ml.get_deep_value(), moved);
    }
}

// A child of a movable list moved and edited in one step, or a container inside it edited:
// undo moves the child back and reverts the edit, and redo does both again.
TEST(UndoRedo, AChildMovedAndEditedInOneStepGoesBackUnedited) {
    struct Case {
        const char* name;
        ContainerType kind;
        bool edit_first;
        // The edit reaches a text inside a map child.
        bool nested;
    };
    const Case cases[] = {
        {"text, moved then edited", ContainerType::Text, false, false},
        {"text, edited then moved", ContainerType::Text, true, false},
        {"map, moved then edited", ContainerType::Map, false, false},
        {"list, edited then moved", ContainerType::List, true, false},
        {"text inside a map, moved then edited", ContainerType::Map, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UndoDoc d;
        const MovableListHandler ml = get_movable_list(d.doc, "ml");
        const Handler child = *ml.insert_container(0, Handler::new_detached(c.kind));
        for (int64_t i = 0; i < 2; ++i)
            ASSERT_TRUE(ml.insert(ml.len(), VornValue::from_i64(i)).has_value());
        std::optional<TextHandler> inner;
        if (c.nested) {
            const Handler made = *child.as_map()->insert_container(
                "inner", Handler::new_detached(ContainerType::Text));
            inner = *made.as_text();
            ASSERT_TRUE(inner->insert(0, "ab", PosUnit::Unicode).has_value());
        } else if (const auto* text = child.as_text()) {
            ASSERT_TRUE(text->insert(0, "ab", PosUnit::Unicode).has_value());
        } else if (const auto* map = child.as_map()) {
            ASSERT_TRUE(map->insert("x", VornValue::from_i64(7)).has_value());
        } else {
            ASSERT_TRUE(child.as_list()->insert(0, VornValue::from_str("in")).has_value());
        }
        commit_with(d.doc, CommitOptions{});
        const VornValue before = ml.get_deep_value();
        d.now += 10'000;
        const auto edit = [&] {
            if (inner) {
                ASSERT_TRUE(inner->insert(1, "XY", PosUnit::Unicode).has_value());
            } else if (const auto* text = child.as_text()) {
                ASSERT_TRUE(text->insert(1, "XY", PosUnit::Unicode).has_value());
            } else if (const auto* map = child.as_map()) {
                ASSERT_TRUE(map->insert("x", VornValue::from_i64(8)).has_value());
            } else {
                ASSERT_TRUE(child.as_list()->insert(1, VornValue::from_str("new")).has_value());
            }
        };
        if (c.edit_first) edit();
        ASSERT_TRUE(ml.move(0, 2).has_value());
        if (!c.edit_first) edit();
        commit_with(d.doc, CommitOptions{});
        const VornValue changed = ml.get_deep_value();
        ASSERT_NE(changed, before);

        ASSERT_EQ(d.undo.undo(), (Result<bool, VornError>(true)));
        EXPECT_EQ(ml.get_deep_value(), before);
        ASSERT_EQ(d.undo.redo(), (Result<bool, VornError>(true)));
        EXPECT_EQ(ml.get_deep_value(), changed);
        ASSERT_EQ(d.undo.undo(), (Result<bool, VornError>(true)));
        EXPECT_EQ(ml.get_deep_value(), before);
    }
}

// An edit of a child of a movable list is reverted in place after another peer moved the child:
// the move carries the child's content in its event, which is no change to carry the revert
// past.
TEST(UndoRedo, AnEditOfAChildThatAnotherPeerMovedIsRevertedInPlace) {
    UndoDoc d;
    const MovableListHandler ml = get_movable_list(d.doc, "ml");
    ASSERT_TRUE(ml.insert(0, VornValue::from_i64(0)).has_value());
    const Handler child = *ml.insert_container(0, Handler::new_detached(ContainerType::Text));
    const TextHandler& text = *child.as_text();
    ASSERT_TRUE(text.insert(0, "ab", PosUnit::Unicode).has_value());
    commit_with(d.doc, CommitOptions{});
    d.now += 10'000;
    ASSERT_TRUE(text.insert(1, "XY", PosUnit::Unicode).has_value());
    commit_with(d.doc, CommitOptions{});
    const VornDoc other = peer_doc(B);
    sync(d.doc, other);
    ASSERT_TRUE(get_movable_list(other, "ml").move(0, 1).has_value());
    commit_with(other, CommitOptions{});
    sync(other, d.doc);

    ASSERT_EQ(d.undo.undo(), (Result<bool, VornError>(true)));
    EXPECT_EQ(std::string(text.get_value().as_string()), "ab");
    EXPECT_EQ(ml.get_value().as_list()[1], VornValue::from_container(child.id()));
}

// Undoing a style takes back that style alone. The other styles over its words were set by
// others or later: a revert that set them again would take another writer's change back, and
// would add an op to each of them every time.
TEST(UndoRedo, UndoingAStyleTakesBackThatStyleAlone) {
    UndoDoc d;
    const VornDoc other = peer_doc(B);
    d.type("hello world");
    const TextHandler t = get_text(d.doc, "t");
    ASSERT_TRUE(t.mark(0, 11, "bold", VornValue::from_bool(true), PosUnit::Unicode));
    commit_with(d.doc, CommitOptions{});
    const Counter before_italic = counter_end(d.doc, A);
    ASSERT_TRUE(t.mark(0, 5, "italic", VornValue::from_bool(true), PosUnit::Unicode));
    commit_with(d.doc, CommitOptions{});
    const Counter italic_ops = counter_end(d.doc, A) - before_italic;
    sync(d.doc, other);
    ASSERT_TRUE(get_text(other, "t").mark(0, 11, "bold", VornValue::null(), PosUnit::Unicode));
    commit_with(other, CommitOptions{});
    sync(other, d.doc);

    const Counter before_undo = counter_end(d.doc, A);
    ASSERT_TRUE(d.undo.undo().value());
    EXPECT_EQ(counter_end(d.doc, A) - before_undo, italic_ops);
    for (const TextDelta& run : t.to_delta()) {
        const auto* insert = std::get_if<TextDeltaInsert>(&run);
        ASSERT_TRUE(insert);
        EXPECT_FALSE(insert->attributes) << debug(*insert->attributes);
    }
}

}  // namespace
}  // namespace vorn

namespace vorn {
namespace PENLOFT_FILE_LOCAL {

// A tree "a(b),c" whose node b holds a text "body" "ab" in its attributes, made by B and
// imported by A before A's first step; the handlers stay held so that a deleted node's
// attributes can still be read.
struct TreeUndoFixture {
    TreeUndoFixture() {
        const TreeHandler made = get_tree(other, "tree");
        a = named_node(made, TreeParent::root(), "a");
        b = named_node(made, TreeParent::node(a), "b");
        c = named_node(made, TreeParent::root(), "c");
        EXPECT_TRUE(made.meta_map(b)
                        ->insert_container("body", Handler::new_detached(ContainerType::Text))
                        ->as_text()
                        ->insert(0, "ab", PosUnit::Unicode)
                        .has_value());
        commit_with(other, CommitOptions{});
        sync(other, d.doc);
        const TreeHandler tree = get_tree(d.doc, "tree");
        for (const TreeID node : {a, b, c}) metas.push_back(*tree.meta_map(node));
        body = *metas[1].get("body")->as_handler()->as_text();
    }

    // The nodes in view as "a(b k=1 body=ab),c", then the held body's text, read even while
    // its node is deleted.
    std::string observed() const {
        const TreeHandler tree = get_tree(d.doc, "tree");
        std::string out;
        const std::function<void(const TreeParent&)> walk = [&](const TreeParent& parent) {
            bool first = true;
            for (const TreeID id : tree.children(parent).value_or(std::vector<TreeID>{})) {
                if (!first) out += ",";
                first = false;
                const VornValue meta = tree.meta_map(id)->get_deep_value();
                const auto& entries = meta.as_map();
                const auto name = entries.find(std::string("name"));
                out += name == entries.end() ? "?" : std::string(name->second.as_string());
                if (const auto k = entries.find(std::string("k")); k != entries.end())
                    out += " k=" + std::to_string(k->second.as_i64());
                if (const auto text = entries.find(std::string("body")); text != entries.end())
                    out += " body=" + std::string(text->second.as_string());
                if (!tree.children(TreeParent::node(id)).value_or(std::vector<TreeID>{}).empty()) {
                    out += "(";
                    walk(TreeParent::node(id));
                    out += ")";
                }
            }
        };
        walk(TreeParent::root());
        return out + " | " + std::string(body->get_value().as_string());
    }

    UndoDoc d;
    VornDoc other = peer_doc(B);
    TreeID a, b, c;
    std::vector<MapHandler> metas;
    std::optional<TextHandler> body;
    // Made once the tree stands, so that its first step is the case's own.
    std::optional<UndoManager> other_undo;
};

TEST(UndoRedo, AStepUnderTreeNodesIsRevertedAsTheNodesStoodAroundIt) {
    using TreeEdit = std::function<void(TreeUndoFixture&, const VornDoc&)>;
    struct Case {
        const char* name;
        TreeEdit before;  // the other peer's, imported before the step
        TreeEdit own;     // the step
        TreeEdit after;   // the other peer's, made after it saw the step, imported before undo
        bool reverted;  // false: the revert changes nothing and undo finds no step
        std::string undone;
    };
    const auto tree = [](const VornDoc& doc) { return get_tree(doc, "tree"); };
    const TreeEdit none = [](TreeUndoFixture&, const VornDoc&) {};
    const TreeEdit edit_body = [](TreeUndoFixture& f, const VornDoc&) {
        ASSERT_TRUE(f.body->insert(1, "XY", PosUnit::Unicode).has_value());
    };
    const TreeEdit edit_meta = [](TreeUndoFixture& f, const VornDoc&) {
        ASSERT_TRUE(f.metas[1].insert("k", VornValue::from_i64(1)).has_value());
    };
    const auto deleting = [&](TreeID TreeUndoFixture::*node) {
        return TreeEdit([&, node](TreeUndoFixture& f, const VornDoc& doc) {
            ASSERT_TRUE(tree(doc).delete_node(f.*node).has_value());
        });
    };
    // Remote changes after the step, away from its nodes.
    const TreeEdit adding_r = [&](TreeUndoFixture&, const VornDoc& doc) {
        named_node(tree(doc), TreeParent::root(), "r");
    };
    const auto moving_b_under_c = [&](TreeUndoFixture& f, const VornDoc& doc) {
        ASSERT_TRUE(tree(doc).move_to_end(f.b, TreeParent::node(f.c)).has_value());
    };
    const Case cases[] = {
        {"body edited, its node then deleted", none, edit_body, deleting(&TreeUndoFixture::b),
         false, "a,c | aXYb"},
        {"meta edited, the parent then deleted", none, edit_meta, deleting(&TreeUndoFixture::a),
         false, "c | ab"},
        {"body of a node deleted before the step edited", deleting(&TreeUndoFixture::b),
         edit_body, adding_r, false, "a,c,r | aXYb"},
        {"body of a node deleted before the step edited, the delete then undone",
         deleting(&TreeUndoFixture::b), edit_body,
         [](TreeUndoFixture& f, const VornDoc&) {
             ASSERT_EQ(f.other_undo->undo(), (Result<bool, VornError>(true)));
         },
         false, "a(b body=aXYb),c | aXYb"},
        {"node added and the body of a node deleted before edited, the delete then undone",
         deleting(&TreeUndoFixture::b),
         [&](TreeUndoFixture& f, const VornDoc& doc) {
             named_node(tree(doc), TreeParent::root(), "n");
             edit_body(f, doc);
         },
         [](TreeUndoFixture& f, const VornDoc&) {
             ASSERT_EQ(f.other_undo->undo(), (Result<bool, VornError>(true)));
         },
         true, "a(b body=aXYb),c | aXYb"},
        {"node added and the body of a node deleted before edited, the node then moved out",
         [&](TreeUndoFixture& f, const VornDoc& doc) {
             moving_b_under_c(f, doc);
             commit_with(doc, CommitOptions{});
             const VornDoc third = peer_doc(33);
             sync(doc, third);
             ASSERT_TRUE(tree(third).delete_node(f.c).has_value());
             commit_with(third, CommitOptions{});
             sync(third, doc);
         },
         [&](TreeUndoFixture& f, const VornDoc& doc) {
             named_node(tree(doc), TreeParent::root(), "n");
             edit_body(f, doc);
         },
         [](TreeUndoFixture& f, const VornDoc&) {
             ASSERT_EQ(f.other_undo->undo(), (Result<bool, VornError>(true)));
         },
         true, "a(?) | aXYb"},
        {"node added and meta edited under a parent deleted before, the delete then undone",
         deleting(&TreeUndoFixture::a),
         [&](TreeUndoFixture& f, const VornDoc& doc) {
             named_node(tree(doc), TreeParent::root(), "n");
             edit_meta(f, doc);
         },
         [](TreeUndoFixture& f, const VornDoc&) {
             ASSERT_EQ(f.other_undo->undo(), (Result<bool, VornError>(true)));
         },
         true, "a(b k=1 body=ab),c | ab"},
        {"meta edited under a parent deleted before the step, the delete then undone",
         deleting(&TreeUndoFixture::a), edit_meta,
         [](TreeUndoFixture& f, const VornDoc&) {
             ASSERT_EQ(f.other_undo->undo(), (Result<bool, VornError>(true)));
         },
         false, "a(b k=1 body=ab),c | ab"},
        {"meta edited under a parent deleted before the step", deleting(&TreeUndoFixture::a),
         edit_meta, adding_r, false, "c,r | ab"},
        {"node moved, its new parent then deleted", none, moving_b_under_c,
         deleting(&TreeUndoFixture::c), true, "a(?) | ab"},
        {"node moved, then moved twice more", none, moving_b_under_c,
         [&](TreeUndoFixture& f, const VornDoc& doc) {
             ASSERT_TRUE(tree(doc).move_to_end(f.b, TreeParent::root()).has_value());
             commit_with(doc, CommitOptions{});
             ASSERT_TRUE(tree(doc).move_to_end(f.c, TreeParent::node(f.b)).has_value());
         },
         true, "a(b body=ab(c)) | ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TreeUndoFixture f;
        f.other_undo.emplace(f.other);
        c.before(f, f.other);
        commit_with(f.other, CommitOptions{});
        sync(f.other, f.d.doc);
        c.own(f, f.d.doc);
        commit_with(f.d.doc, CommitOptions{});
        sync(f.d.doc, f.other);
        c.after(f, f.other);
        commit_with(f.other, CommitOptions{});
        sync(f.other, f.d.doc);

        EXPECT_EQ(f.d.undo.undo(), (Result<bool, VornError>(c.reverted)));
        EXPECT_EQ(f.observed(), c.undone);
    }
}

}  // namespace
}  // namespace vorn
