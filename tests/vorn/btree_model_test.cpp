// Long random sequences of every B-tree operation, mirrored on a plain vector of (element,
// handle) pairs that applies the same merge and split rules. After each step the tree must
// hold the model's elements under the model's handles, pass check(), and answer queries as a
// linear scan of the model does.
#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "btree_test_traits.h"

namespace vorn::btree_test {

namespace PENLOFT_FILE_LOCAL {

// The measure that positions count in, per trait: the run length, the active span length.
struct KeyRunMeasure {
    uint64_t operator()(uint64_t cache) const { return cache; }
};
struct SpanMeasure {
    uint64_t operator()(const SpanCache& cache) const { return static_cast<uint64_t>(cache.len); }
};

// The unnamed pointer serves to pick the overload by element type; the neighbour itself is not
// used. With three keys, equal ones often meet.
KeyRun random_elem(std::mt19937_64& rng, const KeyRun*) {
    return {static_cast<uint32_t>(rng() % 3), 1 + rng() % 5};
}
// The neighbour may be null, as it is when the model is empty. Two peers and small counters make
// spans that touch or repeat common.
Span random_elem(std::mt19937_64& rng, const Span* near) {
    Span span;
    span.peer = static_cast<uint32_t>(rng() % 2);
    // Often continue a neighbour, so that merges happen.
    span.counter = near != nullptr && rng() % 2 == 0 ? near->counter + near->len
                                                     : static_cast<uint32_t>(rng() % 40);
    span.len = static_cast<uint32_t>(1 + rng() % 4);
    // About one span in five is inactive, and, independently, one in five is marked as changed.
    span.active = rng() % 5 != 0;
    span.changed = rng() % 5 == 0;
    return span;
}

// The new length is 1 to 7, never 0, so no update leaves an empty run behind. The key is kept.
KeyRun changed(std::mt19937_64& rng, KeyRun run) {
    run.len = 1 + rng() % 7;
    return run;
}
// Flips exactly one flag and leaves the length alone, so split offsets keep their meaning while
// the caches above the leaf have to change.
Span changed(std::mt19937_64& rng, Span span) {
    if (rng() % 2 == 0)
        span.active = !span.active;
    else
        span.changed = !span.changed;
    return span;
}

// Applies each random operation to tree_ and to model_, where model_[i] stands for the i-th leaf
// and the handle it must have. Handles of removed leaves move to stale_. An operation may leave
// entries without a handle; verify() fills them in from the tree, so it has to run before the next
// use of handle().
template <class Trait, class Measure>
class Harness {
public:
    using Elem = typename Trait::Elem;
    using Cache = typename Trait::Cache;

    struct Entry {
        Elem elem;
        std::optional<LeafIndex> leaf;  // absent: a leaf the tree made that the model adopts
    };

    // The same seed repeats the same sequence of operations, so a failure can be replayed.
    explicit Harness(uint64_t seed) : rng_(seed) {}

    // While growing, 55 picks in 100 insert and 5 update; while shrinking it is 25 and 35, and the
    // shares of the other operations stay the same. With a target of 40 the size climbs to 40,
    // falls to 10 and climbs again.
    void run(size_t steps, size_t target_size) {
        bool grow = true;
        for (size_t step = 0; step < steps; ++step) {
            // Grow to the target size, shrink to a quarter of it, and again.
            if (model_.size() >= target_size) grow = false;
            if (model_.size() <= target_size / 4) grow = true;
            // An empty model must insert, whatever the pick, because the other operations choose
            // an existing entry.
            const uint64_t pick = rng_() % 100;
            if (model_.empty() || pick < (grow ? 55 : 25))
                insert_some();
            else if (pick < 60)
                update_some();
            else if (pick < 70)
                split_some();
            else if (pick < 80)
                remove_one();
            else if (pick < 88)
                drain_some();
            else if (pick < 94)
                remove_leaf_range();
            else if (pick < 98)
                update_leaf_range();
            else
                rebuild_or_copy();
            verify();
            // A failed ASSERT returns from its own helper and not from here, so the failure is
            // looked up. Going on with a tree and a model that differ would just repeat it.
            if (::testing::Test::HasFailure()) {
                ADD_FAILURE() << "step " << step;
                return;
            }
            query_some();
        }
    }

private:
    // The result lies below n, so callers that want the end of an element as a possible offset
    // pass length + 1.
    uint64_t rand_below(uint64_t n) { return n == 0 ? 0 : rng_() % n; }
    // The entry must have its handle already; reading an absent one is undefined.
    LeafIndex handle(size_t i) const { return *model_[i].leaf; }
    // The conditional has type Elem* even when it yields null, so the overload for this trait is
    // still the one chosen.
    Elem fresh(size_t near_index) {
        return random_elem(rng_, model_.empty() ? nullptr : &model_[near_index].elem);
    }
    // Records the handles before the entries go. Pieces cut by drain_some have no handle yet and
    // leave nothing to record.
    void forget(size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            if (model_[i].leaf) stale_.push_back(*model_[i].leaf);
        model_.erase(model_.begin() + from, model_.begin() + to);
    }

