// ArrayOrTreeIter: the forward walk of a sequence that keeps few elements in a plain array and
// many in a BTree, over whichever form it holds. Invalidated by any change of the sequence.
#pragma once

#include <cstddef>
#include <iterator>

namespace vorn {

template <class Tree>
class ArrayOrTreeIter {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = typename Tree::Elem;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    ArrayOrTreeIter() = default;
    explicit ArrayOrTreeIter(const value_type* array) : array_(array) {}
    explicit ArrayOrTreeIter(typename Tree::Iter tree) : tree_(tree) {}

    const value_type& operator*() const { return array_ ? *array_ : *tree_; }
    const value_type* operator->() const { return &**this; }
    ArrayOrTreeIter& operator++() {
        if (array_)
            ++array_;
        else
            ++tree_;
        return *this;
    }
    bool operator==(const ArrayOrTreeIter&) const = default;

private:
    const value_type* array_ = nullptr;
    typename Tree::Iter tree_;
};

}  // namespace vorn
