// The window's outline pane: made over each document view the window shows, plugged into the
// body's outline slot, its notices shown in the status bar.
#include "penloft/app/outline/outline.h"
#include "penloft/app/shell/shell.h"
#include "ui/window/window.h"

namespace penloft::app::shell {

void Shell::plug_outline(std::optional<shared::outline::EntriesWithLookups> rows, ui::Window&,
                         ui::Context<Shell>& cx) {
    const core::Document& opening = view_->read(cx.app()).session().document();
    auto pane = outline::Outline::create(*view_, opening, cx.app(), std::move(rows));
    panes_.outline = {.view = [pane] { return ui::AnyElement(pane); },
                      .focus = pane.read(cx.app()).focus_handle()};
    outline_events_ = cx.subscribe<outline::OutlineEvent>(
        pane, [](Shell& shell, const auto&, const outline::OutlineEvent& event,
                 ui::Context<Shell>& scx) {
            // A position at a past version is for the reading pane, which scrolls by itself.
            const auto* notice = std::get_if<outline::OutlineNotice>(&event);
            if (!notice) return;
            shell.notice_ = notice->text;
            shell.notice_is_good_ = false;
            scx.notify();
        });
    outline_ = std::move(pane);
}

void Shell::fold_outline(bool open, ui::Context<Shell>& cx) {
    if (!outline_) return;
    outline_->update(cx.app(), [&](outline::Outline& pane, ui::Context<outline::Outline>& ocx) {
        if (open) {
            pane.expand_all(ocx);
        } else {
            pane.collapse_all(ocx);
        }
    });
}

void Shell::show_outline_at(std::shared_ptr<const core::Document> past, ui::Context<Shell>& cx) {
    if (!outline_) return;
    outline_->update(cx.app(), [&](outline::Outline& pane, ui::Context<outline::Outline>& ocx) {
        pane.take_projection(std::move(past), ocx);
    });
}

}  // namespace penloft::app::shell