    void insert_some() {
        if (model_.empty()) {
            Elem value = fresh(0);
            const BTreeCursor at = tree_.push(value);
            model_.push_back({value, at.leaf});
            return;
        }
        const size_t i = rand_below(model_.size());
        Elem value = fresh(i);
        // Five ways to insert, equally likely. Push and insert at a cursor may merge the value
        // into an existing leaf.
        switch (rng_() % 5) {
            case 0: {
                const BTreeCursor at = tree_.push(value);
                Entry& last = model_.back();
                if (Trait::can_merge(last.elem, value)) {
                    // Read before the merge, which lengthens the element: pushing 2 units onto a
                    // last run of 3 must answer offset 3, where the new units begin.
                    const uint64_t length = Trait::length(last.elem);
                    Trait::merge_right(last.elem, Elem(value));
                    EXPECT_EQ(at, (BTreeCursor{*last.leaf, length}));
                } else {
                    EXPECT_EQ(at.offset, 0u);
                    model_.push_back({value, at.leaf});
                }
                return;
            }
            // This case and the two after it are modelled without merging: the value becomes an
            // entry of its own even next to one it could join.
            case 1:
                model_.push_back({value, tree_.push_back(value)});
                return;
            case 2:
                model_.insert(model_.begin() + i, {value, tree_.insert_before(handle(i), value)});
                return;
            case 3:
                model_.insert(model_.begin() + i + 1,
                              {value, tree_.insert_after(handle(i), value)});
                return;
            default:
                insert_at_cursor(i, value);
        }
    }

    // For an element of length 4, offset 0 or 4 first tries to merge with it, then places the
    // value beside it, and offsets 1 to 3 split it. A merge with the neighbour on the other side
    // of the boundary is not expected.
    void insert_at_cursor(size_t i, const Elem& value) {
        const uint64_t length = Trait::length(model_[i].elem);
        const uint64_t offset = rand_below(length + 1);
        const InsertResult result = tree_.insert({handle(i), offset}, value);
        // This reference is good until model_.insert, which may move the entries, so each branch
        // finishes with the target before inserting.
        Entry& target = model_[i];
        if (offset == 0 && Trait::can_merge(value, target.elem)) {
            Trait::merge_left(target.elem, Elem(value));
            EXPECT_EQ(result.cursor, (BTreeCursor{*target.leaf, 0}));
            EXPECT_FALSE(result.split_off);
        } else if (offset == length && Trait::can_merge(target.elem, value)) {
            Trait::merge_right(target.elem, Elem(value));
            EXPECT_EQ(result.cursor, (BTreeCursor{*target.leaf, length}));
            EXPECT_FALSE(result.split_off);
        } else if (offset == 0 || offset == length) {
            EXPECT_EQ(result.cursor.offset, 0u);
            EXPECT_FALSE(result.split_off);
            // Offset 0 puts the value before entry i, and the full length puts it after.
            model_.insert(model_.begin() + i + (offset == 0 ? 0 : 1), {value, result.cursor.leaf});
        } else {
            // The target keeps the first offset units and its handle. Length 5 cut at 2 leaves 2,
            // then the value, then a right piece of 3 whose handle is the split_off just returned.
            Elem right = Trait::split(target.elem, offset);
            ASSERT_TRUE(result.split_off);
            EXPECT_EQ(result.cursor.offset, 0u);
            model_.insert(model_.begin() + i + 1,
                          {{value, result.cursor.leaf}, {right, result.split_off}});
        }
    }

