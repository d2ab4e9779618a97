// Reference models for the delta rope tests: documents as plain vectors that a delta is applied
// to unit by unit, random documents and deltas, and a small rich-text element policy (text
// runs that join when their bytes and ids continue, anchors of length 1 that never join).
#pragma once

#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/common/ids.h"
#include "vorn/common/str_arena.h"
#include "vorn/common/value.h"
#include "vorn/delta/list_delta.h"
#include "vorn/delta/richtext_delta.h"
#include "vorn/delta/text_delta.h"

namespace vorn::delta_test {

using Rng = std::mt19937_64;

// Both ends are inclusive, and lo must not exceed hi, which std::uniform_int_distribution
// requires. Callers that pass a remaining length as hi therefore check first that it is above
// zero.
inline uint64_t pick(Rng& rng, uint64_t lo, uint64_t hi) {
    return std::uniform_int_distribution<uint64_t>(lo, hi)(rng);
}
// Draws 1 to 100 and compares, so 30 succeeds on the draws 1 to 30, 0 never succeeds and 100
// always does.
inline bool chance(Rng& rng, int percent) {
    return pick(rng, 1, 100) <= static_cast<uint64_t>(percent);
}

// A buffer filled once, as the document's text buffer would hand out.
inline TextBlockRef make_block(std::string_view text) {
    auto block = TextBlock::made(text.size());
    // An empty string_view may carry a null data pointer, which memcpy must not be given even for
    // zero bytes.
    if (!text.empty()) std::memcpy(block->data(), text.data(), text.size());
    return block;
}
// The bounds are byte offsets into the block, not character counts, so with multi-byte text they
// have to fall on character boundaries.
inline StringSlice shared_text(const TextBlockRef& block, uint32_t start, uint32_t end) {
    return StringSlice::shared(ArenaTextSlice(block, start, end));
}

// The characters of a UTF-8 text.
inline std::vector<std::string> chars_of(std::string_view text) {
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size();) {
        // The width comes from the lead byte alone, so the text must be valid UTF-8 that starts on
        // a character boundary. "aé" steps by 1 and then by 2 and gives two strings.
        const size_t width = utf8_char_width(static_cast<uint8_t>(text[i]));
        out.emplace_back(text.substr(i, width));
        i += width;
    }
    return out;
}

inline TextMeta meta(std::initializer_list<std::pair<const std::string, VornValue>> entries) {
    return TextMeta{StyleMap(entries)};
}

// --- Text ---

struct StyledChar {
    std::string ch;
    StyleMap attrs;
    bool operator==(const StyledChar&) const = default;
};
using TextDoc = std::vector<StyledChar>;

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the units when
// a comparison fails.
inline void PrintTo(const StyledChar& c, std::ostream* out) {
    *out << c.ch << debug(c.attrs);
}

// Applies `delta` unit by unit; a delta reaching past the document fails the test.
// A model document after `delta`: each retained unit goes through `keep` (unit, attribute),
// each Replace adds the units `inserted` (Replace) gives and skips what it deletes. A delta that
// runs past the document fails the test.
template <class Doc, class Rope, class Keep, class Inserted>
Doc apply_to_model(const Rope& delta, const Doc& doc, Keep&& keep, Inserted&& inserted) {
    Doc out;
    // Position in the old document. Retains and deletions advance it; inserted units do not, since
    // they take up no room there. For "abc", retain 1 and then a Replace inserting "X" and
    // deleting 1 gives "aX" with the position at 2, and the tail copy makes it "aXc".
    size_t at = 0;
    for (const auto& item : delta) {
        if (const auto* retain = item.as_retain()) {
            for (uint64_t i = 0; i < retain->len; ++i, ++at) {
                EXPECT_LT(at, doc.size()) << debug(delta);
                // EXPECT_LT records the failure but lets the function go on, so this return is
                // what prevents the read of doc[at] past the end.
                if (at >= doc.size()) return out;
                out.push_back(keep(doc[at], retain->attr));
            }
            continue;
        }
        // An item that is not a retain is taken to be a Replace, so the pointer is used without a
        // check. Pure inserts and pure deletes both come through here.
        const auto* replace = item.as_replace();
        // The units are moved out, so `inserted` should return a fresh container rather than a
        // reference to something still in use.
        for (auto& unit : inserted(*replace))
            out.push_back(std::move(unit));
        at += replace->delete_;
        // Ending exactly at doc.size() is allowed, because a deletion may take the last unit.
        // Beyond it, the return below keeps the tail copy from forming an iterator past the end.
        EXPECT_LE(at, doc.size()) << debug(delta);
        if (at > doc.size()) return out;
    }
    // Whatever the delta does not reach is kept unchanged, so an empty delta returns the document
    // as it was.
    out.insert(out.end(), doc.begin() + static_cast<ptrdiff_t>(at), doc.end());
    return out;
}

