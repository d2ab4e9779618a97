#include "penloft/core/model/doc_node.h"

namespace penloft::core {

bool SeqNode::operator==(const SeqNode& other) const {
    return id == other.id && children == other.children;
}

bool AltNode::operator==(const AltNode& other) const {
    return id == other.id && children == other.children && labels == other.labels &&
           name == other.name;
}

AltBox::AltBox(AltNode node) : node_(std::make_unique<AltNode>(std::move(node))) {}
AltBox::AltBox(const AltBox& other)
    : node_(other.node_ ? std::make_unique<AltNode>(*other.node_) : nullptr) {}
AltBox& AltBox::operator=(const AltBox& other) {
    AltBox(other).node_.swap(node_);
    return *this;
}
AltBox::~AltBox() = default;

bool AltBox::operator==(const AltBox& other) const {
    if (!node_ || !other.node_) return node_ == other.node_;
    return *node_ == *other.node_;
}

DocNode::DocNode(TextNode node) : value_(std::move(node)) {}
DocNode::DocNode(MarkerNode node) : value_(std::move(node)) {}
DocNode::DocNode(SeqNode node) : value_(std::move(node)) {}
DocNode::DocNode(AltNode node) : value_(AltBox(std::move(node))) {}
DocNode::DocNode(const DocNode&) = default;
DocNode::DocNode(DocNode&&) noexcept = default;
DocNode& DocNode::operator=(const DocNode&) = default;
DocNode& DocNode::operator=(DocNode&&) noexcept = default;
DocNode::~DocNode() = default;

const Ulid& DocNode::id() const {
    // A moved-from alt holds no node, and no ULID either.
    static constexpr Ulid none{};
    const Ulid* found = &none;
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
