#include "penloft/core/rtf/reader.h"

#include <algorithm>

#include <unicode/uchar.h>

#include "penloft/core/fatal.h"
#include "penloft/core/import/clean_text.h"
#include "penloft/core/plain_text/chars.h"
#include "penloft/core/rtf/code_page.h"
#include "penloft/core/rtf/font_table.h"
#include "penloft/core/rtf/stylesheet.h"
#include "penloft/core/rtf/tokens.h"

namespace penloft::core::rtf {

namespace {

// Deeper groups are read as part of the group at this depth: real text nests a few dozen deep,
// and each kept level costs a state.
constexpr size_t max_groups = 1024;

struct GroupState {
    std::optional<int64_t> style;
    std::optional<int64_t> list_level;
    std::optional<int64_t> outline_level;
    int64_t skip_count = 1;
    int64_t list_override = 0;
    int64_t left_indent = 0;
    // Of a font that draws pictures at its codes ("\\fN").
    std::optional<import::SymbolFont> symbol_font;
    bool italic = false;
    bool bold = false;
    bool underline = false;
    bool strike = false;
    // Inside a destination whose content is not text.
    bool skipped = false;
    // Inside a field but not in its result.
    bool field_code = false;
    // A table paragraph ("\intbl").
    bool in_table = false;
    bool list_text = false;
    // A tracked deletion ("\\deleted"): its text is no longer the document's.
    bool deleted = false;
    // Inside a footnote or endnote ("\\footnote").
    bool note = false;
};

// The paragraph being read, put aside while a note inside it is read.
struct OpenParagraph {
    std::vector<std::string> lines{std::string()};
    std::vector<import::BlockMark> marks;
    uint64_t line_length = 0;
    std::optional<std::string> list_text;
    // Cell ends whose tabs wait for the next cell's text: trailing empty cells leave none.
    uint64_t pending_tabs = 0;
    // A paragraph end inside a table cell, written as a space before more text.
    bool pending_space = false;
};

std::string note_label(uint64_t number) {
    return "[" + std::to_string(number) + "]";
}

bool is_destination(std::string_view name) {
    static constexpr std::string_view skipped[] = {
        "*",        "info",      "pict",       "header",           "headerl", "headerr",
        "headerf",  "footer",    "footerl",    "footerr",          "footerf", "fonttbl",
        "colortbl", "listtable", "stylesheet", "listoverridetable"};
    return std::ranges::find(skipped, name) != std::end(skipped);
}

bool is_underline(std::string_view name) {
    static constexpr std::string_view words[] = {
        "ul",       "uld",       "ulw",       "uldb",       "ulth",      "ulthd",
        "uldash",   "ulwave",    "uldashd",   "ulhwave",    "ulldash",   "uldashdd",
        "ulthdash", "ulthdashd", "ulthldash", "ulthdashdd", "ululdbwave"};
    return std::ranges::find(words, name) != std::end(words);
}

// The character a symbol word stands for.
std::optional<char32_t> symbol(std::string_view name) {
    static constexpr std::pair<std::string_view, char32_t> symbols[] = {
        {"lquote", U'\u2018'},    {"rquote", U'\u2019'},  {"ldblquote", U'\u201C'},
        {"rdblquote", U'\u201D'}, {"emdash", U'\u2014'},  {"endash", U'\u2013'},
        {"bullet", U'\u2022'},    {"emspace", U'\u2003'}, {"enspace", U'\u2002'},
        {"qmspace", U'\u2005'},   {"zwj", U'\u200D'},     {"zwnj", U'\u200C'},
        {"~", U'\u00A0'},         {"_", U'\u2011'},       {"-", U'\u00AD'},
    };
    for (const auto& [word, c] : symbols)
        if (word == name) return c;
    return std::nullopt;
}

class Reading {
public:
    explicit Reading(std::string_view bytes)
        : tokens_(bytes), styles_(read_stylesheet(bytes)), symbol_fonts_(read_symbol_fonts(bytes)) {}

    std::vector<import::Block> run() {
        for (Token t = tokens_.next(); t.kind != Token::Kind::End; t = tokens_.next()) {
            switch (t.kind) {
                case Token::Kind::GroupStart:
                    if (stack_.size() < max_groups)
                        stack_.push_back(top());
                    else
                        ++flat_groups_;
                    break;
                case Token::Kind::GroupEnd:
                    if (flat_groups_ > 0) {
                        --flat_groups_;
                    } else if (stack_.size() > 1) {
                        // The note's last paragraph ends under the note's own state.
                        if (top().note && !stack_[stack_.size() - 2].note) end_note();
                        stack_.pop_back();
                    }
                    break;
                case Token::Kind::Word:
                    word(t);
                    break;
                case Token::Kind::Character:
                    character(t.byte);
                    break;
                case Token::Kind::End:
                    break;
            }
        }
        if (top().note) end_note();
        end_paragraph();
        if (!notes_.empty()) {
            blocks_.push_back({{"Notes"}, {}, {}, 1});
            std::ranges::move(notes_, std::back_inserter(blocks_));
        }
        return std::move(blocks_);
    }

private:
    GroupState& top() {
        if (stack_.empty()) fatal("a reading keeps one level");
        return stack_.back();
    }

