#include "penloft/core/markdown/read.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include "penloft/core/import/clean_text.h"
#include "penloft/core/import/import_file.h"
#include "penloft/core/import/line_ends.h"
#include "penloft/core/markdown/char_class.h"
#include "penloft/core/markdown/html_tags.h"
#include "penloft/core/markdown/table_guard.h"

namespace penloft::core::markdown {

namespace {

constexpr uint8_t max_depth = 9;

struct OpenList {
    bool ordered = false;
    uint32_t start = 1;
    // Of the item being walked.
    uint32_t number = 0;
    uint64_t items_seen = 0;
};

using MarkCounts = std::array<uint64_t, 4>;

uint64_t char_count(std::string_view utf8) {
    return static_cast<uint64_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (c & 0xc0) != 0x80; }));
}

// One walk's state; each table cell is read by a fresh one.
struct Reader {
    std::vector<import::Block> blocks;
    std::vector<std::string> lines;
    std::string line;
    // `line` of a range indexes `lines`; the line being built is `lines.size()`.
    std::vector<import::BlockMark> marks;
    // Per kind, how many emphasis, strong and strikethrough nodes enclose the walk. Counts, not
    // a stack: a text inside a thousand emphases is emphasised once.
    MarkCounts enclosing{};
    // Per kind, the inline tags opened and not yet closed in the open block.
    MarkCounts tags{};
    std::vector<OpenList> lists;
    // Taken by the first block that the current list item finishes.
    std::optional<import::ListItem> pending_item;
    // Characters in `line`.
    uint64_t column = 0;

    // Inline text under the open marks; a line feed reads as a space.
    void push_text(std::string_view text) {
        const uint64_t start = column;
        for (const char c : text)
            line += c == '\n' ? ' ' : c;
        column += char_count(text);
        for (size_t kind = 0; kind < enclosing.size(); ++kind)
            if (enclosing[kind] > 0 || tags[kind] > 0)
                marks.push_back({lines.size(), start, column, static_cast<Mark>(kind)});
    }

    // Text that keeps its line feeds as lines, without marks.
    void push_code_text(std::string_view text) {
        size_t start = 0;
        while (true) {
            const size_t end = text.find('\n', start);
            const std::string_view piece = text.substr(start, end - start);
            line += piece;
            column += char_count(piece);
            if (end == std::string_view::npos) break;
            break_line();
            start = end + 1;
        }
    }

    void break_line() {
        lines.push_back(std::move(line));
        line.clear();
        column = 0;
    }

    void finish_block(std::optional<uint8_t> heading) {
        break_line();
        tags = {};
        std::vector<std::string> block_lines = std::exchange(lines, {});
        std::vector<import::BlockMark> block_marks = std::exchange(marks, {});
        const bool blank =
            std::all_of(block_lines.begin(), block_lines.end(), [](auto& l) { return l.empty(); });
        if (!heading && blank) return;
        std::optional<import::ListItem> item = std::exchange(pending_item, std::nullopt);
        import::normalize_marks(block_marks);
        blocks.push_back(
            {std::move(block_lines), std::move(block_marks), item, item ? std::nullopt : heading});
    }

    void push_inline_html(std::string_view html) {
        const std::optional<HtmlMark> tag = html_mark(html);
        if (!tag) {
            push_text(html_to_text(html));
        } else {
            uint64_t& open = tags[static_cast<size_t>(tag->mark)];
            if (!tag->closing)
                ++open;
            else if (open > 0)
                --open;
        }
    }

    void enter_list(bool ordered, int start) {
        pending_item.reset();
        lists.push_back({ordered, ordered ? static_cast<uint32_t>(std::max(start, 0)) : 1u});
    }

    void enter_item() {
        OpenList fallback;
        OpenList& list = lists.empty() ? fallback : lists.back();
        constexpr uint64_t cap = std::numeric_limits<uint32_t>::max();
        const uint64_t index = std::min(list.items_seen++, cap);
        list.number = static_cast<uint32_t>(std::min(index + list.start, cap));
        const auto depth = static_cast<uint8_t>(std::clamp<size_t>(lists.size(), 1, max_depth));
        pending_item = import::ListItem{list.number, depth, list.ordered};
    }

