// Random documents of two peers that edit every container kind, where the first peer keeps
// checking out earlier versions for editing (the way a writer continues from an earlier point),
// edits there, undoes and redoes, takes in the other peer's changes and saves and reloads. At
// every step the document's mode agrees with its state (attached means at the op log's latest
// version), its state shows what its history holds at the state's version, and a full snapshot
// loads back, twice over, to the same value, version vector and frontiers.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "snapshot_test_support.h"
#include "vorn/doc/checkout.h"
#include "vorn/undo/undo_manager.h"

namespace vorn {
namespace {

using namespace snapshot_test;

// A document's history replayed into a fresh document and checked out at `version`: what the
// document must show there.
AllValues values_at(const VornDoc& doc, const Frontiers& version) {
    VornDoc replay = peer_doc(99);
    EXPECT_TRUE(import(replay, updates_since(doc, VersionVector())).has_value());
    if (version != replay.oplog_frontiers()) {
        const auto moved = checkout_and_emit(replay, version);
        EXPECT_TRUE(moved.has_value()) << moved.error().message();
    }
    return all_values(replay);
}

struct Saved {
    AllValues values;
    VersionVector vv;
    Frontiers frontiers;
    bool operator==(const Saved&) const = default;
};

Saved reload(const Bytes& blob) {
    VornDoc loaded = peer_doc(98);
    const auto imported = import(loaded, blob);
    EXPECT_TRUE(imported.has_value()) << imported.error().message();
    return {all_values(loaded), vv_of(loaded), loaded.oplog_frontiers()};
}

class DetachedEditing {
public:
    explicit DetachedEditing(uint32_t seed)
        : rng_(seed), a_(peer_doc(A)), b_(peer_doc(B)), undo_(a_) {}

    void step() {
        const size_t what = pick(20);
        if (what < 7) {
            edit(a_);
        } else if (what < 9) {
            edit(b_);
        } else if (what < 12) {
            undo_or_redo(true);
        } else if (what < 14) {
            undo_or_redo(false);
        } else if (what == 14) {
            check_out_for_editing();
        } else if (what == 15) {
            attach();
        } else if (what == 16) {
            take(a_, b_);
        } else if (what == 17) {
            take(b_, a_);
        } else {
            save_and_reload();
        }
    }

    // The document's mode and state agree with its history.
    void check() {
        const Frontiers state = a_.state_frontiers();
        if (!a_.is_detached()) {
            ASSERT_EQ(state, a_.oplog_frontiers()) << "attached away from the latest version";
        }
        ASSERT_EQ(all_values(a_), values_at(a_, state));
    }

    void save_and_reload() {
        const Saved want{values_at(a_, a_.oplog_frontiers()), vv_of(a_), a_.oplog_frontiers()};
        const Bytes blob = snapshot_of(a_);
        const Saved once = reload(blob);
        ASSERT_EQ(once, want);
        VornDoc again = peer_doc(97);
        ASSERT_TRUE(import(again, blob).has_value());
        ASSERT_EQ(reload(snapshot_of(again)), want);
    }

private:
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    bool chance(size_t n) { return pick(n) == 0; }

    void undo_or_redo(bool undo) {
        const Result<bool, VornError> done = undo ? undo_.undo() : undo_.redo();
        ASSERT_TRUE(done.has_value()) << (undo ? "undo: " : "redo: ") << done.error().message();
    }

    // An earlier version of the peer's history: one op of it, or the state's own version.
    void check_out_for_editing() {
        set_detached_editing(a_, true);
        const VersionVector vv = vv_of(a_);
        std::vector<ID> ops;
        for (const auto& [peer, end] : vv)
            ops.push_back(ID{peer, static_cast<Counter>(pick(static_cast<size_t>(end)))});
        const Frontiers target =
            ops.empty() || chance(6) ? Frontiers() : Frontiers(ops[pick(ops.size())]);
        const auto moved = checkout_and_emit(a_, target);
        ASSERT_TRUE(moved.has_value()) << moved.error().message();
        next_peer();
    }

    // Detached editing draws a random peer; the run takes one of its own so that it repeats.
    void next_peer() { ASSERT_TRUE(a_.set_peer_id(peer_++)); }

    // Back to the latest version: detached editing renews the peer there too.
    void attach() {
        const bool detached = a_.is_detached();
        checkout_to_latest(a_);
        if (detached) next_peer();
    }

