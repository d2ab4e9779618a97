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
    // Behind pointers, as every node of a document is as large as an alt.
    TakeLabels labels;
    OptionalString name;
    bool operator==(const AltNode&) const;
};

// An alt behind a pointer: few nodes are alts, and one held in place made every node as large
// as an alt. Copies copy the alt; a moved-from box holds none.
class AltBox {
public:
    explicit AltBox(AltNode node);
    AltBox(const AltBox& other);
    AltBox(AltBox&&) noexcept = default;
    AltBox& operator=(const AltBox& other);
    AltBox& operator=(AltBox&&) noexcept = default;
    ~AltBox();

    const AltNode* get() const { return node_.get(); }
    AltNode* get() { return node_.get(); }
    bool operator==(const AltBox& other) const;

private:
    std::unique_ptr<AltNode> node_;
};

class DocNode {
public:
    using Text = TextNode;
    using Marker = MarkerNode;
    using Seq = SeqNode;
    using Alt = AltNode;
    // In the order of the node kinds; an alt in its box.
    using Variant = std::variant<TextNode, MarkerNode, SeqNode, AltBox>;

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
        if constexpr (std::is_same_v<T, AltNode>) {
            const auto* box = std::get_if<AltBox>(&value_);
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
    // alt is none of them.
    template <class F>
    void visit(F&& f) const {
        std::visit(
            [&](const auto& node) {
                if constexpr (std::is_same_v<std::decay_t<decltype(node)>, AltBox>) {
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
static_assert(sizeof(DocNode) == 48);

}  // namespace penloft::core
