/*
 * Turns a document into a fixed list of plain text lines once, at construction, and draws that
 * list on each render. The document itself is not kept, so the preview needs nothing from it
 * afterwards and does not follow later edits. A notice, when given, is drawn above the text in the
 * danger colour.
 */
#include "penloft/app/startup/document_preview.h"

#include "penloft/app/startup/typefaces.h"
#include "penloft/core/export/export.h"
#include "ui/core/app.h"
#include "ui/element/div.h"
#include "ui/element/text.h"
#include "ui/kit/theme.h"
#include "ui/window/window.h"

namespace penloft::app::startup {
namespace {

// More than a tall window holds; the rest is not drawn.
constexpr size_t kShownParagraphs = 120;

// Goes through the plain text export, so the lines carry no formatting. A failed export gives an
// empty list, and the preview then shows no text.
std::vector<std::string> first_paragraphs(const shared::document::OpenDocument& document) {
    const auto& stored = document.stored().document;
    auto text = core::export_::export_(core::export_::Format::PlainText, stored.root,
                                       stored.configuration, stored);
    std::vector<std::string> paragraphs;
    if (!text) return paragraphs;
    std::string_view rest(reinterpret_cast<const char*>(text->data()), text->size());
    // Blank lines are dropped and do not count towards the limit: "a\n\nb" gives "a" and "b". The
    // lines are copied out because the view ends with the exported text.
    while (!rest.empty() && paragraphs.size() < kShownParagraphs) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty()) paragraphs.emplace_back(line);
        // The last line has no newline after it. Without this break, end + 1 would wrap to 0 and
        // the same line would be added until the limit was reached.
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return paragraphs;
}

}  // namespace

DocumentPreview::DocumentPreview(const shared::document::OpenDocument& document,
                                 std::optional<std::string> notice)
    : paragraphs_(first_paragraphs(document)), notice_(std::move(notice)) {}

ui::AnyElement DocumentPreview::render(ui::Window&, ui::Context<DocumentPreview>& cx) {
    const ui::Theme& theme = ui::theme(cx.app());
    const auto* face = cx.app().try_global<ComposerFace>();
    ui::Div page = ui::div()
                       .id("document-preview")
                       .size_full()
                       .flex_col()
                       .overflow_hidden()
                       .bg(theme.colors.background)
                       .text_color(theme.colors.foreground)
                       .padding(ui::padding_xy(48, 96))
                       .gap(ui::px(14));
    // The composer's face is a global that may not be set yet; the text then keeps the inherited
    // font and sizes.
    if (face) {
        std::move(page).font_family(face->family).text_size(ui::px(face->text_size)).line_height(ui::px(face->line_height));
    }
    if (notice_) {
        std::move(page).child(ui::div().text_color(theme.colors.danger).child(ui::text(*notice_)));
    }
    for (const auto& paragraph : paragraphs_) std::move(page).child(ui::text(paragraph));
    return ui::AnyElement(std::move(page));
}

}  // namespace penloft::app::startup
