// Three documents edit containers of every kind through their handlers (a root map, list,
// styled text, counter, movable list and tree, child containers of every kind under maps, lists
// and tree nodes' meta maps) and exchange update blobs in random order and
// batching: whole catch-ups, one pair at a time, single spans that may arrive before their
// dependencies, several rounds of edits between syncs. After a full exchange the three hold the
// same deep values and versions, and each one's events, applied to the value it started from,
// give the value it shows.
#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "doc_event_apply_test_support.h"
#include "doc_import_test_support.h"

namespace vorn {
namespace {

using namespace doc_test;
using namespace doc_import_test;
using PosUnit = TextHandler::PosUnit;

// The roots every document edits, with the value each shows before any edit.
struct Root {
    const char* name;
    ContainerType type;
};
const std::vector<Root>& roots() {
    static const std::vector<Root> all = {
        {"m", ContainerType::Map},          {"l", ContainerType::List},
        {"t", ContainerType::Text},         {"c", ContainerType::Counter},
        {"ml", ContainerType::MovableList}, {"tr", ContainerType::Tree},
    };
    return all;
}

// Every root's deep value under its name.
VornValue doc_value(const VornDoc& doc) {
    ValueMap out;
    for (const Root& root : roots()) {
        const Handler handler =
            Handler::new_attached(ContainerID::new_root(root.name, root.type), doc);
        out.emplace(root.name, handler.get_deep_value());
    }
    return VornValue::from_map(std::move(out));
}

// A document and the value its events build, starting from the empty roots.
class ViewedDoc {
public:
    explicit ViewedDoc(PeerID peer) : doc(peer_doc(peer)) {
        ValueMap empty;
        for (const Root& root : roots())
            empty.emplace(root.name, default_value(root.type));
        view = VornValue::from_map(std::move(empty));
        doc->state->lock()->start_recording();
        subscription_ = doc->observer->subscribe(
            SubscriptionTarget::root(), [this](const SubscriberEvent& event) {
                for (const ContainerChange& change : event.event.changes)
                    event_apply_test::apply_change(view, change);
            });
    }
    ViewedDoc(const ViewedDoc&) = delete;
    ViewedDoc& operator=(const ViewedDoc&) = delete;

    VornDoc doc;
    VornValue view;

private:
    Subscription subscription_;
};

class RandomPeers {
public:
    explicit RandomPeers(uint32_t seed) : rng_(seed) {
        for (PeerID peer = 1; peer <= 3; ++peer)
            peers_.push_back(std::make_unique<ViewedDoc>(peer));
    }

    void step() {
        const size_t what = pick(8);
        if (what == 0) {
            sync_pair();
        } else if (what == 1) {
            partial_sync();
        } else {
            edit(doc(pick(3)));
        }
    }

    void sync_all() {
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t from = 0; from < 3; ++from) {
                for (size_t to = 0; to < 3; ++to)
                    if (from != to) take(doc(to), updates_since(doc(from), vv_of(doc(to))));
            }
        }
        for (size_t k = 0; k < 3; ++k)
            commit_with(doc(k), CommitOptions{});
    }

    const VornDoc& doc(size_t k) const { return peers_[k]->doc; }
    const VornValue& view(size_t k) const { return peers_[k]->view; }

private:
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    bool chance(size_t n) { return pick(n) == 0; }

