/*
 * Decides whether the context bar has a row to show, and draws the bar from the row the Shell has
 * stored. The two meet in the settings: hiding the bar writes the same setting that the row's
 * computation reads.
 */
#include <memory>

#include "penloft/app/context_bar/bar.h"
#include "penloft/app/context_bar/row_source.h"
#include "penloft/app/settings/store.h"
#include "penloft/app/shell/shell.h"
#include "ui/window/window.h"

namespace penloft::app::shell {

std::optional<context_bar::Row> Shell::context_bar_row(ui::Window& window, ui::App& app) const {
    if (reading_) return std::nullopt;
    // A setting that was never made counts as on.
    if (!settings::current(app).show_context_bar.value_or(true)) return std::nullopt;
    // An open find bar suppresses the row only while it holds the focus; with the focus back on
    // the page the row returns.
    if (find_bar_open() &&
        panes_.find_bar.focus.contains_focused(window.focus(), window.drawn_dispatch_tree())) {
        return std::nullopt;
    }
    return context_bar::build_row(view_->read(app), *reading_pane_width_,
                                  context_bar::text_width(window, app));
}

ui::AnyElement Shell::context_bar(ui::Window& window, ui::Context<Shell>& cx) {
    ui::App& app = cx.app();
    // Created on the first draw and then kept, so what the bar remembers carries over from one
    // frame to the next.
    if (!context_bar_memory_) context_bar_memory_.emplace(context_bar::bar_now(app));
    const canvas::document::DocumentView& view = view_->read(app);
    const canvas::Palette& palette = view.style().palette;
    context_bar::ContextBar bar{.row = context_bar_row_,
                                .focus = view.focus_handle(),
                                .on_hide = [](ui::Window&, ui::App& a) { settings::set_show_context_bar(a, false); },
                                .shadow = palette.shadow,
                                .fill = palette.surface,
                                .edge = palette.border};
    return context_bar::render(std::move(bar), *context_bar_memory_, window, app);
}

}  // namespace penloft::app::shell
