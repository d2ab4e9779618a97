// A document view over a session of a given document, the root of a headless window of 10-px
// characters; frames are drawn on demand, so that operations that read the layout meet a
// laid-out document. The view's events are recorded as they arrive.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "penloft/canvas/document/document_view.h"
#include "penloft/shared/fixture/nodes.h"
#include "tests/ui/element/element_fixture.h"
#include "ui/kit/init.h"
#include "ui/window/window.h"

namespace penloft::canvas::testing {

class ViewTest : public ui::testing::ElementTest {
protected:
    using DocumentView = document::DocumentView;
    using ViewEvent = document::ViewEvent;

    // The popup, the panel headers and the context menu come from the kit.
    ViewTest() { ui::init(app()); }
    ~ViewTest() override {
        subscriptions_.clear();
        view_.reset();
    }

    // A view over `document` as the window's root, with one frame drawn.
    void open(const core::Document& document, ElementStyle style = ElementStyle()) {
        open_session(core::Session::from_document(document), std::move(style));
    }
    void open_session(core::Session session, ElementStyle style = ElementStyle()) {
        view_ = app().new_entity<DocumentView>([&](ui::Context<DocumentView>& cx) {
            return DocumentView(std::move(session), std::move(style), cx);
        });
        window().set_root(*view_);
        subscriptions_.push_back(app().subscribe<ViewEvent>(
            *view_, [this](const auto&, const ViewEvent& event, ui::App&) { events.push_back(event); }));
        subscriptions_.push_back(app().subscribe<document::ViewChange>(
            *view_, [this](const auto&, const document::ViewChange& change, ui::App&) {
                changes.push_back(change);
            }));
        frame();
    }
    void open_paragraphs(const std::vector<std::string>& paragraphs) {
        open(shared::fixture::document_from_paragraphs(paragraphs));
    }

    const DocumentView& view() { return view_->read(app()); }
    // Runs `f(DocumentView&, Context&)` as an update of the view, then draws a frame.
    template <class F>
    void act(F f) {
        view_->update(app(), [&](DocumentView& view, ui::Context<DocumentView>& cx) { f(view, cx); });
        frame();
    }
    void frame() { window().draw(); }
    std::string text() { return view().shown()->text; }
    uint64_t caret() { return view().caret_offset(); }
    // The selection as (smaller, larger), none when nothing is selected.
    std::optional<std::pair<uint64_t, uint64_t>> selection() {
        const auto& selection = view().session().selection();
        if (!selection || selection->anchor == selection->head) return std::nullopt;
        return std::pair{std::min(selection->anchor, selection->head),
                         std::max(selection->anchor, selection->head)};
    }
    void place(uint64_t offset) {
        act([&](DocumentView& view, auto& cx) { view.move_caret_to(offset, true, false, false, cx); });
    }
    void clear_events() {
        events.clear();
        changes.clear();
    }

    std::vector<ViewEvent> events;
    std::vector<document::ViewChange> changes;
    std::optional<ui::Entity<DocumentView>> view_;

private:
    std::vector<ui::Subscription> subscriptions_;
};

}  // namespace penloft::canvas::testing
