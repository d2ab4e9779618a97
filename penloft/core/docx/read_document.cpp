#include <algorithm>

#include "penloft/core/docx/paragraph.h"
#include "penloft/core/docx/read.h"
#include "penloft/core/docx/xml_reader.h"

namespace penloft::core::docx {
namespace {

using Kind = XmlReader::Kind;

struct RunState {
    std::optional<std::string> style_id;
    RunFlags flags;
    std::vector<Mark> marks;
};

// One pass over the document part's events; only elements of the main namespace count.
class DocumentReading {
public:
    DocumentReading(const StyleTable& styles, const Numbering& numbering)
        : styles_(styles), numbering_(numbering) {}

    void element(Kind kind, const XmlReader& reader) {
        const std::string_view name = reader.local_name();
        // Text boxes and tracked deletions are left out whole, and so is the former formatting
        // that tracked changes record.
        if (name == "txbxContent" || name == "del") {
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

    void text(std::string_view text) {
        if (in_text_ && paragraph_) paragraph_->push_text(text, run_.marks);
    }

    std::vector<import::Block> finish() && {
        number_list_items(blocks_);
        return std::move(blocks_);
    }

private:
    void open_tag(Kind kind, std::string_view name, const XmlReader& reader) {
        const bool start = kind == Kind::Start;
        if (name == "p" && start) {
            paragraph_.emplace();
        } else if (name == "r" && start) {
            ++run_depth_;
            run_ = {};
        } else if (name == "rPr" && run_depth_ > 0) {
            in_run_properties_ = start;
        } else if (name == "rStyle" && in_run_properties_) {
            run_.style_id = reader.attribute("val");
        } else if (in_run_properties_) {
            run_property(run_.flags, reader);
        } else if (name == "t") {
            in_text_ = start;
        } else if (name == "tab" && run_depth_ > 0 && paragraph_) {
            constexpr std::string_view tab = "\t";
            paragraph_->push_text(tab, run_.marks);
        } else if (name == "br" && run_depth_ > 0 && paragraph_) {
            paragraph_->push_line();
        } else if (run_depth_ == 0 && paragraph_) {
            if (name == "pStyle")
                paragraph_->style_id = reader.attribute("val");
            else if (name == "numId")
                paragraph_->numbering_id = reader.attribute("val");
            else if (name == "ilvl")
                paragraph_->level = attribute_level(reader, "val");
        }
    }

    void end_tag(std::string_view name) {
        if (name == "rPr" && in_run_properties_) {
            const RunFlags style_flags =
                run_.style_id ? run_style_flags(styles_, *run_.style_id) : RunFlags{};
            run_.marks = flags_to_marks(overlay_flags(run_.flags, style_flags));
            in_run_properties_ = false;
        } else if (name == "t") {
            in_text_ = false;
        } else if (name == "r") {
            run_depth_ = std::max(0, run_depth_ - 1);
            run_ = {};
        } else if (name == "p" && paragraph_) {
            if (auto block = finish_paragraph(std::move(*paragraph_), styles_, numbering_))
                blocks_.push_back(std::move(*block));
            paragraph_.reset();
        }
    }

    const StyleTable& styles_;
    const Numbering& numbering_;
    int skip_depth_ = 0;
    int change_depth_ = 0;
    int run_depth_ = 0;
    bool in_run_properties_ = false;
    bool in_text_ = false;
    RunState run_;
    std::optional<ParagraphBuilder> paragraph_;
    std::vector<import::Block> blocks_;
};

}  // namespace

std::expected<std::vector<import::Block>, std::string> read_document(std::string_view text,
                                                                     const StyleTable& styles,
                                                                     const Numbering& numbering) {
    DocumentReading reading(styles, numbering);
    XmlReader reader(text);
    while (const auto kind = reader.next()) {
        if (*kind == Kind::Text)
            reading.text(reader.text());
        else if (reader.in_main_namespace())
            reading.element(*kind, reader);
    }
    if (!reader.ok()) return std::unexpected(broken_xml("word/document.xml"));
    return std::move(reading).finish();
}

}  // namespace penloft::core::docx
