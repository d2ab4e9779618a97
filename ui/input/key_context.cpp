/*
 * Parses what elements declare for the keys and the predicates tested against it. PredicateParser
 * turns predicate text into a tree of immutable nodes, which copies of a KeyContextPredicate
 * share. Evaluation takes a path of contexts from the root down and looks names and entries up in
 * its last context; a Child node and match_depth look further up by passing shorter prefixes of
 * the path. The first parse error is carried up unchanged, and KeyContextPredicate::parse joins it
 * with the whole text.
 */
#include "ui/input/key_context.h"

#include <algorithm>
#include <variant>

namespace ui {

KeyContext KeyContext::parse(std::string_view text) {
    KeyContext context;
    size_t start = 0;
    while (start < text.size()) {
        // With no further blank the end is text.size(), and start then passes it and ends the
        // loop. Two blanks in a row give an empty word, which is skipped below.
        const size_t end = std::min(text.find(' ', start), text.size());
        const std::string_view word = text.substr(start, end - start);
        if (const size_t equals = word.find('='); equals != std::string_view::npos) {
            context.set(word.substr(0, equals), word.substr(equals + 1));
        } else if (!word.empty()) {
            context.add(word);
        }
        start = end + 1;
    }
    return context;
}

void KeyContext::add(std::string_view identifier) {
    if (!contains(identifier)) identifiers_.emplace_back(identifier);
}

// A repeated key keeps its place and takes the last value: "mode=a mode=b" leaves mode as b.
void KeyContext::set(std::string_view key, std::string_view value) {
    for (auto& [existing, existing_value] : entries_) {
        if (existing == key) {
            existing_value = value;
            return;
        }
    }
    entries_.emplace_back(key, value);
}

bool KeyContext::contains(std::string_view identifier) const {
    return std::find(identifiers_.begin(), identifiers_.end(), identifier) != identifiers_.end();
}

// The pointer goes into entries_, so a later set on this context may invalidate it.
const std::string* KeyContext::get(std::string_view key) const {
    for (const auto& [existing, value] : entries_) {
        if (existing == key) return &value;
    }
    return nullptr;
}

struct KeyContextPredicate::Node {
    struct Identifier {
        std::string name;
    };
    struct Equal {
        std::string key;
        std::string value;
        bool negated = false;
    };
    struct Not {
        std::shared_ptr<const Node> operand;
    };
    struct Child {
        std::shared_ptr<const Node> parent;
        std::shared_ptr<const Node> child;
    };
    struct And {
        std::shared_ptr<const Node> left;
        std::shared_ptr<const Node> right;
    };
    struct Or {
        std::shared_ptr<const Node> left;
        std::shared_ptr<const Node> right;
    };
    std::variant<Identifier, Equal, Not, Child, And, Or> value;

    bool eval(std::span<const KeyContext> path) const {
        return std::visit([&](const auto& node) { return eval_node(node, path); }, value);
    }

private:
    static bool eval_node(const Identifier& node, std::span<const KeyContext> path) {
        return !path.empty() && path.back().contains(node.name);
    }
    // A missing key counts as not equal, so "mode != full" also holds where mode is not declared,
    // and on an empty path.
    static bool eval_node(const Equal& node, std::span<const KeyContext> path) {
        const std::string* value = path.empty() ? nullptr : path.back().get(node.key);
        return (value != nullptr && *value == node.value) != node.negated;
    }
    // Negates the operand for this same path: "!a" holds at a context without a even when a
    // shallower one declares it.
    static bool eval_node(const Not& node, std::span<const KeyContext> path) {
        return !node.operand->eval(path);
    }
    static bool eval_node(const Child& node, std::span<const KeyContext> path) {
        if (path.empty() || !node.child->eval(path)) return false;
        // Tries the shorter, non-empty prefixes, longest first. For "a > b" on the contexts a, x,
        // b, the prefix a, x fails because its last context is x, and the prefix a succeeds.
        for (size_t depth = path.size() - 1; depth > 0; --depth) {
            if (node.parent->eval(path.first(depth))) return true;
        }
        return false;
    }
    static bool eval_node(const And& node, std::span<const KeyContext> path) {
        return node.left->eval(path) && node.right->eval(path);
    }
    static bool eval_node(const Or& node, std::span<const KeyContext> path) {
        return node.left->eval(path) || node.right->eval(path);
    }
};

namespace {

using NodePtr = std::shared_ptr<const KeyContextPredicate::Node>;

// Recursive descent over: or := and ("||" and)*; and := child ("&&" child)*;
// child := unary (">" unary)*; unary := "!" unary | primary;
// primary := "(" or ")" | word (("==" | "=" | "!=") word)?
class PredicateParser {
public:
    explicit PredicateParser(std::string_view text) : text_(text) {}

