// BlockFonts: the font of each block of a prepared column, held as an index into the column's
// short table of the fonts its style gives, since a column of many blocks has few fonts. A build
// starts from its previous build's table, so that the runs of indices it takes over keep their
// meaning. Main thread while appending; any thread may read a finished list.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "penloft/canvas/chunked_list.h"
#include "penloft/core/fatal.h"
#include "ui/text/font.h"

namespace penloft::canvas {

struct BlockFont {
    // Shared by every block of a weight, from build to build: a font is copied per run, not
    // per block and frame.
    std::shared_ptr<const ui::Font> font;
    float font_size = 0;
    float line_height = 0;
};

class BlockFonts {
public:
    size_t size() const { return indices_.size(); }
    const BlockFont& operator[](size_t i) const { return table_[indices_[i]]; }
    // The fonts met so far, each once.
    const std::vector<BlockFont>& table() const { return table_; }

    void reserve(size_t blocks) { indices_.reserve(blocks); }
    // Requires an empty list: the fonts of `previous` keep their indices here.
    void start_from(const BlockFonts& previous) { table_ = previous.table_; }
    // A font is the same as one in the table when it is the same shared font at the same sizes.
    void push_back(const BlockFont& font) {
        size_t at = 0;
        while (at < table_.size() && !same(table_[at], font))
            ++at;
        if (at == table_.size()) {
            if (at > UINT16_MAX) fatal("a prepared column holds fewer than 2^16 fonts");
            table_.push_back(font);
        }
        indices_.push_back(static_cast<uint16_t>(at));
    }
    bool can_take_run(const BlockFonts& other, size_t at) const {
        return indices_.can_take_run(other.indices_, at);
    }
    // Requires a list started from `other`.
    size_t take_run(const BlockFonts& other) { return indices_.take_run(other.indices_); }

private:
    // Sizes compare bit for bit, so that a NaN size finds its own entry.
    static bool same(const BlockFont& a, const BlockFont& b) {
        return a.font == b.font && std::bit_cast<uint32_t>(a.font_size) == std::bit_cast<uint32_t>(b.font_size) &&
               std::bit_cast<uint32_t>(a.line_height) == std::bit_cast<uint32_t>(b.line_height);
    }

    std::vector<BlockFont> table_;
    ChunkedList<uint16_t> indices_;
};

}  // namespace penloft::canvas
