/*
 * Turns the events of one WordprocessingML part into text blocks. `read_part` feeds each event to
 * a `PartReading`, whose depth counters and flags say where in the part it stands; text collects
 * in an open table row or an open paragraph, and the end of either makes a block. The same pass
 * serves the document part and the notes parts. The document has to be read first, with the same
 * `NoteReferences`, because its references give out the numbers that the notes' own labels look
 * up.
 */
#include <algorithm>

#include "penloft/core/docx/paragraph.h"
#include "penloft/core/docx/read.h"
#include "penloft/core/docx/symbols.h"
#include "penloft/core/import/symbol_fonts.h"
#include "penloft/core/docx/xml_reader.h"
#include "penloft/core/plain_text/chars.h"

namespace penloft::core::docx {
namespace {

using Kind = XmlReader::Kind;

// State of the open run, replaced at both ends of `r` so that no formatting leaks into the next
// run. `marks` stays empty until the run's `rPr` ends, when the style and the direct flags are
// both known.
struct RunState {
    std::optional<std::string> style_id;
    RunFlags flags;
    std::vector<Mark> marks;
    // Of a font whose glyphs are pictures ("w:rFonts"), for its private-use codes.
    std::optional<import::SymbolFont> symbol_font;
};

std::string note_label(uint32_t number) {
    return "[" + std::to_string(number) + "]";
}

// One pass over a part's events; only elements of the main namespace count. The document part
// numbers the notes it refers to; a notes part gathers each referred note's blocks.
class PartReading {
public:
    PartReading(const StyleTable& styles, const Numbering& numbering, NoteReferences& references,
                Notes* notes)
        : styles_(styles), numbering_(numbering), references_(references), notes_(notes) {}

    // Whatever lies inside a skipped element stops here, its runs and paragraphs included, so a
    // text box held by a run can't reset that run or close the paragraph around it.
    void element(Kind kind, const XmlReader& reader) {
        const std::string_view name = reader.local_name();
        // Text boxes, tracked deletions and the old place of moved text are left out whole, and
        // so is the former formatting that tracked changes record.
        if (name == "txbxContent" || name == "del" || name == "moveFrom") {
            // Only a Start is counted, because an event that is neither Start nor End has no End
            // to undo it: a self-closing `del` in a paragraph mark's properties must not hide the
            // text after it.
            if (kind == Kind::Start) ++skip_depth_;
            if (kind == Kind::End) skip_depth_ = std::max(0, skip_depth_ - 1);
            return;
        }
        if (skip_depth_ > 0) return;
        if (name == "pPrChange" || name == "rPrChange") {
            if (kind == Kind::Start) ++change_depth_;
            if (kind == Kind::End) change_depth_ = std::max(0, change_depth_ - 1);
            return;
        }
        if (change_depth_ > 0) return;
        if (kind == Kind::End)
            end_tag(name);
        else
            open_tag(kind, name, reader);
    }

    // Character data outside a `t` element, such as white space between elements, is dropped.
    void text(std::string_view text) {
        if (!in_text_) return;
        if (run_.symbol_font)
            push_text(import::symbol_font_text(*run_.symbol_font, text), run_.marks);
        else
            push_text(text, run_.marks);
    }

    // Runs once, after the last event. In a notes part each note's blocks have already been moved
    // to `notes_` by then.
    std::vector<import::Block> finish() && {
        number_list_items(blocks_);
        return std::move(blocks_);
    }

private:
    // Where text goes: the table row being read, else the open paragraph.
    ParagraphBuilder* target() {
        if (row_) return &*row_;
        return paragraph_ ? &*paragraph_ : nullptr;
    }

    void push_text(std::string_view text, std::span<const Mark> marks) {
        ParagraphBuilder* into = target();
        if (!into) return;
        // The space between two paragraphs of a cell waits until more text comes: "x", an empty
        // paragraph and "y" give "x y", and an empty paragraph at the cell's end adds nothing.
        if (row_ && paragraph_gap_) {
            constexpr std::string_view space = " ";
            into->push_text(space, {});
        }
        paragraph_gap_ = false;
        if (row_) cell_has_text_ = row_has_text_ = true;
        into->push_text(text, marks);
    }

