/*
 * Implements the value semantics of the document tree: deep copies, deep comparison and access by
 * kind. Copying or comparing a node goes through its box to its children, and so recurses over the
 * whole subtree. A box emptied by a move is a valid state, which comparison, id and children all
 * handle.
 */
#include "penloft/core/model/doc_node.h"

namespace penloft::core {

bool SeqNode::operator==(const SeqNode& other) const {
    return id == other.id && children == other.children;
}

bool AltNode::operator==(const AltNode& other) const {
    return id == other.id && children == other.children && labels == other.labels &&
           name == other.name;
}

template <class Node>
Boxed<Node>::Boxed(Node node) : node_(std::make_unique<Node>(std::move(node))) {}
template <class Node>
Boxed<Node>::Boxed(const Boxed& other)
    : node_(other.node_ ? std::make_unique<Node>(*other.node_) : nullptr) {}
template <class Node>
Boxed<Node>& Boxed<Node>::operator=(const Boxed& other) {
    // The copy is finished before node_ changes, so a throw leaves this box as it was and
    // self-assignment works. The old node dies with the temporary.
    Boxed(other).node_.swap(node_);
    return *this;
}
template <class Node>
Boxed<Node>::~Boxed() = default;

template <class Node>
bool Boxed<Node>::operator==(const Boxed& other) const {
    // With either box empty, they are equal only if both are.
    if (!node_ || !other.node_) return node_ == other.node_;
    return *node_ == *other.node_;
}

// The header declares these instantiations extern, and the member bodies exist only here, so
// linking depends on them.
template class Boxed<SeqNode>;
template class Boxed<AltNode>;

DocNode::DocNode(TextNode node) : value_(std::move(node)) {}
DocNode::DocNode(MarkerNode node) : value_(std::move(node)) {}
DocNode::DocNode(SeqNode node) : value_(Boxed<SeqNode>(std::move(node))) {}
DocNode::DocNode(AltNode node) : value_(Boxed<AltNode>(std::move(node))) {}
DocNode::DocNode(const DocNode&) = default;
DocNode::DocNode(DocNode&&) noexcept = default;
DocNode& DocNode::operator=(const DocNode&) = default;
DocNode& DocNode::operator=(DocNode&&) noexcept = default;
DocNode::~DocNode() = default;

const Ulid& DocNode::id() const {
    // A moved-from seq or alt holds no node, and no ULID either.
    static constexpr Ulid none{};
    const Ulid* found = &none;
    // The visitor is not called for an emptied box, so found then still points at the static
    // value, which outlives the call.
    visit([&](const auto& node) { found = &node.id; });
    return *found;
}

const std::vector<DocNode>* DocNode::children() const {
    if (const auto* seq = get<SeqNode>()) return &seq->children;
    if (const auto* alt = get<AltNode>()) return &alt->children;
    return nullptr;
}

std::vector<DocNode>* DocNode::children() {
    if (auto* seq = get<SeqNode>()) return &seq->children;
    if (auto* alt = get<AltNode>()) return &alt->children;
    return nullptr;
}

}  // namespace penloft::core
