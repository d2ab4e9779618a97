// An outline pane beside its document view on the headless platform, over a small document
// whose nodes have plain numbers as ids, with the pane's notices recorded.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "penloft/app/outline/outline.h"
#include "penloft/core/plain_text/text_of_nodes.h"
#include "tests/core/doc_builders.h"
#include "tests/ui/element/element_fixture.h"
#include "ui/kit/init.h"
#include "ui/window/window.h"

namespace penloft::app::outline::testing {

using namespace core::test;

// Two headings with a nested one; a paragraph holding a choice point of two takes; a list of
// three items with one nested item; a heading with nothing under it.
inline core::Document sample_document() {
    return document(seq(1, {section(2, 1), text(3, "Arrival"),                        //
                            para(4), text(5, "We came by night."),                    //
                            section(6, 2), text(7, "The harbour"),                    //
                            para(8), text(9, "Boats "),                               //
                            alt(10, {text(11, "rocked"), text(12, "swayed")}),        //
                            item(13, false, 1), text(14, "rope"),                     //
                            item(15, false, 2), text(16, "knots"),                    //
                            item(17, false, 1), text(18, "nets"),                     //
                            section(19, 1), text(20, "Departure")}));
}

// The runs of text the last frame painted that begin with `start` (the headless text system
// draws each character as a glyph numbered by its code).
inline std::vector<std::string> painted_starting(const ui::Window& window, std::string_view start) {
    std::vector<std::string> found;
    for (const auto& primitive : window.scene().primitives) {
        const auto* run = std::get_if<ui::GlyphRun>(&primitive);
        if (!run) continue;
        std::string text;
        for (const auto& glyph : run->glyphs) text += glyph.glyph < 128 ? char(glyph.glyph) : '?';
        if (text.starts_with(start)) found.push_back(text);
    }
    return found;
}

inline std::string row_id(const char* prefix, uint64_t n) { return prefix + id(n).to_string(); }

class OutlineTest : public ui::testing::ElementTest {
protected:
    using DocumentView = canvas::document::DocumentView;

    OutlineTest() { ui::init(app()); }
    ~OutlineTest() override {
        subscription_.reset();
        pane_.reset();
        view_.reset();
    }

    void open(const core::Document& document) {
        view_ = app().new_entity<DocumentView>([&](ui::Context<DocumentView>& cx) {
            return DocumentView(core::Session::from_document(document),
                                canvas::ElementStyle(), cx);
        });
        pane_ = Outline::create(*view_, document, app());
        subscription_ = app().subscribe<OutlineEvent>(
            *pane_, [this](const auto&, const OutlineEvent& event, ui::App&) {
                if (const auto* notice = std::get_if<OutlineNotice>(&event)) {
                    notices.push_back(notice->text);
                }
            });
        draw([this](ui::Window&, ui::App&) { return ui::AnyElement(*pane_); });
    }

    const Outline& pane() { return pane_->read(app()); }
    template <class F>
    void act(F f) {
        pane_->update(app(), [&](Outline& pane, ui::Context<Outline>& cx) { f(pane, cx); });
        window().draw();
    }
    template <class F>
    void act_in_view(F f) {
        view_->update(app(), [&](DocumentView& view, ui::Context<DocumentView>& cx) { f(view, cx); });
        window().draw();
    }
    std::string document_text() {
        const auto& document = view_->read(app()).session().document();
        return core::text_of_nodes(document.root, document.configuration).value();
    }
    std::vector<std::string> shown_ids() {
        std::vector<std::string> ids;
        for (const auto& [id, label] : pane().tree_row_ids(app())) ids.push_back(id);
        return ids;
    }
    std::optional<size_t> selected() { return pane().tree().read(app()).selected_index(); }

    std::vector<std::string> notices;
    std::optional<ui::Entity<DocumentView>> view_;
    std::optional<ui::Entity<Outline>> pane_;

private:
    std::optional<ui::Subscription> subscription_;
};

}  // namespace penloft::app::outline::testing
