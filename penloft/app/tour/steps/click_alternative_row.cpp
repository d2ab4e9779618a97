/*
 * Takes the outline pane's rows in order, stops at the first take that is not in use, and
 * activates it inside an update of the window. The fork it answers can be handed to
 * count_alternative_rows, which counts that fork's takes from the pane's current rows.
 */
#include "penloft/app/tour/steps/click_alternative_row.h"

#include "penloft/app/outline/outline.h"
#include "penloft/app/shell/shell.h"
#include "penloft/app/tour/report.h"
#include "penloft/core/fatal.h"
#include "ui/core/app.h"
#include "ui/window/window.h"

namespace penloft::app::tour {
namespace {

using app::outline::EntryKind;
using app::outline::Outline;

const ui::Entity<Outline>& outline_of(const Run& run, ui::App& app) {
    const auto& pane = run.shell.read(app).outline();
    if (!pane) penloft::fatal("the window carries an outline pane");
    return *pane;
}

}  // namespace

std::optional<core::Ulid> click_alternative_row(const Run& run) {
    ui::App& app = run.app.app();
    // A copy of the handle, so that the update below works on one this function owns.
    const ui::Entity<Outline> pane = outline_of(run, app);
    const auto& rows = *pane.read(app).rows();
    for (size_t index = 0; index < rows.size(); ++index) {
        const auto* take = rows[index].kind.get<EntryKind::Take>();
        if (!take || take->in_use) continue;
        report::line("click", "outline row {}: the alternative beside the one in use", index);
        // The id and the fork are copied out first: the rows and the take belong to the pane, and
        // activating a row may change them. The function returns straight afterwards and doesn't
        // go on through the old rows.
        const std::string id = rows[index].id.str();
        const core::Ulid fork = take->alternative;
        if (run.app.is_alive()) {
            (void)run.app.update_window(run.window, [&](ui::Window& window, ui::App& cx) {
                pane.update(cx, [&](Outline& outline, ui::Context<Outline>& ocx) {
                    outline.reveal_row(id, ocx);
                    outline.activate_row(id, window, ocx);
                });
            });
        }
        return fork;
    }
    report::line("click", "the pane shows no alternative to use");
    return std::nullopt;
}

size_t count_alternative_rows(const Run& run, const std::optional<core::Ulid>& fork) {
    if (!fork) return 0;
    ui::App& app = run.app.app();
    size_t count = 0;
    for (const auto& row : *outline_of(run, app).read(app).rows()) {
        const auto* take = row.kind.get<EntryKind::Take>();
        if (take && take->alternative == *fork) ++count;
    }
    return count;
}

}  // namespace penloft::app::tour