    static bool ignored(const GroupState& state) { return state.skipped || state.field_code; }

    void word(const Token& t) {
        GroupState& state = top();
        const std::string_view name = t.name;
        const bool on = !t.parameter || *t.parameter != 0;
        if (is_destination(name)) {
            state.skipped = true;
            return;
        }
        // A note is read where it stands in a text that is read, "\\*" or not; its text is
        // gathered at the end, and a label stands in for it.
        if (name == "footnote" && !state.note && stack_.size() > 1 &&
            !ignored(stack_[stack_.size() - 2])) {
            state.skipped = false;
            state.note = true;
            state.italic = state.bold = state.underline = state.strike = state.deleted = false;
            begin_note();
            return;
        }
        // A field's result shows where the field does: not at all inside a skipped destination.
        if (name == "field") {
            state.field_code = true;
            return;
        }
        if (name == "fldrslt") {
            state.field_code = false;
            return;
        }
        if (name == "uc") {
            state.skip_count = t.parameter ? std::max<int64_t>(*t.parameter, 0) : 1;
            return;
        }
        if (name == "ansicpg") {
            // Its converters cost a table of 128 conversions; build them only for a new page.
            if (t.parameter && *t.parameter != code_page_.number())
                code_page_ = CodePage(*t.parameter);
            return;
        }
        if (ignored(state)) return;
        if (const std::optional<char32_t> c = symbol(name)) {
            add(*c);
        } else if (name == "par") {
            // A table's cell may hold several paragraphs; its row is one block.
            if (state.in_table)
                paragraph_.pending_space = !paragraph_.lines.back().empty();
            else
                end_paragraph();
        } else if (name == "cell" || name == "nestcell" || name == "nestrow") {
            ++paragraph_.pending_tabs;
        } else if (name == "row") {
            end_paragraph();
        } else if (name == "intbl") {
            state.in_table = on;
        } else if (name == "line") {
            paragraph_.lines.emplace_back();
            paragraph_.line_length = 0;
            paragraph_.pending_space = false;
        } else if (name == "tab") {
            add(U'\t');
        } else if (name == "pard") {
            state.style.reset();
            state.list_level.reset();
            state.outline_level.reset();
            state.list_override = 0;
            state.left_indent = 0;
            state.in_table = false;
        } else if (name == "plain") {
            state.italic = state.bold = state.underline = state.strike = false;
            state.deleted = false;
            state.symbol_font.reset();
        } else if (name == "f") {
            const auto font = t.parameter ? symbol_fonts_.find(*t.parameter) : symbol_fonts_.end();
            state.symbol_font = font != symbol_fonts_.end() ? std::optional(font->second)
                                                             : std::nullopt;
        } else if (name == "deleted") {
            state.deleted = on;
        } else if (name == "chftn") {
            // The note's own number, at its start; the reference is labelled where the note stands.
            if (state.note) add_text(note_label(note_count_));
        } else if (name == "b") {
            state.bold = on;
        } else if (name == "i") {
            state.italic = on;
        } else if (is_underline(name)) {
            state.underline = on;
        } else if (name == "ulnone") {
            state.underline = false;
        } else if (name == "strike" || name == "striked") {
            state.strike = on;
        } else if (name == "s") {
            state.style = t.parameter;
        } else if (name == "ilvl") {
            state.list_level = t.parameter;
        } else if (name == "outlinelevel") {
            state.outline_level = t.parameter;
        } else if (name == "ls") {
            state.list_override = t.parameter.value_or(0);
        } else if (name == "li") {
            state.left_indent = t.parameter.value_or(0);
        } else if (name == "u") {
            if (t.parameter) unicode_unit(static_cast<uint16_t>(*t.parameter & 0xFFFF));
            fallback_ = state.skip_count;
        } else if (name == "pntext" || name == "listtext") {
            state.list_text = true;
            if (!paragraph_.list_text) paragraph_.list_text.emplace();
        }
    }

    void unicode_unit(uint16_t unit) {
        const std::optional<uint16_t> high = std::exchange(pending_high_, std::nullopt);
        if (unit >= 0xD800 && unit < 0xDC00) {
            pending_high_ = unit;
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            if (high) add(0x10000 + ((char32_t(*high) - 0xD800) << 10) + (unit - 0xDC00));
        } else if (unit <= 0xFF || (unit >= 0xF020 && unit <= 0xF0FF)) {
            // A symbol font's codes, also in their private-use form.
            add_in_font(unit);
        } else {
            add(unit);
        }
    }

    // A code of the text under the group's font: a symbol font's code is the character its
    // picture stands for, or nothing where it stands for none.
    void add_in_font(char32_t code) {
        const std::optional<import::SymbolFont> font = top().symbol_font;
        if (!font) {
            add(code);
        } else if (const std::optional<char32_t> c = import::symbol_font_char(*font, code)) {
            add(*c);
        }
    }

    void character(uint8_t byte) {
        if (ignored(top())) return;
        if (fallback_ > 0) {
            --fallback_;
            return;
        }
        if (top().symbol_font) {
            add_in_font(byte);
            return;
        }
        for (const char32_t c : code_page_.feed(byte))
            add(c);
    }

