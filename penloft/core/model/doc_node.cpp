#include "penloft/core/model/doc_node.h"

namespace penloft::core {

bool SeqNode::operator==(const SeqNode& other) const {
    return id == other.id && children == other.children;
}

bool AltNode::operator==(const AltNode& other) const {
    return id == other.id && children == other.children && labels == other.labels &&
           name == other.name;
}

DocNode::DocNode(TextNode node) : value_(std::move(node)) {}
DocNode::DocNode(MarkerNode node) : value_(std::move(node)) {}
DocNode::DocNode(SeqNode node) : value_(std::move(node)) {}
DocNode::DocNode(AltNode node) : value_(std::move(node)) {}
DocNode::DocNode(const DocNode&) = default;
DocNode::DocNode(DocNode&&) noexcept = default;
DocNode& DocNode::operator=(const DocNode&) = default;
DocNode& DocNode::operator=(DocNode&&) noexcept = default;
DocNode::~DocNode() = default;

const Ulid& DocNode::id() const {
    return std::visit([](const auto& node) -> const Ulid& { return node.id; }, value_);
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