    void open_tag(Kind kind, std::string_view name, const XmlReader& reader) {
        const bool start = kind == Kind::Start;
        if (name == "tbl" && start) {
            ++table_depth_;
        } else if (name == "tr" && start) {
            // A table in a cell joins the cell's row: its first cell follows the cell's text.
            if (row_) nested_row_start_ = true;
            // Only the outermost row opens a builder; the cells of nested rows go on filling it.
            if (!row_) {
                row_.emplace();
                cells_ = 0;
                row_has_text_ = false;
            }
        } else if (name == "tc" && start) {
            // A row is one block with its cells parted by tabs, as HTML and Markdown rows are.
            if (row_ && cells_++ > 0 && !std::exchange(nested_row_start_, false)) {
                // Pushed straight to the row, so a tab doesn't count as text of the row. Cells
                // "a", "" and "c" give "a\t\tc".
                constexpr std::string_view tab = "\t";
                row_->push_text(tab, {});
            }
            cell_has_text_ = false;
            paragraph_gap_ = false;
        } else if (name == "p" && start) {
            // No paragraph opens inside a row, so the style and numbering of a cell's paragraphs
            // are passed over.
            if (!row_) paragraph_.emplace();
        } else if (name == "r" && start) {
            ++run_depth_;
            run_ = {};
        } else if (name == "rPr" && run_depth_ > 0) {
            // An `rPr` outside a run formats the paragraph mark and is ignored. A self-closing one
            // has to leave this false, because no end tag would follow to clear it.
            in_run_properties_ = start;
        } else if (name == "rStyle" && in_run_properties_) {
            run_.style_id = reader.attribute("val");
        } else if (name == "rFonts" && in_run_properties_) {
            run_.symbol_font = import::symbol_font(reader.attribute("ascii").value_or(""));
        } else if (in_run_properties_) {
            run_property(run_.flags, reader);
        } else if (name == "t") {
            in_text_ = start;
        } else if (run_depth_ > 0) {
            // The run matters for `tab`: among paragraph properties the same name defines a tab
            // stop, which is not text.
            run_content(name, reader);
        } else if (paragraph_) {
            if (name == "pStyle")
                paragraph_->style_id = reader.attribute("val");
            else if (name == "numId")
                paragraph_->numbering_id = reader.attribute("val");
            else if (name == "ilvl")
                paragraph_->level = attribute_level(reader, "val");
        }
        if (notes_ && (name == "footnote" || name == "endnote") && start) {
            // Drops what a note without an id left behind, since `end_tag` files only notes whose
            // id is known.
            blocks_.clear();
            note_ = reader.attribute("id");
        }
    }

    // What a run holds besides its text elements.
    void run_content(std::string_view name, const XmlReader& reader) {
        if (name == "tab") {
            push_text("\t", run_.marks);
        } else if (name == "br" || name == "cr") {
            // The break's type isn't looked at, so a page break ends the line too.
            if (ParagraphBuilder* into = target()) into->push_line();
        } else if (name == "noBreakHyphen") {
            push_text("\u2011", run_.marks);
        } else if (name == "softHyphen") {
            push_text("\u00AD", run_.marks);
        } else if (name == "sym") {
            // The symbol names its own font, so the run's `symbol_font` plays no part here.
            const auto c = symbol_char(reader.attribute("font").value_or(""),
                                       reader.attribute("char").value_or(""));
            if (c) {
                std::string utf8;
                append_utf8(utf8, *c);
                push_text(utf8, run_.marks);
            }
        } else if (name == "footnoteReference" || name == "endnoteReference") {
            // The note's text is gathered at the end under this label.
            if (const auto id = reader.attribute("id"))
                push_text(note_label(references_.number(name.starts_with("foot"), *id)), {});
        } else if (name == "footnoteRef" || name == "endnoteRef") {
            // The note's own mark at its start.
            if (note_) {
                // Looks the number up without giving one out, so a note that nothing refers to
                // gets no label and uses up no number.
                if (const auto number = references_.find(name.starts_with("foot"), *note_))
                    push_text(note_label(*number), {});
            }
        }
    }

