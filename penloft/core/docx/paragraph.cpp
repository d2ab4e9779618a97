/*
 * Collects a paragraph's text, line breaks and marks, then turns it into an import block.
 * Finishing tries the style's name for a heading first and only then looks for a list item,
 * resolving its format through the numbering tables and the styles they link to. List numbers are
 * left at 0 until a separate pass over the whole block sequence counts them, since they depend on
 * the neighbouring blocks.
 */
#include "penloft/core/docx/paragraph.h"

#include <algorithm>
#include <array>

#include "penloft/core/docx/run_flags.h"
#include "penloft/core/fatal.h"
#include "penloft/core/import/clean_text.h"
#include "penloft/core/plain_text/chars.h"

namespace penloft::core::docx {
namespace {

// Bounds the walk from num to abstract definition to style and back to a num, which would not end
// if a file's links formed a circle.
constexpr int numbering_links_followed = 8;

uint64_t char_count(std::string_view utf8) {
    // Counts the bytes that begin a character by passing over UTF-8 continuation bytes, so "é"
    // counts 1 though it takes 2 bytes.
    return static_cast<uint64_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// "title" is level 1, "heading N" level N for N in 1..6; a style's bases make no heading.
std::optional<uint8_t> heading_level(const StyleTable& styles, const ParagraphBuilder& paragraph) {
    if (!paragraph.style_id) return std::nullopt;
    const auto name = style_name(styles, *paragraph.style_id);
    if (!name) return std::nullopt;
    const std::string lower = lower_ascii(trim_white_space(*name));
    if (lower == "title") return 1;
    if (!lower.starts_with("heading")) return std::nullopt;
    // The space is optional and one plus sign is let pass: "Heading 2", "heading2" and "Heading
    // +2" all give 2, while "heading 2a" gives none.
    std::string_view number = trim_white_space(std::string_view(lower).substr(7));
    if (number.starts_with('+')) number.remove_prefix(1);
    if (number.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : number) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Leaving here keeps a long run of digits from overflowing the value.
        if (value > 255) return std::nullopt;
    }
    if (value < 1 || value > 6) return std::nullopt;
    return static_cast<uint8_t>(value);
}

// The level's number format through the num, or through the numbering styles its abstract
// definitions link to; none when the item has no format; no value when it is no list item.
std::optional<std::optional<std::string_view>> level_format(const StyleTable& styles,
                                                            const Numbering& numbering,
                                                            const std::string& numbering_id,
                                                            uint8_t level) {
    auto num = numbering.nums.find(numbering_id);
    if (num == numbering.nums.end()) return std::nullopt;
    // A format given on the num itself wins over the abstract definition's.
    if (const auto format = num->second.levels.find(level); format != num->second.levels.end())
        return std::optional<std::string_view>(format->second);
    if (numbering.abstracts.empty()) return std::nullopt;
    for (int follow = 0; follow < numbering_links_followed; ++follow) {
        if (!num->second.link) return std::nullopt;
        const auto abstract = numbering.abstracts.find(*num->second.link);
        if (abstract == numbering.abstracts.end()) return std::nullopt;
        if (!abstract->second.link) {
            const auto format = abstract->second.levels.find(level);
            // The outer value is present and the inner one empty: still a list item, but of
            // unknown format. Returning a bare nullopt here would make it plain text.
            if (format == abstract->second.levels.end()) return std::optional<std::string_view>();
            return std::optional<std::string_view>(format->second);
        }
        // An abstract definition with a link is passed over even if it has levels of its own; the
        // search goes on from the num that the linked style names.
        const auto linked = style_numbering(styles, *abstract->second.link).numbering_id;
        if (!linked) return std::nullopt;
        num = numbering.nums.find(*linked);
        if (num == numbering.nums.end()) return std::nullopt;
    }
    return std::nullopt;
}

std::optional<import::ListItem> list_item(const StyleTable& styles, const Numbering& numbering,
                                          const ParagraphBuilder& paragraph) {
    StyleNumbering from_style;
    if (paragraph.style_id) from_style = style_numbering(styles, *paragraph.style_id);
    // The paragraph's own id hides the style's, so a paragraph with id "0" is no list item even
    // when its style is numbered. Id and level fall back separately.
    const auto& numbering_id =
        paragraph.numbering_id ? paragraph.numbering_id : from_style.numbering_id;
    if (!numbering_id || trim_white_space(*numbering_id) == "0") return std::nullopt;
    const uint8_t level = paragraph.level.value_or(from_style.level.value_or(0));
    const auto format = level_format(styles, numbering, *numbering_id, level);
    if (!format) return std::nullopt;
    // Levels count from 0 and depths from 1, capped at 9: level 0 gives depth 1, and level 8 and
    // beyond give 9. An item of unknown format differs from "bullet" and so counts as ordered.
    return import::ListItem{
        .number = 0,
        .depth = static_cast<uint8_t>(std::min(level + 1, 9)),
        .ordered = *format != "bullet",
    };
}

}  // namespace

void ParagraphBuilder::push_text(std::string_view text, std::span<const Mark> marks) {
    const std::string kept = import::without_controls(text);
    if (kept.empty()) return;
    const uint64_t start = line_length_;
    // The text is stored in bytes but mark positions count characters, so the line's length is
    // kept apart from the string's size. After "né", 3 bytes, the next mark starts at 2.
    lines_.back().append(kept);
    line_length_ += char_count(kept);
    for (const Mark mark : marks)
        marks_.push_back(
            {.line = lines_.size() - 1, .start = start, .end = line_length_, .mark = mark});
}

void ParagraphBuilder::push_line() {
    lines_.emplace_back();
    line_length_ = 0;
}

std::optional<import::Block> finish_paragraph(ParagraphBuilder paragraph, const StyleTable& styles,
                                              const Numbering& numbering) {
    import::Block block;
    block.heading = heading_level(styles, paragraph);
    if (!block.heading) block.list = list_item(styles, numbering, paragraph);
    const bool empty = std::all_of(paragraph.lines_.begin(), paragraph.lines_.end(),
                                   [](const std::string& line) { return line.empty(); });
    // An empty list item is kept, so it still takes its number; an empty heading is dropped,
    // because it has no list entry.
    if (empty && !block.list) return std::nullopt;
    block.lines = std::move(paragraph.lines_);
    block.marks = std::move(paragraph.marks_);
    import::normalize_marks(block.marks);
    return block;
}

void number_list_items(std::vector<import::Block>& blocks) {
    struct Slot {
        std::optional<bool> ordered;
        uint32_t count = 0;
    };
    std::array<Slot, 9> slots{};
    for (import::Block& block : blocks) {
        if (!block.list) {
            slots.fill({});
            continue;
        }
        import::ListItem& item = *block.list;
        if (item.depth < 1 || item.depth > 9) penloft::fatal("list items are 1 to 9 deep");
        // Forgets the levels deeper than this item. Depths 1, 2, 2, 1, 2 of one kind are numbered
        // 1, 1, 2, 2, 1.
        std::fill(slots.begin() + item.depth, slots.end(), Slot{});
        Slot& slot = slots[item.depth - 1];
        // A fresh slot has no kind, which equals neither bulleted nor numbered, so its first item
        // gets 1.
        slot.count = slot.ordered == item.ordered ? slot.count + 1 : 1;
        slot.ordered = item.ordered;
        item.number = slot.count;
    }
}

}  // namespace penloft::core::docx
