/*
 * Replays a diff's steps on lengths alone, to learn whether it fits a container and how long the
 * container is afterwards. Each check seeds a FitWalk with the starting length, feeds it the steps
 * in order and stops at the first misfit, which TRY hands to the caller. Items past the last step
 * are an untouched tail and need no closing retain.
 */
#include "vorn/state/doc/diff_check.h"

#include <string_view>

#include <fmt/format.h>

#include "vorn/common/overloaded.h"

namespace vorn {

namespace {

// a + b, or the largest value when that overflows: still beyond any length.
uint64_t saturating_add(uint64_t a, uint64_t b) {
    uint64_t sum;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

// A walk over a diff's steps from position 0, the length following inserts and deletes.
class FitWalk {
public:
    FitWalk(uint64_t len, std::string_view what, std::string_view unit)
        : len_(len), what_(what), unit_(unit) {}

    Result<void, VornError> retain(uint64_t n) {
        // The position moves before the test, so the message gives the position reached, not n:
        // with 5 items, a retain of 3 and then one of 4 report 7.
        pos_ = saturating_add(pos_, n);
        if (pos_ <= len_) return {};
        return misfit(
            fmt::format("{} retains {} {} but state only has {}", what_, pos_, unit_, len_));
    }
    Result<void, VornError> insert(uint64_t n) {
        if (pos_ > len_)
            return misfit(fmt::format("{} inserts at {} but state only has {}", what_, pos_, len_));
        // Both grow by n, so what lay ahead of the position still does: at 3 of 5, inserting 2
        // gives 5 of 7.
        pos_ = saturating_add(pos_, n);
        len_ = saturating_add(len_, n);
        return {};
    }
    Result<void, VornError> remove(uint64_t n) {
        if (saturating_add(pos_, n) > len_)
            return misfit(
                fmt::format("{} deletes {} at {} but state only has {}", what_, n, pos_, len_));
        // This cannot wrap: n is at most the position plus n, which was just found to be within
        // len_. The position stays, as the items after the deleted run close up to it.
        len_ -= n;
        return {};
    }
    uint64_t len() const { return len_; }

private:
    static std::unexpected<VornError> misfit(std::string text) {
        return std::unexpected<VornError>(VornError::Unknown{std::move(text)});
    }

    uint64_t pos_ = 0;
    uint64_t len_;
    std::string_view what_;
    std::string_view unit_;
};

}  // namespace

Result<uint64_t, VornError> check_list_diff(uint64_t len, const Delta& diff) {
    FitWalk walk(len, "list diff", "items");
    for (const SeqDeltaItem& item : diff.vec) {
        TRY(std::visit(Overloaded{
                           [&](const SeqRetain& r) { return walk.retain(r.retain); },
                           [&](const SeqInsert& i) { return walk.insert(i.insert.length()); },
                           [&](const SeqDelete& d) { return walk.remove(d.delete_); },
                       },
                       item));
    }
    return walk.len();
}

Result<uint64_t, VornError> check_richtext_diff(uint64_t len, const richtext::RichtextDiff& diff) {
    FitWalk walk(len, "text diff", "entities");
    for (const richtext::RichtextDiffItem& item : diff) {
        if (const auto* retain = item.as_retain()) {
            TRY(walk.retain(retain->len));
            continue;
        }
        const auto* replace = item.as_replace();
        // The insert goes first, so a misfit in the delete names the position past the new
        // entities. Replacing 3 entities with 2 at position 1 of 4 moves to 3 of 6, then leaves a
        // length of 3.
        TRY(walk.insert(richtext::RichtextElemPolicy::length(replace->value)));
        TRY(walk.remove(replace->delete_));
    }
    return walk.len();
}

Result<uint64_t, VornError> check_movable_list_diff(uint64_t len,
                                                    const MovableListInnerDelta& diff) {
    FitWalk walk(len, "movable list diff", "items");
    for (const MovableListDeltaItem& item : diff.list) {
        TRY(std::visit(
            Overloaded{
                [&](const MovableListDeltaItem::Retain& r) { return walk.retain(r.len); },
                [&](const MovableListDeltaItem::Insert& i) { return walk.insert(i.ids.size()); },
                [&](const MovableListDeltaItem::Delete& d) { return walk.remove(d.len); },
            },
            item.variant()));
    }
    return walk.len();
}

}  // namespace vorn