    static void take(const VornDoc& to, const VornDoc& from) {
        const auto imported = import(to, updates_since(from, vv_of(to)));
        ASSERT_TRUE(imported.has_value()) << imported.error().message();
    }

    // Roots, and the child containers that maps, lists and tree nodes hold.
    static std::vector<Handler> containers(const VornDoc& doc) {
        std::vector<Handler> out = {
            Handler(get_map(doc, "m")),           Handler(get_list(doc, "l")),
            Handler(get_text(doc, "t")),          Handler(get_counter(doc, "c")),
            Handler(get_movable_list(doc, "ml")), Handler(get_tree(doc, "tr"))};
        for (size_t i = 0; i < out.size(); ++i) {
            const Handler h = out[i];
            const auto add = [&](const VornValue& item) {
                if (item.kind() == VornValue::Kind::Container)
                    out.push_back(Handler::new_attached(item.as_container(), doc));
            };
            if (const auto* map = h.as_map()) {
                const VornValue value = map->get_value();
                for (const auto& [key, item] : value.as_map())
                    add(item);
            } else if (const auto* list = h.as_list()) {
                const VornValue value = list->get_value();
                for (const VornValue& item : value.as_list())
                    add(item);
            } else if (const auto* movable = h.as_movable_list()) {
                const VornValue value = movable->get_value();
                for (const VornValue& item : value.as_list())
                    add(item);
            } else if (const auto* tree = h.as_tree()) {
                for (const TreeID node : nodes(*tree))
                    out.push_back(Handler(*tree->meta_map(node)));
            }
        }
        return out;
    }

    static std::vector<TreeID> nodes(const TreeHandler& tree) {
        std::vector<TreeID> out;
        std::vector<TreeParent> todo = {TreeParent::root()};
        while (!todo.empty()) {
            const TreeParent parent = todo.back();
            todo.pop_back();
            for (const TreeID node : tree.children(parent).value_or(std::vector<TreeID>{})) {
                out.push_back(node);
                todo.push_back(TreeParent::node(node));
            }
        }
        return out;
    }

    VornValue value() {
        if (chance(2)) return VornValue::from_i64(static_cast<int64_t>(pick(100)));
        return VornValue::from_str(std::string(1 + pick(3), static_cast<char>('a' + pick(26))));
    }

    Handler new_child() {
        static const ContainerType kinds[] = {ContainerType::Map,         ContainerType::List,
                                              ContainerType::Text,        ContainerType::Counter,
                                              ContainerType::MovableList, ContainerType::Tree};
        return Handler::new_detached(kinds[pick(6)]);
    }

    void edit(const VornDoc& doc) {
        const std::vector<Handler> all = containers(doc);
        const Handler h = chance(2) ? all[pick(6)] : all[pick(all.size())];
        const bool nest = all.size() < 20 && chance(5);
        if (const auto* map = h.as_map()) {
            const std::string key = "k" + std::to_string(pick(4));
            if (nest) {
                ASSERT_TRUE(map->insert_container(key, new_child()));
            } else if (chance(4)) {
                ASSERT_TRUE(map->delete_(key));
            } else {
                ASSERT_TRUE(map->insert(key, value()));
            }
        } else if (const auto* list = h.as_list()) {
            const uint64_t len = list->len();
            if (nest) {
                ASSERT_TRUE(list->insert_container(pick(len + 1), new_child()));
            } else if (len > 0 && chance(3)) {
                const uint64_t at = pick(len);
                ASSERT_TRUE(list->delete_(at, 1 + pick(std::min<uint64_t>(2, len - at))));
            } else {
                ASSERT_TRUE(list->insert(pick(len + 1), value()));
            }
        } else if (const auto* movable = h.as_movable_list()) {
            const uint64_t len = movable->len();
            const size_t op = pick(4);
            if (nest) {
                ASSERT_TRUE(movable->insert_container(pick(len + 1), new_child()));
            } else if (len > 1 && op == 0) {
                ASSERT_TRUE(movable->move(pick(len), pick(len)));
            } else if (len > 0 && op == 1) {
                const uint64_t at = pick(len);
                ASSERT_TRUE(movable->delete_(at, 1 + pick(std::min<uint64_t>(2, len - at))));
            } else {
                ASSERT_TRUE(movable->insert(pick(len + 1), value()));
            }
        } else if (const auto* text = h.as_text()) {
            edit_text(*text);
        } else if (const auto* counter = h.as_counter()) {
            ASSERT_TRUE(counter->increment(static_cast<double>(pick(21)) - 10));
        } else if (const auto* tree = h.as_tree()) {
            edit_tree(*tree);
        }
        if (chance(2)) commit_with(doc, CommitOptions{});
    }

