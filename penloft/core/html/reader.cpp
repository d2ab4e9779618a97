/*
 * Turns HTML into a flat list of import blocks made of lines, marks and perhaps a heading level or
 * a list item. read() drops control characters, lets Gumbo build the tree, gathers class rules
 * from the style elements and runs a Reader over the tree. Going in document order, element() ends
 * the block before a new one, text() fills the current line and leave() closes what was opened.
 * They share the current line, its marks, a held-back space and a waiting list item, which
 * finish_block gathers into a block, so the order of the flushing calls matters.
 */
#include "penloft/core/html/reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

#include <gumbo.h>

#include "penloft/core/html/nesting.h"
#include "penloft/core/html/styles.h"
#include "penloft/core/plain_text/chars.h"

namespace penloft::core::html {

namespace {

// Handed down by value from parent to child, so nothing has to be undone when an element is left.
struct InlineStyle {
    bool emphasis = false;
    bool strong = false;
    bool underline = false;
    bool deleted = false;
    bool preformatted = false;
};

// These end the current block even inside an open cell, where other block elements only leave a
// space.
bool is_table_part(std::string_view name) {
    return name == "table" || name == "thead" || name == "tbody" || name == "tfoot" ||
           name == "tr" || name == "caption";
}

bool is_block_element(std::string_view name) {
    static constexpr std::array<std::string_view, 29> names = {
        "p",        "div",   "blockquote", "pre",     "section",    "article", "header",  "footer",
        "nav",      "aside", "main",       "figure",  "figcaption", "address", "dl",      "dt",
        "dd",       "table", "thead",      "tbody",   "tfoot",      "tr",      "caption", "center",
        "fieldset", "form",  "details",    "summary", "hr"};
    return std::ranges::find(names, name) != names.end();
}

// The walk passes over the whole subtree of these. The text of style elements has been collected
// separately before the walk starts.
bool is_skipped(std::string_view name) {
    return name == "head" || name == "style" || name == "title" || name == "script" ||
           name == "template" || name == "noscript";
}

// An unsigned decimal that fits `T`, one leading "+" allowed.
template <typename T>
std::optional<T> unsigned_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    // One "+" has been removed, so another sign makes the text no number: "+5" gives 5, "++5"
    // gives nothing.
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    T value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The digits must fill the whole text and fit the type: for uint8_t "12" passes, while "12px"
    // and "300" do not.
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The words are views into `text`, which must outlive them.
std::vector<std::string_view> ascii_words(std::string_view text) {
    std::vector<std::string_view> words;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t start = text.find_first_not_of(" \t\n\f\r", pos);
        if (start == std::string_view::npos) break;
        // The last word has no white space after it; min turns the npos of that search into the
        // end of the text.
        const size_t end = std::min(text.find_first_of(" \t\n\f\r", start), text.size());
        words.push_back(text.substr(start, end - start));
        pos = end;
    }
    return words;
}

// A missing attribute and an empty one both read as empty, and has_attribute tells them apart. The
// view points into the parser's tree and ends with it.
std::string_view attribute(const GumboElement& element, const char* name) {
    const GumboAttribute* found = gumbo_get_attribute(&element.attributes, name);
    return found ? std::string_view(found->value) : std::string_view();
}

bool has_attribute(const GumboElement& element, const char* name) {
    return gumbo_get_attribute(&element.attributes, name) != nullptr;
}

// The element's name in ASCII lower case, also for tags the parser does not know.
std::string element_name(const GumboElement& element) {
    if (element.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(element.tag);
    GumboStringPiece piece = element.original_tag;
    // original_tag covers the whole tag as written; this call narrows the local copy to the name
    // and leaves the element as it was.
    gumbo_tag_from_original_text(&piece);
    return lower_ascii(std::string_view(piece.data, piece.length));
}

// The text of every "style" element, each followed by a line feed.
std::string collect_styles(const GumboNode* root) {
    std::string text;
    std::vector<const GumboNode*> pending = {root};
    while (!pending.empty()) {
        const GumboNode* node = pending.back();
        pending.pop_back();
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) children = &node->v.document.children;
        if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            if (element_name(node->v.element) == "style") {
                std::vector<const GumboNode*> inner = {node};
                while (!inner.empty()) {
                    const GumboNode* n = inner.back();
                    inner.pop_back();
                    if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE ||
                        n->type == GUMBO_NODE_CDATA)
                        text += n->v.text.text;
                    if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE)
                        for (unsigned i = n->v.element.children.length; i-- > 0;)
                            inner.push_back(
                                static_cast<const GumboNode*>(n->v.element.children.data[i]));
                }
                text += '\n';
                // The inner loop has read this subtree in full, so its children are not queued
                // again.
                continue;
            }
            children = &node->v.element.children;
        }
        // Pushed last to first, so that the first child is popped next and the style texts are
        // joined in document order.
        if (children)
            for (unsigned i = children->length; i-- > 0;)
                pending.push_back(static_cast<const GumboNode*>(children->data[i]));
    }
    return text;
}

