// StyleRangeMap: which style ops are in force at each entity index of a rich-text state, as an
// ordered run of elements that each carry one set of styles. It lies beside the state's element
// tree and is kept in step with it; it belongs to that state and has no lock of its own.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <vector>

#include "vorn/btree/btree.h"
#include "vorn/common/debug.h"
#include "vorn/common/value.h"
#include "vorn/state/richtext/richtext_elem.h"
#include "vorn/state/richtext/style_op.h"

namespace vorn::richtext {

// The ops of one key at one place, ascending by (lamport, peer); two ops with an equal pair
// count as one. The greatest is the one in force.
class StyleSet {
public:
    // False, and no change, when an op with the same pair is there already.
    bool insert(StyleOpRef op);
    // Whether an op with that pair was there.
    bool remove(IdLp op);
    bool contains(IdLp op) const;
    bool empty() const { return ops_.empty(); }
    std::span<const StyleOpRef> ops() const { return ops_; }
    // Requires a non-empty set.
    const StyleOp& greatest() const { return *ops_.back(); }
    // The ops of this set that `other` holds too.
    StyleSet common_with(const StyleSet& other) const;

    // The same ops, by their pairs.
    friend bool operator==(const StyleSet& a, const StyleSet& b);

private:
    std::vector<StyleOpRef> ops_;
};

// Orders style keys by their text, and finds them by a borrowed text.
struct StyleKeyLess {
    using is_transparent = void;
    static std::string_view text(const InternalString& key) { return key.as_str(); }
    static std::string_view text(std::string_view key) { return key; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return text(a) < text(b);
    }
};

// Full style key (':' part included) to its ops.
using Styles = std::map<InternalString, StyleSet, StyleKeyLess>;

void debug_fmt(DebugOut& out, const StyleSet& set);

class StyleRangeMap {
public:
    struct Elem {
        Styles styles;
        uint64_t len = 0;

        // Whether the op in force for `key` has this value.
        bool has_style_value(std::string_view key, const VornValue& value) const;
    };

    // One element, or the part of it inside a range: [start, end) with its styles. The styles
    // are borrowed from the map until its next change.
    struct Piece {
        const Styles* styles = nullptr;
        uint64_t start = 0;
        uint64_t end = 0;
    };

    // What annotate reports: from `position` on, each element it changed with its new styles.
    struct AnnotateOutput {
        struct Run {
            Styles styles;
            uint64_t start = 0;
            uint64_t end = 0;
        };
        uint64_t position = 0;
        std::vector<Run> runs;
    };

    // The walk of remove_style_from_end over the elements of a deleted range. `map` may be null.
    struct RemovalWalk {
        StyleRangeMap* map = nullptr;
        uint64_t index = 0;  // entity index of the next removed element
        uint64_t lowest = UINT64_MAX;
        uint64_t highest = 0;
        // Resting keys that lost an unmark: the caller wakes them once the elements are gone.
        std::vector<InternalString> woken{};
    };

private:
    struct Trait {
        using Elem = StyleRangeMap::Elem;
        using Cache = uint64_t;
        using CacheDiff = int64_t;

        static Cache leaf_cache(const Elem& elem) { return elem.len; }
        static Cache combine(std::span<const Cache> children);
        static uint64_t length(const Elem& elem) { return elem.len; }
        static CacheDiff cache_diff(const Cache& before, const Cache& after) {
            return static_cast<int64_t>(after - before);
        }
        static void apply_diff(Cache& cache, const CacheDiff& diff) {
            cache = static_cast<uint64_t>(static_cast<int64_t>(cache) + diff);
        }
        // Neighbours with equal styles are one range.
        static bool can_merge(const Elem& left, const Elem& right) {
            return left.styles == right.styles;
        }
        static void merge_right(Elem& self, Elem&& next) { self.len += next.len; }
        static void merge_left(Elem& self, Elem&& prev) { self.len += prev.len; }
        static Elem split(Elem& self, uint64_t offset);
    };
    using Tree = BTree<Trait>;

public:
    // The length of the one unstyled element of a new map, standing for any text.
    static constexpr uint64_t kInitialLen = (uint64_t{1} << 62) - 1;