    void exit_item() {
        if (!pending_item) return;
        blocks.push_back({{""}, {}, std::exchange(pending_item, std::nullopt), std::nullopt});
    }
};

std::string joined(const std::vector<std::string>& pieces, char separator) {
    std::string text;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) text += separator;
        text += pieces[i];
    }
    return text;
}

// The GFM extensions' nodes have types only known at run time; their names are fixed.
enum class Extension { None, Strikethrough, TableRow, TableCell, Other };

Extension extension_of(cmark_node* node) {
    const char* name = cmark_node_get_type_string(node);
    if (std::strcmp(name, "strikethrough") == 0) return Extension::Strikethrough;
    if (std::strcmp(name, "table_row") == 0 || std::strcmp(name, "table_header") == 0)
        return Extension::TableRow;
    if (std::strcmp(name, "table_cell") == 0) return Extension::TableCell;
    return Extension::Other;
}

std::string_view literal(cmark_node* node) {
    const char* text = cmark_node_get_literal(node);
    return text ? std::string_view(text) : std::string_view();
}

// Walks the tree with the parser's iterator, so that deep nesting costs heap, not stack.
class Walk {
public:
    std::vector<import::Block> run(cmark_node* root) {
        std::unique_ptr<cmark_iter, decltype(&cmark_iter_free)> iter(cmark_iter_new(root),
                                                                     cmark_iter_free);
        cmark_event_type event;
        while ((event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE) {
            cmark_node* node = cmark_iter_get_node(iter.get());
            if (event == CMARK_EVENT_ENTER) {
                if (!enter(node)) cmark_iter_reset(iter.get(), node, CMARK_EVENT_EXIT);
            } else {
                exit(node);
            }
        }
        return std::move(reader_.blocks);
    }

private:
    // False when the node's children are not to be walked.
    bool enter(cmark_node* node) {
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_LIST:
                // An item whose list starts on its own line was an empty item of the document;
                // one whose list starts on the item's line fills a depth the document skipped.
                if (cmark_node* item = cmark_node_parent(node);
                    item && cmark_node_get_type(item) == CMARK_NODE_ITEM &&
                    cmark_node_get_start_line(node) > cmark_node_get_start_line(item))
                    reader_.exit_item();
                reader_.enter_list(cmark_node_get_list_type(node) == CMARK_ORDERED_LIST,
                                   cmark_node_get_list_start(node));
                return true;
            case CMARK_NODE_ITEM:
                reader_.enter_item();
                return true;
            case CMARK_NODE_CODE_BLOCK: {
                std::string_view code = literal(node);
                if (code.ends_with('\n')) code.remove_suffix(1);
                reader_.push_code_text(code);
                reader_.finish_block(std::nullopt);
                return false;
            }
            case CMARK_NODE_HTML_BLOCK:
                reader_.push_code_text(trim_white_space(html_to_text(literal(node))));
                reader_.finish_block(std::nullopt);
                return false;
            case CMARK_NODE_HTML_INLINE:
                reader_.push_inline_html(literal(node));
                return false;
            case CMARK_NODE_TEXT:
            case CMARK_NODE_CODE:
                reader_.push_text(literal(node));
                return false;
            case CMARK_NODE_SOFTBREAK:
                reader_.push_text(" ");
                return false;
            case CMARK_NODE_LINEBREAK:
                reader_.break_line();
                return false;
            case CMARK_NODE_EMPH:
                ++reader_.enclosing[static_cast<size_t>(Mark::Emphasis)];
                return true;
            case CMARK_NODE_STRONG:
                ++reader_.enclosing[static_cast<size_t>(Mark::Strong)];
                return true;
            case CMARK_NODE_IMAGE:
            case CMARK_NODE_FOOTNOTE_REFERENCE:
            case CMARK_NODE_THEMATIC_BREAK:
                return false;
            case CMARK_NODE_DOCUMENT:
            case CMARK_NODE_BLOCK_QUOTE:
            case CMARK_NODE_FOOTNOTE_DEFINITION:
            case CMARK_NODE_LINK:
            case CMARK_NODE_PARAGRAPH:
            case CMARK_NODE_HEADING:
                return true;
            default:
                break;
        }
        switch (extension_of(node)) {
            case Extension::Strikethrough:
                ++reader_.enclosing[static_cast<size_t>(Mark::Deleted)];
                break;
            case Extension::TableRow:
                cells_.clear();
                break;
            case Extension::TableCell:
                suspended_.push_back(std::exchange(reader_, Reader{}));
                break;
            case Extension::None:
            case Extension::Other:
                break;
        }
        return true;
    }

