// Key contexts: the names (and key=value entries) that elements declare for the keys, and the
// predicates that bindings carry to say where they apply ("Editor", "a > b", "!a", "a && b",
// "a || b", "mode == full"). Plain values, usable on any thread.
#pragma once

#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui {

// What one element declares: identifiers and key=value entries, written "Editor mode=full".
class KeyContext {
public:
    KeyContext() = default;
    explicit KeyContext(std::string_view identifier) { add(identifier); }

    // Words separated by blanks; a word with "=" is an entry. Never fails: empty words vanish.
    static KeyContext parse(std::string_view text);

    void add(std::string_view identifier);
    void set(std::string_view key, std::string_view value);

    bool contains(std::string_view identifier) const;
    // The value of `key`, or nothing when the context has no such entry.
    const std::string* get(std::string_view key) const;
    bool empty() const { return identifiers_.empty() && entries_.empty(); }

private:
    std::vector<std::string> identifiers_;
    std::vector<std::pair<std::string, std::string>> entries_;
};

class KeyContextParseError {
public:
    KeyContextParseError(std::string_view text, std::string reason)
        : text_(text), reason_(std::move(reason)) {}
    std::string message() const {
        return "the key context \"" + text_ + "\" does not parse: " + reason_;
    }

private:
    std::string text_;
    std::string reason_;
};

// A binding's condition on the key-context path (root first, focused element last). It holds
// at a depth of the path when it holds for the contexts from the root to that depth: a name
// holds when the deepest of them declares it; "a > b" when b holds there and a holds at some
// shallower depth.
class KeyContextPredicate {
public:
    [[nodiscard]] static std::expected<KeyContextPredicate, KeyContextParseError> parse(
        std::string_view text);

    bool eval(std::span<const KeyContext> path) const;
    // The deepest depth (count of contexts from the root) at which the predicate holds, or 0
    // when it holds nowhere on the path.
    size_t match_depth(std::span<const KeyContext> path) const;

    struct Node;

private:
    explicit KeyContextPredicate(std::shared_ptr<const Node> root) : root_(std::move(root)) {}
    std::shared_ptr<const Node> root_;
};

}  // namespace ui