    // One element without styles of length kInitialLen; has_style false.
    StyleRangeMap();

    // Set by the first annotate, for good. Until then every query answers false and inserts and
    // removals change nothing.
    bool has_style() const { return has_style_; }
    uint64_t total_len() const { return tree_.root_cache(); }

    const Elem& elem(LeafIndex leaf) const { return tree_.elem(leaf); }

    // Adds `op` to every element of [start, end), cutting elements at both ends; with an output
    // it reports every element changed. The key of `op` must not rest.
    void annotate(uint64_t start, uint64_t end, const StyleOpRef& op,
                  AnnotateOutput* output = nullptr);
    // Makes room for n new entities at `pos` and returns the styles they take: those of the
    // element around them, or at an element boundary the ops both neighbours share; none at 0.
    // The styles are borrowed from the map until its next change.
    const Styles& insert_range(uint64_t pos, uint64_t n);
    // Removes the entities [start, end); elements that become neighbours stay apart.
    void remove_range(uint64_t start, uint64_t end);
    // Called with each element removed from the state, in order, before remove_range: an End
    // anchor takes its op off the elements before it back to where the op stops.
    static void remove_style_from_end(RemovalWalk& walk, const RichtextElem& removed);

    // Takes `key` off every element when it is in force nowhere (the greatest op of each set
    // holding it is null), as an undone comment leaves it: kept, it would weigh on every
    // element it ever covered. Until it wakes the map answers as if it had never been set;
    // its ops stay in the anchors of the text.
    void rest_if_in_force_nowhere(const InternalString& key);
    bool is_resting(std::string_view key) const { return resting_.contains(key); }
    // Forgets that `key` rests; the caller annotates its ops again from their anchors.
    void wake(std::string_view key);

    // The elements overlapping [start, end), the first and last cut to the range.
    std::vector<Piece> iter_range(uint64_t start, uint64_t end) const;
    // Whether some element overlapping [start, end) carries `key`.
    bool has_key_in_range(uint64_t start, uint64_t end, std::string_view key) const;
    // Whether every non-empty element overlapping [start, end) has `key` set to `value`.
    bool range_has_value(uint64_t start, uint64_t end, std::string_view key,
                         const VornValue& value) const;

    // The elements that carry styles, in order, each with its entity range.
    class StyledIter {
    public:
        std::optional<Piece> next();

    private:
        friend class StyleRangeMap;
        StyledIter(Tree::Iter at, Tree::Iter end) : at_(at), end_(end) {}
        Tree::Iter at_;
        Tree::Iter end_;
        uint64_t position_ = 0;
    };
    StyledIter iter_styled() const { return StyledIter(tree_.begin(), tree_.end()); }

    // Every element in order.
    Tree::Iter begin() const { return tree_.begin(); }
    Tree::Iter end() const { return tree_.end(); }

    // Verifies the tree's structure (tests).
    void check() const { tree_.check(); }

private:
    friend std::optional<QueryResult> style_btree_find_by_entity(const StyleRangeMap& map,
                                                                 uint64_t pos);
    QueryResult find_or_fatal(uint64_t pos) const;
    // Cuts the element at `pos` so that an element starts there; the leaf that starts at
    // `pos`, or none at the very end.
    std::optional<LeafIndex> cut_at(uint64_t pos);
    // Takes `op` off the element at `index` and the elements before it while they hold it;
    // adds the length of every element looked at to `total`.
    void walk_back_removing(uint64_t index, const StyleOp& op, uint64_t& total);

    Tree tree_;
    bool has_style_ = false;
    std::set<InternalString, StyleKeyLess> resting_;
};

// The element of `map` holding entity index `pos`, the offset in it, and found when the offset
// is below the element's length (the total length lands at the end of the last element).
std::optional<QueryResult> style_btree_find_by_entity(const StyleRangeMap& map, uint64_t pos);

void debug_fmt(DebugOut& out, const StyleRangeMap::Elem& elem);

}  // namespace vorn::richtext
