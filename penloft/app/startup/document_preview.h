// What the first window shows of its document until the document window takes it over: the
// document's text, read only, in the composer's face. Main thread only.
#pragma once

#include <string>
#include <vector>

#include "penloft/shared/document/open_document.h"
#include "ui/element/element.h"

namespace ui {
class Window;
template <class T>
class Context;
}  // namespace ui

namespace penloft::app::startup {

class DocumentPreview {
public:
    explicit DocumentPreview(const shared::document::OpenDocument& document,
                             std::optional<std::string> notice);

    ui::AnyElement render(ui::Window& window, ui::Context<DocumentPreview>& cx);

    const std::vector<std::string>& paragraphs() const { return paragraphs_; }

private:
    std::vector<std::string> paragraphs_;
    std::optional<std::string> notice_;
};

}  // namespace penloft::app::startup
