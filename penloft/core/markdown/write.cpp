#include "penloft/core/markdown/write.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "penloft/core/list/labels.h"
#include "penloft/core/markdown/char_class.h"
#include "penloft/core/markdown/inline/write_line.h"
#include "penloft/core/model/mark_runs.h"
#include "penloft/core/model/projection.h"
#include "penloft/core/plain_text/chars.h"
#include "penloft/core/plain_text/text_of_nodes.h"

namespace penloft::core::markdown {

namespace {

// One open list level: where its item's content starts, the depth it stands for, and whether
// an item of the document opened it rather than a filler for a skipped depth.
struct ListLevel {
    uint64_t indent = 0;
    uint8_t level = 0;
    bool real = false;
};

// A heading's text whose last "#" run would read as the closing sequence of the heading, and
// so vanish, gets that run's first "#" escaped.
std::string heading_text(std::string text) {
    const size_t content_end = text.find_last_not_of(" \t") + 1;
    if (content_end == 0) return text;
    const size_t run_start = text.find_last_not_of('#', content_end - 1) + 1;
    if (run_start == content_end) return text;
    if (run_start > 0 && text[run_start - 1] != ' ' && text[run_start - 1] != '\t') return text;
    text.insert(run_start, 1, '\\');
    return text;
}

class BlockWriter {
public:
    void add(const list::Paragraph& paragraph, const std::string& text) {
        const bool continues = !paragraph.heading && !paragraph.list && paragraph.weight < 2;
        // A heading is one line: a break inside it is written as a space, empty lines not at all.
        if (heading_ && continues) {
            if (!text.empty()) heading_->push_back(text);
            return;
        }
        // An empty paragraph is not written and ends nothing, not even the heading before it.
        if (text.empty() && !paragraph.heading && !paragraph.list) return;
        finish_heading();
        if (paragraph.heading) {
            levels_.clear();
            separate("\n\n");
            out_.append(paragraph.level, '#');
            heading_.emplace();
            if (!text.empty()) heading_->push_back(text);
        } else if (!paragraph.list && paragraph.weight >= 2) {
            levels_.clear();
            separate("\n\n");
            out_ += text;
        } else if (!paragraph.list) {
            // A lone line break inside the paragraph or item before. After an item's bare
            // marker, a space keeps the marker one and the break its first line's end.
            if (bare_marker_) out_ += ' ';
            if (!out_.empty()) out_ += "\\\n";
            if (!levels_.empty()) out_.append(levels_.back().indent, ' ');
            out_ += text;
        } else {
            add_item(*paragraph.list, text);
        }
        last_had_text_ = !text.empty();
        bare_marker_ = paragraph.list && !paragraph.heading && text.empty();
    }

    std::string take() {
        finish_heading();
        return std::move(out_);
    }

private:
    void finish_heading() {
        if (!heading_) return;
        std::string text;
        for (const std::string& line : *heading_) {
            if (!text.empty()) text += ' ';
            text += line;
        }
        last_had_text_ = !text.empty();
        if (!text.empty()) out_ += ' ';
        out_ += heading_text(std::move(text));
        heading_.reset();
    }

    void separate(std::string_view separator) {
        if (!out_.empty()) out_ += separator;
    }

    void add_item(const import::ListItem& item, const std::string& text) {
        const uint8_t depth = item.depth;
        const bool held_depth = std::any_of(levels_.begin(), levels_.end(),
                                            [&](const ListLevel& l) { return l.level == depth; });
        const bool held_any = !levels_.empty();
        std::erase_if(levels_, [&](const ListLevel& l) { return l.level >= depth; });
        // An empty item right under its parent's text would read as a setext underline.
        const bool under_parent_text = text.empty() && !held_depth && last_had_text_ &&
                                       !levels_.empty() && levels_.back().real &&
                                       levels_.back().level + 1 == depth;
        separate(under_parent_text || !held_any ? "\n\n" : "\n");

        const uint64_t start_indent = levels_.empty() ? 0 : levels_.back().indent;
        uint8_t level = levels_.empty() ? 1 : static_cast<uint8_t>(levels_.back().level + 1);
        std::string fillers;
        // Depths the document skips are empty bulleted items on the same line.
        for (; level < depth; ++level) {
            fillers += "- ";
            levels_.push_back({start_indent + fillers.size(), level, false});
        }
        const std::string label = item.ordered ? std::to_string(item.number) + "." : "-";
        const bool reads_as_break = text.empty() && is_thematic_break(to_chars(fillers + label));
        const std::string_view marker = reads_as_break ? std::string_view("*") : label;
        out_.append(start_indent, ' ');
        out_ += fillers;
        out_ += marker;
        if (!text.empty()) {
            out_ += ' ';
            out_ += text;
        }
        levels_.push_back({start_indent + fillers.size() + marker.size() + 1, depth, true});
    }

    std::string out_;
    // The lines of the heading being written, while more of its lines may follow.
    std::optional<std::vector<std::string>> heading_;
    std::vector<ListLevel> levels_;
    bool last_had_text_ = false;
    // The output ends in an item's marker with nothing after it.
    bool bare_marker_ = false;
};

}  // namespace

std::expected<std::string, ConfigurationError> write(const DocNode& root,
                                                     const AltConfiguration& configuration,
                                                     const MarksMap& marks, uint64_t start,
                                                     uint64_t end) {
    const auto text = text_of_nodes(root, configuration);
    if (!text) return std::unexpected(text.error());
    const std::u32string chars = to_chars(*text);
    const Projection projection = Projection::build(root, configuration);
    const std::vector<MarkRange> runs = projected_mark_ranges(projection.texts, marks);

    BlockWriter writer;
    // Runs that may still reach into the coming paragraphs; paragraphs come in text order, so
    // each run is taken in once and dropped once.
    std::vector<const MarkRange*> open;
    auto next_run = runs.begin();
    std::vector<MarkRange> line_marks;
    const std::vector<list::Paragraph> paragraphs = list::labels(projection);
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        const list::Paragraph& paragraph = paragraphs[i];
        const uint64_t lo = std::max(paragraph.start, start);
        const uint64_t hi = std::min({paragraph.end, end, static_cast<uint64_t>(chars.size())});
        if (paragraph.start < paragraph.end ? lo >= hi
                                            : start > paragraph.start || paragraph.end > end)
            continue;
        const uint64_t from = std::min(lo, hi);
        for (; next_run != runs.end() && next_run->start < hi; ++next_run)
            open.push_back(&*next_run);
        std::erase_if(open, [&](const MarkRange* run) { return run->end <= from; });
        line_marks.clear();
        for (const MarkRange* run : open) {
            const uint64_t mark_start = std::max(run->start, from);
            const uint64_t mark_end = std::min(run->end, hi);
            if (mark_start < mark_end)
                line_marks.push_back({mark_start - from, mark_end - from, run->mark});
        }
        const std::u32string_view line = std::u32string_view(chars).substr(from, hi - from);
        // Empty paragraphs are not written: the next one written decides.
        size_t next = i + 1;
        while (next < paragraphs.size() && paragraphs[next].start >= paragraphs[next].end &&
               !paragraphs[next].heading && !paragraphs[next].list)
            ++next;
        const bool break_follows = next < paragraphs.size() && !paragraphs[next].heading &&
                                   !paragraphs[next].list && paragraphs[next].weight < 2;
        writer.add(paragraph, inline_::write_line(line, line_marks, break_follows));
    }
    return writer.take();
}

}  // namespace penloft::core::markdown
