// DocNode: one node of a plain document tree: a text, a marker, a sequence of nodes, or an alt
// (a choice point) whose children are its takes. Every node carries its ULID. Plain value;
// texts are shared between copies.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "penloft/core/model/marker_kind.h"
#include "penloft/core/model/optional_string.h"
#include "penloft/core/model/rope.h"
#include "penloft/core/model/take_labels.h"
#include "penloft/core/model/ulid.h"

namespace penloft::core {

class DocNode;

struct TextNode {
    Ulid id;
    Rope text;
    bool operator==(const TextNode&) const = default;
};

struct MarkerNode {
    Ulid id;
    MarkerKind marker;
    bool operator==(const MarkerNode&) const = default;
};

struct SeqNode {
    Ulid id;
    std::vector<DocNode> children;
    bool operator==(const SeqNode&) const;
};

struct AltNode {
    Ulid id;
    // The takes, in tree order.
    std::vector<DocNode> children;
    // Behind pointers, as few alts label their takes or carry a name.
    TakeLabels labels;
    OptionalString name;
    bool operator==(const AltNode&) const;
};

// A seq or an alt behind a pointer: most nodes of a document are texts and markers, and a node
// with children held in place made every node as large as one. Copies copy the node; a
// moved-from box holds none.
template <class Node>
class Boxed {
public:
    explicit Boxed(Node node);
    Boxed(const Boxed& other);
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(const Boxed& other);
    Boxed& operator=(Boxed&&) noexcept = default;
    ~Boxed();

    const Node* get() const { return node_.get(); }
    Node* get() { return node_.get(); }
    bool operator==(const Boxed& other) const;

private:
    std::unique_ptr<Node> node_;
};
extern template class Boxed<SeqNode>;
extern template class Boxed<AltNode>;

class DocNode {
public:
    using Text = TextNode;
    using Marker = MarkerNode;
    using Seq = SeqNode;
    using Alt = AltNode;
    // In the order of the node kinds; a seq and an alt in their boxes.
    using Variant = std::variant<TextNode, MarkerNode, Boxed<SeqNode>, Boxed<AltNode>>;

    // Out of line: g++ 12 inlining the variant's construction into every caller sees
    // uninitialised members in it that are not.
    DocNode(TextNode node);
    DocNode(MarkerNode node);
    DocNode(SeqNode node);
    DocNode(AltNode node);
    DocNode(const DocNode&);
    DocNode(DocNode&&) noexcept;
    DocNode& operator=(const DocNode&);
    DocNode& operator=(DocNode&&) noexcept;
    ~DocNode();

    const Ulid& id() const;
    const Variant& variant() const { return value_; }
    Variant& variant() { return value_; }
    template <class T>
    const T* get() const {
        if constexpr (std::is_same_v<T, SeqNode> || std::is_same_v<T, AltNode>) {
            const auto* box = std::get_if<Boxed<T>>(&value_);
            return box ? box->get() : nullptr;
        } else {
            return std::get_if<T>(&value_);
        }
    }
    template <class T>
    T* get() {
        return const_cast<T*>(std::as_const(*this).get<T>());
    }
    // Calls `f` with the node as its own kind: a text, a marker, a seq or an alt; a moved-from
    // seq or alt is none of them.
    template <class F>
    void visit(F&& f) const {
        std::visit(
            [&](const auto& node) {
                using Held = std::decay_t<decltype(node)>;
                if constexpr (std::is_same_v<Held, Boxed<SeqNode>> ||
                              std::is_same_v<Held, Boxed<AltNode>>) {
                    if (node.get()) f(*node.get());
                } else {
                    f(node);
                }
            },
            value_);
    }
    // A seq's or an alt's children; none for texts and markers.
    const std::vector<DocNode>* children() const;
    std::vector<DocNode>* children();

    bool operator==(const DocNode&) const = default;

private:
    Variant value_;
};
// A document of many short paragraphs holds a node apiece.
static_assert(sizeof(DocNode) == 40);

}  // namespace penloft::core
