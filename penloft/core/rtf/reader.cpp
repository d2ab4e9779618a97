#include "penloft/core/rtf/reader.h"

#include <algorithm>
#include <map>

#include <unicode/uchar.h>

#include "penloft/core/fatal.h"
#include "penloft/core/plain_text/chars.h"
#include "penloft/core/rtf/code_page.h"
#include "penloft/core/rtf/tokens.h"

namespace penloft::core::rtf {

namespace {

using StyleNames = std::map<int64_t, std::string>;

std::string_view trim(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && space(s.back()))
        s.remove_suffix(1);
    return s;
}

// The stylesheet's names by style number, in a pass of its own.
StyleNames style_names(std::string_view bytes) {
    StyleNames names;
    Tokenizer tokens(bytes);
    size_t depth = 0;
    // Plain flags rather than optionals: g++ 12 misreads optionals here as uninitialised.
    bool in_sheet = false;
    size_t sheet = 0;
    bool in_entry = false;
    std::string name;
    bool numbered = false;
    int64_t number = 0;
    for (Token t = tokens.next(); t.kind != Token::Kind::End; t = tokens.next()) {
        const bool entry_level = in_sheet && in_entry && depth == sheet + 1;
        switch (t.kind) {
            case Token::Kind::GroupStart:
                if (in_sheet && depth == sheet) {
                    in_entry = true;
                    name.clear();
                    numbered = false;
                }
                ++depth;
                break;
            case Token::Kind::GroupEnd:
                if (entry_level) {
                    if (numbered) names[number] = std::string(trim(name));
                    in_entry = false;
                } else if (in_sheet && depth == sheet) {
                    in_sheet = false;
                }
                if (depth > 0) --depth;
                break;
            case Token::Kind::Word:
                if (t.name == "stylesheet" && !in_sheet) {
                    in_sheet = true;
                    sheet = depth;
                    in_entry = false;
                } else if (entry_level && t.name == "s" && t.parameter) {
                    numbered = true;
                    number = *t.parameter;
                }
                break;
            case Token::Kind::Character:
                if (entry_level && t.byte != ';') append_utf8(name, windows_1252(t.byte));
                break;
            case Token::Kind::End:
                break;
        }
    }
    return names;
}

// "heading 1" to "heading 6", in any case of letters.
std::optional<uint8_t> heading_level(std::string_view name) {
    constexpr std::string_view prefix = "heading";
    if (name.size() < prefix.size()) return std::nullopt;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != prefix[i]) return std::nullopt;
    std::string_view rest = trim(name.substr(prefix.size()));
    if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty() || rest.size() > 3 ||
        !std::ranges::all_of(rest, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int level = std::stoi(std::string(rest));
    if (level < 1 || level > 6) return std::nullopt;
    return static_cast<uint8_t>(level);
}

struct GroupState {
    std::optional<int64_t> style;
    std::optional<int64_t> list_level;
    int64_t skip_count = 1;
    int64_t list_override = 0;
    int64_t left_indent = 0;
    bool italic = false;
    bool bold = false;
    bool underline = false;
    bool strike = false;
    bool skipped = false;
    bool list_text = false;
};

bool is_destination(std::string_view name) {
    static constexpr std::string_view skipped[] = {
        "*",       "info",     "pict",     "field",     "header",     "footer",
        "fonttbl", "colortbl", "footnote", "listtable", "stylesheet", "listoverridetable"};
    return std::ranges::find(skipped, name) != std::end(skipped);
}

bool is_underline(std::string_view name) {
    static constexpr std::string_view words[] = {
        "ul",       "uld",       "ulw",       "uldb",       "ulth",      "ulthd",
        "uldash",   "ulwave",    "uldashd",   "ulhwave",    "ulldash",   "uldashdd",
        "ulthdash", "ulthdashd", "ulthldash", "ulthdashdd", "ululdbwave"};
    return std::ranges::find(words, name) != std::end(words);
}

class Reading {
public:
    explicit Reading(std::string_view bytes) : tokens_(bytes), names_(style_names(bytes)) {}