    std::expected<NodePtr, std::string> parse() {
        auto root = parse_or();
        if (!root) return root;
        skip_blanks();
        // Text left after a full expression is an error: "a b" parses a and then reports b.
        if (pos_ != text_.size()) return std::unexpected("unexpected \"" + rest() + "\"");
        return root;
    }

private:
    // Large enough for any real predicate, small enough that a hostile one cannot exhaust the
    // stack when it is evaluated or released.
    static constexpr int kMaxNesting = 64;
    // A chain such as "a || b || c" grows a left-deep tree in a loop without raising depth_, so
    // the node count is what bounds its depth. 128 names joined by 127 operators make 255 nodes
    // and pass; one more name makes 257 and fails.
    static constexpr int kMaxNodes = 256;

    using Result = std::expected<NodePtr, std::string>;

    template <class T>
    Result make(T value) {
        if (++nodes_ > kMaxNodes) return std::unexpected(std::string("it is too long"));
        return std::make_shared<const KeyContextPredicate::Node>(
            KeyContextPredicate::Node{.value = std::move(value)});
    }

    // The loosest operator is parsed outermost: "a || b > c && d" becomes Or(a, And(Child(b, c),
    // d)). When left holds an error, the loop stops and the error is returned.
    Result parse_or() {
        auto left = parse_and();
        while (left && eat("||")) {
            auto right = parse_and();
            if (!right) return right;
            left = make(KeyContextPredicate::Node::Or{*left, *right});
        }
        return left;
    }

    Result parse_and() {
        auto left = parse_child();
        while (left && eat("&&")) {
            auto right = parse_child();
            if (!right) return right;
            left = make(KeyContextPredicate::Node::And{*left, *right});
        }
        return left;
    }

    Result parse_child() {
        auto left = parse_unary();
        while (left && eat(">")) {
            auto right = parse_unary();
            if (!right) return right;
            left = make(KeyContextPredicate::Node::Child{*left, *right});
        }
        return left;
    }

    Result parse_unary() {
        // Both "!" and "(" recurse through here, so one counter covers them. The innermost word
        // counts too: 63 "!" before a name pass, 64 do not.
        if (++depth_ > kMaxNesting) return std::unexpected(std::string("it nests too deeply"));
        Result result = [&]() -> Result {
            skip_blanks();
            // Tested before "!", which would otherwise take the first character of "!=" and leave
            // the error to be reported at the "=".
            if (peek("!=")) return std::unexpected(std::string("\"!=\" needs a key before it"));
            if (eat("!")) {
                auto operand = parse_unary();
                if (!operand) return operand;
                return make(KeyContextPredicate::Node::Not{*operand});
            }
            return parse_primary();
        }();
        --depth_;
        return result;
    }

    Result parse_primary() {
        if (eat("(")) {
            auto inner = parse_or();
            if (!inner) return inner;
            if (!eat(")")) return std::unexpected(std::string("a \"(\" is not closed"));
            return inner;
        }
        const std::string name = word();
        if (name.empty()) {
            return std::unexpected(pos_ == text_.size() ? std::string("it ends early")
                                                        : "unexpected \"" + rest() + "\"");
        }
        bool negated = false;
        // "==" is tried first; "=" would match its first half and leave a "=" where word() expects
        // the value.
        if (eat("==") || eat("=")) {
        } else if (eat("!=")) {
            negated = true;
        } else {
            return make(KeyContextPredicate::Node::Identifier{name});
        }
        const std::string value = word();
        if (value.empty()) return std::unexpected("\"" + name + "\" is compared with nothing");
        return make(KeyContextPredicate::Node::Equal{name, value, negated});
    }

    std::string word() {
        skip_blanks();
        const size_t start = pos_;
        while (pos_ < text_.size() && is_word_char(text_[pos_]))
            ++pos_;
        return std::string(text_.substr(start, pos_ - start));
    }

    static bool is_word_char(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-' || c == '.';
    }

    // Blanks are skipped even when the token does not match, so pos_ may move on a failed test.
    bool peek(std::string_view token) {
        skip_blanks();
        return text_.substr(pos_).starts_with(token);
    }

    bool eat(std::string_view token) {
        if (!peek(token)) return false;
        pos_ += token.size();
        return true;
    }

    void skip_blanks() {
        while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t'))
            ++pos_;
    }

    std::string rest() const { return std::string(text_.substr(pos_)); }

    std::string_view text_;
    size_t pos_ = 0;
    int depth_ = 0;
    int nodes_ = 0;
};

}  // namespace

std::expected<KeyContextPredicate, KeyContextParseError> KeyContextPredicate::parse(
    std::string_view text) {
    auto root = PredicateParser(text).parse();
    if (!root) return std::unexpected(KeyContextParseError(text, std::move(root.error())));
    return KeyContextPredicate(std::move(*root));
}

bool KeyContextPredicate::eval(std::span<const KeyContext> path) const {
    return root_->eval(path);
}

// Starts with the whole path, so the deepest match wins: "a" on the contexts a, b, a gives 3. An
// empty prefix is never tried, so an empty path gives 0 even for "!a", which eval accepts there.
size_t KeyContextPredicate::match_depth(std::span<const KeyContext> path) const {
    for (size_t depth = path.size(); depth > 0; --depth) {
        if (root_->eval(path.first(depth))) return depth;
    }
    return 0;
}

}  // namespace ui
