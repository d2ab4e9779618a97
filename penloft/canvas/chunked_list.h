// ChunkedList: a list kept in runs of a fixed count of items, each run shared between copies and
// between lists that took it over. A column prepared again after a keystroke takes over the runs
// the edit left alone at the cost of a count per run, not per block. Appends never write into a
// run another list holds. Not thread-safe while appending; any thread may read a finished list.
#pragma once

#include <cstddef>
#include <iterator>
#include <memory>
#include <vector>

namespace penloft::canvas {

// Items per run.
inline constexpr size_t kChunkItems = 64;

template <class T>
class ChunkedList {
    static constexpr size_t kChunk = kChunkItems;

public:
    using value_type = T;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T& operator[](size_t i) const { return (*chunks_[i / kChunk])[i % kChunk]; }

    void reserve(size_t items) { chunks_.reserve((items + kChunk - 1) / kChunk); }
    void push_back(T item) {
        if (size_ % kChunk == 0) {
            chunks_.push_back(std::make_shared<std::vector<T>>());
            chunks_.back()->reserve(kChunk);
        } else if (chunks_.back().use_count() > 1) {
            chunks_.back() = std::make_shared<std::vector<T>>(*chunks_.back());
        }
        chunks_.back()->push_back(std::move(item));
        ++size_;
    }
    // Whether items [at, at + kChunk) of `other`, or up to its end, form one run that this list,
    // now at `at` items, can take over whole.
    bool can_take_run(const ChunkedList& other, size_t at) const {
        return at == size_ && at % kChunk == 0 && at < other.size_;
    }
    // Takes over the run of `other` that starts at item size(); answers how many items it held.
    size_t take_run(const ChunkedList& other) {
        const auto& run = other.chunks_[size_ / kChunk];
        chunks_.push_back(run);
        size_ += run->size();
        return run->size();
    }
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;
        const_iterator() = default;
        const_iterator(const ChunkedList* list, size_t i) : list_(list), i_(i) {}
        const T& operator*() const { return (*list_)[i_]; }
        const T* operator->() const { return &(*list_)[i_]; }
        const_iterator& operator++() {
            ++i_;
            return *this;
        }
        const_iterator operator++(int) {
            auto was = *this;
            ++i_;
            return was;
        }
        bool operator==(const const_iterator& other) const { return i_ == other.i_; }

    private:
        const ChunkedList* list_ = nullptr;
        size_t i_ = 0;
    };
    using iterator = const_iterator;
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    friend bool operator==(const ChunkedList& a, const ChunkedList& b) {
        if (a.size_ != b.size_) return false;
        for (size_t i = 0; i < a.size_; ++i) {
            if (!(a[i] == b[i])) return false;
        }
        return true;
    }

private:
    std::vector<std::shared_ptr<std::vector<T>>> chunks_;
    size_t size_ = 0;
};

}  // namespace penloft::canvas
