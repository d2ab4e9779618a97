// Another Markdown reader sees in our Markdown the headings, list items, marks and addresses we
// wrote: pandoc reads it as GFM, its HTML back (where our tags stand as written), and the two
// trees are compared character by character. Skipped when pandoc is not installed.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include <gtest/gtest.h>
#include <unistd.h>

#include "penloft/core/import/block.h"
#include "penloft/core/markdown/write.h"
#include "penloft/core/plain_text/chars.h"

namespace penloft::core::markdown {
namespace PENLOFT_FILE_LOCAL {

using import::Block;
using import::ListItem;
using nlohmann::json;
constexpr Mark E = Mark::Emphasis, S = Mark::Strong, U = Mark::Underline, D = Mark::Deleted;

// Runs of characters with one set of marks, as "[marks]text" pieces.
class MarkedText {
public:
    // A new bracket is written only where the marks change, so text that arrives letter by letter
    // from a Block and word by word from pandoc gives the same string: "ab" with 0 and then "c"
    // with 2 gives "[0]ab[2]c".
    void add(std::string_view utf8, uint8_t marks) {
        if (utf8.empty()) return;
        // last_ starts at 0, so the test for empty pieces_ is what gives unmarked text at the
        // start its "[0]".
        if (pieces_.empty() || marks != last_) pieces_ += "[" + std::to_string(marks) + "]";
        pieces_ += utf8;
        last_ = marks;
    }
    const std::string& text() const { return pieces_; }

private:
    std::string pieces_;
    uint8_t last_ = 0;
};

// One bit for each mark lets sets be joined with OR, so the order in which marks nest makes no
// difference to the comparison.
uint8_t bit(Mark mark) {
    return static_cast<uint8_t>(1u << static_cast<unsigned>(mark));
}

// One block as a line: its kind, then its marked text.
std::string block_line(const Block& block) {
    std::string kind = "P";
    if (block.heading) kind = "H" + std::to_string(*block.heading);
    // A list item overrides a heading. Bulleted items leave the number out because pandoc's bullet
    // lists carry none: ListItem{2, 1, false} gives "B1#" and ListItem{2, 2, true} gives "O2#2".
    if (block.list)
        kind = std::string(block.list->ordered ? "O" : "B") + std::to_string(block.list->depth) +
               "#" + (block.list->ordered ? std::to_string(block.list->number) : "");
    MarkedText text;
    for (uint64_t line = 0; line < block.lines.size(); ++line) {
        // A break carries no marks even inside a marked stretch, which matches how inline_text
        // adds a LineBreak.
        if (line > 0) text.add("\n", 0);
        const std::u32string chars = to_chars(block.lines[line]);
        for (uint64_t i = 0; i < chars.size(); ++i) {
            uint8_t marks = 0;
            for (const import::BlockMark& mark : block.marks)
                if (mark.line == line && mark.start <= i && i < mark.end) marks |= bit(mark.mark);
            text.add(to_utf8(std::u32string(1, chars[i])), marks);
        }
    }
    return kind + " " + text.text();
}

// Marks go down by value, so a nested node adds its bit for its own children and leaves the
// siblings after it unchanged. Nodes of a type not named here add no text.
void inline_text(const json& inlines, uint8_t marks, MarkedText& text) {
    for (const json& node : inlines) {
        const std::string type = node["t"];
        if (type == "Str") text.add(node["c"].get<std::string>(), marks);
        if (type == "Space" || type == "SoftBreak") text.add(" ", marks);
        if (type == "LineBreak") text.add("\n", 0);
        if (type == "Emph") inline_text(node["c"], marks | bit(E), text);
        if (type == "Strong") inline_text(node["c"], marks | bit(S), text);
        if (type == "Underline") inline_text(node["c"], marks | bit(U), text);
        if (type == "Strikeout") inline_text(node["c"], marks | bit(D), text);
        // A Link holds attributes, inlines and target; only the inlines are taken, so an address
        // that pandoc turns into a link still compares as its text.
        if (type == "Link") inline_text(node["c"][1], marks, text);
    }
}

void block_lines(const json& blocks, std::optional<std::string> item_kind, uint8_t depth,
                 std::vector<std::string>& lines) {
    for (const json& block : blocks) {
        const std::string type = block["t"];
        std::string kind = item_kind ? *item_kind : "P";
        // Only the first block of an item stands for the item; a later paragraph in it counts as
        // "P".
        item_kind.reset();
        if (type == "Para" || type == "Plain" || type == "Header") {
            MarkedText text;
            inline_text(type == "Header" ? block["c"][2] : block["c"], 0, text);
            if (type == "Header") kind = "H" + std::to_string(block["c"][0].get<int>());
            lines.push_back(kind + " " + text.text());
        } else if (type == "BulletList" || type == "OrderedList") {
            const bool ordered = type == "OrderedList";
            const json& items = ordered ? block["c"][1] : block["c"];
            // pandoc stores just the start of an ordered list, so the numbers of its items are
            // counted up from there.
            int number = ordered ? block["c"][0][0].get<int>() : 0;
            for (const json& item : items) {
                const std::string kind_of_item = std::string(ordered ? "O" : "B") +
                                                 std::to_string(depth + 1) + "#" +
                                                 (ordered ? std::to_string(number++) : "");
                // An empty item has no block to carry its kind, so its line is added here;
                // item.front() below needs at least one block. An item that opens with a list
                // passes no kind on, so a jump from depth 2 to depth 4 gives a line for the deep
                // item and none for depth 3.
                if (item.empty())
                    lines.push_back(kind_of_item + " ");
                else
                    block_lines(
                        item,
                        item.front()["t"] == "BulletList" || item.front()["t"] == "OrderedList"
                            ? std::nullopt
                            : std::optional(kind_of_item),
                        depth + 1, lines);
            }
        }
    }
}

std::string shell_output(const std::string& command) {
    // The pipe's deleter is pclose, which also waits for the command to end when the function
    // returns.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string out;
    std::array<char, 4096> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), pipe.get()))
        out.append(buffer.data(), n);
    return out;
}

