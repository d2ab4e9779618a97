// A window that holds a document view and its find bar as a document window does: the bar
// above the view while open, the find actions handled at the root, the bar's events carried out
// and the view's match status copied back after every change of the view.
#pragma once

#include <optional>
#include <string>

#include "penloft/app/actions/actions.h"
#include "penloft/app/find_bar/window_find.h"
#include "penloft/core/session/session.h"
#include "penloft/shared/fixture/nodes.h"
#include "ui/element/div.h"
#include "ui/kit/theme.h"
#include "ui/window/window.h"

namespace penloft::app::testing {

// The host owns the bar's state, the view and both subscriptions through which their changes come
// back to it, so a test can open a window on a document and drive find as a user would.
struct FindHost {
    using View = canvas::document::DocumentView;

    ui::Entity<View> view;
    find_bar::WindowFind find;
    // What the last FindNext or FindPrevious gave back, kept as an owned string. A step that
    // returns nothing clears it, so an old notice does not outlast the next step.
    std::optional<std::string> notice;
    ui::Subscription bar_events;
    ui::Subscription view_watch;

    static ui::Entity<FindHost> open(const core::Document& document, ui::Window& window,
                                     ui::App& app) {
        auto host = app.new_entity<FindHost>([&](ui::Context<FindHost>& cx) {
            auto view = app.new_entity<View>([&](ui::Context<View>& vcx) {
                return View(core::Session::from_document(document), canvas::ElementStyle(), vcx);
            });
            // The subscriptions start empty because the first of them needs the bar made on this
            // line. Both are filled in before the host is returned.
            FindHost made{view, find_bar::make_window_find(app), std::nullopt, {}, {}};
            made.bar_events = cx.template subscribe_in<find_bar::FindBarEvent>(
                made.find.bar, window.id(),
                [](FindHost& self, const ui::Entity<find_bar::FindBar>&,
                   const find_bar::FindBarEvent& event, ui::Window& shown,
                   ui::Context<FindHost>& hcx) {
                    // The host is redrawn only when carry_out returns true.
                    if (find_bar::carry_out(self.find, self.view, event, shown, hcx.app()))
                        hcx.notify();
                });
            made.view_watch = cx.observe(
                view, [](FindHost& self, const ui::Entity<View>&, ui::Context<FindHost>& hcx) {
                    find_bar::sync_find_status(self.find, self.view, hcx.app());
                });
            return made;
        });
        window.set_root(host);
        host.read(app).view.read(app).focus_handle().focus(window.focus());
        return host;
    }

    ui::AnyElement render(ui::Window&, ui::Context<FindHost>& cx) {
        const ui::Entity<FindHost> self = cx.entity();
        // Turns a handler into an action listener. It captures the entity and not a reference to
        // the host, so the host is reached through update when the action arrives. It notifies
        // after every action, even one that changed nothing.
        auto on = [self](auto f) {
            return [self, f](const auto&, ui::Window& window, ui::App& app) {
                self.update(app, [&](FindHost& host, ui::Context<FindHost>& hcx) {
                    f(host, window, app);
                    hcx.notify();
                });
            };
        };
        auto root =
            ui::div()
                .size_full()
                .flex_col()
                .bg(ui::theme(cx.app()).colors.background)
                .on_action<Find>(on([](FindHost& host, ui::Window& window, ui::App& app) {
                    find_bar::open_find_bar(host.find, host.view, true, window, app);
                }))
                .on_action<FindAndReplace>(on([](FindHost& host, ui::Window& window, ui::App& app) {
                    find_bar::open_find_bar(host.find, host.view, false, window, app);
                }))
                .on_action<FindNext>(
                    on([](FindHost& host, ui::Window&, ui::App& app) { host.step(true, app); }))
                .on_action<FindPrevious>(
                    on([](FindHost& host, ui::Window&, ui::App& app) { host.step(false, app); }))
                .on_action<UseSelectionForFind>(on([](FindHost& host, ui::Window&, ui::App& app) {
                    find_bar::use_selection_for_find(host.find, host.view, app);
                }));
        // Added before the view, so that the column places the bar on top. While find is closed no
        // child is added.
        if (find.open) std::move(root).child(ui::AnyElement(find.bar));
        // The view grows into the height that is left. The zero minimum lets it shrink below the
        // height of its content when the bar takes room.
        return ui::AnyElement(std::move(root).child(ui::div()
                                                        .flex_grow()
                                                        .min_h(ui::Pixels{0})
                                                        .p(ui::Pixels{24})
                                                        .child(ui::AnyElement(view))));
    }

    void step(bool forward, ui::App& app) {
        // This does not notify by itself: the wrapper in render does so after the handler returns,
        // so a direct call has to ask for its own redraw.
        const auto shown = find_bar::find_step(find, view, forward, app);
        notice = shown ? std::optional<std::string>(*shown) : std::nullopt;
    }
};

}  // namespace penloft::app::testing
