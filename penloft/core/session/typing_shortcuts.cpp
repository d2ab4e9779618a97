// Block kinds from typing: a list or heading prefix typed at the start of a block becomes the
// block's kind, and the prefix goes, as a step of its own after the typing step.
#include <algorithm>

#include "penloft/core/model/tree_queries.h"
#include "penloft/core/plain_text/chars.h"
#include "penloft/core/session/list_prefix.h"
#include "penloft/core/session/projected_text.h"
#include "penloft/core/session/session.h"

namespace penloft::core {

namespace {

// One to six "#" and a space.
constexpr uint64_t longest_heading_prefix = 7;

// ASCII digits alone count, so digits of other scripts start no ordered list.
bool is_digit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

}  // namespace

// The whole string must be the prefix: "- " and "* " give an unordered list, "12. " an ordered
// one. The length of at least 3 matters because all_of accepts an empty range, which would let ".
// " through.
ListKind list_prefix(std::u32string_view chars) {
    const size_t n = chars.size();
    if (n == 2 && chars[1] == U' ' && (chars[0] == U'-' || chars[0] == U'*'))
        return ListKind::Unordered;
    if (n >= 3 && chars[n - 1] == U' ' && chars[n - 2] == U'.' &&
        std::ranges::all_of(chars.substr(0, n - 2), is_digit)) {
        return ListKind::Ordered;
    }
    return ListKind::None;
}

SessionResult<bool> Session::paragraph_from_typing() {
    if (!caret_) return false;
    const std::optional<uint64_t> at = shown_caret(*projection());
    if (!at) return false;
    const std::vector<MarkerEntry> run = markers_at_caret();
    // The block's text starts where the last marker before the caret ends, or at 0 when there are
    // no markers.
    const uint64_t start = run.empty() ? 0 : run.back().global.end;
    if (*at <= start) return false;
    const uint64_t typed = *at - start;
    // Everything from the block's start to the caret must come from the current typing run. With
    // the start at 10 and the caret at 12, a run of 1 is refused, so a hyphen that stood there
    // earlier is not converted.
    if (last_kind_ != StepKind::Typing || typed_run_ < typed) return false;
    const bool plain = std::ranges::all_of(run, [](const MarkerEntry& marker) {
        return marker.marker.type == MarkerKind::Type::Para ||
               marker.marker.type == MarkerKind::Type::Break;
    });
    // A lone break is refused, though a break together with other markers passes the test above.
    const bool after_line_break =
        run.size() == 1 && run.front().marker.type == MarkerKind::Type::Break;
    if (!plain || after_line_break) return false;
    // The prefix is read backwards from the caret in its own text node, so all of it has to lie in
    // that node: at offset 2 with 2 typed, the slice is 0..2.
    if (caret_->offset < typed) return false;
    const DocNode* node = find_node(document_.root, caret_->node);
    const auto* text = node ? node->get<TextNode>() : nullptr;
    if (!text || text->text.char_count() < caret_->offset) return false;
    const ListKind list =
        list_prefix(to_chars(text->text.slice(caret_->offset - typed, caret_->offset)));
    if (list == ListKind::None) return false;
    if (range_touches_alt(start, *at) || run_inside_alt(run)) return false;
    return apply_block_kind(start, *at, MarkerKind::item(list == ListKind::Ordered, 1),
                            StepKind::Item);
}

// Less strict than paragraph_from_typing: one typed character is enough, so a space typed after
// "##" that was already there makes a heading.
SessionResult<bool> Session::heading_from_typing() {
    if (last_kind_ != StepKind::Typing || typed_run_ == 0 || !caret_) return false;
    uint64_t at = 0;
    std::u32string prefix;
    {
        // Let go of the projection before the edit, so that the upkeep can patch it in place.
        const auto shown = projection();
        const std::optional<uint64_t> shown_at = shown_caret(*shown);
        if (!shown_at) return false;
        at = *shown_at;
        const uint64_t start = block_text_start();
        // Checked before the characters are read, so a long block costs no copying of its text.
        if (at <= start || at - start > longest_heading_prefix) return false;
        prefix = projected_chars(document_.root, *shown, start, at);
    }
    const uint64_t start = at - prefix.size();
    const size_t k = prefix.size();
    // The length is the heading's level plus one: "## " has k = 3 and gives level 2. A lone space
    // has k = 1 and is refused.
    if (k < 2 || prefix.back() != U' ' ||
        !std::ranges::all_of(prefix.substr(0, k - 1), [](char32_t c) { return c == U'#'; })) {
        return false;
    }
    // A prefix that touches a choice point, or whose markers lie inside one, keeps its text and
    // starts no step.
    if (range_touches_alt(start, at) || run_inside_alt(markers_at_caret())) return false;
    return apply_block_kind(start, at, MarkerKind::section(static_cast<uint8_t>(k - 1)),
                            StepKind::Heading);
}

}  // namespace penloft::core
