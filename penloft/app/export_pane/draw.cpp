// The Export All pane's render: header, Select All, the list, format, destination and footer.
#include <utility>
#include <vector>

#include "penloft/app/export_pane/export_pane.h"
#include "penloft/app/export_pane/list_view.h"
#include "penloft/core/storage/file_name.h"
#include "penloft/shared/export/destination.h"
#include "ui/element/svg.h"
#include "ui/element/text.h"
#include "ui/input/key_context.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"
#include "ui/kit/progress_bar.h"
#include "ui/kit/select.h"
#include "ui/kit/theme.h"
#include "ui/kit/tooltip.h"

namespace penloft::app::export_pane {

namespace {

// The limit given to display_destination; the tooltip carries the same path without it.
constexpr size_t kDestinationRoom = 38;

// Runs `f(ExportPane&, Context&)` on the pane from a button.
template <class F>
ui::Button::ClickHandler on_button(ui::WeakEntity<ExportPane> pane, F f) {
    // The handler holds a weak handle, so a button does not keep the pane alive. The result of
    // update is dropped, so a click that cannot reach the pane passes without notice.
    return [pane = std::move(pane), f = std::move(f)](ui::Window&, ui::App& app) {
        (void)pane.update(app, f);
    };
}

ui::AnyElement label(std::string text, ui::Hsla color) {
    return ui::AnyElement(
        ui::div().text_size(ui::Pixels{12}).text_color(color).child(ui::AnyElement(ui::text(std::move(text)))));
}

// While a run goes the choice shows faded and takes no click.
ui::Div select_frame(bool idle) {
    if (idle) return ui::div();
    return ui::div().opacity(0.5F).occlude();
}

// Shows where the export will go with the last part of the path standing out: what comes before it
// is muted, while the name takes the foreground colour that render sets on the whole pane.
ui::AnyElement destination_display(const ExportPane& pane, const ui::Theme& theme) {
    const std::string full = shared::export_::home_relative(pane.destination(), pane.home());
    const std::string shown = shared::export_::display_destination(full, kDestinationRoom);
    const std::string last = core::storage::path_file_name(pane.destination());
    std::string lead = shown;
    std::string tail;
    // For "~/Texts/Draft" and the name "Draft", the lead becomes "~/Texts/" and the tail "Draft".
    // If the displayed text does not end in the whole name, all of it stays in the muted lead and
    // the tail is empty.
    if (shown.ends_with(last)) {
        lead = shown.substr(0, shown.size() - last.size());
        tail = last;
    }
    const float alpha = theme.is_dark() ? 0.65F : 0.75F;
    return ui::AnyElement(
        ui::div()
            .id("export-destination")
            .flex_row()
            .items_center()
            .gap(ui::Pixels{4})
            .whitespace_nowrap()
            .overflow_hidden()
            .tooltip(ui::tooltip(full))
            .child(ui::AnyElement(ui::icon(ui::IconName::Folder).color(theme.colors.muted_foreground.opacity(alpha))))
            .child(ui::AnyElement(ui::div().text_color(theme.colors.muted_foreground).child(ui::AnyElement(ui::text(lead)))))
            .child(ui::AnyElement(ui::div().child(ui::AnyElement(ui::text(tail))))));
}

// Idle, the footer is the Export button; during a run it is Cancel, with the progress above it
// once progress_shown is set.
ui::AnyElement footer(const ExportPane& pane, const ui::WeakEntity<ExportPane>& self) {
    const auto& running = pane.running();
    // Export is disabled while there is no file count, which is how recount leaves it when it gets
    // no shape for the document. The label is then plain "Export".
    if (!running) {
        return ui::AnyElement(ui::Button("export-files")
                                  .label(export_button_label(pane.file_count()))
                                  .variant(ui::ButtonVariant::primary)
                                  .full_width()
                                  .disabled(!pane.file_count())
                                  .on_click(on_button(self, [](ExportPane& p, auto& pcx) {
                                      // export_clicked tests the run and the count again, since
                                      // either may have changed after this button was drawn.
                                      p.export_clicked(pcx);
                                  })));
    }
    auto column = ui::div().flex_col().gap(ui::Pixels{6});
    // The result of the child calls is dropped, so this relies on them adding to column itself,
    // which then takes the Cancel button too. files_done becomes an mpz_class by way of its
    // decimal text, which carries all 64 bits even where unsigned long has 32.
    if (running->progress_shown) {
        (void)std::move(column)
                     .child(ui::AnyElement(ui::div().id("export-progress").child(ui::AnyElement(
                         ui::ProgressBar(progress_percent(running->files_done, running->files_total))))))
                     .child(ui::AnyElement(ui::div().text_size(ui::Pixels{12}).child(ui::AnyElement(ui::text(
                         shared::export_::group_digits(mpz_class(std::to_string(running->files_done))) +
                         " of " + shared::export_::group_digits(running->files_total))))));
    }
    // Disabled once a cancel is asked for. The click only sets a flag, so this footer stays until
    // the run is cleared.
    return ui::AnyElement(std::move(column).child(ui::AnyElement(
        ui::Button("export-cancel")
            .label("Cancel")
            .full_width()
            .disabled(running->cancel_requested)
            .on_click(on_button(self, [](ExportPane& p, auto& pcx) { p.cancel_clicked(pcx); })))));
}

}  // namespace

// Builds the whole pane afresh from the model, the run and the destination. The handlers change
// that state through the pane's methods, which call notify, so nothing drawn here has to be
// updated in place.
ui::AnyElement ExportPane::render(ui::Window& window, ui::Context<ExportPane>& cx) {
    const ui::Theme& theme = ui::theme(cx.app());
    const auto self = cx.weak_entity();
    // Read once, so that the header, Select All, the format and the Choose button agree on whether
    // a run is going.
    const bool idle = !running_;
    const ui::Hsla muted = theme.colors.muted_foreground;

    // One button serves two purposes: close_clicked asks to hide the pane when idle and requests a
    // cancel during a run, so its name and tooltip have to follow the same state.
    auto header = ui::div()
                      .flex_row()
                      .items_center()
                      .justify(ui::JustifyContent::SpaceBetween)
                      .child(ui::AnyElement(ui::div().font_weight(600).child(
                          ui::AnyElement(ui::text("Export All")))))
                      .child(ui::AnyElement(
                          ui::icon_button("export-close", ui::IconName::X)
                              .accessible_name(idle ? "Hide Export All" : "Cancel")
                              .tooltip(ui::tooltip(idle ? "Hide Export All" : "Cancel"))
                              .on_click(on_button(self, [](ExportPane& p, auto& pcx) { p.close_clicked(pcx); }))));

    // Disabled under the same conditions that make select_all return early, so the two need to be
    // changed together.
    auto select_all_button =
        ui::Button("export-select-all")
            .label("Select All")
            .size(ui::ButtonSize::small)
            .disabled(model_.unchecked().empty() || !idle)
            .on_click(on_button(self, [](ExportPane& p, auto& pcx) { p.select_all(pcx); }));

    // No handler is attached: the choice lives in format_choice_, and chosen_format reads it from
    // there when asked.
    auto format = ui::div()
                      .flex_col()
                      .gap(ui::Pixels{4})
                      .child(label("Format", muted))
                      .child(ui::AnyElement(
                          select_frame(idle).child(
                              ui::AnyElement(ui::Select(ui::ElementId("export-format"), format_choice_)))));

    // The path is read from the pane at each drawing, so a newly chosen folder shows as soon as
    // set_base_folder has notified.
    auto destination =
        ui::div()
            .flex_col()
            .gap(ui::Pixels{4})
            .child(ui::AnyElement(
                ui::div()
                    .flex_row()
                    .items_center()
                    .justify(ui::JustifyContent::SpaceBetween)
                    .child(label("Destination", muted))
                    .child(ui::AnyElement(
                        ui::Button("export-choose")
                            .label("Choose…")
                            .size(ui::ButtonSize::small)
                            .disabled(!idle)
                            .on_click(on_button(self, [](ExportPane& p, auto& pcx) { p.choose_clicked(pcx); }))))))
            .child(destination_display(*this, theme));

    // flex_shrink(0) keeps the format, destination and footer at their full height when the pane
    // is short, so that they are not squeezed to make room for the list.
    return ui::AnyElement(
        ui::div()
            .id("export-pane")
            .key_context(ui::KeyContext("ExportAllPane"))
            .track_focus(pane_focus_)
            .flex_col()
            .size_full()
            .gap(ui::Pixels{8})
            .p(ui::Pixels{10})
            .bg(theme.colors.background)
            .text_color(theme.colors.foreground)
            .text_size(ui::Pixels{13})
            .child(ui::AnyElement(std::move(header)))
            .child(ui::AnyElement(std::move(select_all_button)))
            .child(render_list(*this, window, cx))
            .child(ui::AnyElement(ui::div()
                                      .flex_col()
                                      .flex_shrink(0)
                                      .gap(ui::Pixels{10})
                                      .child(ui::AnyElement(std::move(format)))
                                      .child(ui::AnyElement(std::move(destination)))
                                      .child(footer(*this, self)))));
}

}  // namespace penloft::app::export_pane
