/*
 * Turns blocks into one string in a single pass, with the list stack and the text functions
 * appending to the same output, so the order of calls is the order of the markup. The stack holds
 * the lists still open; an item stays open after its text so that a deeper item can nest inside
 * it. Headings and paragraphs close all lists first, and so does the end of the input. Block text
 * goes line by line through mark events, each character being escaped on its way out.
 */
#include "penloft/core/html/writer.h"

#include <algorithm>
#include <string_view>

#include <fmt/format.h>

#include "penloft/core/model/mark_runs.h"
#include "penloft/core/plain_text/chars.h"

namespace penloft::core::html {

namespace {

std::string_view tag(Mark mark) {
    switch (mark) {
        case Mark::Emphasis:
            return "em";
        case Mark::Strong:
            return "strong";
        case Mark::Underline:
            return "u";
        case Mark::Deleted:
            return "del";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new mark is not handled.
    return "";
}

void escape(std::string& out, char32_t c) {
    switch (c) {
        case '"':
            out += "&quot;";
            return;
        case '&':
            out += "&amp;";
            return;
        case '\'':
            out += "&#39;";
            return;
        case '<':
            out += "&lt;";
            return;
        case '>':
            out += "&gt;";
            return;
        default:
            break;
    }
    // Characters past ASCII become decimal references, U+00E9 giving "&#233;", so the text reads
    // the same whatever charset the receiver assumes.
    if (c < 0x80)
        out += static_cast<char>(c);
    else
        fmt::format_to(std::back_inserter(out), "&#{};", static_cast<uint32_t>(c));
}

// One open list. The flag says whether an "li" awaits its end tag; it is false for a level opened
// only to reach a deeper one.
struct OpenList {
    bool ordered = false;
    bool item_open = false;
};

class ListStack {
public:
    explicit ListStack(std::string& out) : out_(out) {}

    void close_to(size_t depth) {
        while (stack_.size() > depth)
            pop();
    }

    // Leaves an open "li" of the item's kind at its depth.
    void open_item(size_t depth, bool ordered) {
        // Depth must be at least 1: with 0 the stack would be empty here and back() undefined.
        close_to(depth);
        if (stack_.size() == depth) {
            // A change of kind ends the list, and the loop below opens another in its place, still
            // inside the parent's open item.
            if (stack_.back().ordered != ordered) {
                pop();
            } else if (stack_.back().item_open) {
                out_ += "</li>";
                stack_.back().item_open = false;
            }
        }
        // Skipped levels become bullet lists without an item; only the last takes the asked kind.
        // An ordered item of depth 3 on an empty stack opens ul, ul, ol.
        while (stack_.size() < depth) {
            const bool last = stack_.size() + 1 == depth;
            const bool this_ordered = last && ordered;
            out_ += this_ordered ? "<ol>" : "<ul>";
            stack_.push_back(OpenList{this_ordered, false});
        }
        out_ += "<li>";
        stack_.back().item_open = true;
    }

private:
    void pop() {
        // The item has to end before its list for the tags to nest.
        if (stack_.back().item_open) out_ += "</li>";
        out_ += stack_.back().ordered ? "</ol>" : "</ul>";
        stack_.pop_back();
    }

    std::string& out_;
    std::vector<OpenList> stack_;
};

void write_lines(std::string& out, const import::Block& block) {
    for (uint64_t line = 0; line < block.lines.size(); ++line) {
        if (line > 0) out += "<br>";
        // Decoded because the run offsets count characters, not bytes.
        const std::u32string chars = to_chars(block.lines[line]);
        // Marks are picked out anew for each line, so their order in the block does not matter
        // here.
        std::vector<MarkRange> ranges;
        for (const import::BlockMark& mark : block.marks)
            if (mark.line == line) ranges.push_back(MarkRange{mark.start, mark.end, mark.mark});
        for (const RunEvent& event : styled_runs(chars.size(), ranges)) {
            if (const auto* open = std::get_if<RunOpen>(&event)) {
                fmt::format_to(std::back_inserter(out), "<{}>", tag(open->mark));
            } else if (const auto* close = std::get_if<RunClose>(&event)) {
                fmt::format_to(std::back_inserter(out), "</{}>", tag(close->mark));
            } else {
                const auto& text = std::get<RunText>(event);
                for (uint64_t i = text.start; i < text.end; ++i)
                    escape(out, chars[i]);
            }
        }
    }
}

// Whether the block has white space that HTML would collapse: a tab, a space at either end of a
// line, or spaces side by side.
bool has_collapsing_space(const import::Block& block) {
    // A single space between words does not count, so ordinary text gets no span. One matching
    // line is enough for the whole block.
    for (const std::string& line : block.lines) {
        if (line.find('\t') != std::string::npos || line.find("  ") != std::string::npos ||
            line.starts_with(' ') || line.ends_with(' '))
            return true;
    }
    return false;
}

}  // namespace

void write_block_text(std::string& out, const import::Block& block) {
    const bool kept_space = has_collapsing_space(block);
    if (kept_space) out += "<span style=\"white-space:pre-wrap\">";
    write_lines(out, block);
    if (kept_space) out += "</span>";
}

std::string write(const std::vector<import::Block>& blocks) {
    std::string out;
    ListStack lists(out);
    for (const import::Block& block : blocks) {
        if (block.heading) {
            // Without this the heading would land inside the last open "li".
            lists.close_to(0);
            fmt::format_to(std::back_inserter(out), "<h{}>", *block.heading);
            write_block_text(out, block);
            fmt::format_to(std::back_inserter(out), "</h{}>", *block.heading);
        } else if (block.list) {
            // No end tag follows the text: the next item, a block of another kind or the final
            // close writes it.
            lists.open_item(std::max<size_t>(block.list->depth, 1), block.list->ordered);
            write_block_text(out, block);
        } else {
            lists.close_to(0);
            out += "<p>";
            write_block_text(out, block);
            out += "</p>";
        }
    }
    lists.close_to(0);
    return out;
}

}  // namespace penloft::core::html
