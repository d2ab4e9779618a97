/*
 * Builds the updater's part of the band from a notice and carries out a click on its restart
 * button. The notice's kind picks the content of one common holder: plain text, a button, or text
 * with a dismiss icon. The handlers capture nothing and act on the App passed at the click, so the
 * notice may be gone by then.
 */
#include "penloft/app/shell/status_bar/update_notice.h"

#include "penloft/app/shell/closing.h"
#include "penloft/app/shell/restarting.h"
#include "penloft/app/telemetry/counting.h"
#include "ui/element/div.h"
#include "ui/element/text.h"
#include "ui/kit/button.h"

namespace penloft::app::shell::status_bar {

void restart_clicked(ui::App& app) {
    // When the updater turns the click down, nothing is counted, the restart mark is not set and
    // no window is asked to close.
    if (!updates::restart_clicked(app)) return;
    telemetry::count_event(app, telemetry::TelemetryEvent::UpdateRestarted);
    // Set before the quit is queued, so that the mark is already in place when continue_quitting
    // runs. That call is deferred rather than made inside the click's own handling.
    app.set_global(menus::Restarting{});
    app.defer([](ui::App& later) { continue_quitting(later); });
}

std::optional<ui::AnyElement> update_notice_element(
    const std::optional<updates::UpdateNotice>& notice) {
    if (!notice) return std::nullopt;
    auto holder = ui::div().id("update-notice").flex_shrink(0);
    // There is no default case: a new kind needs its own branch, or the holder comes back without
    // a child.
    switch (notice->kind) {
    case updates::NoticeKind::Text:
        std::move(holder).child(ui::AnyElement(ui::text(notice->text)));
        break;
    case updates::NoticeKind::Restart:
        // The unqualified restart_clicked in the handler is the function above, not the one in
        // updates, so a click also counts the event and starts the quit.
        std::move(holder).child(ui::AnyElement(
            ui::Button("update-restart-button")
                .label(notice->text)
                .variant(ui::ButtonVariant::ghost)
                .size(ui::ButtonSize::small)
                .on_click([](ui::Window&, ui::App& app) { restart_clicked(app); })));
        break;
    case updates::NoticeKind::Dismissable:
        std::move(holder).child(ui::AnyElement(
            ui::div()
                .flex_row()
                .items_center()
                .gap(ui::Rems{0.25F})
                .child(ui::AnyElement(ui::text(notice->text)))
                .child(ui::AnyElement(
                    ui::div().id("update-dismiss").child(ui::AnyElement(
                        ui::icon_button("update-dismiss-button", ui::IconName::X)
                            .size(ui::ButtonSize::small)
                            .accessible_name("Dismiss")
                            .on_click([](ui::Window&, ui::App& app) {
                                updates::dismiss_clicked(app);
                            })))))));
        break;
    }
    return ui::AnyElement(std::move(holder));
}

}  // namespace penloft::app::shell::status_bar
