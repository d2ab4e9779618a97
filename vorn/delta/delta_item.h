// DeltaItem: one step of a delta, "keep n units" (Retain) or "insert these, then remove n"
// (Replace), over a value run chosen by a policy and an attribute type. Also the rules by which
// items sit in the delta rope's B-tree: their two lengths, merging and splitting. Plain values;
// one thread at a time.
#pragma once

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "vorn/common/debug.h"
#include "vorn/common/fatal.h"

namespace vorn {

// A value policy P says what one Replace inserts (its value run) and how runs behave:
//     using Value = ...;                                   // copyable
//     static Value empty();                                // the value of a pure delete
//     static uint64_t length(const Value&);                // units inserted
//     static Value split_off(Value&, uint64_t at);         // 0 < at < length: keeps [0, at),
//                                                          // returns the rest
//     static bool can_merge(const Value& left, const Value& right);  // one value, no new memory
//     static void merge(Value& left, Value&& right);       // left then right; needs can_merge
//     static bool equal(const Value&, const Value&);
// and optionally
//     static bool try_insert(Value& into, uint64_t at, const Value& value);
// which puts `value` at unit `at` (0 <= at <= length) of `into` when that needs no new memory,
// and otherwise changes nothing and returns false; without it nothing is inserted in place.
// A debug_fmt(DebugOut&, const Value&) must be found for the value.
template <class P>
concept DeltaValuePolicy = std::copyable<typename P::Value> &&
    requires(typename P::Value& value, const typename P::Value& other, uint64_t at, DebugOut& out) {
    { P::empty() } -> std::same_as<typename P::Value>;
    { P::length(other) } -> std::convertible_to<uint64_t>;
    { P::split_off(value, at) } -> std::same_as<typename P::Value>;
    { P::can_merge(other, other) } -> std::same_as<bool>;
    P::merge(value, P::empty());
    { P::equal(other, other) } -> std::same_as<bool>;
    debug_fmt(out, other);
};

// A policy with the optional try_insert.
template <class P>
concept DeltaInsertsInPlace = requires(typename P::Value& into, const typename P::Value& value,
                                       uint64_t at) {
    { P::try_insert(into, at, value) } -> std::same_as<bool>;
};

// An attribute type: a default value meaning "no attributes", equality, and
//     void compose_attributes(A& into, const A& over);
// which lays `over` onto an item's attributes when a later delta retains it with `over`.
template <class A>
concept DeltaAttribute = std::regular<A> && requires(A& into, const A& over, DebugOut& out) {
    compose_attributes(into, over);
    debug_fmt(out, over);
};

// Items without attributes (the rich-text element delta).
inline void compose_attributes(Unit&, const Unit&) {}

// The sums a rope keeps per node: units of the new sequence, units the items span, and units
// of the old sequence they cover (what they keep or remove).
struct Len {
    uint64_t data_len = 0;
    uint64_t delta_len = 0;
    uint64_t old_len = 0;
    bool operator==(const Len&) const = default;
};

// Len { data_len: 1, delta_len: 3, old_len: 2 }
void debug_fmt(DebugOut& out, const Len& len);

template <DeltaValuePolicy P, DeltaAttribute A>
class DeltaItem {
public:
    using Value = typename P::Value;

    struct Retain {
        uint64_t len = 0;
        A attr{};
    };
    struct Replace {
        Value value = P::empty();
        A attr{};
        uint64_t delete_ = 0;  // the field "delete"; the word is taken
    };

    DeltaItem(Retain retain) : kind_(std::move(retain)) {}
    DeltaItem(Replace replace) : kind_(std::move(replace)) {}
    static DeltaItem retain(uint64_t len, A attr = {}) { return Retain{len, std::move(attr)}; }
    static DeltaItem insert(Value value, A attr = {}, uint64_t delete_len = 0) {
        return Replace{std::move(value), std::move(attr), delete_len};
    }
    static DeltaItem pure_delete(uint64_t len) { return Replace{P::empty(), A{}, len}; }

    bool is_retain() const { return kind_.index() == 0; }
    bool is_replace() const { return kind_.index() == 1; }
    const Retain* as_retain() const { return std::get_if<Retain>(&kind_); }
    Retain* as_retain() { return std::get_if<Retain>(&kind_); }
    const Replace* as_replace() const { return std::get_if<Replace>(&kind_); }
    Replace* as_replace() { return std::get_if<Replace>(&kind_); }
    const A& attr() const {
        return is_retain() ? std::get<Retain>(kind_).attr : std::get<Replace>(kind_).attr;
    }
    A& attr() { return is_retain() ? std::get<Retain>(kind_).attr : std::get<Replace>(kind_).attr; }

    // Units it inserts (a Replace) or keeps (a Retain): its length in the new sequence.
    uint64_t data_len() const {
        const Replace* replace = as_replace();
        return replace == nullptr ? std::get<Retain>(kind_).len : P::length(replace->value);
    }
    // Units it spans in the delta: data_len plus what a Replace removes.
    uint64_t delta_len() const {
        const Replace* replace = as_replace();
        return replace == nullptr ? std::get<Retain>(kind_).len
                                  : P::length(replace->value) + replace->delete_;
    }
    // Units of the old sequence it keeps (a Retain) or removes (a Replace).
    uint64_t old_len() const {
        const Replace* replace = as_replace();
        return replace == nullptr ? std::get<Retain>(kind_).len : replace->delete_;
    }
    // A Replace that inserts something.
    bool inserts() const {
        const Replace* replace = as_replace();
        return replace != nullptr && P::length(replace->value) > 0;
    }

