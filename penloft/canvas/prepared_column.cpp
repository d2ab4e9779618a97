/*
 * Prepares a column's blocks for shaping and turns single blocks into runs, cache keys and wrapped
 * shapes. build walks the shown blocks in order and takes each from the cheapest source that fits:
 * a whole run of the previous build, one item of it by index, an old block with the same id and
 * equal parts, or fresh work. Each block adds one item to every list, so one index serves them
 * all. shape_key and exact_shape both go through text_runs, so a key and its shape describe the
 * same runs.
 */
#include "penloft/canvas/prepared_column.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_set>

#include "penloft/canvas/blocks.h"
#include "penloft/canvas/font.h"
#include "penloft/canvas/list_marker.h"
#include "penloft/core/fatal.h"
#include "ui/text/text_system.h"

namespace penloft::canvas {
namespace {

// Swaps each break for one space, so the byte length stays the same and the piece and segment
// lengths still fit. "\r\n" becomes two spaces.
std::string flattened(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\n', ' ');
    std::replace(out.begin(), out.end(), '\r', ' ');
    return out;
}

float block_indent(const shared::TextBlock& block, const ElementStyle& style) {
    // The block's own label comes before a carried one. Depth 2 with a step of 24 gives 48.
    if (block.label.kind != shared::ListKind::None) return float(block.label.depth) * indent_step(style);
    if (block.carried.kind != shared::ListKind::None) return float(block.carried.depth) * indent_step(style);
    return 0;
}

ui::Hsla piece_colour(PieceKind kind, const Palette& palette) {
    switch (kind) {
    case PieceKind::Inside: return palette.accent;
    case PieceKind::Highlighted: return tint(palette.ink, palette.faded_alpha);
    case PieceKind::Outside: break;
    }
    return tint(palette.ink, palette.text_alpha);
}

// The old block with `id`: the same index first, then a map built on the first miss.
class OldBlocks {
public:
    explicit OldBlocks(const PreparedColumn& old) : old_(old) {}
    // The map is filled in ascending order, so of repeated ids it holds the last index. The answer
    // is only a candidate: build still compares the contents.
    std::optional<size_t> find(size_t index, const core::Ulid& id) {
        const auto& blocks = old_.shown->blocks;
        if (index < blocks.size() && blocks[index].id == id) return index;
        if (!map_) {
            map_.emplace();
            for (size_t i = 0; i < blocks.size(); ++i)
                (*map_)[blocks[i].id] = i;
        }
        auto found = map_->find(id);
        if (found == map_->end()) return std::nullopt;
        return found->second;
    }

private:
    const PreparedColumn& old_;
    std::optional<std::unordered_map<core::Ulid, size_t, core::UlidHash>> map_;
};

// The style's font at a weight, made once per build, or taken from the previous build's fonts so
// that their table does not grow from build to build.
class Faces {
public:
    // A known font is kept only when it equals the one this style makes at that weight, so fonts
    // left from another style are passed over.
    Faces(const ElementStyle& style, const BlockFonts* previous) : style_(style) {
        if (previous == nullptr) return;
        for (const BlockFont& known : previous->table()) {
            auto& face = known.font->weight == 700 ? bold_ : regular_;
            if (!face && *known.font == font_with_weight(style_, known.font->weight)) face = known.font;
        }
    }
    // There are two slots: weights other than 700 share the regular one and get whatever weight
    // filled it first, so build asks for 400 and 700 alone.
    std::shared_ptr<const ui::Font> of(float weight) {
        auto& face = weight == 700 ? bold_ : regular_;
        if (!face) face = std::make_shared<const ui::Font>(font_with_weight(style_, weight));
        return face;
    }

private:
    const ElementStyle& style_;
    std::shared_ptr<const ui::Font> regular_;
    std::shared_ptr<const ui::Font> bold_;
};

// The one Outside piece of a block that meets no choice point, made once per length and build:
// a document of many short paragraphs has as many blocks, most of them of a few lengths.
class OutsidePieces {
public:
    SharedList<Piece> of(uint64_t length) {
        auto [at, made] = lists_.try_emplace(length);
        if (made) at->second = SharedList<Piece>{Piece{length, PieceKind::Outside}};
        return at->second;
    }

private:
    std::unordered_map<uint64_t, SharedList<Piece>> lists_;
};

// One shared text per short text of a build: a document of many tiny paragraphs holds a few
// texts many times over, where each copy of its own would cost an allocation larger than it.
class ShortTexts {
public:
    shared::SharedText of(std::string flat) {
        constexpr size_t kShort = 16;
        // Longer texts bypass the set, so it hashes and holds nothing above 16 bytes.
        if (flat.size() > kShort) return shared::SharedText(flat);
        // The search goes by view, so a text already held is found without making another
        // SharedText.
        if (const auto found = texts_.find(std::string_view(flat)); found != texts_.end()) return *found;
        return *texts_.emplace(flat).first;
    }

private:
    std::unordered_set<shared::SharedText, shared::SharedTextHash, shared::SharedTextEqual> texts_;
};

}  // namespace

float indent_step(const ElementStyle& style) {
    return 3 * style.advance_ratio * style.font_size;
}

std::pair<float, float> heading_metrics(uint8_t level, const ElementStyle& style) {
    switch (level) {
    case 1: return {30, 36};
    case 2: return {24, 32};
    case 3: return {20, 28};
    default: return {style.font_size, style.line_height};
    }
}

float block_wrap_width(float column_width, float indent) {
    const float quarter = column_width / 4;
    const float difference = column_width - indent;
    // std::max would hand back a NaN given as its first argument, since comparisons with it are
    // false. Infinity minus infinity gives one.
    if (std::isnan(difference)) return quarter;
    // At a width of 400 an indent of 24 leaves 376, while one of 350 leaves 50 and is raised to
    // 100.
    return std::max(difference, quarter);
}

PreparedColumn::Built PreparedColumn::build(const PreparedColumn* previous,
                                            std::shared_ptr<const shared::DocumentText> shown,
                                            std::optional<core::Ulid> previewed,
                                            const ElementStyle& style) {
    auto column = std::make_shared<PreparedColumn>();
    auto pieces = std::make_shared<BlockPieces>();
    Built built;
    const auto& text = shown->text;
    const auto& shown_blocks = shown->blocks;
    const auto& regions = shown->regions;
    marks::MarkCursor cursor(shown->spans);
    OutsidePieces outside;
    ShortTexts short_texts;
    std::optional<OldBlocks> old;
    // A previous column without a text has no blocks to match, so it counts as none.
    if (previous != nullptr && previous->shown) old.emplace(*previous);
    if (old) column->fonts.start_from(previous->fonts);
    Faces faces(style, old ? &previous->fonts : nullptr);
    // Edited from the previous build's text: the blocks the edit left are taken over as they
    // stand, without reading them.
    std::optional<std::pair<size_t, size_t>> edited;
    // Blocks are taken over at their own index, which needs an equal block count. edited is then
    // the half-open range of indices that must be read again.
    if (old && previous->size() == shown_blocks.size())
        edited = shown->edited.changed_since(*previous->shown);

    const size_t n = shown_blocks.size();
    column->texts.reserve(n);
    column->segments.reserve(n);
    column->fonts.reserve(n);
    column->indents.reserve(n);
    column->markers.reserve(n);
    pieces->reserve(n);
    built.reuse.reserve(n);
    // This index only moves forward over the whole loop, which needs blocks and regions in
    // ascending order.
    size_t region = 0;
    // Runs before any length is computed, as an end below its start would wrap to a huge unsigned
    // number.
    const auto check_place = [&](const shared::TextBlock& block) {
        if (block.start > block.end || block.end > text.size()) {
            penloft::fatal("a block of the shown text lies outside its text");
        }
    };
    for (size_t k = 0; k < n; ++k) {
        const auto& block = shown_blocks[k];
        check_place(block);
        // A run can be up to kChunkItems long, so either that many blocks from k end before the
        // edit, or k lies past it.
        if (edited && column->texts.can_take_run(previous->texts, k) &&
            (k + kChunkItems <= edited->first || k >= edited->second)) {
            // The lists advance together. Leaving one out would shift its later items against the
            // others.
            const size_t taken = column->texts.take_run(previous->texts);
            column->segments.take_run(previous->segments);
            column->fonts.take_run(previous->fonts);
            column->indents.take_run(previous->indents);
            column->markers.take_run(previous->markers);
            pieces->take_run(*previous->pieces);
            for (size_t i = k; i < k + taken; ++i) {
                // The contents are taken over, but the offsets belong to the new text and are
                // checked all the same.
                check_place(shown_blocks[i]);
                built.reuse.emplace_back(i);
            }
            // The loop's own ++k makes the last step.
            k += taken - 1;
            continue;
        }
        // Close to the edit, where no whole run can be taken, the blocks outside it are taken one
        // by one.
        if (edited && (k < edited->first || k >= edited->second)) {
            column->texts.push_back(previous->texts[k]);
            column->fonts.push_back(previous->fonts[k]);
            column->segments.push_back(previous->segments[k]);
            column->indents.push_back(previous->indents[k]);
            column->markers.push_back(previous->markers[k]);
            pieces->push_back((*previous->pieces)[k]);
            built.reuse.emplace_back(k);
            continue;
        }
        // A region that ends by this block's start cannot meet a later block either.
        while (region < regions.size() && regions[region].end <= block.start)
            ++region;
        // Starts from region for each block, so a region across two blocks meets both. For block
        // 10..20 and regions 0..10, 12..15 and 18..30, the first is passed and the other two
        // overlap; for block 20..40 only the last remains.
        size_t region_end = region;
        while (region_end < regions.size() && regions[region_end].start < block.end)
            ++region_end;
        const std::span<const shared::AlternativeRegion> overlapping(regions.data() + region,
                                                                     region_end - region);
        SharedList<Piece> block_pieces =
            overlapping.empty()
                ? outside.of(block.end - block.start)
                : shared::alternatives::segments(block.start, block.end, overlapping,
                                                 previewed.has_value(),
                                                 previewed.value_or(core::Ulid{}));
        SharedList<marks::Segment> segments = cursor.segments(block.start, block.end);
        const float indent = block_indent(block, style);
        const bool heading = blocks::kind_of(block) == 1;
        const std::string_view range(text.data() + block.start, block.end - block.start);

        std::optional<size_t> reused;
        if (old) {
            if (auto j = old->find(k, block.id)) {
                const auto& old_block = previous->shown->blocks[*j];
                const bool old_heading = blocks::kind_of(old_block) == 1;
                // Pieces and segments hold lengths, not offsets, so a block that only moved can
                // still match. The section level counts for headings alone, as other blocks take
                // their size from the style.
                if (previous->texts[*j] == range && old_heading == heading &&
                    (!heading || old_block.section_level == block.section_level) &&
                    previous->indents[*j] == indent && (*previous->pieces)[*j] == block_pieces &&
                    previous->segments[*j] == segments) {
                    reused = j;
                }
            }
        }
        if (reused) {
            column->texts.push_back(previous->texts[*reused]);
            column->fonts.push_back(previous->fonts[*reused]);
            // The old lists replace the equal new ones, so that both columns share them.
            block_pieces = (*previous->pieces)[*reused];
            segments = previous->segments[*reused];
        } else {
            column->texts.push_back(short_texts.of(flattened(range)));
            BlockFont font;
            if (heading) {
                const auto [size, line_height] = heading_metrics(block.section_level, style);
                font = {faces.of(700), size, line_height};
            } else {
                font = {faces.of(400), style.font_size, style.line_height};
            }
            column->fonts.push_back(font);
            ++built.prepared;
        }
        built.reuse.push_back(reused);
        pieces->push_back(std::move(block_pieces));
        column->segments.push_back(std::move(segments));
        column->indents.push_back(indent);
        // Made anew even for a reused block: its number can change while its text stays, and the
        // test above does not compare it.
        if (block.label.kind != shared::ListKind::None) {
            column->markers.push_back(list_marker_text(
                {block.label.number, block.label.depth, block.label.kind == shared::ListKind::Numbered}));
        } else {
            column->markers.push_back({});
        }
    }
    column->shown = std::move(shown);
    column->pieces = std::move(pieces);
    built.column = std::move(column);
    return built;
}

// Walks pieces and segments side by side and cuts at each edge of either: pieces of 5 and 3 with
// segments of 2 and 6 give runs of 2, 3 and 3. The colour comes from the piece, the rest of the
// look from the block's font and the marks.
std::vector<ui::TextRun> PreparedColumn::text_runs(size_t index, const ElementStyle& style) const {
    if (index >= size()) penloft::fatal("a block index lies past its prepared column");
    const auto& block_pieces = (*pieces)[index];
    const auto& block_segments = segments[index];
    const BlockFont& block_font = fonts[index];
    const auto run_of = [&](uint64_t len, PieceKind kind, marks::MarkBits bits) {
        ui::TextRun run;
        run.len = len;
        run.font = *block_font.font;
        if (bits & marks::kStrong) run.font.weight = 700;
        if (bits & marks::kEmphasis) run.font.style = ui::FontStyle::Italic;
        run.color = piece_colour(kind, style.palette);
        if (bits & marks::kUnderline) run.underline = ui::UnderlineStyle{};
        if (bits & marks::kDeleted) run.strikethrough = ui::StrikethroughStyle{};
        return run;
    };
    std::vector<ui::TextRun> runs;
    // Without segments there are no marks to apply. A piece of length 0 still gives a run here, so
    // an empty block with one such piece has a run that carries its font.
    if (block_segments.empty()) {
        for (const auto& piece : block_pieces)
            runs.push_back(run_of(piece.length, piece.kind, 0));
        return runs;
    }
    size_t p = 0, s = 0;
    uint64_t piece_left = block_pieces.empty() ? 0 : block_pieces[0].length;
    uint64_t segment_left = block_segments[0].len;
    while (p < block_pieces.size() && s < block_segments.size()) {
        // The shorter remainder is used up, so at least one side moves on at each turn and the
        // loop ends.
        const uint64_t step = std::min(piece_left, segment_left);
        if (step > 0) runs.push_back(run_of(step, block_pieces[p].kind, block_segments[s].marks));
        piece_left -= step;
        segment_left -= step;
        if (piece_left == 0 && ++p < block_pieces.size()) piece_left = block_pieces[p].length;
        if (segment_left == 0 && ++s < block_segments.size()) segment_left = block_segments[s].len;
    }
    return runs;
}

ShapeKey PreparedColumn::shape_key(size_t index, const ElementStyle& style,
                                   float column_width) const {
    // text_runs checks the index, so it comes before the list reads below. The line height stays
    // out of the key, as shaping does not take it.
    const auto runs = text_runs(index, style);
    return canvas::shape_key(texts[index].view(), block_wrap_width(column_width, indents[index]),
                             fonts[index].font_size, runs);
}

std::expected<std::shared_ptr<const WrappedText>, ui::TextError> PreparedColumn::exact_shape(
    size_t index, const ShapeKey& key, float column_width, const ElementStyle& style,
    ShapeCache& cache, ui::TextSystem& text_system) const {
    // The key is used as given: it must come from shape_key with the same index, width and style,
    // or the shape is filed under another block's look.
    if (auto found = cache.entries.find(key); found != cache.entries.end()) return found->second;
    if (index >= size()) penloft::fatal("a block index lies past its prepared column");
    // Counts attempts, so a refused one counts too. Refusals are not cached, and the next call
    // asks again.
    ++cache.shapings;
    const auto runs = text_runs(index, style);
    auto lines = text_system.shape_text(texts[index].view(), fonts[index].font_size, runs,
                                        block_wrap_width(column_width, indents[index]));
    if (!lines) return std::unexpected(lines.error());
    if (lines->empty()) return std::unexpected(ui::TextError::runs_do_not_cover_text);
    auto shape = std::make_shared<const WrappedText>(std::move(lines->back()));
    cache.entries.insert_or_assign(key, shape);
    return shape;
}

std::vector<size_t> blocks_with_ids(std::span<const core::Ulid> ids,
                                    std::span<const core::Ulid> wanted) {
    std::vector<size_t> found;
    for (size_t i = 0; i < ids.size(); ++i) {
        // A repeated id in ids yields each of its indices; a repeat in wanted adds nothing.
        if (std::find(wanted.begin(), wanted.end(), ids[i]) != wanted.end()) found.push_back(i);
    }
    return found;
}

std::vector<size_t> merge_indices(size_t start, size_t end, std::span<const size_t> first,
                                  std::span<const size_t> second) {
    std::vector<size_t> all;
    for (size_t i = start; i < end; ++i)
        all.push_back(i);
    all.insert(all.end(), first.begin(), first.end());
    all.insert(all.end(), second.begin(), second.end());
    std::sort(all.begin(), all.end());
    // std::unique drops only equal neighbours, hence the sort before it. From 2 to 5 with {7, 3}
    // and {7} the result is 2, 3, 4, 7.
    all.erase(std::unique(all.begin(), all.end()), all.end());
    return all;
}

}  // namespace penloft::canvas
