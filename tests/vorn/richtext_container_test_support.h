// Builders for the text container state's tests: states over one text buffer, elements and
// diffs with ids that never run on unless asked, and compact forms of deltas and styled text.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "richtext_state_test_support.h"
#include "vorn/common/container_idx.h"
#include "vorn/delta/text_delta.h"
#include "vorn/doc/config.h"
#include "vorn/state/richtext/richtext_elem_delta.h"
#include "vorn/state/richtext_state.h"

namespace vorn::richtext_container_test {

using richtext::RichtextDiff;
using richtext::RichtextElem;
using richtext::StyleOpRef;
using vorn::AnchorType;

inline ContainerIdx text_idx() {
    return ContainerIdx::from_type_and_slot(ContainerType::Text, 0);
}

inline std::shared_ptr<StyleConfigCell> text_styles() {
    return std::make_shared<StyleConfigCell>(StyleConfigMap::default_rich_text());
}

inline RichtextState empty_state() {
    return RichtextState(text_idx(), text_styles());
}

inline RichtextState unbuilt_state(richtext::RichtextStateLoader loader) {
    return RichtextState(text_idx(), text_styles(), std::move(loader));
}

inline StyleOpRef style(std::string_view key, VornValue value, Counter cnt, PeerID peer = 9) {
    return richtext::testing::style_op(key, std::move(value), richtext::testing::kExpandAfter,
                                       static_cast<Lamport>(cnt), peer, cnt);
}

inline StyleOpRef bold(Counter cnt = 100) {
    return style("bold", VornValue::from_bool(true), cnt);
}

inline RichtextElem start_of(const StyleOpRef& op) {
    return richtext::StyleAnchor{op, AnchorType::Start};
}
inline RichtextElem end_of(const StyleOpRef& op) {
    return richtext::StyleAnchor{op, AnchorType::End};
}

// Hands out text chunks of one buffer. Each chunk's id leaves a gap after the one before, so
// that neighbouring chunks stay apart unless `run_on` says otherwise.
class Chunks {
public:
    explicit Chunks(PeerID peer = 1) : peer_(peer) {}

    RichtextElem text(std::string_view text, bool run_on = false) {
        if (!run_on) {
            counter_ += 1;
            lamport_ += 1;
        }
        const IdFull id{peer_, lamport_, counter_};
        const uint32_t n = richtext::testing::char_count(text);
        counter_ += static_cast<Counter>(n);
        lamport_ += n;
        return richtext::TextChunk(buffer_.add(text), id);
    }
    // The slice and id for a local insert of `text`.
    std::pair<ArenaTextSlice, IdFull> slice(std::string_view text) {
        counter_ += 1;
        lamport_ += 1;
        const IdFull id{peer_, lamport_, counter_};
        const uint32_t n = richtext::testing::char_count(text);
        counter_ += static_cast<Counter>(n);
        lamport_ += n;
        return {buffer_.add(text), id};
    }

private:
    richtext::testing::TextBuffer buffer_;
    PeerID peer_;
    Counter counter_ = 0;
    Lamport lamport_ = 0;
};

// A decoded state holding these elements.
inline RichtextState state_of(std::initializer_list<RichtextElem> elems) {
    richtext::RichtextStateLoader loader;
    for (const RichtextElem& elem : elems)
        loader.push(elem);
    return unbuilt_state(std::move(loader));
}

inline std::string plain_text(const RichtextState& state) {
    return std::string(state.get_value().as_string());
}

// Text and anchors as they stand, anchors as <key> and </key>.
inline std::string entities(const RichtextState& state) {
    return richtext::testing::entities(state.inner());
}

inline std::string meta_form(const TextMeta& meta) {
    if (meta.map.empty()) return "";
    std::string out = "{";
    for (const auto& [key, value] : meta.map)
        out += (out.size() > 1 ? "," : "") + key + "=" + debug(value);
    return out + "}";
}

// Items joined by ' ': r2, r3{bold=Bool(true)}, i"ab"{...}, d3 (a Replace's delete follows its
// insert).
inline std::string delta_form(const TextDeltaRope& delta) {
    std::string out;
    for (const TextDeltaItem& item : delta) {
        if (!out.empty()) out += ' ';
        if (const auto* retain = item.as_retain()) {
            out += "r" + std::to_string(retain->len) + meta_form(retain->attr);
            continue;
        }
        const auto* replace = item.as_replace();
        if (!replace->value.empty()) {
            out += "i\"" + std::string(replace->value.as_str()) + "\"" + meta_form(replace->attr);
        }
        if (replace->delete_ > 0) {
            out += (replace->value.empty() ? "d" : " d") + std::to_string(replace->delete_);
        }
    }
    return out;
}

// The text with its styles, from to_diff: runs "text" or "text{key=value}" joined by '|'.
inline std::string styled(RichtextState& state) {
    std::string out;
    for (const TextDeltaItem& item : state.to_diff()) {
        const auto* replace = item.as_replace();
        if (replace == nullptr) return "not an insert: " + delta_form(state.to_diff());
        if (!out.empty()) out += '|';
        out += std::string(replace->value.as_str()) + meta_form(replace->attr);
    }
    return out;
}

}  // namespace vorn::richtext_container_test