    void exit(cmark_node* node) {
        switch (cmark_node_get_type(node)) {
            case CMARK_NODE_LIST:
                reader_.lists.pop_back();
                return;
            case CMARK_NODE_ITEM:
                reader_.exit_item();
                return;
            case CMARK_NODE_PARAGRAPH:
                reader_.finish_block(std::nullopt);
                return;
            case CMARK_NODE_HEADING: {
                const int depth = cmark_node_get_heading_level(node);
                reader_.finish_block(depth == 0 ? 1 : static_cast<uint8_t>(std::min(depth, 6)));
                return;
            }
            case CMARK_NODE_EMPH:
                --reader_.enclosing[static_cast<size_t>(Mark::Emphasis)];
                return;
            case CMARK_NODE_STRONG:
                --reader_.enclosing[static_cast<size_t>(Mark::Strong)];
                return;
            case CMARK_NODE_DOCUMENT:
            case CMARK_NODE_BLOCK_QUOTE:
            case CMARK_NODE_FOOTNOTE_DEFINITION:
            case CMARK_NODE_LINK:
                return;
            default:
                break;
        }
        switch (extension_of(node)) {
            case Extension::Strikethrough:
                --reader_.enclosing[static_cast<size_t>(Mark::Deleted)];
                break;
            case Extension::TableRow:
                reader_.push_text(joined(cells_, '\t'));
                reader_.finish_block(std::nullopt);
                break;
            case Extension::TableCell: {
                std::vector<std::string> cell_lines = std::move(reader_.lines);
                cell_lines.push_back(std::move(reader_.line));
                reader_ = std::move(suspended_.back());
                suspended_.pop_back();
                cells_.push_back(joined(cell_lines, ' '));
                break;
            }
            case Extension::None:
            case Extension::Other:
                break;
        }
    }

    Reader reader_;
    // The readers of the blocks around the table cell being read.
    std::vector<Reader> suspended_;
    // The texts of the row's cells read so far.
    std::vector<std::string> cells_;
};

bool is_fence_line(std::string_view line, char fence) {
    if (!line.starts_with(std::string(3, fence))) return false;
    return line.find_first_not_of(" \t", 3) == std::string_view::npos;
}

// The text after front matter that opens it: a "---" (YAML) or "+++" (TOML) line, then every
// line up to and including the next such line. Without a closing line there is none.
std::string_view without_front_matter(std::string_view text) {
    const size_t first_end = text.find('\n');
    if (first_end == std::string_view::npos) return text;
    for (const char fence : {'-', '+'}) {
        if (!is_fence_line(text.substr(0, first_end), fence)) continue;
        for (size_t start = first_end + 1; start < text.size();) {
            const size_t end = std::min(text.find('\n', start), text.size());
            if (is_fence_line(text.substr(start, end - start), fence))
                return text.substr(std::min(end + 1, text.size()));
            start = end + 1;
        }
    }
    return text;
}

// Containers (block quotes and list items) opened on one line past this depth read as text:
// the parser matches every open container against each following line, so that a deep chain
// followed by many lines would take time by the product of the two.
constexpr size_t max_line_containers = 64;