    void update_some() {
        const size_t i = rand_below(model_.size());
        // Chosen before the call so that the tree and the model receive the same value. No merge
        // with a neighbour is expected, even if the change makes one possible.
        const Elem after = changed(rng_, model_[i].elem);
        // The callback's return value must come back through update.
        const int token = tree_.update(handle(i), [&](Elem& e) {
            e = after;
            return 7;
        });
        EXPECT_EQ(token, 7);
        model_[i].elem = after;
    }

    void split_some() {
        const size_t i = rand_below(model_.size());
        const uint64_t length = Trait::length(model_[i].elem);
        const uint64_t offset = rand_below(length + 1);
        const std::optional<LeafIndex> right = tree_.split({handle(i), offset});
        // A cut at either end separates nothing, so no new leaf and no handle may result.
        if (offset == 0 || offset == length) {
            EXPECT_FALSE(right);
            return;
        }
        ASSERT_TRUE(right);
        // The left piece stays under the old handle and the tail takes the one returned.
        Elem tail = Trait::split(model_[i].elem, offset);
        model_.insert(model_.begin() + i + 1, {tail, right});
    }

    void remove_one() {
        const size_t i = rand_below(model_.size());
        // Compared first, because forget() erases the entry that holds the expected element.
        EXPECT_EQ(tree_.remove(handle(i)), model_[i].elem);
        forget(i, i + 1);
    }

    // The model's drain: the same cuts as the tree's, then the whole elements between.
    // A range [a, b) of entries: mostly short, sometimes most of the sequence.
    std::pair<size_t, size_t> some_range(size_t end_limit) {
        size_t a = rand_below(model_.size());
        // Usually 0 to 3 entries, where an empty range is a case of its own; about once in 200 the
        // end is drawn from the whole sequence and may fall before a, which the swap below puts
        // right.
        size_t b = rng_() % 200 == 0 ? rand_below(end_limit + 1) : a + rand_below(4);
        b = std::min(b, end_limit);
        if (b < a) std::swap(a, b);
        return {a, b};
    }

    void drain_some() {
        // The limit is the last entry and not one past it, since both cursors have to name a real
        // leaf.
        auto [a, b] = some_range(model_.size() - 1);
        uint64_t ka = rand_below(Trait::length(model_[a].elem) + 1);
        uint64_t kb = rand_below(Trait::length(model_[b].elem) + 1);
        // Within a single entry the end offset must not come before the start.
        if (a == b && kb < ka) std::swap(ka, kb);
        const BTreeCursor start{handle(a), ka};
        const BTreeCursor end{handle(b), kb};
        std::vector<Elem> collected;
        tree_.drain(start, end, [&](Elem&& e) { collected.push_back(std::move(e)); });

        auto cut = [&](size_t i, uint64_t k) -> size_t {  // index of the first entry at/after
            const uint64_t length = Trait::length(model_[i].elem);
            if (k == 0) return i;
            if (k == length) return i + 1;
            // The left piece keeps the handle and the tail gets none, because drain does not
            // report the leaf it makes; verify() adopts it. If the left piece is then drained, its
            // handle goes stale while the tail lives on under another.
            Elem tail = Trait::split(model_[i].elem, k);
            model_.insert(model_.begin() + i + 1, {tail, std::nullopt});
            return i + 1;
        };
        // The end is cut first, so that index a and offset ka still mean the same place. For one
        // entry of length 5 with ka 1 and kb 3, the end cut gives 3 and 2 with stop at i + 1; the
        // start cut gives 1, 2 and 2, first is i + 1 and stop moves to i + 2, leaving the middle 2
        // as drained.
        size_t stop = cut(b, kb);
        const size_t size_before = model_.size();
        const size_t first = cut(a, ka);
        stop += model_.size() - size_before;  // a cut at the start shifts the end
        std::vector<Elem> expected;
        for (size_t i = first; i < stop; ++i)
            expected.push_back(model_[i].elem);
        // The tree must hand over the cut pieces in order, and whole elements as they were.
        EXPECT_EQ(collected, expected);
        forget(first, std::max(first, stop));
    }

