/*
 * Measures hints and joins neighbouring ones, so that a run of small edits can be told as one.
 * can_merge has to be asked before merge: it compares positions and styles, while merge checks
 * only that both hints are of the same mergeable kind. Text and list deletions share
 * spans_continue, which works on positions and signed lengths.
 */
#include "vorn/doc/event_hint.h"

#include <cstdlib>

#include "vorn/common/fatal.h"
#include "vorn/common/overloaded.h"

namespace vorn {

namespace {

// Whether deletions `next` continue `last`: forward deletes at one place, or backspaces each
// just before the previous.
bool spans_continue(const DeleteSpan& last, const DeleteSpan& next) {
    // The sign of a length is its direction: positive deletes forward from `pos`, negative
    // backwards from it.
    const int64_t p1 = last.pos, l1 = last.signed_len;
    const int64_t p2 = next.pos, l2 = next.signed_len;
    const bool last_single = last.len() == 1;
    const bool next_single = next.len() == 1;
    // A single deletion has no direction yet, so both fit: after one at 5, the next may be at 5
    // (forward) or at 4 (backspace).
    if (last_single && next_single) return p2 == p1 || p2 + 1 == p1;
    // The longer span sets the direction. After a single at 5, a span of -2 must start at 4 and a
    // span of +2 at 5.
    if (last_single) return l2 <= 0 ? p1 == p2 + 1 : p1 == p2;
    // Here the earlier span sets it: from 9 with length -3 it removed 9, 8 and 7, so the next must
    // be at 6; with length 3 it must be at 9 again.
    if (next_single) return l1 < 0 ? p2 == p1 + l1 : p2 == p1;
    if (l1 > 0) return p2 == p1 && l2 > 0;
    return p2 == p1 + l1 && l2 <= 0;
}

}  // namespace

uint64_t EventHint::len() const {
    // Text counts unicode_len, not event_len, since ops are measured in atoms and the two lengths
    // may differ. Kinds without a length count as one.
    return std::visit(Overloaded{
                          [](const InsertText& hint) -> uint64_t { return hint.unicode_len; },
                          [](const DeleteText& hint) { return hint.unicode_len; },
                          [](const InsertList& hint) -> uint64_t { return hint.len; },
                          [](const DeleteList& hint) { return hint.span.len(); },
                          [](const auto&) -> uint64_t { return 1; },
                      },
                      value_);
}

bool EventHint::can_merge(const EventHint& next) const {
    if (const auto* last = get<InsertText>()) {
        const auto* insert = next.get<InsertText>();
        // Positions are in event units, so event_len gives the expected place: an insert at 3 with
        // event_len 2 is continued at 5.
        return insert && insert->pos == last->pos + last->event_len &&
               insert->styles == last->styles;
    }
    if (const auto* last = get<DeleteText>()) {
        const auto* del = next.get<DeleteText>();
        return del && spans_continue(last->span, del->span);
    }
    if (const auto* last = get<InsertList>()) {
        const auto* insert = next.get<InsertList>();
        return insert && insert->pos == last->pos + last->len;
    }
    if (const auto* last = get<DeleteList>()) {
        const auto* del = next.get<DeleteList>();
        return del && spans_continue(last->span, del->span);
    }
    return false;
}

void EventHint::merge(const EventHint& next) {
    if (auto* last = std::get_if<InsertText>(&value_); last && next.get<InsertText>()) {
        // The position stays that of the first insert, and each length grows in its own unit.
        last->event_len += next.get<InsertText>()->event_len;
        last->unicode_len += next.get<InsertText>()->unicode_len;
        return;
    }
    if (auto* last = std::get_if<DeleteText>(&value_); last && next.get<DeleteText>()) {
        last->span.merge(next.get<DeleteText>()->span);
        last->unicode_len += next.get<DeleteText>()->unicode_len;
        return;
    }
    if (auto* last = std::get_if<InsertList>(&value_); last && next.get<InsertList>()) {
        last->len += next.get<InsertList>()->len;
        return;
    }
    if (auto* last = std::get_if<DeleteList>(&value_); last && next.get<DeleteList>()) {
        last->span.merge(next.get<DeleteList>()->span);
        return;
    }
    fatal("internal error: entered unreachable code");
}

}  // namespace vorn
