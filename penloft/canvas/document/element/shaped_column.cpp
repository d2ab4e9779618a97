/*
 * Gives each block of a column a cheap estimated shape first and swaps in the text system's exact
 * one on request. rebuild carries over what still holds for a new prepared column, shape_blocks
 * upgrades listed blocks, and all_exact tells the caller whether another upgrade is due. The
 * shapes, exact and keys records are all addressed by block index and have to change together.
 * None of these functions updates the placement, so the caller places the column again after
 * rebuild or shape_blocks.
 */
#include "penloft/canvas/document/element/shaped_column.h"

#include <bit>
#include <tuple>
#include <unordered_map>

#include "penloft/canvas/diagnostics.h"
#include "penloft/canvas/document/element/estimated_text.h"
#include "penloft/core/fatal.h"
#include "ui/text/text_system.h"

namespace penloft::canvas {

BlockShape estimated_shape(const PreparedColumn& prepared, size_t index, float column_width,
                           AdvanceCache& advances, ui::TextSystem& text_system) {
    const BlockFont& font = prepared.fonts[index];
    const uint64_t len = prepared.texts[index].view().size();
    const float wrap = block_wrap_width(column_width, prepared.indents[index]);
    // Keying by bits makes the lookup an exact match, with no rounding between nearby sizes. Each
    // size and weight is measured once for as long as the cache is kept.
    const auto key = std::make_pair(std::bit_cast<uint32_t>(font.font_size),
                                    std::bit_cast<uint32_t>(font.font->weight));
    auto found = advances.find(key);
    if (found == advances.end()) {
        found = advances.emplace(key, measure_advance(text_system, *font.font, font.font_size)).first;
    }
    const float advance = found->second;
    // A wrap of 600 and an advance of 7.5 give 80 to a line. If either is zero or less, the
    // division is skipped and the whole text counts as one line; the minimum of 1 below covers
    // empty text and columns narrower than one advance.
    const uint64_t per_line = advance > 0 && wrap > 0 ? saturating_count(wrap / advance) : len;
    auto shape = std::make_shared<const EstimatedText>(len, std::max<uint64_t>(per_line, 1), advance, wrap);
    BlockShape block = BlockShape::from_shape(std::move(shape), font.line_height);
    block.left = prepared.indents[index];
    block.estimated = true;
    return block;
}

namespace {

// The estimates of one rebuild, by what an estimate depends on at one column width: blocks
// alike share one shape and its lines, so that a column of many short blocks costs a copy of
// two pointers per block rather than three allocations.
class SharedEstimates {
public:
    // Holds references to its arguments, so it must not outlive the rebuild that makes it. The
    // width is fixed here and therefore missing from the key.
    SharedEstimates(const PreparedColumn& prepared, float column_width, AdvanceCache& advances,
                    ui::TextSystem& text_system)
        : prepared_(prepared), column_width_(column_width), advances_(advances), text_system_(text_system) {}

    BlockShape of(size_t index) {
        const BlockFont& font = prepared_.fonts[index];
        // The key has to name each block property that estimated_shape reads. If the estimate
        // comes to depend on another one, it must be added here, or unlike blocks would share a
        // shape.
        const Key key{prepared_.texts[index].view().size(), std::bit_cast<uint32_t>(font.font_size),
                      std::bit_cast<uint32_t>(font.font->weight), std::bit_cast<uint32_t>(font.line_height),
                      std::bit_cast<uint32_t>(prepared_.indents[index])};
        auto found = shapes_.find(key);
        if (found == shapes_.end()) {
            found = shapes_.emplace(key, estimated_shape(prepared_, index, column_width_, advances_, text_system_)).first;
        }
        return found->second;
    }

private:
    using Key = std::tuple<uint64_t, uint32_t, uint32_t, uint32_t, uint32_t>;
    struct KeyHash {
        size_t operator()(const Key& key) const {
            const auto [len, size, weight, line_height, indent] = key;
            uint64_t h = len * 0x9E3779B97F4A7C15ull;
            for (const uint32_t part : {size, weight, line_height, indent})
                h = (h ^ part) * 0x100000001B3ull;
            // Multiplying carries differences upward, so the high bits are folded back into the
            // low ones. A collision costs only time, as the map still compares whole keys.
            return size_t(h ^ (h >> 29));
        }
    };

