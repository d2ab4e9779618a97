// The format-neutral block that every reader of outside formats gives and every writer takes: a
// paragraph, heading or list item as its lines with their inline marks; and the document a list
// of them makes. Plain values; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "penloft/core/model/document.h"
#include "penloft/core/model/marks.h"

namespace penloft::core::import {

struct BlockMark {
    // Into the block's lines.
    uint64_t line = 0;
    // Characters of that line; `end` may reach past it.
    uint64_t start = 0;
    uint64_t end = 0;
    Mark mark = Mark::Emphasis;
    bool operator==(const BlockMark&) const = default;
};

struct ListItem {
    // As the source numbers it; the document does not keep it.
    uint32_t number = 0;
    // 1-based.
    uint8_t depth = 1;
    bool ordered = false;
    bool operator==(const ListItem&) const = default;
};

struct Block {
    // Parted by line breaks inside the block; may be empty.
    std::vector<std::string> lines;
    std::vector<BlockMark> marks;
    std::optional<ListItem> list;
    // A heading's level; a block that is both a heading and an item is a heading.
    std::optional<uint8_t> heading;
    bool operator==(const Block&) const = default;
};

// Every reader leaves a block's marks so: no empty range; ranges of one mark on one line merged
// where they overlap or touch; sorted by line, start, end, mark.
void normalize_marks(std::vector<BlockMark>& marks);

// A seq of markers and texts under fresh ULIDs: each block after the first, and a first one
// that is a heading or item, opens with its marker; its lines are texts parted by line breaks.
// Marks are clamped to their line. No blocks give one empty text. Never fails.
Document to_document(const std::vector<Block>& blocks);

}  // namespace penloft::core::import