inline TextDoc apply_text(const TextDeltaRope& delta, const TextDoc& doc) {
    return apply_to_model(
        delta, doc,
        [](StyledChar c, const TextMeta& attr) {
            // Keys in the delta overwrite those of the character and other keys stay. A null is
            // stored like any other value instead of removing the key: bold true retained with
            // bold null ends as bold null.
            for (const auto& [key, value] : attr.map)
                c.attrs.insert_or_assign(key, value);
            return c;
        },
        [](const auto& replace) {
            TextDoc units;
            // Each inserted character gets its own copy of the whole attribute map, so the model
            // does not depend on how the rope groups characters into items.
            for (std::string& ch : chars_of(replace.value.as_str()))
                units.push_back({std::move(ch), replace.attr.map});
            return units;
        });
}

// Random text: owned texts of varied room and windows of one shared buffer, taken one after
// another so that neighbours often continue each other.
class TextSource {
public:
    TextSource() {
        std::string text;
        // Mixes characters of different byte widths so that byte and character offsets drift
        // apart. The first test wins where both match: index 38 satisfies both and becomes "é".
        for (int i = 0; i < 400; ++i)
            text += i % 7 == 3    ? "é"
                    : i % 11 == 5 ? "\xF0\x9D\x84\x9E"
                                  : std::string(1, 'a' + i % 26);
        block_ = make_block(text);
        for (size_t i = 0; i <= text.size();) {
            // The text begins a, b, c, é, e and then a four-byte character, so the offsets begin
            // 0, 1, 2, 3, 5, 6, 10. The end offset is pushed before the break, which makes 401
            // entries for 400 characters.
            bounds_.push_back(static_cast<uint32_t>(i));
            if (i == text.size()) break;
            i += utf8_char_width(static_cast<uint8_t>(text[i]));
        }
    }

    StringSlice next(Rng& rng) {
        const uint64_t chars = pick(rng, 1, 4);
        if (chance(rng, 50)) {
            std::string text;
            for (uint64_t i = 0; i < chars; ++i)
                text += chance(rng, 20) ? "ü"
                                        : std::string(1, static_cast<char>('A' + pick(rng, 0, 25)));
            // Either the default room or the text size plus 0 to 6 spare bytes, so owned texts
            // differ in how much can be appended in place.
            const size_t room =
                chance(rng, 30) ? StringSlice::kEmptyCapacity : text.size() + pick(rng, 0, 6);
            return StringSlice::owned(text, room);
        }
        // Jumps at random, or when the window would need an index past the last entry of bounds_.
        // A restart is at most 300 and a window at most 4 characters, so the new window always
        // fits. Without a jump it starts exactly where the previous shared one ended.
        if (chance(rng, 30) || cursor_ + chars >= bounds_.size()) cursor_ = pick(rng, 0, 300);
        const StringSlice out = shared_text(block_, bounds_[cursor_], bounds_[cursor_ + chars]);
        cursor_ += chars;
        return out;
    }

private:
    TextBlockRef block_;
    std::vector<uint32_t> bounds_;  // byte offset of each character, and the end
    size_t cursor_ = 0;
};

inline VornValue random_style_value(Rng& rng) {
    switch (pick(rng, 0, 2)) {
        case 0:
            return VornValue::from_bool(true);
        case 1:
            return VornValue::from_bool(false);
        default:
            return VornValue::null();
    }
}

// Mostly no attributes; else some of `keys` with true, false or null.
inline TextMeta random_meta(Rng& rng, std::initializer_list<std::string_view> keys) {
    TextMeta out;
    if (chance(rng, 60)) return out;
    // Each key is drawn on its own, so the result can still be empty after the first draw has
    // passed.
    for (std::string_view key : keys)
        if (chance(rng, 60)) out.map.insert_or_assign(std::string(key), random_style_value(rng));
    return out;
}

inline TextDoc random_text_doc(Rng& rng, TextSource& source) {
    TextDoc doc;
    const uint64_t len = pick(rng, 0, 14);
    // The length is a lower limit, not exact: a text of up to 4 characters is added whole, so a
    // target of 14 can end at 17. Callers should use doc.size() for the delta's length.
    while (doc.size() < len)
        for (std::string& ch : chars_of(source.next(rng).as_str()))
            doc.push_back({std::move(ch), random_meta(rng, {"bold"}).map});
    return doc;
}