    void edit_text(const TextHandler& text) {
        static const char* const words[] = {"a", "bc", "日本", "é", "😀", "\n"};
        static const char* const keys[] = {"bold", "link"};
        const uint64_t len = text.len_in_unit(PosUnit::Unicode);
        const size_t op = pick(5);
        if (len > 0 && op == 0) {
            const uint64_t at = pick(len);
            ASSERT_TRUE(
                text.delete_(at, 1 + pick(std::min<uint64_t>(3, len - at)), PosUnit::Unicode));
        } else if (len > 0 && op <= 2) {
            const uint64_t start = pick(len);
            const uint64_t end = start + 1 + pick(len - start);
            const char* key = keys[pick(2)];
            if (op == 1) {
                ASSERT_TRUE(text.mark(start, end, key, value(), PosUnit::Unicode));
            } else {
                ASSERT_TRUE(text.unmark(start, end, key, PosUnit::Unicode));
            }
        } else {
            ASSERT_TRUE(text.insert(pick(len + 1), words[pick(6)], PosUnit::Unicode));
        }
    }

    void edit_tree(const TreeHandler& tree) {
        const std::vector<TreeID> live = nodes(tree);
        const size_t op = pick(4);
        if (live.empty() || op == 0) {
            const TreeParent parent = live.empty() || chance(2)
                                          ? TreeParent::root()
                                          : TreeParent::node(live[pick(live.size())]);
            ASSERT_TRUE(tree.create_at(parent, pick(tree.children_num(parent).value_or(0) + 1)));
            return;
        }
        const TreeID target = live[pick(live.size())];
        if (op == 1) {
            ASSERT_TRUE(tree.delete_node(target));
        } else if (op == 2) {
            ASSERT_TRUE(tree.meta_map(target)->insert("name", value()));
        } else {
            const TreeParent parent =
                chance(3) ? TreeParent::root() : TreeParent::node(live[pick(live.size())]);
            for (TreeParent up = parent; const std::optional<TreeID> node = up.as_node();) {
                if (*node == target) return;  // a move under itself
                up = tree.parent_of(*node).value_or(TreeParent::root());
            }
            size_t children = tree.children_num(parent).value_or(0);
            if (tree.is_child_of(target, parent)) --children;
            ASSERT_TRUE(tree.move_to(target, parent, pick(children + 1)));
        }
    }

    std::mt19937 rng_;
    VornDoc a_;
    VornDoc b_;
    UndoManager undo_;
    PeerID peer_ = 1000;
};

// Failures so far in the running test: a seed stops at its first one.
int failures() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
}

// Whether the seed ran clean.
bool run_seed(uint32_t seed, int steps) {
    SCOPED_TRACE(seed);
    const int before = failures();
    DetachedEditing run(seed);
    for (int i = 0; i < steps && failures() == before; ++i) {
        SCOPED_TRACE(i);
        run.step();
        if (failures() == before) run.check();
    }
    if (failures() == before) run.save_and_reload();
    return failures() == before;
}

TEST(DetachedEditingRandom, ModeStateAndReloadAgreeWithTheHistory) {
    for (uint32_t seed = 0; seed < 10; ++seed) {
        if (!run_seed(seed, 60)) return;
    }
}

// Many seeds by hand: PENLOFT_SEEDS=first:count runs them and names the seeds that failed.
TEST(DetachedEditingRandom, SeedsFromTheEnvironment) {
    const char* range = std::getenv("PENLOFT_SEEDS");
    if (range == nullptr) GTEST_SKIP();
    uint32_t first = 0;
    uint32_t count = 0;
    ASSERT_EQ(std::sscanf(range, "%u:%u", &first, &count), 2);
    std::string failed;
    size_t clean = 0;
    for (uint32_t seed = first; seed < first + count; ++seed) {
        if (run_seed(seed, 60)) {
            ++clean;
        } else {
            failed += " " + std::to_string(seed);
        }
    }
    std::printf("%u seeds, %zu clean, failed:%s\n", count, clean, failed.c_str());
}

}  // namespace
}  // namespace vorn
