// One paragraph of a DOCX document while it is read, and what it becomes once its end is
// reached: a heading by its style's name, a list item through the numbering, or plain text.
// Plain values; one thread at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/core/docx/numbering.h"
#include "penloft/core/docx/styles.h"
#include "penloft/core/import/block.h"

namespace penloft::core::docx {

class ParagraphBuilder {
public:
    ParagraphBuilder() : lines_(1) {}

    // `text` must be UTF-8; its control characters but tab and line ends are dropped. Each of
    // `marks` covers what is kept on the current line.
    void push_text(std::string_view text, std::span<const Mark> marks);
    // Every later text counts from 0 on the new line.
    void push_line();

    std::optional<std::string> style_id;
    std::optional<std::string> numbering_id;
    std::optional<uint8_t> level;

private:
    friend std::optional<import::Block> finish_paragraph(ParagraphBuilder paragraph,
                                                         const StyleTable& styles,
                                                         const Numbering& numbering);
    std::vector<std::string> lines_;
    std::vector<import::BlockMark> marks_;
    uint64_t line_length_ = 0;
};

// The block the paragraph makes, its list number left 0; none for a paragraph that is no list
// item and has no text.
std::optional<import::Block> finish_paragraph(ParagraphBuilder paragraph, const StyleTable& styles,
                                              const Numbering& numbering);

// Numbers the list items by their order: a block that is no item, a change between bulleted
// and numbered, and a shallower item in between restart a level's count.
void number_list_items(std::vector<import::Block>& blocks);

}  // namespace penloft::core::docx
