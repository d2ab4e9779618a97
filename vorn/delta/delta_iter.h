// DeltaIter: walks a delta rope front to back, consuming it by length; the item at the front is
// a private copy that shrinks as it is consumed. It borrows the rope, which must not change
// while the iterator lives; one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "vorn/btree/btree.h"
#include "vorn/delta/delta_item.h"

namespace vorn {

template <DeltaValuePolicy P, DeltaAttribute A>
class DeltaIter {
public:
    using Item = DeltaItem<P, A>;
    using Tree = BTree<DeltaTreeTrait<P, A>>;

    // Starts on the tree's first item (none for an empty tree).
    explicit DeltaIter(const Tree& tree) : tree_(&tree), leaf_(tree.first_leaf()) {
        if (leaf_) current_ = tree.elem(*leaf_);
    }

    // The front item, shortened by what has been consumed of it; nullptr at the end.
    const Item* peek() const { return current_ ? &*current_ : nullptr; }

    // Takes the whole front item and moves on to the next; a fatal error at the end.
    Item next() {
        if (!current_) fatal("a delta iterator was asked for an item past the end");
        Item item = std::move(*current_);
        step();
        return item;
    }

    // Consumes n units from the front (a Replace gives up its values first, then its delete).
    // Absent when all n were consumed, else the number left over when the delta ran out.
    std::optional<uint64_t> skip(uint64_t n) {
        while (n > 0) {
            if (!current_) return n;
            if (auto* retain = current_->as_retain()) {
                if (retain->len > n) {
                    retain->len -= n;
                    return std::nullopt;
                }
                n -= retain->len;
                step();
                continue;
            }
            auto* replace = current_->as_replace();
            const uint64_t values = P::length(replace->value);
            if (values + replace->delete_ > n) {
                if (n < values) {
                    replace->value = detail::cut_value<P>(replace->value, n);
                } else {
                    replace->value = P::empty();
                    replace->delete_ -= n - values;
                }
                return std::nullopt;
            }
            n -= values + replace->delete_;
            step();
        }
        return std::nullopt;
    }

    // skip() inside a delta known to hold n more units: running out is a fatal error.
    void advance(uint64_t n) {
        if (skip(n)) fatal("a delta iterator was advanced past the end of its delta");
    }

private:
    void step() {
        leaf_ = tree_->next_leaf(*leaf_);
        if (leaf_)
            current_ = tree_->elem(*leaf_);
        else
            current_.reset();
    }

    const Tree* tree_;
    std::optional<LeafIndex> leaf_;  // where the front item came from
    std::optional<Item> current_;
};

}  // namespace vorn