    void remove_leaf_range() {
        const auto [a, b] = some_range(model_.size());
        if (a == model_.size()) return;
        std::vector<Elem> collected;
        // The end is a leaf that stays; an absent end means up to the last leaf. Equal ends remove
        // nothing.
        tree_.remove_range(handle(a), b < model_.size() ? std::optional(handle(b)) : std::nullopt,
                           [&](Elem&& e) { collected.push_back(std::move(e)); });
        std::vector<Elem> expected;
        for (size_t i = a; i < b; ++i)
            expected.push_back(model_[i].elem);
        EXPECT_EQ(collected, expected);
        forget(a, b);
    }

    void update_leaf_range() {
        const auto [a, b] = some_range(model_.size());
        if (a == model_.size()) return;
        std::vector<Elem> after;
        for (size_t i = a; i < b; ++i)
            after.push_back(changed(rng_, model_[i].elem));
        // Counts the callbacks. Each takes the next prepared value, so the order matters too, and
        // at() throws if the tree makes more calls than there are elements.
        size_t next = 0;
        tree_.update_range(handle(a), b < model_.size() ? std::optional(handle(b)) : std::nullopt,
                           [&](Elem& e) { e = after.at(next++); });
        EXPECT_EQ(next, after.size());
        for (size_t i = a; i < b; ++i)
            model_[i].elem = after[i - a];
    }

    void rebuild_or_copy() {
        switch (rng_() % 4) {
            case 0: {  // bulk build: every handle is new
                std::vector<Elem> values;
                for (Entry& entry : model_) {
                    values.push_back(entry.elem);
                    entry.leaf.reset();
                }
                // The handles collected so far belonged to the previous tree and say nothing about
                // this one, so they are dropped instead of being expected to stay stale. The
                // entries lost theirs above and adopt new ones in verify().
                tree_ = BTree<Trait>::from_elems(std::move(values));
                stale_.clear();
                return;
            }
            // The tree is emptied before the copy is assigned back, so what verify() sees comes
            // from the copy alone. The model and the stale handles are left as they are, and both
            // must still hold.
            case 1: {  // a copy answers the same handles
                const BTree<Trait> copy = tree_;
                tree_ = BTree<Trait>();
                tree_ = copy;
                return;
            }
            case 2:
                // Once in eight, as a clear throws away the size that many steps built up.
                if (rng_() % 8 == 0) {
                    tree_.clear();
                    forget(0, model_.size());
                }
                return;
            default: {  // removing most of the tree exercises deep rebalancing
                if (rng_() % 4 != 0) return;
                const size_t keep = rand_below(4);
                if (model_.size() <= keep) return;
                // Keeps up to 3 entries, split between front and back. With 100 entries, keep 3
                // and from 1, to is 98: entries 1 to 97 go, and one in front and two at the back
                // remain.
                const size_t from = rand_below(keep + 1);
                const size_t to = model_.size() - (keep - from);
                tree_.remove_range(handle(from),
                                   to < model_.size() ? std::optional(handle(to)) : std::nullopt,
                                   [](Elem&&) {});
                forget(from, to);
            }
        }
    }

    // Checks the tree's own structure first, then walks it beside the model and gives handles to
    // the entries that lack one. The ASSERTs leave the function at the first difference, which
    // run() then notices.
    void verify() {
        tree_.check();
        ASSERT_EQ(tree_.size(), model_.size());
        ASSERT_EQ(tree_.empty(), model_.empty());
        auto it = tree_.begin();
        std::vector<LeafIndex> seen;
        for (Entry& entry : model_) {
            ASSERT_NE(it, tree_.end());
            ASSERT_EQ(*it, entry.elem);
            if (!entry.leaf) {
                // A leaf the tree made: it must not be a handle of another live leaf.
                ASSERT_EQ(std::count(seen.begin(), seen.end(), it.leaf()), 0);
                entry.leaf = it.leaf();
            }
            ASSERT_EQ(it.leaf(), *entry.leaf);
            seen.push_back(it.leaf());
            ++it;
        }
        ASSERT_EQ(it, tree_.end());
        std::vector<Cache> caches;
        for (const Entry& entry : model_)
            caches.push_back(Trait::leaf_cache(entry.elem));
        // Combining the leaf caches in one go must equal what the tree built up level by level,
        // whatever its shape.
        ASSERT_EQ(tree_.root_cache(), caches.empty() ? Cache{} : Trait::combine(caches));
        // Keeps the newest 64, which bounds the work of each step.
        if (stale_.size() > 64) stale_.erase(stale_.begin(), stale_.end() - 64);
        for (const LeafIndex leaf : stale_) {
            ASSERT_FALSE(tree_.contains(leaf));
            ASSERT_EQ(tree_.get(leaf), nullptr);
        }
    }

