// A document view over a session of a given document, in a headless window of 10-px characters
// that it fills; frames are drawn on demand, so the view's operations meet a laid-out document.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "penloft/canvas/document/document_view.h"
#include "penloft/shared/fixture/nodes.h"
#include "tests/ui/element/element_fixture.h"

namespace penloft::canvas::testing {

class ViewTest : public ui::testing::ElementTest {
protected:
    using DocumentView = document::DocumentView;

    ~ViewTest() override { view_.reset(); }

    // A view over `document`, shown in the window.
    void open(const core::Document& document, ElementStyle style = ElementStyle()) {
        view_ = app().new_entity<DocumentView>([&](ui::Context<DocumentView>& cx) {
            return DocumentView(core::Session::from_document(document), std::move(style), cx);
        });
    }
    void open_paragraphs(const std::vector<std::string>& paragraphs) {
        open(shared::fixture::document_from_paragraphs(paragraphs));
    }

    const DocumentView& view() { return view_->read(app()); }
    // Runs `f(DocumentView&, Context&, Window&)` as an update of the view.
    template <class F>
    decltype(auto) with_view(F f) {
        return view_->update(app(), [&](DocumentView& view, ui::Context<DocumentView>& cx) {
            return f(view, cx, window());
        });
    }
    void frame() { window().draw(); }
    std::string text() { return view().shown()->text; }
    uint64_t caret() { return view().caret_offset(); }

    std::optional<ui::Entity<DocumentView>> view_;
};

}  // namespace penloft::canvas::testing
