/*
 * Finds an outline row to work on, forces it closed, then clicks its fold twice and reports the
 * row's state and the caret's offset around each click. The pane supplies the rows and their open
 * state, the document view supplies the caret, and both are read live between the clicks. The
 * whole exchange runs synchronously inside one window update.
 */
#include "penloft/app/tour/steps/fold_twice.h"

#include "penloft/app/outline/outline.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/outline.h"
#include "penloft/app/tour/report.h"
#include "penloft/app/tour/steps/the_outline_pane.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour {
namespace {

using app::outline::Outline;
using View = penloft::canvas::document::DocumentView;

// A click on the row's fold: a closed row first does what it is for, then flips.
void fold_click(const ui::Entity<Outline>& pane, const std::string& id, ui::Window& window,
                ui::App& app) {
    pane.update(app, [&](Outline& outline, ui::Context<Outline>& cx) {
        const auto* row = outline.row_by_id(id);
        if (!row) return;
        // The state is read before the row is activated, so the flip depends on what the click
        // found and not on anything activation changes.
        const bool open = outline.is_open(*row);
        if (!open) outline.activate_row(id, window, cx);
        outline.set_open(id, !open, cx);
    });
}

}  // namespace

void fold_twice(const Run& run) {
    if (!run.app.is_alive()) return;
    ui::App& app = run.app.app();
    const ui::Entity<Outline> pane = tour::shell::outline_pane(run.shell, app);
    const ui::Entity<View> view = run.shell.read(app).document_view();
    std::optional<std::string> id;
    for (const auto& row : *pane.read(app).rows()) {
        if (row.kind.is<app::outline::EntryKind::Paragraph>() && row.children > 0) {
            // The id is copied out, so later lookups do not rely on a row of this list staying in
            // place.
            id = row.id.str();
            break;
        }
    }
    if (!id) {
        report::line("fold", "no paragraph carries a variant");
        return;
    }
    (void)run.app.update_window(run.window, [&](ui::Window& window, ui::App& cx) {
        const auto offset = [&] { return view.read(cx).document_offset(); };
        pane.update(cx, [&](Outline& outline, ui::Context<Outline>& ocx) {
            // Closing the row first makes click 1 an opening click, however earlier steps left the
            // row.
            outline.set_open(*id, false, ocx);
        });
        const uint64_t a = offset();
        fold_click(pane, *id, window, cx);
        const auto opened = the_outline_pane::row_open(pane, *id, cx);
        report::line("fold", "click 1 opened it: {} · the caret went {} \u2192 {}",
                     report::flag_option(opened), a, offset());
        const uint64_t c = offset();
        fold_click(pane, *id, window, cx);
        auto closed = the_outline_pane::row_open(pane, *id, cx);
        // Turned round so that true means closed; an empty answer stays empty and is not reported
        // as closed.
        if (closed) closed = !*closed;
        report::line("fold", "click 2 closed it: {} · the caret stayed: {}",
                     report::flag_option(closed), offset() == c);
    });
}

}  // namespace penloft::app::tour
