// Random edits of every container kind through the handlers, for the randomized document
// tests: the roots every document edits, the child containers reachable from them, and one
// edit at a time drawn from a seeded generator. The same seed and options give the same edits.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "doc_test_support.h"
#include "vorn/common/debug.h"

namespace vorn::random_edit {

using PosUnit = TextHandler::PosUnit;

// The roots every document edits.
struct Root {
    const char* name;
    ContainerType type;
};
inline const std::vector<Root>& roots() {
    static const std::vector<Root> all = {
        {"m", ContainerType::Map},          {"l", ContainerType::List},
        {"t", ContainerType::Text},         {"c", ContainerType::Counter},
        {"ml", ContainerType::MovableList}, {"tr", ContainerType::Tree},
    };
    return all;
}

// Every root's deep value under its name. Texts show plain.
inline VornValue doc_value(const VornDoc& doc) {
    ValueMap out;
    for (const Root& root : roots()) {
        const Handler handler =
            Handler::new_attached(ContainerID::new_root(root.name, root.type), doc);
        out.emplace(root.name, handler.get_deep_value());
    }
    return VornValue::from_map(std::move(out));
}

// Whether `parent` is `target` or lies under it.
inline bool below(const TreeHandler& tree, TreeParent parent, TreeID target) {
    while (const std::optional<TreeID> node = parent.as_node()) {
        if (*node == target) return true;
        parent = tree.parent_of(*node).value_or(TreeParent::root());
    }
    return false;
}

inline std::vector<TreeID> live_nodes(const TreeHandler& tree) {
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

// Roots first, then the child containers reachable from them, in a fixed order.
inline std::vector<Handler> containers(const VornDoc& doc) {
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

// What a document shows: the deep value, and the styled content of every text in it (deep
// values show texts plain).
struct StyledValue {
    VornValue value;
    std::vector<std::pair<ContainerID, VornValue>> texts;
    bool operator==(const StyledValue&) const = default;
};

inline void PrintTo(const StyledValue& v, std::ostream* os) {
    *os << debug(v.value);
    for (const auto& [id, delta] : v.texts)
        *os << "\n  " << debug(id) << ": " << debug(delta);
}

inline StyledValue styled_value(const VornDoc& doc) {
    StyledValue out{doc_value(doc), {}};
    for (const Handler& h : containers(doc))
        if (const auto* text = h.as_text()) out.texts.emplace_back(text->id(), text->get_delta());
    return out;
}

struct EditOptions {
    // Text in several scripts, with line breaks and characters outside the basic plane;
    // otherwise ASCII letters only (what a view that counts bytes as characters can follow).
    bool any_text = false;
    // Child containers inserted into movable lists too (an event view cannot follow them: a
    // move's event names the child, not the content it carries along).
    bool movable_list_children = false;
    // Commit messages on some commits.
    bool commit_messages = false;
    // Commit times of the caller's choosing on some commits.
    bool commit_times = false;
    // Edits left in the open transaction, for a caller that ends each batch itself.
    bool no_commits = false;
};

class RandomEditor {
public:
    explicit RandomEditor(uint32_t seed, EditOptions options = {})
        : rng_(seed), options_(options) {}

    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }
    bool chance(size_t n) { return pick(n) == 0; }
    std::mt19937& rng() { return rng_; }

    // One edit of a container of `doc`, committed half of the time unless the options say
    // no commits.
    void edit(const VornDoc& doc) {
        const std::vector<Handler> all = containers(doc);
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
            edit_movable_list(*movable, may_nest);
        } else if (const auto* text = h.as_text()) {
            edit_text(*text);
        } else if (const auto* counter = h.as_counter()) {
            ASSERT_TRUE(counter->increment(static_cast<double>(pick(21)) - 10));
        } else if (const auto* tree = h.as_tree()) {
            edit_tree(*tree);
        }
        if (!options_.no_commits && chance(2)) commit_with(doc, commit_options());
    }

    // No options, or a commit message when they are on and the draw says so.
    CommitOptions commit_options() {
        CommitOptions options;
        if (options_.commit_messages && chance(3))
            options = set_commit_msg(std::move(options), "note " + std::to_string(pick(4)));
        if (options_.commit_times && chance(3))
            options.timestamp = 1'700'000'000 + static_cast<int64_t>(pick(5000));
        return options;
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

private:
    Handler new_child() {
        static const ContainerType kinds[] = {ContainerType::Map,         ContainerType::List,
                                              ContainerType::Text,        ContainerType::Counter,
                                              ContainerType::MovableList, ContainerType::Tree};
        return Handler::new_detached(kinds[pick(6)]);
    }

    void edit_movable_list(const MovableListHandler& movable, bool may_nest) {
        const uint64_t len = movable.len();
        if (options_.movable_list_children && may_nest) {
            ASSERT_TRUE(movable.insert_container(pick(len + 1), new_child()));
            return;
        }
        const size_t op = pick(4);
        if (len > 1 && op == 0) {
            ASSERT_TRUE(movable.move(pick(len), pick(len)));
        } else if (len > 0 && op == 1) {
            const uint64_t at = pick(len);
            ASSERT_TRUE(movable.delete_(at, 1 + pick(std::min<uint64_t>(2, len - at))));
        } else {
            ASSERT_TRUE(movable.insert(pick(len + 1), value()));
        }
    }

    std::string word() {
        if (!options_.any_text) return std::string(1 + pick(4), static_cast<char>('a' + pick(26)));
        static const char* const pieces[] = {"a", "bc", "\n", "日本", "😀", "Ωé", "x\ny", "é"};
        std::string out;
        for (size_t n = 1 + pick(3); n > 0; --n)
            out += pieces[pick(std::size(pieces))];
        return out;
    }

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
            const std::string w = word();
            ASSERT_TRUE(text.insert(pick(len + 1), w, PosUnit::Unicode));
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

    std::mt19937 rng_;
    EditOptions options_;
};

}  // namespace vorn::random_edit