TEST(MarkdownPandoc, PandocReadsTheSameBlocks) {
    if (std::system("command -v pandoc > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "pandoc is not installed";
    const std::vector<Block> blocks = {
        {{"Title"}, {}, {}, 1},
        {{"Some text and more"}, {{0, 5, 9, E}, {0, 14, 18, S}}, {}, {}},
        {{"abc x\"a\"y ab a.b"},
         {{0, 0, 2, S}, {0, 0, 3, E}, {0, 5, 8, E}, {0, 10, 11, E}, {0, 11, 12, S}, {0, 13, 15, E}},
         {},
         {}},
        {{"under and gone"}, {{0, 0, 5, U}, {0, 0, 5, E}, {0, 10, 14, D}}, {}, {}},
        {{"# not a heading 1. no *no*"}, {}, {}, {}},
        {{"Sub"}, {}, {}, 3},
        {{"one"}, {}, ListItem{1, 1, false}, {}},
        {{"two"}, {}, ListItem{2, 1, false}, {}},
        {{"inner"}, {{0, 0, 5, S}}, ListItem{1, 2, true}, {}},
        {{"next"}, {}, ListItem{2, 2, true}, {}},
        {{"deep"}, {}, ListItem{1, 4, false}, {}},
        {{"back"}, {}, ListItem{1, 1, false}, {}},
        {{"between"}, {}, {}, {}},
        {{"restart"}, {}, ListItem{1, 1, true}, {}},
        {{"line", "break"}, {}, {}, {}},
        {{"see https://example.com/my_page_name and www.a.org/x_y."}, {}, {}, {}},
        {{"https://example.com www.b.com/*x"}, {{0, 8, 15, E}}, {}, {}},
        {{"Note.old b.c"}, {{0, 0, 5, E}, {0, 5, 8, D}, {0, 9, 10, D}, {0, 10, 12, S}}, {}, {}},
        {{"Part One", "Chapter"}, {}, {}, 2},
        {{"", "After a page break"}, {}, {}, 2},
    };
    std::vector<std::string> ours;
    // Each block is copied, so the joining below changes the expected line while blocks keeps its
    // breaks for to_document.
    for (Block block : blocks) {
        // A heading is written on one line, its breaks as spaces.
        if (block.heading && block.lines.size() > 1) {
            std::erase(block.lines, "");
            std::string joined;
            for (const std::string& line : block.lines)
                joined += (joined.empty() ? "" : " ") + line;
            // Marks are not moved to the joined line; the headings of several lines above have
            // none.
            block.lines = {joined};
        }
        ours.push_back(block_line(block));
    }

    const Document doc = import::to_document(blocks);
    // The process id keeps test processes that run at the same time from writing the same file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("penloft_pandoc_" + std::to_string(getpid()) + ".md");
    // The temporary stream closes the file at the end of this statement, so pandoc finds it
    // complete.
    std::ofstream(file) << *write(doc.root, doc.configuration, doc.marks) << "\n";
    const std::string pandoc_json =
        shell_output("pandoc -f gfm -t html '" + file.string() + "' | pandoc -f html -t json");
    std::filesystem::remove(file);
    std::vector<std::string> theirs;
    // Depth starts at 0 and block_lines adds 1 for each list level, so outermost items match
    // ListItem depth 1.
    block_lines(json::parse(pandoc_json)["blocks"], std::nullopt, 0, theirs);
    EXPECT_EQ(theirs, ours);
}

}  // namespace
}  // namespace penloft::core::markdown
