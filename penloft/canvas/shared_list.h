// SharedList: an immutable list whose copies share one buffer. A column is prepared and placed
// afresh for every frame, taking over each unchanged block's parts; shared, those parts cost a
// count per block rather than a copy of their items. Any thread may read one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <vector>

namespace penloft::canvas {

template <class T>
class SharedList {
public:
    using value_type = T;
    using const_iterator = const T*;
    using iterator = const_iterator;

    SharedList() = default;
    // Implicit, so that a list is made where a vector was.
    SharedList(std::vector<T> items) {
        if (!items.empty()) items_ = std::make_shared<const std::vector<T>>(std::move(items));
    }
    SharedList(std::initializer_list<T> items) : SharedList(std::vector<T>(items)) {}

    size_t size() const { return items_ ? items_->size() : 0; }
    bool empty() const { return size() == 0; }
    const T* begin() const { return items_ ? items_->data() : nullptr; }
    const T* end() const { return begin() + size(); }
    const T& operator[](size_t i) const { return (*items_)[i]; }
    const T& front() const { return items_->front(); }
    const T& back() const { return items_->back(); }
    // Lets go of the items; other copies keep them.
    void clear() { items_.reset(); }

    friend bool operator==(const SharedList& a, const SharedList& b) {
        return a.items_ == b.items_ || std::ranges::equal(a, b);
    }
    friend bool operator==(const SharedList& a, const std::vector<T>& b) {
        return std::ranges::equal(a, b);
    }

private:
    std::shared_ptr<const std::vector<T>> items_;
};

}  // namespace penloft::canvas