    std::vector<import::Block> run() {
        for (Token t = tokens_.next(); t.kind != Token::Kind::End; t = tokens_.next()) {
            switch (t.kind) {
                case Token::Kind::GroupStart:
                    stack_.push_back(top());
                    break;
                case Token::Kind::GroupEnd:
                    if (stack_.size() > 1) stack_.pop_back();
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
        end_paragraph();
        return std::move(blocks_);
    }

private:
    GroupState& top() {
        if (stack_.empty()) fatal("a reading keeps one level");
        return stack_.back();
    }

    void word(const Token& t) {
        GroupState& state = top();
        const std::string_view name = t.name;
        const bool on = !t.parameter || *t.parameter != 0;
        if (is_destination(name)) {
            state.skipped = true;
            return;
        }
        if (name == "fldrslt") {
            state.skipped = false;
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
        if (state.skipped) return;
        if (name == "par") {
            end_paragraph();
        } else if (name == "line") {
            lines_.emplace_back();
            line_length_ = 0;
        } else if (name == "tab") {
            add(U'\t');
        } else if (name == "pard") {
            state.style.reset();
            state.list_level.reset();
            state.list_override = 0;
            state.left_indent = 0;
        } else if (name == "plain") {
            state.italic = state.bold = state.underline = state.strike = false;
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
        } else if (name == "ls") {
            state.list_override = t.parameter.value_or(0);
        } else if (name == "li") {
            state.left_indent = t.parameter.value_or(0);
        } else if (name == "u") {
            if (t.parameter) unicode_unit(static_cast<uint16_t>(*t.parameter & 0xFFFF));
            fallback_ = state.skip_count;
        } else if (name == "pntext" || name == "listtext") {
            state.list_text = true;
            if (!list_text_) list_text_.emplace();
        }
    }

    void unicode_unit(uint16_t unit) {
        const std::optional<uint16_t> high = std::exchange(pending_high_, std::nullopt);
        if (unit >= 0xD800 && unit < 0xDC00) {
            pending_high_ = unit;
        } else if (unit >= 0xDC00 && unit < 0xE000) {
            if (high) add(0x10000 + ((char32_t(*high) - 0xD800) << 10) + (unit - 0xDC00));
        } else {
            add(unit);
        }
    }

    void character(uint8_t byte) {
        if (top().skipped) return;
        if (fallback_ > 0) {
            --fallback_;
            return;
        }
        if (const std::optional<char32_t> c = code_page_.feed(byte)) add(*c);
    }

    bool heading_style() const {
        return stack_.back().style && heading_of(*stack_.back().style).has_value();
    }

    std::optional<uint8_t> heading_of(int64_t style) const {
        const auto named = names_.find(style);
        return named == names_.end() ? std::nullopt : heading_level(named->second);
    }

    void add(char32_t c) {
        const GroupState& state = top();
        if (state.list_text) {
            if (list_text_) append_utf8(*list_text_, c);
            return;
        }
        append_utf8(lines_.back(), c);
        const uint64_t line = lines_.size() - 1;
        const auto mark = [&](Mark m) {
            marks_.push_back(import::BlockMark{line, line_length_, line_length_ + 1, m});
        };
        if (state.italic) mark(Mark::Emphasis);
        if (state.bold && !heading_style()) mark(Mark::Strong);
        if (state.underline) mark(Mark::Underline);
        if (state.strike) mark(Mark::Deleted);
        ++line_length_;
    }

    void end_paragraph() {
        std::vector<std::string> lines = std::exchange(lines_, {std::string()});
        std::vector<import::BlockMark> marks = std::exchange(marks_, {});
        const std::optional<std::string> list_text = std::exchange(list_text_, std::nullopt);
        line_length_ = 0;
        const GroupState& state = top();
        import::Block block;
        if (list_text || state.list_override >= 1) {
            const int64_t depth =
                state.list_level ? *state.list_level + 1 : (state.left_indent + 360) / 720;
            block.list = import::ListItem{1, static_cast<uint8_t>(std::clamp<int64_t>(depth, 1, 9)),
                                          list_text && starts_alphanumeric(*list_text)};
        } else {
            if (std::ranges::all_of(lines, [](const std::string& l) { return l.empty(); })) return;
            if (state.style) block.heading = heading_of(*state.style);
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
    StyleNames names_;
    std::vector<GroupState> stack_{GroupState{}};
    CodePage code_page_;
    int64_t fallback_ = 0;
    std::optional<uint16_t> pending_high_;
    std::vector<std::string> lines_{std::string()};
    std::vector<import::BlockMark> marks_;
    uint64_t line_length_ = 0;
    std::optional<std::string> list_text_;
    std::vector<import::Block> blocks_;
};

}  // namespace

import::ReadResult read(vorn::ByteSpan bytes){
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
if (!text.starts_with("{\\rtf1"))
    return std::unexpected(import::ImportError::Format{"", "not an RTF file"});
return Reading(text).run();
}  // namespace penloft::core::rtf

}  // namespace penloft::core::rtf