    // Uses the trait's own leaf cache, so the scan weighs an element as the tree does.
    uint64_t measure_of(const Elem& e) const { return Measure{}(Trait::leaf_cache(e)); }

    void query_some() {
        if (model_.empty()) {
            EXPECT_FALSE(tree_.find_by_measure(0, Measure{}));
            EXPECT_FALSE(tree_.first_leaf());
            return;
        }
        uint64_t total = 0;
        for (const Entry& entry : model_)
            total += measure_of(entry.elem);
        for (int round = 0; round < 3; ++round) {
            // Reaches up to two past the total, so positions at and beyond the end are tried as
            // well.
            const uint64_t pos = rand_below(total + 3);
            // Linear scan: the first element whose measure reaches past the position.
            size_t index = model_.size() - 1;
            // The answer for a position past the end: the last element, not found, with the offset
            // running on. With lengths 3 and 4, position 8 gives the second element at offset 5.
            uint64_t before = total - measure_of(model_.back().elem);
            bool found = false;
            uint64_t prefix = 0;
            for (size_t i = 0; i < model_.size(); ++i) {
                const uint64_t m = measure_of(model_[i].elem);
                // The strict comparison sends a boundary to the element after it, position 3 of
                // lengths 3 and 4 being offset 0 of the second, and passes over elements that
                // measure 0.
                if (pos < prefix + m) {
                    index = i;
                    before = prefix;
                    found = true;
                    break;
                }
                prefix += m;
            }
            const std::optional<QueryResult> got = tree_.find_by_measure(pos, Measure{});
            ASSERT_TRUE(got);
            EXPECT_EQ(got->cursor, (BTreeCursor{handle(index), pos - before})) << pos;
            EXPECT_EQ(got->found, found) << pos;
        }

        const size_t i = rand_below(model_.size());
        const size_t j = rand_below(model_.size());
        uint64_t prefix = 0;
        for (size_t k = 0; k < i; ++k)
            prefix += measure_of(model_[k].elem);
        // The sum leaves out the element itself, so it is 0 for the first leaf.
        EXPECT_EQ(tree_.sum_before(handle(i), Measure{}), prefix);
        EXPECT_EQ(tree_.compare_order(handle(i), handle(j)), i <=> j);
        EXPECT_EQ(tree_.next_leaf(handle(i)),
                  i + 1 < model_.size() ? std::optional(handle(i + 1)) : std::nullopt);
        EXPECT_EQ(tree_.prev_leaf(handle(i)), i > 0 ? std::optional(handle(i - 1)) : std::nullopt);
        EXPECT_EQ(tree_.first_leaf(), handle(0));
        EXPECT_EQ(tree_.last_leaf(), handle(model_.size() - 1));
        auto it = tree_.iter_at(handle(i));
        // At most 20 leaves are followed, as verify() has already walked the whole tree.
        for (size_t k = i; k < std::min(model_.size(), i + 20); ++k, ++it)
            ASSERT_EQ(it.leaf(), handle(k));
        // The branch is dropped at compile time for other elements, which do not have the span's
        // fields.
        if constexpr (std::is_same_v<Elem, Span>) span_queries();
    }