    // Style names "heading N" first; then the paragraph's own outline level, then its style's.
    std::optional<uint8_t> heading(const GroupState& state) const {
        const auto style = state.style ? styles_.find(*state.style) : styles_.end();
        if (style != styles_.end())
            if (const auto level = named_heading(style->second.name)) return level;
        if (state.outline_level) return outline_heading(*state.outline_level);
        if (style != styles_.end() && style->second.outline_level)
            return outline_heading(*style->second.outline_level);
        return std::nullopt;
    }

    void push_char(char32_t c) {
        append_utf8(paragraph_.lines.back(), c);
        ++paragraph_.line_length;
    }

    void add_text(std::string_view text) {
        for (const char32_t c : to_chars(text))
            add(c);
    }

    // The paragraph around the note is put aside, the note's label left in its place.
    void begin_note() {
        ++note_count_;
        for (const char32_t c : to_chars(note_label(note_count_)))
            push_char(c);
        outer_paragraph_ = std::exchange(paragraph_, OpenParagraph{});
        outer_blocks_ = std::exchange(blocks_, {});
    }

    void end_note() {
        end_paragraph();
        std::ranges::move(blocks_, std::back_inserter(notes_));
        blocks_ = std::exchange(outer_blocks_, {});
        paragraph_ = std::exchange(outer_paragraph_, OpenParagraph{});
    }

    void add(char32_t c) {
        if (import::is_dropped_control(c)) return;
        const GroupState& state = top();
        if (state.deleted) return;
        if (state.list_text) {
            if (paragraph_.list_text) append_utf8(*paragraph_.list_text, c);
            return;
        }
        if (paragraph_.pending_tabs > 0) {
            for (; paragraph_.pending_tabs > 0; --paragraph_.pending_tabs)
                push_char(U'\t');
        } else if (paragraph_.pending_space) {
            push_char(U' ');
        }
        paragraph_.pending_space = false;
        const uint64_t line = paragraph_.lines.size() - 1;
        const auto mark = [&](Mark m) {
            paragraph_.marks.push_back({line, paragraph_.line_length, paragraph_.line_length + 1, m});
        };
        // A heading's style is bold; that bold is no mark of the writer's.
        if (state.italic) mark(Mark::Emphasis);
        if (state.bold && !heading(state)) mark(Mark::Strong);
        if (state.underline) mark(Mark::Underline);
        if (state.strike) mark(Mark::Deleted);
        push_char(c);
    }

    void end_paragraph() {
        OpenParagraph ended = std::exchange(paragraph_, OpenParagraph{});
        std::vector<std::string> lines = std::move(ended.lines);
        std::vector<import::BlockMark> marks = std::move(ended.marks);
        const std::optional<std::string> list_text = std::move(ended.list_text);
        const GroupState& state = top();
        import::Block block;
        // Outline-numbered headings carry list numbering too; they stay headings.
        block.heading = heading(state);
        if (!block.heading && (list_text || state.list_override >= 1)) {
            const int64_t depth =
                state.list_level ? *state.list_level + 1 : (state.left_indent + 360) / 720;
            block.list = import::ListItem{1, static_cast<uint8_t>(std::clamp<int64_t>(depth, 1, 9)),
                                          list_text && starts_alphanumeric(*list_text)};
        } else if (std::ranges::all_of(lines, [](const std::string& l) { return l.empty(); })) {
            return;
        }
        import::normalize_marks(marks);
        block.lines = std::move(lines);
        block.marks = std::move(marks);
        blocks_.push_back(std::move(block));
    }

    static bool starts_alphanumeric(std::string_view text) {
        const std::u32string chars = to_chars(trim(text));
        return !chars.empty() && (u_isalpha(static_cast<UChar32>(chars.front())) ||
                                  u_isdigit(static_cast<UChar32>(chars.front())));
    }

    Tokenizer tokens_;
    Stylesheet styles_;
    SymbolFonts symbol_fonts_;
    std::vector<GroupState> stack_{GroupState{}};
    // Groups opened past `max_groups` and not yet closed.
    uint64_t flat_groups_ = 0;
    CodePage code_page_;
    int64_t fallback_ = 0;
    std::optional<uint16_t> pending_high_;
    OpenParagraph paragraph_;
    std::vector<import::Block> blocks_;
    // Notes are numbered 1 on in the order they stand; their blocks wait for the end.
    uint64_t note_count_ = 0;
    std::vector<import::Block> notes_;
    // The paragraph and blocks around the note being read.
    OpenParagraph outer_paragraph_;
    std::vector<import::Block> outer_blocks_;
};

}  // namespace

import::ReadResult read(vorn::ByteSpan bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Some programs put a byte-order mark or white space before the header.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    text.remove_prefix(std::min(text.find_first_not_of(" \t\r\n"), text.size()));
    if (!text.starts_with("{\\rtf1"))
        return std::unexpected(import::ImportError::Format{"", "not an RTF file"});
    return Reading(text).run();
}

}  // namespace penloft::core::rtf
