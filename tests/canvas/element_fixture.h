// A document element in a scrolling box of a headless window with 10-px characters: the view's
// shared cells live here across frames, as the view keeps them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "penloft/canvas/document/element/document_element.h"
#include "tests/canvas/canvas_fixture.h"
#include "tests/ui/element/element_fixture.h"
#include "ui/element/div.h"

namespace penloft::canvas::testing {

class DocumentElementTest : public ui::testing::ElementTest {
protected:
    // The inputs of the next frames; the shared cells are this fixture's.
    DocumentElement inputs;

    DocumentElementTest() { inputs.shown = share(make_text({""})); }

    // Draws one frame of the element in a scrolling box filling the window.
    void frame() {
        draw([this](ui::Window&, ui::App&) {
            DocumentElement element = inputs;
            return ui::AnyElement(ui::div().size_full().flex_col().overflow_y_scroll().track_scroll(inputs.scroll).child(
                ui::AnyElement(std::move(element))));
        });
    }
    void scroll_to(float y) {
        inputs.scroll.set_offset({0, -y});
        frame();
    }
    const FrameGeometry& geometry() const { return *inputs.frame; }
    const ElementLayout& layout() const { return *inputs.layout; }
    ui::FakePlatformTextSystem& text_calls() { return platform_.fake_text_system(); }
};

inline std::vector<std::string> paragraphs(size_t count, const std::string& text = "word") {
    return std::vector<std::string>(count, text);
}

}  // namespace penloft::canvas::testing
