// Builders for the rich-text state's tests: a text buffer whose pieces continue each other, a
// typist that edits like a text handler (consecutive ids of one peer), style ops, and a compact
// text form of a state's elements.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "vorn/common/str_arena.h"
#include "vorn/state/richtext/lazy_richtext_state.h"
#include "vorn/state/richtext/richtext_state.h"
#include "vorn/state/richtext/style_config.h"

namespace vorn::richtext::testing {

inline constexpr TextStyleInfo kExpandAfter{0x84};  // bold
inline constexpr TextStyleInfo kExpandNone{0x80};   // link
inline constexpr TextStyleInfo kExpandBefore{0x82};
inline constexpr TextStyleInfo kExpandBoth{0x86};

// One block that every piece is appended to, so that consecutive pieces touch.
class TextBuffer {
public:
    explicit TextBuffer(size_t capacity = size_t{1} << 20) : block_(TextBlock::made(capacity)) {}

    ArenaTextSlice add(std::string_view text) {
        std::memcpy(block_->data() + used_, text.data(), text.size());
        const auto start = static_cast<uint32_t>(used_);
        used_ += text.size();
        return ArenaTextSlice(block_, start, static_cast<uint32_t>(used_));
    }

private:
    TextBlockRef block_;
    size_t used_ = 0;
};

inline uint32_t char_count(std::string_view text) {
    uint32_t n = 0;
    for (const char c : text)
        n += (static_cast<uint8_t>(c) & 0xC0) != 0x80;
    return n;
}

inline StyleOpRef style_op(std::string_view key, VornValue value, TextStyleInfo info,
                           Lamport lamport = 0, PeerID peer = 1, Counter cnt = 0) {
    return std::make_shared<const StyleOp>(
        StyleOp{lamport, peer, cnt, InternalString(key), std::move(value), info});
}

inline StyleOpRef bold_op(Lamport lamport = 0, PeerID peer = 1) {
    return style_op("bold", VornValue::from_bool(true), kExpandAfter, lamport, peer,
                    static_cast<Counter>(lamport));
}

// Edits one state as a text handler of one peer would: text goes where find_text_insert_pos
// puts it, ids follow each other, a mark's ends are found like typed text.
class Typist {
public:
    explicit Typist(PeerID peer = 1) : peer_(peer) {}

    // Returns the entity index the text went to.
    uint64_t type(RichtextState& state, uint64_t pos, std::string_view text,
                  PosUnit unit = PosUnit::Unicode) {
        const uint64_t at = state.find_text_insert_pos(pos, unit).entity_index;
        insert_at(state, at, text);
        return at;
    }
    void insert_at(RichtextState& state, uint64_t entity, std::string_view text) {
        state.insert_at_entity_index(entity, buffer_.add(text), next_id());
        const uint32_t n = char_count(text);
        counter_ += static_cast<Counter>(n);
        lamport_ += n;
    }
    StyleOpRef mark(RichtextState& state, uint64_t start, uint64_t end, std::string_view key,
                    VornValue value, TextStyleInfo info, PosUnit unit = PosUnit::Unicode) {
        const MarkRange range = state.entity_range_for_mark(start, end, unit);
        StyleOpRef op = std::make_shared<const StyleOp>(
            StyleOp{lamport_, peer_, counter_, InternalString(key), std::move(value), info});
        counter_ += 2;
        lamport_ += 2;
        state.mark(range.start, range.end, op);
        return op;
    }
    IdFull next_id() const { return {peer_, lamport_, counter_}; }

private:
    TextBuffer buffer_;
    PeerID peer_;
    Counter counter_ = 0;
    Lamport lamport_ = 0;
};

// Text as it stands, anchors as <key> and </key>.
inline std::string entities_of(const RichtextElem& elem) {
    if (const TextChunk* text = elem.as_text()) return std::string(text->text().as_str());
    const StyleAnchor& anchor = *elem.as_anchor();
    return (anchor.anchor_type == AnchorType::Start ? "<" : "</") + anchor.style->key.str() + ">";
}

inline std::string entities(const LazyRichtextState& state) {
    std::string out;
    state.for_each_elem([&](const RichtextElem& elem) {
        out += entities_of(elem);
        return true;
    });
    return out;
}

inline std::string entities(const RichtextState& state) {
    std::string out;
    for (const RichtextElem& elem : state.elems())
        out += entities_of(elem);
    return out;
}

// The delta's runs, each "text" or "text{key=value,...}" (keys in order, values in their debug
// form), joined by '|'.
inline std::string delta_text(const VornValue& delta) {
    std::string out;
    for (const VornValue& item : delta.as_list()) {
        if (!out.empty()) out += '|';
        const ValueMap& map = item.as_map();
        out += map.at("insert").as_string();
        const auto attributes = map.find(std::string_view("attributes"));
        if (attributes == map.end()) continue;
        std::map<std::string, std::string> sorted;
        for (const auto& [key, value] : attributes->second.as_map())
            sorted.emplace(key, debug(value));
        out += '{';
        bool first = true;
        for (const auto& [key, value] : sorted) {
            out += (first ? "" : ",") + key + "=" + value;
            first = false;
        }
        out += '}';
    }
    return out;
}

}  // namespace vorn::richtext::testing
