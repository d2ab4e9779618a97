// What the Select Takes from Code sheet draws: the prompt, the field, and under it what the
// field's text names, a finding small and muted, a problem a little larger in the text colour.
#include <utility>

#include "penloft/app/shell/select_from_code.h"
#include "ui/element/div.h"
#include "ui/element/text.h"
#include "ui/kit/input.h"
#include "ui/kit/theme.h"

namespace penloft::app::shell::select_from_code {

ui::AnyElement CodeSheet::render(ui::Window&, ui::Context<CodeSheet>& cx) {
    const ui::Theme& theme = ui::theme(cx.app());
    auto column = ui::div()
                      .flex_col()
                      .gap(ui::Rems{0.75f})
                      .child(ui::text(std::string(kPrompt)))
                      .child(ui::div().id("select-from-code-field").child(ui::Input(field_)));
    if (const auto* finding = std::get_if<Finding>(&said_)) {
        std::move(column).child(ui::div()
                                    .id("select-from-code-said")
                                    .text_size(ui::Rems{0.75f})
                                    .text_color(theme.colors.muted_foreground)
                                    .child(ui::text(finding->text)));
    } else if (const auto* problem = std::get_if<Problem>(&said_)) {
        std::move(column).child(ui::div()
                                    .id("select-from-code-said")
                                    .text_size(ui::Rems{0.875f})
                                    .child(ui::text(problem->text)));
    }
    return ui::AnyElement(std::move(column));
}

}  // namespace penloft::app::shell::select_from_code
