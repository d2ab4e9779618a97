/*
 * Writes blocks as one RTF text. assign_lists first gives each list item the id of a list, since
 * the list tables must stand ahead of the paragraphs that refer to them by "\ls". Then come the
 * header, a stylesheet if there are headings, the list tables if there are items, and a paragraph
 * per block, whose marks become nested groups and whose characters go through escape. Everything
 * is appended to one string that is handed from function to function.
 */
#include "penloft/core/rtf/writer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "penloft/core/fatal.h"
#include "penloft/core/model/mark_runs.h"
#include "penloft/core/plain_text/chars.h"

namespace penloft::core::rtf {

namespace {

constexpr size_t levels = 9;
// In half points, as "\fs" counts: 48 is 24 points. Heading 1 is at index 0.
constexpr std::array<int, 6> heading_sizes = {48, 40, 32, 28, 26, 26};
constexpr std::array<char32_t, 3> bullets = {U'\u2022', U'\u25E6', U'\u25AA'};
constexpr std::array<std::string_view, 3> bullet_names = {"disc", "circle", "square"};

enum class Kind : uint8_t { None, Bulleted, Numbered };
using ListKinds = std::array<Kind, levels>;

struct Lists {
    // The list of id n is at n - 1. A level stays None until an item of that depth is met.
    std::vector<ListKinds> lists;
    // Per block: its list's id, from 1.
    std::vector<std::optional<uint32_t>> ids;
};

// A block that is both is a heading, as in the reader. assign_lists and write_paragraph must agree
// on this, or an item would come without a list id.
bool written_as_item(const import::Block& block) {
    return block.list && !block.heading;
}

// Blocks keep these in range; a stray one is written as the nearest rather than read past a table.
size_t depth_of(const import::ListItem& item) {
    return std::clamp<size_t>(item.depth, 1, levels);
}
size_t level_of(uint8_t heading) {
    return std::clamp<size_t>(heading, 1, heading_sizes.size());
}

// Consecutive items form one list; an item whose kind differs from its level's starts another.
Lists assign_lists(const std::vector<import::Block>& blocks) {
    Lists out;
    bool after_item = false;
    for (const import::Block& block : blocks) {
        if (!written_as_item(block)) {
            // A block that is no item still takes a place, because write looks ids up by block
            // index. It also ends the list: the next item opens a new one.
            out.ids.emplace_back();
            after_item = false;
            continue;
        }
        const size_t level = depth_of(*block.list) - 1;
        const Kind kind = block.list->ordered ? Kind::Numbered : Kind::Bulleted;
        const bool joins =
            after_item && !out.lists.empty() &&
            (out.lists.back()[level] == Kind::None || out.lists.back()[level] == kind);
        if (!joins) out.lists.push_back(ListKinds{});
        if (out.lists.empty()) fatal("a list was pushed");
        out.lists.back()[level] = kind;
        if (out.lists.size() > std::numeric_limits<uint32_t>::max())
            fatal("fewer lists than blocks");
        out.ids.push_back(static_cast<uint32_t>(out.lists.size()));
        after_item = true;
    }
    return out;
}

void escape(std::string& out, char32_t c) {
    if (c == '\\' || c == '{' || c == '}') {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c == '\t') {
        out += "\\tab ";
    } else if (c < 0x20 || c == 0x7F) {
        // Control characters have no place in the text.
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        // RTF counts in UTF-16 units, each a signed 16-bit number.
        const auto unit = [&](uint32_t u) {
            fmt::format_to(std::back_inserter(out), "\\u{}?", static_cast<int16_t>(u));
        };
        if (c < 0x10000) {
            unit(c);
        } else {
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
}

void write_stylesheet(std::string& out) {
    out += "{\\stylesheet{\\s0 Normal;}";
    // The names let named_heading find the levels again when the text is read back. Style numbers
    // equal heading levels, which write_paragraph counts on for its "\s".
    for (size_t n = 1; n <= heading_sizes.size(); ++n)
        fmt::format_to(std::back_inserter(out), "{{\\s{}\\b\\fs{} heading {};}}", n,
                       heading_sizes[n - 1], n);
    out += "}\n";
}

void write_level(std::string& out, size_t j, Kind kind) {
    // Level index 1 gives 1440, the same as write_paragraph's 720 * depth for depth 2; the two
    // must change together.
    const int indent = 720 * static_cast<int>(j + 1);
    // A level no item uses is still None and is written as a bulleted one.
    const bool numbered = kind == Kind::Numbered;
    const int nfc = numbered ? 0 : 23;
    fmt::format_to(std::back_inserter(out),
                   "{{\\listlevel\\levelnfc{0}\\levelnfcn{0}\\leveljc0\\leveljcn0\\levelfollow0"
                   "\\levelstartat1\\levelspace360\\levelindent0{{\\*\\levelmarker ",
                   nfc);
    if (numbered)
        fmt::format_to(std::back_inserter(out),
                       "\\{{decimal\\}}.}}{{\\leveltext\\'02\\'{:02x}.;}}"
                       "{{\\levelnumbers\\'01;}}",
                       j);
    else
        fmt::format_to(std::back_inserter(out),
                       "\\{{{}\\}}}}{{\\leveltext\\'01\\uc0\\u{} ;}}{{\\levelnumbers;}}",
                       bullet_names[j % 3], static_cast<uint32_t>(bullets[j % 3]));
    fmt::format_to(std::back_inserter(out), "\\fi-360\\li{0}\\lin{0} }}", indent);
}

// Each list gets all nine levels and exactly one override of its own number, so one id serves for
// both "\listid" and "\ls". Ids start at 1, as the reader takes "\ls0" for no list.
void write_list_tables(std::string& out, const std::vector<ListKinds>& lists) {
    out += "{\\*\\listtable";
    for (size_t p = 0; p < lists.size(); ++p) {
        fmt::format_to(std::back_inserter(out), "{{\\list\\listtemplateid{}\\listhybrid", p + 1);
        for (size_t j = 0; j < levels; ++j)
            write_level(out, j, lists[p][j]);
        fmt::format_to(std::back_inserter(out), "{{\\listname ;}}\\listid{}}}", p + 1);
    }
    out += "}\n{\\*\\listoverridetable";
    for (size_t d = 1; d <= lists.size(); ++d)
        fmt::format_to(std::back_inserter(out),
                       "{{\\listoverride\\listid{0}\\listoverridecount0\\ls{0}}}", d);
    out += "}\n";
}

std::string_view control_word(Mark mark) {
    switch (mark) {
        case Mark::Emphasis:
            return "\\i";
        case Mark::Strong:
            return "\\b";
        case Mark::Underline:
            return "\\ul";
        case Mark::Deleted:
            return "\\strike";
    }
    return "";
}

void write_line(std::string& out, const import::Block& block, uint64_t line) {
    // Marks count in characters, not UTF-8 bytes, so the line is decoded before they are applied.
    const std::u32string chars = to_chars(block.lines[line]);
    std::vector<MarkRange> ranges;
    for (const import::BlockMark& mark : block.marks) {
        // A heading's style is bold already.
        if (mark.line != line || (block.heading && mark.mark == Mark::Strong)) continue;
        ranges.push_back(MarkRange{mark.start, mark.end, mark.mark});
    }
    for (const RunEvent& event : styled_runs(chars.size(), ranges)) {
        if (const auto* open = std::get_if<RunOpen>(&event)) {
            // Each mark is a group of its own, so closing the brace ends it and no word to switch
            // it off is needed. The space ends the control word and is not text.
            out += '{';
            out += control_word(open->mark);
            out += ' ';
        } else if (std::holds_alternative<RunClose>(event)) {
            out += '}';
        } else {
            const auto& text = std::get<RunText>(event);
            for (uint64_t i = text.start; i < text.end; ++i)
                escape(out, chars[i]);
        }
    }
}

void write_paragraph(std::string& out, const import::Block& block, std::optional<uint32_t> list) {
    // Properties carry over from one paragraph to the next in RTF; without this reset a paragraph
    // after a heading or an item would keep its style, size or indent.
    out += "\\pard\\plain";
    if (block.heading) {
        const size_t level = level_of(*block.heading);
        fmt::format_to(std::back_inserter(out), "\\s{}\\b\\fs{} ", level, heading_sizes[level - 1]);
    } else if (!block.list) {
        out += ' ';
    } else {
        if (!list) fatal("an item has a list");
        const import::ListItem& item = *block.list;
        const size_t depth = depth_of(item);
        // At depth 2 in list 1 this gives "\li1440\fi-360\ls1\ilvl1"; "\ilvl" counts from 0.
        fmt::format_to(std::back_inserter(out), "\\li{}\\fi-360\\ls{}\\ilvl{} {{\\pntext ",
                       720 * depth, *list, depth - 1);
        // The label is for programs that do not number lists themselves. The reader here also
        // tells the kinds apart by it: "3." starts with a digit and means numbered, a bullet does
        // not.
        if (item.ordered)
            fmt::format_to(std::back_inserter(out), "{}.", item.number);
        else
            escape(out, bullets[(depth - 1) % 3]);
        out += "\\tab}";
    }
    for (uint64_t line = 0; line < block.lines.size(); ++line) {
        // Goes between lines only; the last one is ended by "\par".
        if (line > 0) out += "\\line ";
        write_line(out, block, line);
    }
    out += "\\par\n";
}

}  // namespace

std::string write(const std::vector<import::Block>& blocks) {
    const Lists lists = assign_lists(blocks);
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc1\n";
    if (std::ranges::any_of(blocks, [](const import::Block& b) { return b.heading.has_value(); }))
        write_stylesheet(out);
    if (!lists.lists.empty()) write_list_tables(out, lists.lists);
    for (size_t b = 0; b < blocks.size(); ++b)
        write_paragraph(out, blocks[b], lists.ids[b]);
    out += '}';
    return out;
}

}  // namespace penloft::core::rtf