// A delta over a document of `doc_len` units that never reaches past it, built from raw items
// so that pushing joins them as it goes.
inline TextDeltaRope random_text_delta(Rng& rng, TextSource& source, uint64_t doc_len,
                                       std::initializer_list<std::string_view> keys = {"bold",
                                                                                       "italic"}) {
    std::vector<TextDeltaItem> items;
    uint64_t at = 0;
    const uint64_t steps = pick(rng, 0, 7);
    for (uint64_t step = 0; step < steps; ++step) {
        // Cannot wrap below zero, because each retain and deletion is capped by the room left.
        // With doc_len 4 and a first retain of 3, the room is 1, so a following deletion can only
        // be 1.
        const uint64_t room = doc_len - at;
        const uint64_t kind = pick(rng, 0, 2);
        if (kind == 0 && room > 0) {
            const uint64_t len = pick(rng, 1, std::min<uint64_t>(room, 5));
            items.push_back(TextDeltaItem::retain(len, random_meta(rng, keys)));
            at += len;
        } else if (kind == 1 || room == 0) {
            const uint64_t removed =
                room > 0 && chance(rng, 30) ? pick(rng, 1, std::min<uint64_t>(room, 3)) : 0;
            items.push_back(
                TextDeltaItem::insert(source.next(rng), random_meta(rng, keys), removed));
            at += removed;
        } else {
            const uint64_t len = pick(rng, 1, std::min<uint64_t>(room, 4));
            items.push_back(TextDeltaItem::pure_delete(len));
            at += len;
        }
    }
    return TextDeltaRope::from_items(std::move(items));
}

// --- Lists ---

using ListRope = ListDeltaRope<VornValue>;
using ListItem = ListDeltaItem<VornValue>;
using Values = ListValueRun<VornValue>;

struct ListElem {
    int64_t value = 0;
    // Once set, the mark stays: a retain can turn it on but not off, since apply_list combines the
    // old mark and the attribute with "or".
    bool from_move = false;
    bool operator==(const ListElem&) const = default;
};
using ListDoc = std::vector<ListElem>;

inline void PrintTo(const ListElem& e, std::ostream* out) {
    *out << e.value << (e.from_move ? "m" : "");
}

inline Values run_of(std::initializer_list<int64_t> values) {
    Values run;
    for (int64_t v : values)
        run.push_back(VornValue::from_i64(v));
    return run;
}

inline ListDoc apply_list(const ListRope& delta, const ListDoc& doc) {
    return apply_to_model(
        delta, doc,
        [](const ListElem& e, const ListDeltaMeta& attr) {
            return ListElem{e.value, e.from_move || attr.from_move};
        },
        [](const auto& replace) {
            ListDoc units;
            for (const VornValue& v : replace.value)
                units.push_back({v.as_i64(), replace.attr.from_move});
            return units;
        });
}

// `next_value` is the caller's counter and advances with each inserted value, so values stay
// distinct across deltas that share it and a lost, doubled or reordered value shows up in the
// comparison.
inline ListRope random_list_delta(Rng& rng, uint64_t doc_len, int64_t& next_value) {
    std::vector<ListItem> items;
    uint64_t at = 0;
    const uint64_t steps = pick(rng, 0, 7);
    for (uint64_t step = 0; step < steps; ++step) {
        const uint64_t room = doc_len - at;
        const uint64_t kind = pick(rng, 0, 2);
        const ListDeltaMeta attr{chance(rng, 30)};
        if (kind == 0 && room > 0) {
            const uint64_t len = pick(rng, 1, std::min<uint64_t>(room, 5));
            items.push_back(ListItem::retain(len, attr));
            at += len;
        } else if (kind == 1 || room == 0) {
            Values values;
            for (uint64_t i = pick(rng, 1, 8); i > 0; --i)
                values.push_back(VornValue::from_i64(next_value++));
            const uint64_t removed =
                room > 0 && chance(rng, 30) ? pick(rng, 1, std::min<uint64_t>(room, 3)) : 0;
            items.push_back(ListItem::insert(values, attr, removed));
            at += removed;
        } else {
            const uint64_t len = pick(rng, 1, std::min<uint64_t>(room, 4));
            items.push_back(ListItem::pure_delete(len));
            at += len;
        }
    }
    return ListRope::from_items(std::move(items));
}

// --- Rich-text elements ---