    void end_tag(std::string_view name) {
        if (name == "rPr" && in_run_properties_) {
            // Flags set on the run win over its character style: a bold style with a direct `b` of
            // "0" gives no strong mark.
            const RunFlags style_flags =
                run_.style_id ? run_style_flags(styles_, *run_.style_id) : RunFlags{};
            run_.marks = flags_to_marks(overlay_flags(run_.flags, style_flags));
            in_run_properties_ = false;
        } else if (name == "t") {
            in_text_ = false;
        } else if (name == "r") {
            run_depth_ = std::max(0, run_depth_ - 1);
            run_ = {};
        } else if (name == "p") {
            if (row_) {
                paragraph_gap_ = cell_has_text_;
            } else if (paragraph_) {
                if (auto block = finish_paragraph(std::move(*paragraph_), styles_, numbering_))
                    blocks_.push_back(std::move(*block));
                paragraph_.reset();
            }
        } else if (name == "tr" && table_depth_ <= 1 && row_) {
            // The end of a nested row doesn't get here, as the table depth is then above 1. A row
            // with nothing but tabs or line breaks makes no block.
            if (row_has_text_) {
                if (auto block = finish_paragraph(std::move(*row_), styles_, numbering_))
                    blocks_.push_back(std::move(*block));
            }
            row_.reset();
        } else if (name == "tbl") {
            table_depth_ = std::max(0, table_depth_ - 1);
        } else if (notes_ && (name == "footnote" || name == "endnote") && note_) {
            (*notes_)[*note_] = std::exchange(blocks_, {});
            note_.reset();
        }
    }

    const StyleTable& styles_;
    const Numbering& numbering_;
    NoteReferences& references_;
    // Set while a notes part is read.
    Notes* notes_;
    // The id of the note being read; stays empty throughout the document part.
    std::optional<std::string> note_;
    int skip_depth_ = 0;
    int change_depth_ = 0;
    int run_depth_ = 0;
    int table_depth_ = 0;
    bool in_run_properties_ = false;
    bool in_text_ = false;
    RunState run_;
    std::optional<ParagraphBuilder> paragraph_;
    // The outermost table row being read, its cells so far, whether a table in a cell has just
    // started a row, whether the row and the current cell have text, and whether the cell has
    // ended a paragraph since.
    std::optional<ParagraphBuilder> row_;
    // Counts the cells of nested tables as well, so it serves only to tell the row's very first
    // cell from later ones.
    uint64_t cells_ = 0;
    bool nested_row_start_ = false;
    bool row_has_text_ = false;
    bool cell_has_text_ = false;
    bool paragraph_gap_ = false;
    std::vector<import::Block> blocks_;
};

std::expected<std::vector<import::Block>, std::string> read_part(
    std::string_view text, std::string_view entry, const StyleTable& styles,
    const Numbering& numbering, NoteReferences& references, Notes* notes) {
    PartReading reading(styles, numbering, references, notes);
    XmlReader reader(text);
    while (const auto kind = reader.next()) {
        // Text is filtered by `in_text_` instead of by namespace. Elements need the namespace
        // check because other vocabularies reuse the local names: math has a `t` of its own.
        if (*kind == Kind::Text)
            reading.text(reader.text());
        else if (reader.in_main_namespace())
            reading.element(*kind, reader);
    }
    // The loop also stops at broken XML, so this has to be asked before the blocks are handed out.
    if (!reader.ok()) return std::unexpected(broken_xml(entry));
    return std::move(reading).finish();
}

}  // namespace

// A repeated reference keeps its first number, and the kind is part of the key: footnote "2",
// endnote "2" and footnote "2" again give 1, 2 and 1. Note number n stands at `order_[n - 1]`.
uint32_t NoteReferences::number(bool footnote, const std::string& id) {
    const auto [at, added] =
        numbers_.try_emplace({footnote, id}, static_cast<uint32_t>(order_.size() + 1));
    if (added) order_.push_back({footnote, id});
    return at->second;
}

std::optional<uint32_t> NoteReferences::find(bool footnote, const std::string& id) const {
    const auto at = numbers_.find({footnote, id});
    if (at == numbers_.end()) return std::nullopt;
    return at->second;
}

std::expected<std::vector<import::Block>, std::string> read_document(std::string_view text,
                                                                     const StyleTable& styles,
                                                                     const Numbering& numbering,
                                                                     NoteReferences& references) {
    return read_part(text, "word/document.xml", styles, numbering, references, nullptr);
}

std::expected<Notes, std::string> read_notes(std::string_view text, std::string_view entry,
                                             const StyleTable& styles, const Numbering& numbering,
                                             NoteReferences& references) {
    Notes notes;
    // The notes were filed one by one as they ended, so `rest` matters only for its error, which
    // also discards the notes gathered so far.
    const auto rest = read_part(text, entry, styles, numbering, references, &notes);
    if (!rest) return std::unexpected(rest.error());
    return notes;
}

}  // namespace penloft::core::docx
