// TakeLabels: the labels of an alt's takes, read and written as a list of optional texts, held in
// one pointer: few alts label their takes.
// Empty when no take is labelled, else one entry per take. Plain value; copies copy the labels.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace penloft::core {

class TakeLabels {
public:
    using value_type = std::optional<std::string>;
    using List = std::vector<value_type>;
    using iterator = value_type*;
    using const_iterator = const value_type*;

    TakeLabels() = default;
    TakeLabels(List labels) {
        if (!labels.empty()) labels_ = std::make_unique<List>(std::move(labels));
    }
    TakeLabels(std::initializer_list<value_type> labels) : TakeLabels(List(labels)) {}
    TakeLabels(const TakeLabels& other)
        : labels_(other.labels_ ? std::make_unique<List>(*other.labels_) : nullptr) {}
    TakeLabels(TakeLabels&&) noexcept = default;
    TakeLabels& operator=(const TakeLabels& other) {
        TakeLabels(other).swap(*this);
        return *this;
    }
    TakeLabels& operator=(TakeLabels&&) noexcept = default;
    ~TakeLabels() = default;
    void swap(TakeLabels& other) noexcept { labels_.swap(other.labels_); }

    size_t size() const { return labels_ ? labels_->size() : 0; }
    bool empty() const { return size() == 0; }
    // Each requires `index` < size().
    const value_type& operator[](size_t index) const { return (*labels_)[index]; }
    value_type& operator[](size_t index) { return (*labels_)[index]; }
    // Valid until the labels change.
    const_iterator begin() const { return labels_ ? labels_->data() : nullptr; }
    const_iterator end() const { return begin() + size(); }
    iterator begin() { return labels_ ? labels_->data() : nullptr; }
    iterator end() { return begin() + size(); }

    void clear() { labels_.reset(); }
    void push_back(value_type label) { list().push_back(std::move(label)); }
    void assign(size_t count, const value_type& label) { list().assign(count, label); }
    void resize(size_t count) { list().resize(count); }
    // `at` is a position among these labels.
    void insert(const_iterator at, value_type label) {
        const auto index = at - begin();
        List& labels = list();
        labels.insert(labels.begin() + index, std::move(label));
    }
    void erase(const_iterator at) {
        const auto index = at - begin();
        labels_->erase(labels_->begin() + index);
    }

    friend bool operator==(const TakeLabels& a, const TakeLabels& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const TakeLabels& a, const List& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    List& list() {
        if (!labels_) labels_ = std::make_unique<List>();
        return *labels_;
    }

    std::unique_ptr<List> labels_;
};
static_assert(sizeof(TakeLabels) == sizeof(void*));

}  // namespace penloft::core