// Characters of one shared buffer with the id of the first; the next ones count up.
struct TestChunk {
    ArenaTextSlice text;
    // The fields are given in the order peer, lamport, counter, unlike the ID in ElemUnit, which
    // takes peer and counter.
    IdFull id;
    // Counts characters, while text.size() counts bytes. Splitting and merging must keep it equal
    // to the number of characters in `text`.
    uint32_t len = 0;
};
struct TestAnchor {
    int style = 0;
};
struct TestElem {
    std::variant<TestChunk, TestAnchor> kind;
};

inline void debug_fmt(DebugOut& out, const TestElem& elem) {
    if (const auto* chunk = std::get_if<TestChunk>(&elem.kind)) {
        DebugStruct(out, "Chunk").field("text", chunk->text).field("len", chunk->len).finish();
    } else {
        DebugTuple(out, "Anchor").field(std::get<TestAnchor>(elem.kind).style).finish();
    }
}

struct TestElemPolicy {
    using Value = TestElem;

    // A chunk of length 0 over an empty block. Its peer is kPeerIdMax, while ElemSource draws
    // peers 1 to 3.
    static Value empty() {
        return {TestChunk{ArenaTextSlice(TextBlock::made(0), 0, 0), IdFull{kPeerIdMax, 0, 0}, 0}};
    }
    static uint64_t length(const Value& elem) {
        const auto* chunk = std::get_if<TestChunk>(&elem.kind);
        return chunk != nullptr ? chunk->len : 1;
    }
    // Cuts at a character offset, which must not exceed the chunk's length: `elem` keeps the first
    // part and the rest is returned. Cutting "aéb" with counter 5 at 2 walks 1 + 2 bytes, leaves
    // "aé" with length 2 and returns "b" with counter 7 and length 1. An anchor has length 1, so
    // it has no inner point to cut at.
    static Value split_off(Value& elem, uint64_t at) {
        auto* chunk = std::get_if<TestChunk>(&elem.kind);
        if (chunk == nullptr) fatal("a style anchor cannot be cut");
        uint32_t byte = 0;
        for (uint64_t i = 0; i < at; ++i)
            byte += utf8_char_width(chunk->text.bytes()[byte]);
        // The tail has to be built before the head is trimmed, since it reads the full text and
        // the old length.
        TestChunk tail{chunk->text.slice(byte, chunk->text.size()),
                       {chunk->id.peer, chunk->id.lamport + static_cast<Lamport>(at),
                        chunk->id.counter + static_cast<Counter>(at)},
                       chunk->len - static_cast<uint32_t>(at)};
        chunk->text = chunk->text.slice(0, byte);
        chunk->len = static_cast<uint32_t>(at);
        return {tail};
    }
    // Touching bytes are not enough: peer, counter and lamport must continue too, because a merged
    // chunk stores only its first id and derives the others by counting. A left chunk with counter
    // 10 and length 3 needs a right one with counter 13.
    static bool can_merge(const Value& left, const Value& right) {
        const auto* a = std::get_if<TestChunk>(&left.kind);
        const auto* b = std::get_if<TestChunk>(&right.kind);
        return a != nullptr && b != nullptr && a->text.can_extend_by(b->text) &&
               a->id.peer == b->id.peer &&
               a->id.counter + static_cast<Counter>(a->len) == b->id.counter &&
               a->id.lamport + a->len == b->id.lamport;
    }
    // Expects can_merge to have held. The left id stays valid for the joined chunk, so only text
    // and length grow; an anchor on either side would make std::get throw.
    static void merge(Value& left, Value&& right) {
        auto& a = std::get<TestChunk>(left.kind);
        const auto& b = std::get<TestChunk>(right.kind);
        a.text.extend_by(b.text);
        a.len += b.len;
    }
    static bool equal(const Value& x, const Value& y) {
        const auto* a = std::get_if<TestChunk>(&x.kind);
        const auto* b = std::get_if<TestChunk>(&y.kind);
        // With one chunk and one anchor the pointers differ, and "and" stops before std::get could
        // throw on the chunk. Two anchors both give null and are compared by style.
        if (a == nullptr || b == nullptr)
            return a == b &&
                   std::get<TestAnchor>(x.kind).style == std::get<TestAnchor>(y.kind).style;
        // Compares the characters rather than the buffer they lie in, so equal text from different
        // blocks counts as equal.
        return a->text.as_str() == b->text.as_str() && a->id == b->id && a->len == b->len;
    }
};

using ElemRope = RichtextDeltaRope<TestElemPolicy>;
using ElemItem = RichtextDeltaItem<TestElemPolicy>;

