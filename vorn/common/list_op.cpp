/*
 * Joins, cuts and prints runs of list operations. Merging grows the left run in place and slicing
 * builds a new run of the same kind, so both must agree on how positions and counters move along a
 * run. Inserts advance in position with each atom, forward deletes stay at one position, and
 * backward deletes step down in position and counter together. Contents that cannot be joined, and
 * kinds that do not belong to lists, end in a fatal error.
 */
#include "vorn/common/list_op.h"

#include <algorithm>
#include <limits>

#include "vorn/common/fatal.h"
#include "vorn/common/op_atoms.h"
#include "vorn/common/overloaded.h"

namespace vorn {

namespace {

// Stops at the limits of Counter instead of wrapping; the sum is formed in 64 bits so that the
// clamp sees the true value.
Counter saturating_add(Counter counter, int64_t delta) {
    const int64_t sum = static_cast<int64_t>(counter) + delta;
    return static_cast<Counter>(std::clamp<int64_t>(sum, std::numeric_limits<Counter>::min(),
                                                    std::numeric_limits<Counter>::max()));
}

// Byte offset of the `index`-th character of `text`, which holds `chars` characters.
uint32_t char_offset(std::string_view text, uint32_t chars, uint64_t index) {
    if (index > chars) fatal("unicode index should be valid");
    if (index == chars) return static_cast<uint32_t>(text.size());
    // Walks from the start by the width of each lead byte, so the cost grows with index. With
    // characters of 1, 2 and 1 bytes, index 2 gives 1 + 2 = 3.
    uint32_t pos = 0;
    for (uint64_t i = 0; i < index; ++i) {
        if (pos >= text.size()) fatal("unicode index should be valid");
        pos += utf8_char_width(static_cast<uint8_t>(text[pos]));
    }
    if (pos > text.size()) fatal("unicode index should be valid");
    return pos;
}

}  // namespace

// A length of 1 or -1 says nothing about direction, so such a span may join a run of either sign,
// and the result takes its sign from the longer side or, for two singles, from the positions. Two
// longer runs must have the same direction. The left span must come first in time.
void DeleteSpan::merge(const DeleteSpan& next) {
    const int64_t b = signed_len;
    const int64_t c = next.signed_len;
    const bool self_single = b == 1 || b == -1;
    const bool next_single = c == 1 || c == -1;
    if (!self_single) {
        // A backward run at 5 of length -2 has deleted 5 and 4, so its continuation must start at
        // 3; a forward run at 5 continues at 5.
        if (next_pos() == next.pos) {
            if (!next_single && (b > 0) == (c > 0)) {
                signed_len = b + c;
                return;
            }
            if (next_single) {
                signed_len = b > 0 ? b + 1 : b - 1;
                return;
            }
        }
    } else if (!next_single) {
        // A single deletion at 5 followed by a backward run of -3 from 4 becomes -4 at 5, covering
        // 5, 4, 3 and 2.
        if (c <= 0 && pos == next.pos + 1) {
            signed_len = c - 1;
            return;
        }
        if (c > 0 && pos == next.pos) {
            signed_len = c + 1;
            return;
        }
    } else {
        // Two singles get their direction here, whatever their signs: 5 then 5 gives 2, and 5 then
        // 4 gives -2.
        if (pos == next.pos) {
            signed_len = 2;
            return;
        }
        if (pos == next.pos + 1) {
            signed_len = -2;
            return;
        }
    }
    fatal("delete spans that do not continue each other cannot merge");
}

void ListOpContent::unreachable_kind() {
    fatal("a list content holds a kind that is not a list's");
}

uint64_t ListOpContent::atom_len() const {
    return list_op_atoms(*this);
}

void ListOpContent::merge(const ListOpContent& next) {
    // Equal tags are also what makes the unchecked get_if dereferences of next below valid.
    if (value_.index() != next.value_.index()) fatal("list ops of different kinds cannot merge");
    // The kinds asked in turn, the typed text first: cheaper than a visit, and every commit of
    // a typist merges here.
    if (auto* op = std::get_if<InsertText>(&value_)) {
        const InsertText& other = *std::get_if<InsertText>(&next.value_);
        op->slice.extend_by(other.slice);
        op->unicode_len += other.unicode_len;
    } else if (auto* del = std::get_if<Delete>(&value_)) {
        const DeleteSpanWithId& other = std::get_if<Delete>(&next.value_)->span;
        // In a backward run the later piece has the lower counter. Keeping the minimum makes
        // id_start the lowest counter of the run in both directions, which slicing relies on.
        del->span.id_start.counter = std::min(del->span.id_start.counter, other.id_start.counter);
        del->span.span.merge(other.span);
    } else if (auto* insert = std::get_if<Insert>(&value_)) {
        const SliceRange& other = std::get_if<Insert>(&next.value_)->slice;
        // Without known positions only the lengths can be added. Otherwise next must start where
        // this slice ends, which is not checked here: 3..7 and 7..9 become 3..9.
        if (insert->slice.start == SliceRange::kUnknownStart) {
            insert->slice.end += other.end - other.start;
        } else {
            insert->slice.end = other.end;
        }
    } else {
        fatal("this kind of list op has no merge");
    }
}

ListOpContent slice_list_op_content(const ListOpContent& op, uint64_t from, uint64_t to) {
    using Op = ListOpContent;
    // The visit takes its return type from the Insert branch, so each branch converts to Op
    // explicitly.
    return op.visit(
        Overloaded{
            [&](const Op::Insert& insert) -> Op {
                Op::Insert out = insert;
                // A range without positions keeps its marker start and changes only its length; a
                // known range 10..20 cut at 2..5 becomes 12..15. The insert position moves by from
                // in both cases.
                if (insert.slice.start == SliceRange::kUnknownStart) {
                    out.slice.end = SliceRange::kUnknownStart + static_cast<uint32_t>(to - from);
                } else {
                    out.slice = {static_cast<uint32_t>(insert.slice.start + from),
                                 static_cast<uint32_t>(insert.slice.start + to)};
                }
                out.pos = insert.pos + from;
                return out;
            },
            [&](const Op::InsertText& text) -> Op {
                uint32_t byte_from;
                uint32_t byte_to;
                // As many bytes as characters means each character is one byte, so the indexes
                // serve as byte offsets and the walk is skipped.
                if (text.slice.size() == text.unicode_len) {
                    if (from > to || to > text.unicode_len) fatal("unicode index should be valid");
                    byte_from = static_cast<uint32_t>(from);
                    byte_to = static_cast<uint32_t>(to);
                } else {
                    byte_from = char_offset(text.slice.as_str(), text.unicode_len, from);
                    byte_to = char_offset(text.slice.as_str(), text.unicode_len, to);
                }
                return Op::InsertText{text.slice.slice(byte_from, byte_to),
                                      static_cast<uint32_t>(text.unicode_start + from),
                                      static_cast<uint32_t>(to - from),
                                      static_cast<uint32_t>(text.pos + from)};
            },
            [&](const Op::Delete& del) -> Op {
                DeleteSpanWithId out = del.span;
                const int64_t f = static_cast<int64_t>(from);
                const int64_t t = static_cast<int64_t>(to);
                if (del.span.span.signed_len > 0) {
                    out.id_start.counter = saturating_add(out.id_start.counter, f);
                    out.span.signed_len = t - f;
                } else {
                    // Backward atoms run from the highest counter down. With counter 20, position
                    // 10 and length -5, atoms 1..3 are positions 9 and 8 with counters 23 and 22,
                    // hence start 20 + (5 - 3) = 22, position 10 - 1 = 9 and length -2.
                    const int64_t n = -del.span.span.signed_len;
                    out.id_start.counter = saturating_add(out.id_start.counter, n - t);
                    out.span.pos = del.span.span.pos - f;
                    out.span.signed_len = f - t;
                }
                return Op::Delete{out};
            },
            [&](const auto& single) -> Op {
                // The catch-all takes Move, Set and both style kinds; an empty cut such as 0..0 is
                // refused as well.
                if (from != 0 || to != 1) fatal("a one-atom list op can only be taken whole");
                return single;
            },
        });
}

void debug_fmt(DebugOut& out, const SliceRange& range) {
    // A range without positions prints its marker as a plain number: length 4 shows as
    // 2147483647..2147483651.
    DebugTuple(out, "SliceRange").entry(fmt::format("{}..{}", range.start, range.end)).finish();
}

void debug_fmt(DebugOut& out, const DeleteSpan& span) {
    DebugStruct(out, "DeleteSpan")
        .field("pos", span.pos)
        .field("signed_len", span.signed_len)
        .finish();
}

void debug_fmt(DebugOut& out, const DeleteSpanWithId& span) {
    DebugStruct(out, "DeleteSpanWithId")
        .field("id_start", span.id_start)
        .field("span", span.span)
        .finish();
}

void debug_fmt(DebugOut& out, const ListOpContent& op) {
    using Op = ListOpContent;
    // There is no catch-all here, so a new list kind without its own branch fails to compile,
    // whereas slicing would treat it as a single atom.
    op.visit(
        Overloaded{
            [&](const Op::Insert& v) {
                DebugStruct(out, "Insert").field("slice", v.slice).field("pos", v.pos).finish();
            },
            [&](const Op::InsertText& v) {
                DebugStruct(out, "InsertText")
                    .field("slice", v.slice)
                    .field("unicode_start", v.unicode_start)
                    .field("unicode_len", v.unicode_len)
                    .field("pos", v.pos)
                    .finish();
            },
            [&](const Op::Delete& v) { DebugTuple(out, "Delete").field(v.span).finish(); },
            [&](const Op::Move& v) {
                DebugStruct(out, "Move")
                    .field("from", v.from)
                    .field("elem_id", v.elem_id)
                    .field("to", v.to)
                    .finish();
            },
            [&](const Op::Set& v) {
                DebugStruct(out, "Set")
                    .field("elem_id", v.elem_id)
                    .field("value", *v.value)
                    .finish();
            },
            [&](const Op::StyleStart& v) {
                DebugStruct(out, "StyleStart")
                    .field("start", v.start)
                    .field("end", v.end)
                    .field("key", v.key)
                    .field("value", *v.value)
                    .field("info", v.info)
                    .finish();
            },
            [&](const Op::StyleEnd&) { out.write("StyleEnd"); },
        });
}

}  // namespace vorn
