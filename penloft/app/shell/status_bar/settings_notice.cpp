/*
 * Turns a settings problem into one row: a warning icon, the sentence and a button that opens the
 * settings file. Without a problem it gives no element. The button's handler captures nothing and
 * works from the App it is handed at the click, so neither the theme nor the sentence has to
 * outlive the call for its sake.
 */
#include "penloft/app/shell/status_bar/settings_notice.h"

#include <utility>

#include "penloft/app/settings/store.h"
#include "ui/element/div.h"
#include "ui/element/svg.h"
#include "ui/element/text.h"
#include "ui/kit/button.h"
#include "ui/kit/icons.h"

namespace penloft::app::shell::status_bar {

std::optional<ui::AnyElement> settings_notice_element(std::optional<std::string> problem,
                                                      const ui::Theme& theme) {
    // Only an absent problem stops here; the text itself is not looked at. The check also guards
    // the dereference below.
    if (!problem) return std::nullopt;
    // A flex item does not normally shrink below its content. The zero minimum width on both the
    // row and the sentence's box lets a long sentence be clipped on its single line instead of
    // forcing the row wider.
    return ui::AnyElement(
        ui::div()
            .id("settings-problem-notice")
            .flex_row()
            .items_center()
            .min_w(ui::Pixels{0})
            .gap(ui::Rems{0.25F})
            .child(ui::AnyElement(ui::icon(ui::IconName::TriangleAlert)
                                      .color(theme.colors.warning)
                                      .size(ui::Pixels{14})))
            .child(ui::AnyElement(ui::div()
                                      .min_w(ui::Pixels{0})
                                      .overflow_hidden()
                                      .whitespace_nowrap()
                                      .child(ui::text(std::move(*problem)))))
            .child(ui::AnyElement(
                ui::Button("settings-problem-open-file")
                    .label("Open Settings File")
                    .variant(ui::ButtonVariant::ghost)
                    .size(ui::ButtonSize::small)
                    .on_click([](ui::Window&, ui::App& app) { settings::open_settings_file(app); }))));
}

}  // namespace penloft::app::shell::status_bar