    // The tracker's two queries: boundaries resolved to the left or the right, inactive spans
    // answered at offset 0; and the walk over marked spans.
    void span_queries() {
        uint64_t total = 0;
        for (const Entry& entry : model_)
            total += measure_of(entry.elem);
        for (const Bias bias : {Bias::Left, Bias::Right}) {
            // While the query descends, remaining comes down to the offset within the chosen leaf,
            // which find_in_leaf turns into a cursor. An inactive span has no inner positions, so
            // it answers offset 0 and counts as found just when nothing remains.
            struct Query {
                uint64_t remaining;
                Bias bias;
                ChildPick find_child(std::span<const SpanCache> caches) {
                    return pick_child_by_measure(caches, remaining, SpanMeasure{}, bias);
                }
                LeafPick find_in_leaf(const Span& span) const {
                    if (!span.active) return {0, remaining == 0};
                    return {remaining, remaining < span.len};
                }
            };
            const uint64_t pos = rand_below(total + 2);
            size_t index = model_.size() - 1;
            // For a small position this may wrap, but then the scan below finds an element and
            // replaces it.
            uint64_t remaining = pos - (total - measure_of(model_.back().elem));
            bool found = false;
            uint64_t prefix = 0;
            for (size_t i = 0; i < model_.size(); ++i) {
                const uint64_t m = measure_of(model_[i].elem);
                // At a boundary the bias decides. With active spans of 3 and 4 and position 3,
                // Right gives the second span at offset 0, and Left gives the first at offset 3.
                if (bias == Bias::Right ? pos < prefix + m : pos <= prefix + m) {
                    index = i;
                    remaining = pos - prefix;
                    found = true;
                    break;
                }
                prefix += m;
            }
            const Span& span = model_[index].elem;
            const BTreeCursor expected{handle(index), span.active ? remaining : 0};
            // The same rule as find_in_leaf: a Left answer at the very end of an active span has a
            // cursor but is not found, since 3 < 3 fails.
            found = found && (span.active ? remaining < span.len : remaining == 0);
            const std::optional<QueryResult> got = tree_.query(Query{pos, bias});
            ASSERT_TRUE(got);
            EXPECT_EQ(got->cursor, expected) << pos;
            EXPECT_EQ(got->found, found) << pos;
        }

        auto marked = [](const SpanCache& cache) { return cache.changed > 0; };
        // Absent at first, which starts the search from the first leaf; afterwards each search
        // begins behind the last marked leaf.
        std::optional<LeafIndex> at;
        // Runs one index past the end, so that the final search must answer that no marked leaf is
        // left.
        for (size_t i = 0; i <= model_.size(); ++i) {
            if (i < model_.size() && !model_[i].elem.changed) continue;
            const std::optional<LeafIndex> next = tree_.next_leaf_where(at, marked);
            ASSERT_EQ(next, i < model_.size() ? std::optional(handle(i)) : std::nullopt);
            at = next;
        }
    }

    std::mt19937_64 rng_;
    BTree<Trait> tree_;
    // In tree order. Each entry has its handle once verify() has passed.
    std::vector<Entry> model_;
    // Handles that must no longer resolve, newest last, which is why verify() trims from the
    // front.
    std::vector<LeafIndex> stale_;
};

struct Config {
    uint64_t seed;
    size_t steps;
    size_t target_size;
};

class BTreeModelTest : public ::testing::TestWithParam<Config> {};

TEST_P(BTreeModelTest, RunsWithLengthCacheAndDiffsOnNarrowNodes) {
    Harness<KeyRunTrait<4>, KeyRunMeasure>(GetParam().seed)
        .run(GetParam().steps, GetParam().target_size);
}

TEST_P(BTreeModelTest, RunsWithLengthCacheAndDiffsOnWideNodes) {
    // Wider nodes make a flatter tree from the same number of elements; the target here is twice
    // that of the narrow run.
    Harness<KeyRunTrait<16>, KeyRunMeasure>(GetParam().seed)
        .run(GetParam().steps, GetParam().target_size * 2);
}

TEST_P(BTreeModelTest, SpansWithTwoUnitCacheOnNarrowNodes) {
    Harness<SpanTrait<4>, SpanMeasure>(GetParam().seed)
        .run(GetParam().steps, GetParam().target_size);
}

TEST_P(BTreeModelTest, SpansWithTwoUnitCacheOnMediumNodes) {
    Harness<SpanTrait<6>, SpanMeasure>(GetParam().seed)
        .run(GetParam().steps, GetParam().target_size);
}

INSTANTIATE_TEST_SUITE_P(Seeds, BTreeModelTest,
                         ::testing::Values(Config{1, 4000, 40}, Config{2, 8000, 300},
                                           Config{3, 12000, 1000}, Config{4, 6000, 120}));

}  // namespace
}  // namespace vorn::btree_test