    // Roots first, then the child containers reachable from them, in a fixed order.
    static std::vector<Handler> containers(const VornDoc& doc) {
        std::vector<Handler> out;
        for (const Root& root : roots())
            out.push_back(Handler::new_attached(ContainerID::new_root(root.name, root.type), doc));
        for (size_t i = 0; i < out.size(); ++i) {
            const Handler h = out[i];
            auto add_children = [&](const VornValue& value) {
                auto add = [&](const VornValue& item) {
                    if (item.kind() == VornValue::Kind::Container)
                        out.push_back(Handler::new_attached(item.as_container(), doc));
                };
                if (value.kind() == VornValue::Kind::Map) {
                    for (const auto& [key, item] : value.as_map())
                        add(item);
                } else if (value.kind() == VornValue::Kind::List) {
                    for (const VornValue& item : value.as_list())
                        add(item);
                }
            };
            if (const auto* map = h.as_map()) add_children(map->get_value());
            if (const auto* list = h.as_list()) add_children(list->get_value());
            if (const auto* list = h.as_movable_list()) add_children(list->get_value());
            if (const auto* tree = h.as_tree()) {
                for (const TreeID node : live_nodes(*tree))
                    out.push_back(Handler(*tree->meta_map(node)));
            }
        }
        return out;
    }

