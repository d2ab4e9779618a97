#include "ui/layout/layout_engine.h"

#include "ui/core/fatal.h"
#include "ui/layout/flex_item.h"
#include "ui/layout/flex_solver.h"
#include "ui/layout/layout_tree.h"

namespace ui {

using layout_detail::kNoIndex;

struct LayoutEngine::Impl {
    layout_detail::LayoutTree tree;
    layout_detail::FlexScratch scratch;
    // Counts the computations; answers hold for one, and a node laid out in none has 0.
    uint32_t computation = 0;
    uint64_t computations = 0;
    // The ids still to visit in a walk down a tree; kept so that walks allocate nothing.
    mutable std::vector<uint32_t> walk;

    LayoutId add(const Style& style, float rem_size, std::span<const LayoutId> children,
                 uint32_t measured) {
        const auto id = static_cast<uint32_t>(tree.nodes.size());
        layout_detail::Node& node = tree.nodes.emplace_back();
        node.style = layout_detail::resolve_style(style, rem_size);
        node.first_child = static_cast<uint32_t>(tree.child_ids.size());
        node.child_count = static_cast<uint32_t>(children.size());
        node.measured = measured;
        for (const LayoutId child : children) {
            // Children come before their parent, so the nodes can never form a cycle.
            if (child.value >= id) fatal("a layout node's child is requested after it");
            uint32_t& parent = tree.nodes[child.value].parent;
            if (parent != kNoIndex) fatal("a layout node is the child of two parents");
            parent = id;
            tree.child_ids.push_back(child.value);
        }
        return LayoutId{id};
    }

    const layout_detail::Node* laid_out(LayoutId id) const {
        if (id.value >= tree.nodes.size()) return nullptr;
        const layout_detail::Node& node = tree.nodes[id.value];
        return node.laid_out_in != 0 ? &node : nullptr;
    }

    // Calls `visit(id)` on the tree under `root`, each box before its children, in order.
    template <class F>
    void walk_down(uint32_t root, F visit) const {
        walk.assign(1, root);
        while (!walk.empty()) {
            const uint32_t id = walk.back();
            walk.pop_back();
            visit(id);
            const layout_detail::Node& node = tree.nodes[id];
            for (uint32_t i = node.child_count; i-- > 0;)
                walk.push_back(tree.child_ids[node.first_child + i]);
        }
    }

    // Positions are relative to the parent until here. Only the tree under the root is walked,
    // since a frame's nodes hold many roots laid out one by one (a list's rows, say).
    void make_positions_relative_to(uint32_t root) {
        tree.nodes[root].position = {};
        walk_down(root, [&](uint32_t id) {
            const layout_detail::Node& node = tree.nodes[id];
            if (node.laid_out_in != computation) return;
            for (uint32_t i = 0; i < node.child_count; ++i) {
                layout_detail::Node& child = tree.nodes[tree.child_ids[node.first_child + i]];
                child.position = child.position + node.position;
            }
        });
    }
};

LayoutEngine::LayoutEngine() : impl_(std::make_unique<Impl>()) {}
LayoutEngine::~LayoutEngine() = default;

void LayoutEngine::clear() {
    impl_->tree.nodes.clear();
    impl_->tree.child_ids.clear();
    impl_->tree.measured.clear();
}

LayoutId LayoutEngine::request_layout(const Style& style, float rem_size,
                                      std::span<const LayoutId> children) {
    return impl_->add(style, rem_size, children, kNoIndex);
}

LayoutId LayoutEngine::request_measured_layout(const Style& style, float rem_size,
                                               MeasureFn measure) {
    // Without a callback there is no content to measure: an empty box.
    if (!measure) return impl_->add(style, rem_size, {}, kNoIndex);
    const auto measured = static_cast<uint32_t>(impl_->tree.measured.size());
    impl_->tree.measured.push_back({std::move(measure), {}});
    return impl_->add(style, rem_size, {}, measured);
}

void LayoutEngine::compute_layout(LayoutId root, AvailableSpace width, AvailableSpace height) {
    if (root.value >= impl_->tree.nodes.size()) fatal("no layout node has this id");
    ++impl_->computations;
    ++impl_->computation;
    if (impl_->computation == 0) ++impl_->computation;
    impl_->tree.answers.clear();
    layout_detail::Query query;
    query.available = {width, height};
    if (width.kind == AvailableSpace::Kind::Definite) query.parent[0] = width.pixels;
    if (height.kind == AvailableSpace::Kind::Definite) query.parent[1] = height.pixels;
    layout_detail::FlexSolver(impl_->tree, impl_->scratch, impl_->computation)
        .layout(root.value, query);
    impl_->make_positions_relative_to(root.value);
}

LaidOutTree LayoutEngine::laid_out_tree(LayoutId root) const {
    if (root.value >= impl_->tree.nodes.size()) fatal("no layout node has this id");
    LaidOutTree boxes;
    impl_->walk_down(root.value, [&](uint32_t id) {
        const layout_detail::Node* node = impl_->laid_out(LayoutId{id});
        const uint32_t children = impl_->tree.nodes[id].child_count;
        boxes.push_back(node ? LaidOutBox{true, children, node->position, node->size, node->content}
                             : LaidOutBox{false, children, {}, {}, {}});
    });
    return boxes;
}

bool LayoutEngine::restore_layout(LayoutId root, const LaidOutTree& tree) {
    if (root.value >= impl_->tree.nodes.size()) fatal("no layout node has this id");
    size_t at = 0;
    bool same = true;
    impl_->walk_down(root.value, [&](uint32_t id) {
        same = same && at < tree.size() && tree[at].child_count == impl_->tree.nodes[id].child_count;
        ++at;
    });
    if (!same || at != tree.size()) return false;
    // The nodes are fresh, so the computation in force marks them laid out without touching
    // another root's boxes.
    if (impl_->computation == 0) ++impl_->computation;
    at = 0;
    impl_->walk_down(root.value, [&](uint32_t id) {
        layout_detail::Node& node = impl_->tree.nodes[id];
        const LaidOutBox& box = tree[at++];
        node.laid_out_in = box.laid_out ? impl_->computation : 0;
        node.position = box.position;
        node.size = box.size;
        node.content = box.content;
    });
    return true;
}

uint64_t LayoutEngine::computations() const {
    return impl_->computations;
}

Bounds LayoutEngine::layout_bounds(LayoutId id) const {
    const layout_detail::Node* node = impl_->laid_out(id);
    return node ? Bounds{node->position, node->size} : Bounds{};
}

Size LayoutEngine::content_size(LayoutId id) const {
    const layout_detail::Node* node = impl_->laid_out(id);
    return node ? node->content : Size{};
}

}  // namespace ui
