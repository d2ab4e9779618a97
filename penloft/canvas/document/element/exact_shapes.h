// ExactShapes: the text system's shapes of a column's blocks by index, held for the few blocks
// that were shaped: most blocks of a long column never come near the screen and keep only an
// estimate. Main thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <unordered_map>
#include <vector>

#include "penloft/canvas/text_shape.h"

namespace penloft::canvas {

class ExactShapes {
public:
    ExactShapes() = default;
    explicit ExactShapes(size_t blocks) : size_(blocks) {}

    // The column's blocks, shaped or not.
    size_t size() const { return size_; }
    // The blocks shaped.
    size_t count() const { return shapes_.size(); }
    // Their indices, ascending.
    std::vector<size_t> indices() const {
        std::vector<size_t> shaped;
        shaped.reserve(shapes_.size());
        for (const auto& entry : shapes_)
            shaped.push_back(entry.first);
        std::ranges::sort(shaped);
        return shaped;
    }
    // Block `index`'s shape; empty for a block with only an estimate or past the column.
    const std::shared_ptr<const WrappedText>& operator[](size_t index) const {
        static const std::shared_ptr<const WrappedText> none;
        const auto found = shapes_.find(index);
        return found == shapes_.end() ? none : found->second;
    }
    // Requires index < size().
    void set(size_t index, std::shared_ptr<const WrappedText> shape) {
        if (shape) shapes_.insert_or_assign(index, std::move(shape));
        else shapes_.erase(index);
    }
    // Block `index`'s shape, which this list lets go of.
    std::shared_ptr<const WrappedText> take(size_t index) {
        const auto found = shapes_.find(index);
        if (found == shapes_.end()) return nullptr;
        auto shape = std::move(found->second);
        shapes_.erase(found);
        return shape;
    }

private:
    size_t size_ = 0;
    std::unordered_map<size_t, std::shared_ptr<const WrappedText>> shapes_;
};

}  // namespace penloft::canvas