// The parser turns control characters into U+FFFD; taken out first, they vanish as they should.
std::string without_controls(std::string_view markup) {
    std::string kept;
    kept.reserve(markup.size());
    for (size_t i = 0; i < markup.size(); ++i) {
        const auto byte = static_cast<uint8_t>(markup[i]);
        const bool c0 =
            (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\f' && byte != '\r') ||
            byte == 0x7F;
        // U+0080 to U+009F.
        const bool c1 = byte == 0xC2 && i + 1 < markup.size() &&
                        static_cast<uint8_t>(markup[i + 1]) >= 0x80 &&
                        static_cast<uint8_t>(markup[i + 1]) <= 0x9F;
        // A control from U+0080 up takes two bytes, so the second is passed over here too. C2 A0,
        // the no-break space, lies outside the range and is kept.
        if (c1) ++i;
        if (!c0 && !c1) kept += markup[i];
    }
    return kept;
}

// Good for one run, as run moves the blocks out. Characters go into line_, ended lines into
// lines_, and finish_block makes a block of both. The marks name their line by its index in
// lines_, so lines_ and marks_ must be emptied together.
class Reader {
public:
    explicit Reader(std::vector<ClassRule> rules) : rules_(std::move(rules)) {}

    std::vector<import::Block> run(const GumboNode* document) {
        walk(document);
        // Text after the last block element has no closing element to end it, so it is turned into
        // a block here.
        finish_block(false);
        return std::move(blocks_);
    }

private:
    // What an element does once its children are read.
    enum class After : uint8_t { Nothing, Heading, List, Item, Block, Cell };

    // next_child is the place where the walk resumes in this node once a child's subtree is done.
    struct Frame {
        const GumboNode* node;
        InlineStyle style;
        After after = After::Nothing;
        uint8_t level = 0;
        unsigned next_child = 0;
    };

    static const GumboVector* children_of(const GumboNode* node) {
        if (node->type == GUMBO_NODE_DOCUMENT) return &node->v.document.children;
        if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE)
            return &node->v.element.children;
        return nullptr;
    }

    // Deep trees are walked with a stack of our own, not the thread's.
    void walk(const GumboNode* document) {
        std::vector<Frame> frames = {Frame{document, InlineStyle{}}};
        while (!frames.empty()) {
            Frame& frame = frames.back();
            const GumboVector* children = children_of(frame.node);
            if (children && frame.next_child < children->length) {
                const auto* child =
                    static_cast<const GumboNode*>(children->data[frame.next_child++]);
                const InlineStyle style = frame.style;
                // push_back may move the frames in memory, so `frame` must not be used after it;
                // the next turn takes a new reference.
                if (std::optional<Frame> entered = enter(child, style)) frames.push_back(*entered);
                continue;
            }
            leave(frame);
            frames.pop_back();
        }
    }

    // Reads a text node, or starts an element; gives the frame whose children are to be read.
    std::optional<Frame> enter(const GumboNode* node, const InlineStyle& parent) {
        switch (node->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_WHITESPACE:
            case GUMBO_NODE_CDATA:
                text(node->v.text.text, parent);
                return std::nullopt;
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE:
                return element(node, parent);
            default:
                return std::nullopt;
        }
    }

    // Readies the state before the children are read and records in `after` what leave must do
    // when they are done. A skipped element or a br gives no frame, so its children are not read
    // and leave is not called for it.
    std::optional<Frame> element(const GumboNode* node, const InlineStyle& parent) {
        const GumboElement& e = node->v.element;
        const std::string name = element_name(e);
        if (is_skipped(name)) return std::nullopt;
        const InlineStyle style = style_of(e, name, parent);
        Frame frame{node, style};
        if (name == "br") {
            // WebKit puts a br of this class into clipboard markup as a marker, so it is not taken
            // as a line break of the text.
            if (attribute(e, "class").find("Apple-interchange-newline") == std::string_view::npos)
                break_line();
            return std::nullopt;
        }
        if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
            finish_block(false);
            frame.after = After::Heading;
            frame.level = static_cast<uint8_t>(name[1] - '0');
        } else if (name == "ul" || name == "ol") {
            // finish_block must come first: it gives the waiting item to the text gathered so far,
            // and flush_pending_item then writes an item that got no text. The other way round,
            // "One" before a nested list would become an empty item followed by a plain block.
            finish_block(false);
            flush_pending_item();
            list_stack_.push_back(name == "ol");
            frame.after = After::List;
        } else if (name == "li") {
            finish_block(false);
            flush_pending_item();
            // The last value is true when the innermost open list is an ol. Outside any list it is
            // false, and the test for an empty stack must come before back().
            pending_item_ =
                import::ListItem{1, item_depth(e), !list_stack_.empty() && list_stack_.back()};
            frame.after = After::Item;
        } else if (name == "td" || name == "th") {
            // Sets a cell off from what its line already holds: cells "a" and "b" with nothing
            // between them give "a", a tab and "b". The first cell of a row gets no tab, because
            // the tr has just ended the line before it.
            if (!line_.empty()) {
                write_pending_space();
                push_char(U'\t', style);
            }
            // A counter and not a flag, since a cell can hold a table with cells of its own.
            ++open_cells_;
            frame.after = After::Cell;
        } else if (open_cells_ > 0 && is_block_element(name) && !is_table_part(name)) {
            // A cell's paragraphs stay in its row, a space apart, as a Word row's do.
            if (!line_.ends_with('\t')) collapse(style);
        } else if (is_block_element(name)) {
            finish_block(false);
            frame.after = After::Block;
        }
        return frame;
    }

    // Runs once per frame, after the children of its node, and must match what element() did for
    // it: a List pops the entry it pushed and a Cell lowers the counter it raised.
    void leave(const Frame& frame) {
        switch (frame.after) {
            case After::Nothing:
                break;
            case After::Heading:
                // Passing true keeps a heading without text as a block, where an empty paragraph
                // would vanish.
                finish_block(true, frame.level);
                break;
            case After::List:
                list_stack_.pop_back();
                finish_block(false);
                break;
            case After::Item:
                // An li without text gives no block here and its item stays waiting; the next call
                // then writes it as an empty item.
                finish_block(false);
                flush_pending_item();
                break;
            case After::Block:
                finish_block(false);
                break;
            case After::Cell:
                --open_cells_;
                break;
        }
    }

    // A readable aria-level wins over the number of open lists, and both are brought into 1 to 9.
    // An li outside a list gets 1 and one twelve lists deep gets 9; an aria-level of "300" does
    // not fit and falls back to the lists.
    uint8_t item_depth(const GumboElement& e) const {
        const auto clamp = [](size_t depth) {
            return static_cast<uint8_t>(std::clamp<size_t>(depth, 1, 9));
        };
        if (has_attribute(e, "aria-level"))
            if (const auto level =
                    unsigned_number<uint8_t>(trim_white_space(attribute(e, "aria-level"))))
                return clamp(*level);
        return clamp(list_stack_.size());
    }

    InlineStyle style_of(const GumboElement& e, std::string_view name,
                         const InlineStyle& parent) const {
        // Emphasis, strong and preformatted come from the parent and can be switched off by a
        // declaration. Underline and deleted start out false and are joined with the parent's at
        // the end, since in CSS a descendant cannot take away a decoration drawn by its ancestor.
        InlineStyle own{parent.emphasis, parent.strong, false, false, parent.preformatted};
        if (name == "b" || name == "strong") own.strong = true;
        if (name == "i" || name == "em") own.emphasis = true;
        if (name == "u") own.underline = true;
        if (name == "s" || name == "strike" || name == "del") own.deleted = true;
        if (name == "pre") own.preformatted = true;
        const std::vector<std::string_view> classes = ascii_words(attribute(e, "class"));
        // Matching rules apply in the order of rules_, so a later one overrides an earlier one,
        // whether or not it names a tag.
        if (!classes.empty())
            for (const ClassRule& rule : rules_)
                if (std::ranges::find(classes, rule.class_name) != classes.end() &&
                    (!rule.tag || *rule.tag == name))
                    apply(own, parse_declarations(rule.declarations));
        // Comes after the element's name and the class rules, so it overrides both: a b element
        // with "font-weight: normal" is not strong.
        apply(own, parse_declarations(attribute(e, "style")));
        own.underline = own.underline || parent.underline;
        own.deleted = own.deleted || parent.deleted;
        return own;
    }

    // Judges one word of a font shorthand. "700" is heavy, while "12px" is not a plain number and
    // does not count.
    static bool heavy(std::string_view word) {
        if (word == "bold" || word == "bolder") return true;
        const auto weight = unsigned_number<uint32_t>(word);
        return weight && *weight >= 600;
    }

    static void apply(InlineStyle& style,
                      const std::vector<std::pair<std::string, std::string>>& declarations) {
        // Declarations take effect in order, so the last one for a property wins.
        for (const auto& [property, value] : declarations) {
            // A value that is neither a known word nor a number, such as "inherit", leaves the
            // weight as it was. "500" switches strong off and "600" switches it on.
            if (property == "font-weight") {
                if (value == "bold" || value == "bolder") {
                    style.strong = true;
                } else if (value == "normal" || value == "lighter") {
                    style.strong = false;
                } else if (const auto weight = unsigned_number<uint32_t>(value)) {
                    style.strong = *weight >= 600;
                }
            } else if (property == "font-style") {
                style.emphasis = value.starts_with("italic") || value.starts_with("oblique");
            } else if (property == "font") {
                // As in CSS, the shorthand resets what it does not name: "12px serif" switches
                // emphasis and strong off, "italic 700 12px serif" switches both on.
                const std::vector<std::string_view> words = ascii_words(value);
                style.emphasis = std::ranges::any_of(words, [](std::string_view w) {
                    return w.starts_with("italic") || w.starts_with("oblique");
                });
                style.strong = std::ranges::any_of(words, heavy);
            } else if (property == "white-space") {
                // A value such as "normal" switches this off again, even for a pre element.
                style.preformatted = value.starts_with("pre") || value == "break-spaces";
            } else if (property == "text-decoration" || property == "text-decoration-line") {
                style.underline = value.find("underline") != std::string::npos;
                style.deleted = value.find("line-through") != std::string::npos;
            }
        }
    }

    // Outside preformatted text, white space is held back as one pending space and written when
    // another character follows. So "a", a space, a line feed, a space and "b" give "a b", and
    // white space at the end of a block disappears.
    void text(std::string_view utf8, const InlineStyle& style) {
        for (const char32_t c : to_chars(utf8)) {
            const bool pre = style.preformatted;
            if ((c == '\t' || c == ' ') && pre) {
                write_pending_space();
                push_char(c, style);
            } else if (c == '\n' && pre) {
                break_line();
            } else if (c == '\t' || c == ' ' || c == '\n' || c == '\f' || c == '\r') {
                collapse(style);
            } else if (c == 0xA0) {
                // A no-break space is written at once as a plain space, so two in a row stay two
                // and one at the start of a line is kept.
                write_pending_space();
                push_char(U' ', style);
            } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
                // Control characters have no place in a document.
            } else {
                write_pending_space();
                push_char(c, style);
            }
        }
    }

    void collapse(const InlineStyle& style) {
        // An empty line takes no space, which drops white space at its start. In a run of white
        // space the first character sets the style.
        if (!line_.empty() && !pending_space_) pending_space_ = style;
    }

    // The space takes the style of the place where it stood, not of the character after it, so a
    // space before an underlined word is not underlined with it.
    void write_pending_space() {
        if (const std::optional<InlineStyle> space = std::exchange(pending_space_, std::nullopt))
            push_char(U' ', *space);
    }

    void push_char(char32_t c, const InlineStyle& style) {
        // The current line is not in lines_ yet, so the size of lines_ is the index it will get
        // there.
        const uint64_t line = lines_.size();
        const auto mark = [&](Mark m) {
            marks_.push_back(import::BlockMark{line, line_chars_, line_chars_ + 1, m});
        };
        if (style.emphasis) mark(Mark::Emphasis);
        if (style.strong) mark(Mark::Strong);
        if (style.underline) mark(Mark::Underline);
        if (style.deleted) mark(Mark::Deleted);
        append_utf8(line_, c);
        // Counts characters while line_ holds UTF-8 bytes: after "é" this is 1 and line_ has 2
        // bytes. Marks are placed by this count.
        ++line_chars_;
    }

    // Also ends an empty line, so two breaks in a row give a blank line. marks_ is left alone,
    // since its entries carry the index of their line.
    void break_line() {
        pending_space_.reset();
        lines_.push_back(std::exchange(line_, {}));
        line_chars_ = 0;
    }

    // Called both before and after block elements, so there is often nothing to write. Without
    // `keep`, lines that are all empty add no block, and the waiting item stays for text still to
    // come.
    void finish_block(bool keep, uint8_t level = 0) {
        pending_space_.reset();
        lines_.push_back(std::exchange(line_, {}));
        line_chars_ = 0;
        std::vector<std::string> lines = std::exchange(lines_, {});
        std::vector<import::BlockMark> marks = std::exchange(marks_, {});
        // A br just before the end of a block leaves an empty last line, which goes: "a" and a br
        // give "a" and "", then only "a". A single empty line stays in the list for the test that
        // follows.
        if (lines.size() >= 2 && lines.back().empty()) lines.pop_back();
        if (!keep && std::ranges::all_of(lines, [](const std::string& l) { return l.empty(); }))
            return;
        import::Block block;
        // The first block written inside an li takes the item. A second paragraph in the same li
        // finds none and becomes a block without a list.
        block.list = std::exchange(pending_item_, std::nullopt);
        import::normalize_marks(marks);
        // A heading inside a list item stays an item and loses its level.
        if (keep && !block.list) block.heading = level;
        block.lines = std::move(lines);
        block.marks = std::move(marks);
        blocks_.push_back(std::move(block));
    }

    // Writes an item that no block has taken as a block of one empty line, and does nothing when
    // none is waiting.
    void flush_pending_item() {
        if (const auto item = std::exchange(pending_item_, std::nullopt))
            blocks_.push_back(import::Block{{std::string()}, {}, item, {}});
    }

    std::vector<ClassRule> rules_;
    std::vector<import::Block> blocks_;
    std::vector<std::string> lines_;
    std::string line_;
    uint64_t line_chars_ = 0;
    std::vector<import::BlockMark> marks_;
    // One entry per open ul or ol, true for ol. Its size is the depth of an li without a readable
    // aria-level.
    std::vector<bool> list_stack_;
    std::optional<import::ListItem> pending_item_;
    // Holds the style the space will be written with; empty when no space is due.
    std::optional<InlineStyle> pending_space_;
    // Table cells open around the walk.
    uint64_t open_cells_ = 0;
};

}  // namespace

std::vector<import::Block> read(std::string_view markup) {
    // Markup refused here or by the depth test gives an empty list, the same result as markup
    // without any text.
    if (markup.size() > std::numeric_limits<uint32_t>::max()) return {};
    if (nesting_depth(markup) > deepest_markup) return {};
    if (markup.starts_with("\xEF\xBB\xBF")) markup.remove_prefix(3);
    // Must live until the walk is over: the parser's original_tag pieces point into this buffer,
    // and element_name reads them for unknown tags.
    const std::string kept = without_controls(markup);
    GumboOptions options = kGumboDefaultOptions;
    options.max_errors = 0;
    GumboOutput* output = gumbo_parse_with_options(&options, kept.data(), kept.size());
    // The rules are gathered from the whole tree before the walk, so a style element also affects
    // text that stands before it.
    std::vector<ClassRule> rules = parse_rules(collect_styles(output->document));
    std::vector<import::Block> blocks = Reader(std::move(rules)).run(output->document);
    // Comes after the walk, which reads names, attributes and text from the tree. The lines of the
    // blocks are strings of their own and outlast it.
    gumbo_destroy_output(&options, output);
    return blocks;
}

}  // namespace penloft::core::html