namespace vorn::btree_test {
namespace PENLOFT_FILE_LOCAL {

// Sorted children as the tree's sibling lists keep them: placed by comparing with the cached
// first and last keys, indexed by counts, removed by handle; the model is a sorted vector.
template <size_t Fanout>
void run_sorted_family(uint64_t seed, size_t steps, size_t target_size) {
    using Trait = KeyedTrait<Fanout>;
    std::mt19937_64 rng(seed);
    BTree<Trait> tree;
    std::vector<Keyed> model;
    // Maps each live element's id to its handle. Ids are never reused, so elements with equal keys
    // stay apart.
    std::map<int, LeafIndex> leaf_of;
    auto count = [](const KeyedCache& cache) { return cache.count; };
    int next_id = 0;
    bool grow = true;
    for (size_t step = 0; step < steps; ++step) {
        if (model.size() >= target_size) grow = false;
        if (model.size() <= target_size / 4) grow = true;
        const uint64_t pick = rng() % 100;
        if (model.empty() || pick < (grow ? 60 : 35)) {
            // With 50 keys and hundreds of elements, equal keys are common and placement among
            // them is tested often.
            const Keyed value{static_cast<int>(rng() % 50), next_id++};
            // Without a place, as in an empty tree, the value is appended. The model finds its own
            // position by binary search, so the comparison of both sequences below checks the
            // tree's choice.
            const std::optional<QueryResult> place = tree.query(SortedPlace{value});
            const LeafIndex leaf =
                place ? tree.insert(place->cursor, value).cursor.leaf : tree.push_back(value);
            model.insert(std::upper_bound(model.begin(), model.end(), value), value);
            leaf_of[value.id] = leaf;
        } else if (pick < 90) {
            const Keyed gone = model[rng() % model.size()];
            EXPECT_EQ(tree.remove(leaf_of.at(gone.id)), gone);
            // The handle has to be tried before the id leaves the map.
            EXPECT_FALSE(tree.contains(leaf_of.at(gone.id)));
            model.erase(std::find(model.begin(), model.end(), gone));
            leaf_of.erase(gone.id);
        } else if (pick < 97) {
            const size_t from = rng() % model.size();
            // Up to 5 elements, cut short at the end of the model. With to equal to from the range
            // is empty and nothing may be collected.
            const size_t to = std::min(model.size(), from + rng() % 6);
            std::vector<Keyed> collected;
            tree.remove_range(
                leaf_of.at(model[from].id),
                to < model.size() ? std::optional(leaf_of.at(model[to].id)) : std::nullopt,
                [&](Keyed&& k) { collected.push_back(k); });
            EXPECT_EQ(collected, std::vector<Keyed>(model.begin() + from, model.begin() + to));
            // The ids are read from the model, so the map is cleaned before the elements are
            // erased.
            for (size_t i = from; i < to; ++i)
                leaf_of.erase(model[i].id);
            model.erase(model.begin() + from, model.begin() + to);
        } else {
            // A bulk build gives new handles, so the walk overwrites each one in the map. The map
            // holds just the model's ids, so no old handle survives.
            tree = BTree<Trait>::from_elems(model);
            for (auto it = tree.begin(); it != tree.end(); ++it)
                leaf_of[it->id] = it.leaf();
        }

        tree.check();
        ASSERT_EQ(tree.size(), model.size()) << "step " << step;
        ASSERT_TRUE(std::equal(tree.begin(), tree.end(), model.begin(), model.end()))
            << "step " << step;
        // The checks below need a first and a last element.
        if (model.empty()) continue;
        ASSERT_EQ(tree.root_cache(), (KeyedCache{model.front(), model.back(), model.size()}));
        const size_t index = rng() % model.size();
        const LeafIndex leaf = leaf_of.at(model[index].id);
        // Each element counts 1, so the sum before a leaf is its index, and searching for that
        // index must lead back to the same leaf at offset 0.
        EXPECT_EQ(tree.sum_before(leaf, count), index);
        const std::optional<QueryResult> at = tree.find_by_measure(index, count);
        ASSERT_TRUE(at && at->found);
        EXPECT_EQ(at->cursor, (BTreeCursor{leaf, 0}));
    }
}

TEST(BTreeSortedFamilyTest, NarrowNodesFollowASortedVector) {
    run_sorted_family<4>(11, 6000, 400);
}

TEST(BTreeSortedFamilyTest, WideNodesFollowASortedVector) {
    run_sorted_family<16>(12, 6000, 1500);
}

}  // namespace
}  // namespace vorn::btree_test
