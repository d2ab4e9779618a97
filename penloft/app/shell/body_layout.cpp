/*
 * Builds the part of the window that holds the document as nested layers, each a function that
 * wraps the one inside. body_with_history calls body_layout, which calls document_and_comments,
 * which calls reading_pane. Each of the outer three returns the inner element unchanged when its
 * own pane is hidden, and otherwise puts both into a resizable split. The state of the splits is
 * held by the Shell, so it outlasts the elements, which are built anew on each call. The innermost
 * pane shows a past version or the live document.
 */
#include "penloft/app/shell/body_layout.h"

#include <algorithm>
#include <utility>

#include "penloft/app/shell/past_reading.h"
#include "penloft/app/shell/shell.h"
#include "ui/element/canvas.h"
#include "ui/element/div.h"
#include "ui/element/text.h"
#include "ui/kit/panel_group.h"
#include "ui/kit/scrollbar.h"
#include "ui/kit/theme.h"
#include "ui/window/window.h"

namespace penloft::app::shell {

namespace {

// A pane whose owner has not plugged it in yet: an empty box under its id, which takes the
// pane's focus.
ui::AnyElement pane_view(const PaneSlot& pane, const char* placeholder_id) {
    if (pane.view) return pane.view();
    return ui::AnyElement(ui::div().id(placeholder_id).size_full().track_focus(pane.focus));
}

// Keeps panel `index` of `split` within `min` and `max`, touching the state only on a change.
void bound_panel(const ui::Entity<ui::PanelGroupState>& split, size_t index, float min,
                 float max, ui::App& app) {
    // index must name a panel the state already has. Exact float comparison will do, because an
    // unchanged window gives the same bounds again.
    const auto& panel = split.read(app).panels()[index];
    if (panel.min == min && panel.max == max) return;
    split.update(app, [&](ui::PanelGroupState& state, ui::Context<ui::PanelGroupState>& cx) {
        state.set_bounds(index, min, max, cx);
    });
}

// Fills the column it stands in from the room the column has, never from its content's size:
// asking for that would lay a long document out whole on every frame.
ui::Div filling() {
    // Zero basis with grow shares out the column's room regardless of content, and the zero
    // minimums let the box be smaller than what it holds.
    return ui::div()
        .size_full()
        .flex_grow()
        .flex_basis(ui::Fraction{0})
        .min_w(ui::Pixels{0})
        .min_h(ui::Pixels{0});
}

ui::AnyElement in_panel(ui::AnyElement content) {
    return ui::AnyElement(filling().flex_col().child(std::move(content)));
}

// first becomes panel 0 and second panel 1, the indices that bound_panel's callers use.
ui::AnyElement split(const char* id, const ui::Entity<ui::PanelGroupState>& state,
                     ui::AnyElement first, ui::AnyElement second) {
    return ui::AnyElement(
        filling().id(id).flex_col().child(
            ui::AnyElement(ui::ResizablePanelGroup(state)
                               .child(in_panel(std::move(first)))
                               .child(in_panel(std::move(second))))));
}

// Paints nothing; keeps the pane's width for the Context Bar's row and draws again when it
// changed, so that the row fits the width the pane has now.
ui::AnyElement width_probe(const std::shared_ptr<std::optional<float>>& width) {
    // Absolutely placed at full size, it measures the pane without taking room in it. The callback
    // holds the shared pointer by value, so the stored width lives at least as long as the
    // callback.
    return ui::AnyElement(
        ui::canvas(
            [width](ui::Bounds bounds, ui::Window& window, ui::App&) {
                // This comparison is what ends the redrawing: a new width costs one extra frame,
                // and the next frame finds it equal. An unset width counts as different.
                if (*width != bounds.size.width) {
                    *width = bounds.size.width;
                    window.refresh();
                }
                return std::any();
            },
            [](ui::Bounds, std::any&, ui::Window&, ui::App&) {})
            .absolute(ui::Pixels{0}, ui::Pixels{0})
            .size_full());
}

// Stacks the find bar, when open, above the document column. The width probe and the Context Bar
// are placed absolutely over the pane, so they take no height from the document.
ui::AnyElement live_pane(Shell& shell, float line_height, ui::Window& window,
                         ui::Context<Shell>& cx) {
    ui::App& app = cx.app();
    const auto& view = shell.document_view();
    auto column = ui::div()
                      .flex_col()
                      .flex_grow()
                      .flex_shrink(1)
                      .flex_basis(ui::Fraction{0})
                      .w(ui::Fraction{1})
                      .min_h(ui::Pixels{0})
                      .items_center()
                      .padding({.top = ui::Pixels{line_height},
                                .right = ui::Pixels{line_height},
                                .bottom = ui::Pixels{0},
                                .left = ui::Pixels{line_height}})
                      .with_style([](ui::Style& style) { style.position = ui::Position::Relative; })
                      .child(ui::AnyElement(
                          ui::Scrollbar("penloft-scrollbar", view.read(app).scroll())));
    // A joined share shows no document, and so takes no typing, until the document has come.
    if (shell.waiting_for_share(app)) {
        std::move(column).child(ui::AnyElement(ui::div()
                                                   .id("waiting-for-share")
                                                   .text_color(ui::theme(app).colors.muted_foreground)
                                                   .child(ui::text("waiting for the penloft"))));
    } else {
        std::move(column).child(ui::AnyElement(view));
    }
    // Relative, so that the absolute children added below are placed against this pane and not
    // something further out.
    auto pane = filling()
                    .id("penloft-pane")
                    .flex_col()
                    .with_style([](ui::Style& style) { style.position = ui::Position::Relative; });
    if (shell.find_bar_open()) std::move(pane).child(pane_view(shell.panes().find_bar, "find-bar"));
    std::move(pane).child(ui::AnyElement(std::move(column)));
    std::move(pane).child(width_probe(shell.reading_pane_width()));
    // Spans the pane's width, so that centring the row centres the bar, 12 pixels above the pane's
    // bottom edge.
    auto holder = ui::div()
                      .absolute(ui::Auto{}, ui::Pixels{0})
                      .with_style([](ui::Style& style) {
                          style.inset.right = ui::Pixels{0};
                          style.inset.bottom = ui::Pixels{12};
                      })
                      .flex_row()
                      .justify_center()
                      .child(shell.context_bar(window, cx));
    std::move(pane).child(ui::AnyElement(std::move(holder)));
    return ui::AnyElement(std::move(pane));
}

}  // namespace

// History is the outermost split, so it lies beside the outline and comments as well as the
// document.
ui::AnyElement body_with_history(Shell& shell, float line_height, ui::Size area,
                                 ui::Window& window, ui::Context<Shell>& cx) {
    ui::AnyElement body = body_layout(shell, line_height, area.width, window, cx);
    if (!shell.history_shown()) return body;
    // History is panel 1. An area 800 high allows it 618; below 303 the subtraction falls under
    // 121, and the floor keeps the maximum above the minimum of 120.
    bound_panel(shell.history_split(), 1, 120,
                std::max(area.height - 34 - 28 - 120, 121.0f), cx.app());
    return split("window", shell.history_split(), std::move(body),
                 pane_view(shell.panes().history, "history-pane"));
}

ui::AnyElement body_layout(Shell& shell, float line_height, float window_width,
                           ui::Window& window, ui::Context<Shell>& cx) {
    ui::AnyElement column = document_and_comments(shell, line_height, window, cx);
    if (!shell.outline_shown()) return column;
    // The outline is panel 0 and may take half the window up to 640: 500 of a window 1000 wide,
    // 640 from 1280 on.
    bound_panel(shell.outline_split(), 0, 160, std::min(window_width * 0.5f, 640.0f), cx.app());
    auto outline = ui::div().id("outline-pane").size_full().child(
        pane_view(shell.panes().outline, "outline"));
    return split("shell", shell.outline_split(), ui::AnyElement(std::move(outline)),
                 std::move(column));
}

ui::AnyElement document_and_comments(Shell& shell, float line_height, ui::Window& window,
                                     ui::Context<Shell>& cx) {
    ui::AnyElement reading = reading_pane(shell, line_height, window, cx);
    if (shell.side_pane() == SidePane::Hidden) return reading;
    // Export All shows even while a past version is read; only the comments pane gives way to the
    // blank.
    ui::AnyElement side = shell.side_pane() == SidePane::ExportAll
                              ? pane_view(shell.panes().export_all, "export-pane")
                          // No comment is made on the past: a blank stands in for the pane.
                          : shell.reading()
                              ? ui::AnyElement(ui::div().size_full().bg(
                                    ui::theme(cx.app()).colors.sidebar_background))
                              : pane_view(shell.panes().comments, "comments-pane");
    return split("penloft-and-comments", shell.side_split(), std::move(reading), std::move(side));
}

// Until both the reading and its state are there, the live document is shown.
ui::AnyElement reading_pane(Shell& shell, float line_height, ui::Window& window,
                            ui::Context<Shell>& cx) {
    // A past version (cs): read-only, in the document view's face.
    if (shell.reading() && shell.reading_state()) {
        // The scroll callback holds the shell weakly, so the pane does not keep it alive; the
        // result is ignored because the shell may have gone by then.
        return past_reading_pane(shell.reading(), shell.reading_state(),
                                 shell.document_view().read(cx.app()).style(),
                                 shell.reading_scroll(),
                                 [self = cx.weak_entity()](float pixels, ui::App& app) {
                                     (void)self.update(app, [&](Shell& held, ui::Context<Shell>& scx) {
                                         held.scroll_reading(pixels, scx);
                                     });
                                 });
    }
    return live_pane(shell, line_height, window, cx);
}

}  // namespace penloft::app::shell