// One unit of a rich-text sequence: a character with its id, or an anchor.
struct ElemUnit {
    std::string ch;
    // Leaves out the lamport, so comparing model documents does not check it; TestElemPolicy does,
    // in can_merge and equal.
    ID id;
    // -1 marks a character. Anchor styles must be 0 or more, or PrintTo would show them as
    // characters.
    int anchor = -1;
    bool operator==(const ElemUnit&) const = default;
};
using ElemDoc = std::vector<ElemUnit>;

inline void PrintTo(const ElemUnit& u, std::ostream* out) {
    if (u.anchor >= 0)
        *out << "<" << u.anchor << ">";
    else
        *out << u.ch << u.id.counter << "@" << u.id.peer;
}

inline ElemDoc units_of(const TestElem& elem) {
    ElemDoc out;
    if (const auto* chunk = std::get_if<TestChunk>(&elem.kind)) {
        // Spells out the ids the chunk only implies: "abc" with counter 7 gives units 7, 8 and 9.
        // Two chunks and their merged form therefore yield the same units.
        Counter counter = chunk->id.counter;
        for (std::string& ch : chars_of(chunk->text.as_str()))
            out.push_back({std::move(ch), {chunk->id.peer, counter++}, -1});
    } else {
        out.push_back({"", {}, std::get<TestAnchor>(elem.kind).style});
    }
    return out;
}

// Retained units pass through unchanged, as the attribute is ignored here; only inserts and
// deletions alter the model.
inline ElemDoc apply_elems(const ElemRope& delta, const ElemDoc& doc) {
    return apply_to_model(
        delta, doc, [](const ElemUnit& u, const auto&) { return u; },
        [](const auto& replace) { return units_of(replace.value); });
}

// Text chunks written one after another by a few peers, so that neighbours often continue
// each other, and now and then an anchor.
class ElemSource {
public:
    ElemSource() {
        std::string text;
        for (size_t i = 0; i < 2000; ++i)
            text += static_cast<char>('a' + i % 26);
        block_ = make_block(text);
    }

    TestElem next(Rng& rng) {
        // Returns without moving byte_, so the next chunk can still continue the one before the
        // anchor, though the anchor now stands between them.
        if (chance(rng, 20)) return {TestAnchor{static_cast<int>(pick(rng, 0, 9))}};
        const uint32_t len = static_cast<uint32_t>(pick(rng, 1, 4));
        // The peer changes only together with a jump, so chunks drawn without one keep the same
        // peer. A restart is at most 1900, which leaves room for the longest chunk.
        if (chance(rng, 30) || byte_ + len > 2000) {
            byte_ = static_cast<uint32_t>(pick(rng, 0, 1900));
            peer_ = pick(rng, 1, 3);
        }
        // byte_ serves as text offset, lamport and counter at once. This works because the buffer
        // is ASCII, one byte per character, so chunks with adjoining bytes also have adjoining
        // ids.
        TestChunk chunk{ArenaTextSlice(block_, byte_, byte_ + len),
                        {peer_, byte_, static_cast<Counter>(byte_)},
                        len};
        byte_ += len;
        return {chunk};
    }

private:
    TextBlockRef block_;
    uint32_t byte_ = 0;
    PeerID peer_ = 1;
};

inline ElemRope random_elem_delta(Rng& rng, ElemSource& source, uint64_t doc_len) {
    std::vector<ElemItem> items;
    uint64_t at = 0;
    const uint64_t steps = pick(rng, 0, 7);
    for (uint64_t step = 0; step < steps; ++step) {
        // The same cap as in the text and list generators: `at` never passes doc_len, so the
        // subtraction cannot wrap.
        const uint64_t room = doc_len - at;
        const uint64_t kind = pick(rng, 0, 2);
        if (kind == 0 && room > 0) {
            const uint64_t len = pick(rng, 1, std::min<uint64_t>(room, 5));
            items.push_back(ElemItem::retain(len));
            at += len;
        } else if (kind == 1 || room == 0) {
            const uint64_t removed =
                room > 0 && chance(rng, 30) ? pick(rng, 1, std::min<uint64_t>(room, 3)) : 0;
            items.push_back(ElemItem::insert(source.next(rng), {}, removed));
            at += removed;
        } else {
            const uint64_t len = pick(rng, 1, std::min<uint64_t>(room, 4));
            items.push_back(ElemItem::pure_delete(len));
            at += len;
        }
    }
    return ElemRope::from_items(std::move(items));
}

// Every item spans something, and the caches are exact.
template <class Rope>
void expect_well_formed(const Rope& rope) {
    rope.check();
    // EXPECT_GT does not stop the loop, so each empty item is reported, along with the whole rope.
    for (const auto& item : rope)
        EXPECT_GT(item.delta_len(), 0u) << debug(rope);
}

}  // namespace vorn::delta_test