bool is_thematic_break_line(std::string_view line) {
    char first = 0;
    size_t count = 0;
    for (const char c : line) {
        if (c == ' ' || c == '\t') continue;
        if ((c != '*' && c != '-' && c != '_') || (count > 0 && c != first)) return false;
        first = c;
        ++count;
    }
    return count >= 3;
}

// Where the line's container marker past the bound lies (the character a backslash goes
// before), if it opens more than the bound.
std::optional<size_t> marker_past_bound(std::string_view line) {
    if (is_thematic_break_line(line)) return std::nullopt;
    const auto spaced = [&](size_t at) {
        return at >= line.size() || line[at] == ' ' || line[at] == '\t';
    };
    size_t containers = 0;
    for (size_t at = 0; at < line.size();) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        if (at == line.size()) break;
        size_t marker = at;
        const bool quote = line[at] == '>';
        const bool bullet = (line[at] == '-' || line[at] == '*' || line[at] == '+') && spaced(at + 1);
        if (!quote && !bullet) {
            // An ordered item's marker: up to nine digits, then "." or ")"; its escape goes
            // before that.
            size_t digits_end = at;
            while (digits_end < line.size() && digits_end - at < 9 && line[digits_end] >= '0' &&
                   line[digits_end] <= '9')
                ++digits_end;
            if (digits_end == at || digits_end >= line.size() ||
                (line[digits_end] != '.' && line[digits_end] != ')') || !spaced(digits_end + 1))
                break;
            marker = digits_end;
        }
        if (++containers > max_line_containers) return marker;
        at = marker + 1;
    }
    return std::nullopt;
}

// The text with every container past the bound escaped, or none when no line goes past it.
std::optional<std::string> without_deep_containers(std::string_view text) {
    std::optional<std::string> guarded;
    size_t copied = 0;
    for (size_t start = 0; start < text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        if (const auto marker = marker_past_bound(text.substr(start, end - start))) {
            if (!guarded) guarded.emplace();
            guarded->append(text.substr(copied, start + *marker - copied));
            *guarded += '\\';
            copied = start + *marker;
        }
        start = end + 1;
    }
    if (guarded) guarded->append(text.substr(copied));
    return guarded;
}

struct ParserFree {
    void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeFree {
    void operator()(cmark_node* node) const { cmark_node_free(node); }
};

std::unique_ptr<cmark_node, NodeFree> parse(std::string_view text) {
    // The registry is filled once; the parser library does not guard it.
    static const bool registered = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return true;
    }();
    (void)registered;
    std::unique_ptr<cmark_parser, ParserFree> parser(
        cmark_parser_new(CMARK_OPT_FOOTNOTES | CMARK_OPT_VALIDATE_UTF8));
    if (!parser) return nullptr;
    for (const char* name : {"table", "strikethrough", "autolink", "tasklist"}) {
        cmark_syntax_extension* extension = cmark_find_syntax_extension(name);
        if (!extension || !cmark_parser_attach_syntax_extension(parser.get(), extension))
            return nullptr;
    }
    cmark_parser_feed(parser.get(), text.data(), text.size());
    return std::unique_ptr<cmark_node, NodeFree>(cmark_parser_finish(parser.get()));
}

}  // namespace

std::vector<import::Block> read(std::string_view text, std::vector<std::string>* notices) {
    const std::string normalized = import::normalize_line_ends(
        import::without_controls(import::without_byte_order_mark(text)));
    std::string_view body = without_front_matter(normalized);
    const std::optional<std::string> small_tables = without_large_tables(body);
    if (small_tables) {
        body = *small_tables;
        if (notices) notices->emplace_back(wide_table_notice);
    }
    const std::optional<std::string> shallow = without_deep_containers(body);
    if (shallow) {
        body = *shallow;
        if (notices) notices->emplace_back(deep_nesting_notice);
    }
    const auto root = parse(body);
    if (!root) return import::paragraph_blocks(normalized);
    return Walk().run(root.get());
}

}  // namespace penloft::core::markdown
