/*
 * Cuts the projected text into blocks and spreads the marks over their lines. The text is decoded
 * to characters first, because paragraphs and runs are addressed by character position. One walk
 * over the paragraphs then builds the lines, while a second cursor moves through the runs
 * alongside it.
 */
#include "penloft/core/export/blocks.h"

#include <algorithm>

#include "penloft/core/list/labels.h"
#include "penloft/core/model/mark_runs.h"
#include "penloft/core/model/projection.h"
#include "penloft/core/plain_text/chars.h"
#include "penloft/core/plain_text/text_of_nodes.h"

namespace penloft::core::export_ {

std::expected<std::vector<import::Block>, ConfigurationError> blocks(
    const DocNode& root, const AltConfiguration& configuration, const Document& document) {
    const auto text = text_of_nodes(root, configuration);
    if (!text) return std::unexpected(text.error());
    const std::u32string chars = to_chars(*text);
    const Projection projection = Projection::build(root, configuration);
    const std::vector<MarkRange> runs = projected_mark_ranges(projection.texts, document.marks);

    std::vector<import::Block> out;
    // Runs that may still reach into the coming paragraphs, in run order; paragraphs come in
    // text order, so each run is taken in once and dropped once.
    std::vector<const MarkRange*> open;
    auto next_run = runs.begin();
    for (const list::Paragraph& paragraph : list::labels(projection)) {
        // Holding both ends inside the text keeps substr from throwing and the length from going
        // below zero.
        const uint64_t end = std::min<uint64_t>(paragraph.end, chars.size());
        const uint64_t start = std::min(paragraph.start, end);
        const std::u32string_view line = std::u32string_view(chars).substr(start, end - start);
        if (line.empty() && !paragraph.heading && !paragraph.list) continue;
        // A plain paragraph of weight below 2 joins whatever block came before, even a heading or
        // a list item.
        if (!out.empty() && !paragraph.heading && !paragraph.list && paragraph.weight < 2) {
            out.back().lines.push_back(to_utf8(line));
        } else {
            import::Block& block = out.emplace_back();
            block.lines.push_back(to_utf8(line));
            block.list = paragraph.list;
            if (paragraph.heading) block.heading = paragraph.level;
        }
        // Stopping at the first run that starts later relies on the runs being sorted by start.
        for (; next_run != runs.end() && next_run->start < end; ++next_run)
            open.push_back(&*next_run);
        std::erase_if(open, [&](const MarkRange* run) { return run->end <= start; });
        import::Block& block = out.back();
        for (const MarkRange* run : open) {
            // Mark offsets count from the line's start. A run 15 to 25 gives 5 to 10 in a
            // paragraph 10 to 20, stays open, and gives 0 to 4 in the next one, 21 to 30.
            const uint64_t from = std::max(run->start, start);
            const uint64_t to = std::min(run->end, end);
            if (from < to)
                block.marks.push_back(
                    {block.lines.size() - 1, from - start, to - start, run->mark});
        }
    }
    return out;
}

}  // namespace penloft::core::export_