    static std::vector<TreeID> live_nodes(const TreeHandler& tree) {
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

    Handler new_child() {
        static const ContainerType kinds[] = {ContainerType::Map,         ContainerType::List,
                                              ContainerType::Text,        ContainerType::Counter,
                                              ContainerType::MovableList, ContainerType::Tree};
        return Handler::new_detached(kinds[pick(6)]);
    }

    VornValue value() {
        switch (pick(3)) {
            case 0:
                return VornValue::from_i64(static_cast<int64_t>(pick(100)));
            case 1:
                return VornValue::from_str(
                    std::string(1 + pick(3), static_cast<char>('a' + pick(26))));
            default:
                return VornValue::from_bool(chance(2));
        }
    }

    void edit(const VornDoc& d) {
        const std::vector<Handler> all = containers(d);
        // Roots most of the time, so that peers meet on the same containers.
        const Handler h = chance(2) ? all[pick(roots().size())] : all[pick(all.size())];
        const bool may_nest = all.size() < 24 && chance(6);
        if (const auto* map = h.as_map()) {
            const std::string key = "k" + std::to_string(pick(5));
            if (may_nest) {
                ASSERT_TRUE(map->insert_container(key, new_child()));
            } else if (chance(4)) {
                ASSERT_TRUE(map->delete_(key));
            } else {
                ASSERT_TRUE(map->insert(key, value()));
            }
        } else if (const auto* list = h.as_list()) {
            const uint64_t len = list->len();
            if (may_nest) {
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
            // Plain values only: the event view cannot follow a child container that a move
            // re-inserts (the event names the child, not the content it carries along).
            if (len > 1 && op == 0) {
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
        if (chance(2)) commit_with(d, CommitOptions{});
    }

    // ASCII only: the event view counts characters as bytes.
    void edit_text(const TextHandler& text) {
        static const char* const keys[] = {"bold", "link", "comment"};
        const uint64_t len = text.len_in_unit(PosUnit::Unicode);
        const size_t op = pick(5);
        if (len > 0 && op == 0) {
            const uint64_t at = pick(len);
            ASSERT_TRUE(
                text.delete_(at, 1 + pick(std::min<uint64_t>(3, len - at)), PosUnit::Unicode));
        } else if (len > 0 && op <= 2) {
            const uint64_t start = pick(len);
            const uint64_t end = start + 1 + pick(len - start);
            const char* key = keys[pick(3)];
            if (op == 1) {
                ASSERT_TRUE(text.mark(start, end, key, value(), PosUnit::Unicode));
            } else {
                ASSERT_TRUE(text.unmark(start, end, key, PosUnit::Unicode));
            }
        } else {
            std::string word(1 + pick(4), static_cast<char>('a' + pick(26)));
            ASSERT_TRUE(text.insert(pick(len + 1), word, PosUnit::Unicode));
        }
    }

    void edit_tree(const TreeHandler& tree) {
        const std::vector<TreeID> nodes = live_nodes(tree);
        const size_t op = pick(5);
        if (nodes.empty() || op == 0) {
            const TreeParent parent = nodes.empty() || chance(2)
                                          ? TreeParent::root()
                                          : TreeParent::node(nodes[pick(nodes.size())]);
            ASSERT_TRUE(tree.create_at(parent, pick(tree.children_num(parent).value_or(0) + 1)));
            return;
        }
        const TreeID target = nodes[pick(nodes.size())];
        if (op == 1) {
            ASSERT_TRUE(tree.delete_node(target));
        } else if (op == 2) {
            ASSERT_TRUE(tree.meta_map(target)->insert("name", value()));
        } else {
            const TreeParent parent =
                chance(3) ? TreeParent::root() : TreeParent::node(nodes[pick(nodes.size())]);
            if (below(tree, parent, target)) return;
            size_t children = tree.children_num(parent).value_or(0);
            if (tree.is_child_of(target, parent)) --children;
            ASSERT_TRUE(tree.move_to(target, parent, pick(children + 1)));
        }
    }

    // Whether `parent` is `target` or lies under it.
    static bool below(const TreeHandler& tree, TreeParent parent, TreeID target) {
        while (const std::optional<TreeID> node = parent.as_node()) {
            if (*node == target) return true;
            parent = tree.parent_of(*node).value_or(TreeParent::root());
        }
        return false;
    }

    void sync_pair() {
        const size_t from = pick(3);
        const size_t to = (from + 1 + pick(2)) % 3;
        take(doc(to), updates_since(doc(from), vv_of(doc(to))));
    }

    // One span of one peer's changes, perhaps ahead of what the receiver holds.
    void partial_sync() {
        const size_t from = pick(3);
        const size_t to = (from + 1 + pick(2)) % 3;
        commit_with(doc(from), CommitOptions{});
        const VersionVector vv = vv_of(doc(from));
        const PeerID peer = 1 + pick(3);
        const Counter end = vv.get_or_zero(peer);
        if (end == 0) return;
        const Counter lo = static_cast<Counter>(pick(static_cast<size_t>(end)));
        const Counter hi = lo + 1 + static_cast<Counter>(pick(static_cast<size_t>(end - lo)));
        take(doc(to), updates_in(doc(from), {IdSpan{peer, {lo, hi}}}));
    }

    static void take(const VornDoc& d, const Bytes& blob) {
        const auto result = import(d, blob);
        ASSERT_TRUE(result.has_value()) << result.error().message();
    }

    std::mt19937 rng_;
    std::vector<std::unique_ptr<ViewedDoc>> peers_;
};

void run_seed(uint32_t seed, int steps) {
    SCOPED_TRACE(seed);
    RandomPeers peers(seed);
    for (int i = 0; i < steps; ++i) {
        peers.step();
        if (::testing::Test::HasFatalFailure()) return;
    }
    peers.sync_all();
    const VornValue want = doc_value(peers.doc(0));
    for (size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(vv_of(peers.doc(k)), vv_of(peers.doc(0)));
        EXPECT_EQ(peers.doc(k)->op_log->lock()->pending_changes().size(), 0u);
        EXPECT_EQ(doc_value(peers.doc(k)), want);
        // Deep values show texts plain: the styles are compared on their own.
        EXPECT_EQ(get_text(peers.doc(k), "t").get_delta(), get_text(peers.doc(0), "t").get_delta());
        EXPECT_EQ(peers.view(k), doc_value(peers.doc(k)));
    }
}

TEST(DocRandomPeers, EveryKindConvergesAndEventsTrackTheValues) {
    for (uint32_t seed = 0; seed < 40; ++seed) {
        run_seed(seed, 80);
        if (HasFailure()) return;
    }
}

// Typing at a Unicode position into a text whose style anchors outlived their styles once
// took the position for the anchors' index too: the text landed one place early and the event
// named another place.
TEST(DocRandomPeers, Seed61TypingAfterLeftoverAnchors) {
    run_seed(61, 150);
}

}  // namespace
}  // namespace vorn