    const PreparedColumn& prepared_;
    float column_width_;
    AdvanceCache& advances_;
    ui::TextSystem& text_system_;
    std::unordered_map<Key, BlockShape, KeyHash> shapes_;
};

}  // namespace

ShapedColumn ShapedColumn::rebuild(const PreparedColumn& prepared, ShapedColumn old,
                                   const ReuseMap& reuse, bool same_width, float column_width,
                                   AdvanceCache& advances, ui::TextSystem& text_system) {
    const size_t n = prepared.size();
    SharedEstimates estimates(prepared, column_width, advances, text_system);
    // A keystroke moves no block: the old column is kept and only the blocks made afresh are
    // estimated again, rather than every block's shape moved into new lists.
    bool in_place = same_width && old.shapes.size() == n && reuse.size() == n;
    // Each block must be new or keep its index. For three blocks, {0, none, 2} passes, while {0,
    // none, 1}, a block inserted at 1, takes the slower path below.
    for (size_t i = 0; in_place && i < n; ++i)
        in_place = !reuse[i] || *reuse[i] == i;
    if (in_place) {
        ShapedColumn column = std::move(old);
        for (size_t i = 0; i < n; ++i) {
            if (reuse[i] && column.shapes[i].shape) continue;
            // All three records are reset together. A key left behind would make shape_blocks ask
            // for the old text's shape, and an exact entry left behind would make it skip the
            // block.
            column.keys.erase(i);
            column.exact.set(i, nullptr);
            column.shapes[i] = estimates.of(i);
        }
        column.source = prepared.pieces;
        return column;
    }
    ShapedColumn column;
    column.exact = ExactShapes(n);
    column.shapes.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // An empty map or a changed width means no reuse, so each block is estimated.
        const std::optional<size_t> j = same_width && i < reuse.size() ? reuse[i] : std::nullopt;
        // An unchanged block keeps its shape, exact or estimated: an estimate depends only on
        // what reuse holds equal and the width. A shape already taken over is empty.
        if (j && *j < old.shapes.size() && old.shapes[*j].shape) {
            // The key moves to the block's new index. It is carried even without an exact shape,
            // as after a refusal.
            if (const auto key = old.keys.find(*j); key != old.keys.end())
                column.keys.emplace(i, key->second);
            if (old.exact.count() > 0) column.exact.set(i, old.exact.take(*j));
            column.shapes.push_back(std::move(old.shapes[*j]));
            continue;
        }
        column.shapes.push_back(estimates.of(i));
    }
    column.source = prepared.pieces;
    return column;
}

ShapedColumn::Counts ShapedColumn::shape_blocks(const PreparedColumn& prepared,
                                                std::span<const size_t> indices,
                                                float column_width, const ElementStyle& style,
                                                ShapeCache& cache, ui::TextSystem& text_system) {
    Counts counts;
    for (size_t b : indices) {
        // The indices come from the caller, and going on with a bad one would read outside the
        // lists.
        if (b >= exact.size() || b >= prepared.size()) {
            penloft::fatal("a block to shape lies past its column");
        }
        // Exact blocks are passed over, so the same list can be given again at little cost.
        if (exact[b]) continue;
        // A stored key is not checked against the style and width passed in; both must be those
        // the column was last rebuilt for.
        auto key = keys.find(b);
        if (key == keys.end()) {
            key = keys.emplace(b, prepared.shape_key(b, style, column_width)).first;
            ++counts.keys;
        }
        auto shape = prepared.exact_shape(b, key->second, column_width, style, cache, text_system);
        if (!shape) {
            // The block's words stay in the layout through its estimate.
            report_failure("paint", ui::message(shape.error()));
            continue;
        }
        // The exact entry and the block's shape are set as a pair: all_exact reads the first,
        // placement the second. Replacing the whole BlockShape loses the indent, hence the new
        // left.
        exact.set(b, *shape);
        BlockShape block = BlockShape::from_shape(*shape, prepared.fonts[b].line_height);
        block.left = prepared.indents[b];
        shapes[b] = std::move(block);
        ++counts.shaped;
    }
    return counts;
}

// An empty list counts as exact. An index past the column gives false here, whereas shape_blocks
// stops on it.
bool ShapedColumn::all_exact(std::span<const size_t> indices) const {
    for (size_t b : indices) {
        if (b >= exact.size() || !exact[b]) return false;
    }
    return true;
}

}  // namespace penloft::canvas