    friend bool operator==(const DeltaItem& a, const DeltaItem& b) {
        if (const Retain* x = a.as_retain()) {
            const Retain* y = b.as_retain();
            return y != nullptr && x->len == y->len && x->attr == y->attr;
        }
        const Replace* x = a.as_replace();
        const Replace* y = b.as_replace();
        return y != nullptr && P::equal(x->value, y->value) && x->attr == y->attr &&
               x->delete_ == y->delete_;
    }

private:
    std::variant<Retain, Replace> kind_;
};

// Retain { len: 3, attr: () } / Replace { value: V, attr: (), delete: 0 }
template <DeltaValuePolicy P, DeltaAttribute A>
void debug_fmt(DebugOut& out, const DeltaItem<P, A>& item) {
    if (const auto* retain = item.as_retain()) {
        DebugStruct(out, "Retain").field("len", retain->len).field("attr", retain->attr).finish();
        return;
    }
    const auto* replace = item.as_replace();
    DebugStruct(out, "Replace")
        .field("value", replace->value)
        .field("attr", replace->attr)
        .field("delete", replace->delete_)
        .finish();
}

namespace detail {

[[noreturn]] void delta_items_do_not_merge();

// Cuts `value` at unit `at` from 0 to its length: keeps [0, at), returns the rest. The policy
// is asked only for a cut strictly inside.
template <DeltaValuePolicy P>
typename P::Value cut_value(typename P::Value& value, uint64_t at) {
    if (at == 0) return std::exchange(value, P::empty());
    if (at >= P::length(value)) return P::empty();
    return P::split_off(value, at);
}

}  // namespace detail

// How delta items sit in the B-tree: the cache is their Len, a cursor offset counts delta_len
// units (a Replace's values first, then its delete).
template <DeltaValuePolicy P, DeltaAttribute A>
struct DeltaTreeTrait {
    using Elem = DeltaItem<P, A>;
    using Cache = Len;
    // Differences modulo 2^64: adding one back restores the sum exactly.
    using CacheDiff = Len;

    static Len leaf_cache(const Elem& item) {
        return {item.data_len(), item.delta_len(), item.old_len()};
    }
    static Len combine(std::span<const Len> children) {
        Len sum;
        for (const Len& child : children) {
            sum.data_len += child.data_len;
            sum.delta_len += child.delta_len;
            sum.old_len += child.old_len;
        }
        return sum;
    }
    static uint64_t length(const Elem& item) { return item.delta_len(); }
    static Len cache_diff(const Len& before, const Len& after) {
        return {after.data_len - before.data_len, after.delta_len - before.delta_len,
                after.old_len - before.old_len};
    }
    static void apply_diff(Len& cache, const Len& diff) {
        cache.data_len += diff.data_len;
        cache.delta_len += diff.delta_len;
        cache.old_len += diff.old_len;
    }

    // Two Retains with equal attributes; two Replaces with equal attributes whose values join
    // (deletes are free: insert-then-remove twice is the joined insert, then the summed remove).
    static bool can_merge(const Elem& left, const Elem& right) {
        if (!(left.attr() == right.attr())) return false;
        if (left.is_retain()) return right.is_retain();
        const auto* other = right.as_replace();
        return other != nullptr && P::can_merge(left.as_replace()->value, other->value);
    }
    static void merge_right(Elem& self, Elem&& next) {
        if (auto* retain = self.as_retain()) {
            const auto* more = next.as_retain();
            if (more == nullptr) detail::delta_items_do_not_merge();
            retain->len += more->len;
            return;
        }
        auto* more = next.as_replace();
        if (more == nullptr) detail::delta_items_do_not_merge();
        auto* replace = self.as_replace();
        P::merge(replace->value, std::move(more->value));
        replace->delete_ += more->delete_;
    }
    static void merge_left(Elem& self, Elem&& prev) {
        std::swap(self, prev);
        merge_right(self, std::move(prev));
    }
    // Keeps the first `offset` units (0 < offset < delta_len). A Replace cut inside its values
    // leaves its whole delete to the rest; cut inside its delete, the rest is a pure delete.
    static Elem split(Elem& self, uint64_t offset) {
        if (auto* retain = self.as_retain()) {
            const uint64_t rest = retain->len - offset;
            retain->len = offset;
            return Elem::retain(rest, retain->attr);
        }
        auto* replace = self.as_replace();
        const uint64_t value_len = P::length(replace->value);
        if (offset < value_len) {
            Elem rest =
                Elem::insert(P::split_off(replace->value, offset), replace->attr, replace->delete_);
            replace->delete_ = 0;
            return rest;
        }
        const uint64_t kept = offset - value_len;
        const uint64_t rest = replace->delete_ - kept;
        replace->delete_ = kept;
        return Elem::pure_delete(rest);
    }
};

}  // namespace vorn
