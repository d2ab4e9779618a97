/*
 * Turns the measured take panels into header rows in two steps. stack_headers keeps the panels
 * that have something to show and moves their label rows into the stack's own coordinates;
 * header_rows then builds a div for each, with the label first and the button after it. No state
 * is kept between calls: which takes get a button comes from the caller, and a click goes back
 * through the callback it passed.
 */
#include "penloft/canvas/document/stack_headers.h"

#include <algorithm>

#include "ui/element/div.h"
#include "ui/element/text.h"
#include "ui/kit/button.h"

namespace penloft::canvas::document {

std::vector<StackHeader> stack_headers(const StackGeometry& stack,
                                       std::span<const core::Ulid> selectable) {
    std::vector<StackHeader> headers;
    for (const PanelGeometry& panel : stack.panels) {
        // The label and the button are independent, so an unlabelled panel still gets a row while
        // its take is selectable.
        const bool select = std::ranges::find(selectable, panel.take_id) != selectable.end();
        if (!panel.label && !select) continue;
        // A label row whose top is at 140 in a stack whose origin is at 100 gets y 40.
        headers.push_back({panel.take_id,
                           {panel.label_row.left() - stack.origin.x,
                            panel.label_row.top() - stack.origin.y},
                           panel.label_row.size.height, panel.label, select});
    }
    return headers;
}

std::string select_button_id(const core::Ulid& take) {
    return "stack-select-" + take.to_string();
}

std::vector<ui::AnyElement> header_rows(
    std::span<const StackHeader> headers, const Palette& palette,
    const std::function<void(const core::Ulid& take, ui::Window&, ui::App&)>& select) {
    const ui::Hsla label_colour = tint(palette.ink, palette.label_alpha);
    std::vector<ui::AnyElement> rows;
    for (const StackHeader& header : headers) {
        auto row = ui::div()
                       .absolute(ui::px(header.position.y), ui::px(header.position.x))
                       .h(ui::px(header.height))
                       .flex_row()
                       .items_center()
                       .gap(ui::px(8));
        if (header.label)
            std::move(row).child(ui::AnyElement(ui::div()
                                                    .text_size(ui::px(11))
                                                    .text_color(label_colour)
                                                    .child(ui::AnyElement(ui::text(*header.label)))));
        if (header.select)
            std::move(row).child(ui::AnyElement(
                ui::Button(ui::ElementId(select_button_id(header.take)))
                    .label("Select")
                    .size(ui::ButtonSize::small)
                    .variant(ui::ButtonVariant::secondary)
                    .on_click([select, take = header.take](ui::Window& window, ui::App& app) {
                        select(take, window, app);
                    })));
        rows.push_back(ui::AnyElement(std::move(row)));
    }
    return rows;
}

}  // namespace penloft::canvas::document
