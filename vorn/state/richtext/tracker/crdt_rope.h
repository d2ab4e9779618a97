// CrdtRope: the tracker's sequence, one FugueSpan per B-tree leaf in document order, every node
// summing its subtree's active length (positions of the current version) and its number of
// changed spans. Answers position queries, deletes ranges by marking them, and reads off what a
// recording checkout changed. Owned by one tracker; one thread at a time.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "vorn/btree/btree.h"
#include "vorn/common/debug.h"
#include "vorn/common/ids.h"
#include "vorn/state/richtext/fugue_span.h"

namespace vorn {

struct CrdtRopeCache {
    int32_t len = 0;          // active atoms below
    int32_t changed_num = 0;  // spans below that carry a diff_status
    bool operator==(const CrdtRopeCache&) const = default;
};

struct CrdtRopeTrait {
    using Elem = FugueSpan;
    using Cache = CrdtRopeCache;
    using CacheDiff = CrdtRopeCache;

    static Cache leaf_cache(const FugueSpan& span) {
        return {static_cast<int32_t>(span.active_len()), span.is_changed() ? 1 : 0};
    }
    static Cache combine(std::span<const Cache> children);
    static uint64_t length(const FugueSpan& span) { return span.rle_len(); }
    static CacheDiff cache_diff(const Cache& before, const Cache& after) {
        return {after.len - before.len, after.changed_num - before.changed_num};
    }
    static void apply_diff(Cache& cache, const CacheDiff& diff) {
        cache.len += diff.len;
        cache.changed_num += diff.changed_num;
    }
    static bool can_merge(const FugueSpan& left, const FugueSpan& right) {
        return left.can_merge(right);
    }
    static void merge_right(FugueSpan& self, FugueSpan&& next) { self.merge_right(next); }
    static void merge_left(FugueSpan& self, FugueSpan&& prev) { self.merge_left(prev); }
    static FugueSpan split(FugueSpan& self, uint64_t offset) {
        return self.split(static_cast<uint32_t>(offset));
    }
};

// Keep that many atoms of the current version.
struct CrdtRopeRetain {
    int64_t len = 0;
    bool operator==(const CrdtRopeRetain&) const = default;
};
// That many atoms of the current version are gone.
struct CrdtRopeDelete {
    uint64_t len = 0;
    bool operator==(const CrdtRopeDelete&) const = default;
};
// A span's atoms come in: its content, the identity of its first atom (the span's real_id) and
// its lamport, absent for the tracker's placeholder.
struct CrdtRopeInsert {
    RichtextChunk content;
    ID id;
    std::optional<Lamport> lamport;
    bool operator==(const CrdtRopeInsert&) const = default;
};

using CrdtRopeDelta = std::variant<CrdtRopeRetain, CrdtRopeDelete, CrdtRopeInsert>;

// Retain(5), Delete(2), Insert { content: .., id: .., lamport: Some(3) }
void debug_fmt(DebugOut& out, const CrdtRopeDelta& delta);

// The leaves one delete created by splitting spans, or the following leaf that took in a piece
// of a split: each holds atoms that moved out of the span they were in.
class SplitRecord {
public:
    void push(LeafIndex leaf);
    std::span<const LeafIndex> leaves() const { return {leaves_.data(), count_}; }

private:
    std::array<LeafIndex, 2> leaves_{};
    uint8_t count_ = 0;
};

// Receives each deleted piece while it is still active.
using DeleteNotify = std::function<void(const FugueSpan&)>;

// The notify of the tracker's delete: appends the piece's id range, backward when `reversed`.
void record_deleted_span(bool reversed, std::vector<IdSpan>& spans, const FugueSpan& piece);
// The notify of a move's delete: keeps the id of the deleted atom.
void capture_deleted_id(std::optional<ID>& slot, const FugueSpan& piece);

class CrdtRopeDiffIter;

class CrdtRope {
public:
    using Tree = BTree<CrdtRopeTrait>;

    const Tree& tree() const { return tree_; }
    const FugueSpan& span(LeafIndex leaf) const { return tree_.elem(leaf); }
    bool empty() const { return tree_.empty(); }
    // Active atoms of the current version.
    int32_t len() const { return tree_.root_cache().len; }

    // The place just after the pos-th active atom: at a boundary, the end of the span on the
    // left; 0 gives the first leaf at offset 0. Absent in an empty rope.
    std::optional<QueryResult> find_by_pos(uint32_t pos) const;
    // The active atom at pos itself: at a boundary, the start of the span on the right.
    std::optional<QueryResult> find_active_at(uint32_t pos) const;

    // Inserts at a cursor (offset 0 to the span's length), merging into the span there when
    // the merge rule allows, else splitting it. Returns where the new atoms begin and the leaf
    // a split created.
    InsertResult insert_at(BTreeCursor at, FugueSpan span) {
        return tree_.insert(at, std::move(span));
    }
    // Appends at the end, merging into the last span when allowed.
    BTreeCursor push(FugueSpan span) { return tree_.push(std::move(span)); }
    // Splits the span strictly inside it; returns the leaf of the right part.
    std::optional<LeafIndex> split_at(BTreeCursor at) { return tree_.split(at); }
    // Changes one span and brings the totals above it up to date.
    template <class Change>
    decltype(auto) update(LeafIndex leaf, Change&& change) {
        return tree_.update(leaf, std::forward<Change>(change));
    }

    // Marks the len active atoms from pos deleted, pairing the k-th of them with the target
    // counter tc + k where a span lacks a real_id. A reversed delete goes atom by atom from the
    // last. Returns the split records of the leaves whose atoms moved.
    std::vector<SplitRecord> delete_(PeerID tp, Counter tc, uint32_t pos, uint32_t len,
                                     bool reversed, const DeleteNotify& notify);

    // Removes every diff_status; visits only subtrees that hold one.
    void clear_diff_status();
    // The changes from the spans' status to their diff_status, in document order.
    CrdtRopeDiffIter get_diff() const;

    // Document order of two leaves; absent stands for the end of the document.
    std::strong_ordering compare_leaf_pos(std::optional<LeafIndex> a,
                                          std::optional<LeafIndex> b) const;

private:
    std::vector<SplitRecord> delete_in_span(PeerID tp, Counter tc, BTreeCursor at, uint32_t len,
                                            const DeleteNotify& notify);
    std::vector<SplitRecord> delete_across(PeerID tp, Counter tc, BTreeCursor start, uint32_t pos,
                                           uint32_t len, const DeleteNotify& notify);

    Tree tree_;
};

// Reads the changes a recording checkout left in a rope: a retain up to each changed span, then
// its insert or delete. Nothing follows the last change. Valid while the rope is not changed.
class CrdtRopeDiffIter {
public:
    explicit CrdtRopeDiffIter(const CrdtRope& rope) : rope_(&rope) {}
    std::optional<CrdtRopeDelta> next();

private:
    const CrdtRope* rope_;
    std::optional<LeafIndex> last_;
    std::optional<CrdtRopeDelta> pending_;
    int64_t cursor_ = 0;  // the current-version position emitted up to
    bool done_ = false;
};

}  // namespace vorn
